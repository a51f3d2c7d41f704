// Verso de l'enchaînement : les objectifs débloqués (nom, photo et nom de qui
// l'a terminé, médaille au numéro). Le choix des lignes est sans document.

import { paliersUtiles } from './ench-commun.js';

// Les lignes du verso : les 50 derniers paliers, les plus récents d'abord,
// `max` au plus (6 par défaut, entre 1 et 50).
export function lignesVerso(paliers, max = 6) {
  const n = Math.min(50, Math.max(1, Math.trunc(Number(max)) || 6));
  return paliersUtiles(paliers).slice(-50).reverse().slice(0, n);
}

export const CSS_VERSO = `
.el-verso { position: absolute; inset: 0; display: flex; flex-direction: column; gap: calc(var(--u) * 2.5);
  padding: 4% 5%; box-sizing: border-box; backface-visibility: hidden; transform: rotateY(180deg); }
.el-verso-titre { font-weight: 900; font-size: calc(var(--u) * 9); text-align: center; }
.el-verso-liste { display: flex; flex-direction: column; gap: calc(var(--u) * 2); overflow: hidden; }
.el-verso-ligne { display: flex; align-items: center; gap: calc(var(--u) * 3); font-size: calc(var(--u) * 6.5); }
.el-medaille { flex: none; width: calc(var(--u) * 10); height: calc(var(--u) * 10); border-radius: 50%; display: grid; place-items: center;
  background: radial-gradient(circle at 35% 30%, #fff2a8, #ffb020 60%, #b86e00); color: #4a2a00; font-weight: 900; font-size: calc(var(--u) * 5); }
.el-verso-photo { width: calc(var(--u) * 9); height: calc(var(--u) * 9); border-radius: 50%; object-fit: cover; }
.el-verso-nom { font-weight: 800; flex: 1; min-width: 0; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.el-verso-qui { opacity: 0.8; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; max-width: 40%; }
.el-verso-vide { opacity: 0.7; text-align: center; font-size: calc(var(--u) * 6); }
`;

// Remplit l'élément du verso.
export function dessinerVerso(el, ctx, paliers, { titre = 'Paliers débloqués', max = 6 } = {}) {
  const doc = el.ownerDocument;
  const t = doc.createElement('div');
  t.className = 'el-verso-titre';
  t.textContent = titre;
  const liste = doc.createElement('div');
  liste.className = 'el-verso-liste';
  const lignes = lignesVerso(paliers, max);
  for (const p of lignes) {
    const ligne = doc.createElement('div');
    ligne.className = 'el-verso-ligne';
    const medaille = doc.createElement('div');
    medaille.className = 'el-medaille';
    medaille.textContent = String(Math.max(0, Math.trunc(Number(p.etape)) || 0) + 1);
    const nom = doc.createElement('div');
    nom.className = 'el-verso-nom';
    nom.textContent = String(p.nom ?? '');
    ligne.append(medaille, nom);
    if (p.user && typeof p.user === 'object') {
      const photo = doc.createElement('img');
      photo.className = 'el-verso-photo';
      photo.alt = '';
      photo.src = ctx.photo(p.user);
      const qui = doc.createElement('div');
      qui.className = 'el-verso-qui';
      qui.textContent = ctx.fmt.pseudo(p.user);
      ligne.append(photo, qui);
    }
    liste.appendChild(ligne);
  }
  if (!lignes.length) {
    const vide = doc.createElement('div');
    vide.className = 'el-verso-vide';
    vide.textContent = 'Aucun palier pour l’instant';
    liste.appendChild(vide);
  }
  el.replaceChildren(t, liste);
}
