// Panneau sobre d'une carte VIP : photo ronde, nom, titre et @, puis une ligne
// par élément (WIN, LOSE, cœur, lignes de cadeaux et de likes), un pied.
// `lignesCarte` est pur ; `panneauCarte` touche le document à l'appel.

import { alpha, police } from './clas-outils.js';
import { couleurSure } from './sur.js';

const estCadeau = (g) => Boolean(g && typeof g === 'object' && (g.id || g.name || g.nom));
const quantiteVue = (q) => {
  const t = String(q ?? '').trim();
  return t && t !== '0' && t !== '1' ? `× ${t}` : '';
};

// Les lignes d'une carte, `max` au plus, puis « + N autres ».
export function lignesCarte(carte, max = 10) {
  const c = carte && typeof carte === 'object' ? carte : {};
  const l = [];
  if (c.win || estCadeau(c.winCadeau))
    l.push({ sorte: 'win', cadeau: estCadeau(c.winCadeau) ? c.winCadeau : null, titre: 'Sa WIN', texte: String(c.win ?? ''), fin: `+${Math.max(1, Number(c.winNombre) || 1)} WIN` });
  if (c.lose || estCadeau(c.loseCadeau))
    l.push({ sorte: 'lose', cadeau: estCadeau(c.loseCadeau) ? c.loseCadeau : null, titre: 'Sa LOSE', texte: String(c.lose ?? ''), fin: `−${Math.max(1, Number(c.loseNombre) || 1)} LOSE` });
  if (c.coeur && typeof c.coeur === 'object') {
    const n = Math.max(1, Number(c.coeur.nombre) || 1);
    l.push({ sorte: 'coeur', cadeau: estCadeau(c.coeur.cadeau) ? c.coeur.cadeau : null, titre: '❤️ Cœur du jour', texte: String(c.coeur.cine ?? ''), fin: `${c.coeur.quoi === 'lose' ? '−' : '+'}${n} ${c.coeur.quoi === 'lose' ? 'LOSE' : 'WIN'}` });
  }
  for (const r of Array.isArray(c.regles) ? c.regles : [])
    if (r && typeof r === 'object') l.push({ sorte: 'cadeau', cadeau: estCadeau(r.cadeau) ? r.cadeau : null, titre: String(r.action ?? ''), texte: '', fin: quantiteVue(r.quantite) });
  for (const k of Array.isArray(c.likes) ? c.likes : [])
    if (k && typeof k === 'object') l.push({ sorte: 'likes', cadeau: null, titre: `👍 ${Number(k.tous) || 0}`, texte: String(k.action ?? ''), fin: quantiteVue(k.quantite) });
  const borne = Math.max(1, Math.round(Number(max) || 10));
  if (l.length <= borne) return { lignes: l, plus: 0 };
  return { lignes: l.slice(0, borne), plus: l.length - borne };
}

export const CSS_CARTE_SOBRE = `
.cs { position: absolute; inset: 0; display: flex; align-items: center; justify-content: center; padding: 3%; box-sizing: border-box;
  font-family: var(--cs-police); color: #fff; }
.cs-panneau { width: 100%; max-height: 100%; box-sizing: border-box; display: flex; flex-direction: column; gap: calc(var(--u) * 2.2);
  padding: calc(var(--u) * 4); border-radius: calc(var(--u) * 4); background: rgba(12, 12, 18, 0.72);
  box-shadow: inset 0 0 0 1px var(--cs-couleur), 0 calc(var(--u) * 2) calc(var(--u) * 8) rgba(0,0,0,0.45); overflow: hidden; }
.cs-tete { display: flex; align-items: center; gap: calc(var(--u) * 3); }
.cs-photo { width: calc(var(--u) * 16); height: calc(var(--u) * 16); border-radius: 50%; object-fit: cover; box-shadow: 0 0 0 2px var(--cs-couleur); flex: none; }
.cs-nom { font-weight: 900; font-size: calc(var(--u) * 6.5); line-height: 1.05; overflow-wrap: anywhere; }
.cs-titre { font-size: calc(var(--u) * 3.8); color: var(--cs-couleur); font-weight: 700; }
.cs-lignes { display: grid; grid-template-columns: 1fr; gap: calc(var(--u) * 1.4); min-height: 0; }
.cs[data-large] .cs-lignes { grid-template-columns: 1fr 1fr; }
.cs-ligne { display: flex; align-items: center; gap: calc(var(--u) * 2); padding: calc(var(--u) * 1.2) calc(var(--u) * 2);
  border-radius: calc(var(--u) * 2); background: rgba(255, 255, 255, 0.06); font-size: calc(var(--u) * 3.8); min-width: 0; }
.cs-ligne img { width: calc(var(--u) * 7); height: calc(var(--u) * 7); object-fit: contain; flex: none; }
.cs-quoi { font-weight: 800; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.cs-texte { opacity: 0.8; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; flex: 1; min-width: 0; }
.cs-fin { font-weight: 900; color: var(--cs-couleur); white-space: nowrap; }
.cs-plus, .cs-pied { font-size: calc(var(--u) * 3.4); opacity: 0.75; text-align: center; }
.cs-pied:empty { display: none; }
`;

// Le panneau d'une carte (un élément neuf, à poser dans le cadre).
export function panneauCarte(doc, ctx, carte, { couleur = '#f5c451', titre = 'VIP', maxLignes = 10, pied = '', mot = '!overlay', policeNom = 'Inter' } = {}) {
  const c = carte && typeof carte === 'object' ? carte : {};
  const racine = doc.createElement('div');
  racine.className = 'cs';
  racine.style.setProperty('--cs-couleur', couleurSure(couleur, '#f5c451'));
  racine.style.setProperty('--cs-police', police(policeNom));
  if (ctx.largeur / Math.max(1, ctx.hauteur) > 1.15) racine.dataset.large = '1';
  const p = doc.createElement('div');
  p.className = 'cs-panneau';
  p.style.boxShadow = `inset 0 0 0 1px ${alpha(couleurSure(couleur, '#f5c451'), 0.9)}, 0 0 24px rgba(0,0,0,0.45)`;
  const tete = doc.createElement('div');
  tete.className = 'cs-tete';
  const photo = doc.createElement('img');
  photo.className = 'cs-photo';
  photo.alt = '';
  photo.src = ctx.image(c.photo) || ctx.fmt.pastilleLettre(String(c.nom || c.pseudo || 'VIP'));
  const noms = doc.createElement('div');
  const nom = doc.createElement('div');
  nom.className = 'cs-nom';
  nom.textContent = String(c.nom || c.pseudo || 'VIP');
  const t = doc.createElement('div');
  t.className = 'cs-titre';
  t.textContent = [String(titre ?? ''), c.pseudo ? `@${c.pseudo}` : ''].filter(Boolean).join(' · ');
  noms.append(nom, t);
  tete.append(photo, noms);
  const zone = doc.createElement('div');
  zone.className = 'cs-lignes';
  const { lignes, plus } = lignesCarte(c, maxLignes);
  for (const l of lignes) {
    const n = doc.createElement('div');
    n.className = 'cs-ligne';
    n.dataset.sorte = l.sorte;
    if (l.cadeau) {
      const i = doc.createElement('img');
      i.alt = '';
      i.src = ctx.cadeau(l.cadeau);
      n.appendChild(i);
    }
    for (const [classe, texte] of [['cs-quoi', l.titre], ['cs-texte', l.texte], ['cs-fin', l.fin]]) {
      const s = doc.createElement('span');
      s.className = classe;
      s.textContent = texte;
      n.appendChild(s);
    }
    zone.appendChild(n);
  }
  p.append(tete, zone);
  if (plus > 0) {
    const m = doc.createElement('div');
    m.className = 'cs-plus';
    m.textContent = plus === 1 ? '+ 1 autre' : `+ ${plus} autres`;
    p.appendChild(m);
  }
  const bas = doc.createElement('div');
  bas.className = 'cs-pied';
  bas.textContent = String(pied ?? '').replace(/\{mot\}/g, String(mot || '!overlay'));
  p.appendChild(bas);
  racine.appendChild(p);
  return racine;
}
