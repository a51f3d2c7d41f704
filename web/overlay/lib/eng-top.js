// Face des records du live (meilleur cadeau, plus longue série) : lecture des
// records de l'instantané, repère de changement, et le dessin d'une face. La
// partie qui décide est pure ; le dessin touche le document à l'appel.

import { alpha, champsFlammes, confettis, flammes, police } from './clas-outils.js';
import { couleurSure } from './sur.js';

// Un record lisible {user, gift, valeur}, ou null.
export function lireRecord(r) {
  if (!r || typeof r !== 'object' || !r.gift || typeof r.gift !== 'object') return null;
  const valeur = Number(r.valeur) || 0;
  if (valeur <= 0) return null;
  return { user: r.user && typeof r.user === 'object' ? r.user : {}, gift: r.gift, valeur };
}

// Ce qui fait un nouveau record : son détenteur ou sa valeur.
export function repereRecord(r) {
  if (!r) return '';
  const u = r.user || {};
  return `${u.id || u.unique || u.nick || ''}|${r.valeur}`;
}

export const VIDES = Object.freeze({ cadeau: 'En attente du premier cadeau…', combo: 'Aucune série pour l’instant…' });
export const LIBELLES = Object.freeze({ cadeau: 'Meilleur cadeau', combo: 'Plus longue série' });

export const CSS_TOP = `
.et [hidden] { display: none !important; }
.et { position: absolute; inset: 0; display: flex; gap: 4%; padding: 4%; box-sizing: border-box; font-family: var(--et-police);
  color: var(--et-texte); perspective: 900px; }
.et-face { position: relative; flex: 1; min-width: 0; display: flex; flex-direction: column; align-items: center; justify-content: center;
  gap: calc(var(--u) * 2.5); padding: 4%; box-sizing: border-box; border-radius: calc(var(--u) * 8); background: var(--et-fond);
  box-shadow: inset 0 0 0 2px var(--et-bord), 0 calc(var(--u) * 3) calc(var(--u) * 10) rgba(0,0,0,0.35); text-align: center;
  overflow: hidden; backface-visibility: hidden; }
.et[data-decor="tele"] .et-face { border-radius: 0; box-shadow: inset 0 calc(var(--u) * -3) 0 var(--et-accent); }
.et-libelle { font-weight: 800; letter-spacing: 0.1em; text-transform: uppercase; font-size: calc(var(--u) * 6); color: var(--et-accent); }
.et-sphere { position: relative; height: 42%; aspect-ratio: 1; border-radius: 50%; display: grid; place-items: center;
  background: radial-gradient(circle at 35% 30%, rgba(255,255,255,0.35), rgba(255,255,255,0.06) 45%, var(--et-lueur) 100%);
  box-shadow: inset 0 0 0 2px rgba(255,255,255,0.35), 0 0 calc(var(--u) * 8) var(--et-lueur); }
.et-sphere img { width: 64%; height: 64%; object-fit: contain; animation: et-flotte 3.4s ease-in-out infinite; }
@keyframes et-flotte { 50% { transform: translateY(-7%) rotate(4deg); } }
.et-qui { display: flex; align-items: center; gap: 0.4em; max-width: 100%; font-weight: 700; font-size: calc(var(--u) * 7); }
.et-qui img { width: 1.5em; height: 1.5em; border-radius: 50%; object-fit: cover; flex: none; }
.et-qui span { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.et-valeur { font-weight: 900; font-size: calc(var(--u) * 11); line-height: 1; }
.et-vide { opacity: 0.7; font-weight: 600; font-size: calc(var(--u) * 6.5); padding: 0 6%; }
.et-face[data-nouveau] .et-libelle { visibility: hidden; }
.et-nouveau { position: absolute; left: 50%; top: 7%; transform: translateX(-50%); padding: 0.2em 0.8em; border-radius: 999px;
  background: #ffc145; color: #1a1200; font-weight: 900; font-size: calc(var(--u) * 5.5); white-space: nowrap; z-index: 3; }
.et-nouveau:empty { display: none; }
`;

// Une face de record dans `parent` ; rend {fixer(record, anime), face}.
export function faceRecord(parent, ctx, quoi) {
  const doc = parent.ownerDocument;
  const face = doc.createElement('div');
  face.className = 'et-face';
  face.dataset.quoi = quoi;
  const libelle = doc.createElement('div');
  libelle.className = 'et-libelle';
  const sphere = doc.createElement('div');
  sphere.className = 'et-sphere';
  const img = doc.createElement('img');
  img.alt = '';
  sphere.appendChild(img);
  const valeur = doc.createElement('div');
  valeur.className = 'et-valeur';
  const qui = doc.createElement('div');
  qui.className = 'et-qui';
  const photo = doc.createElement('img');
  photo.alt = '';
  const nom = doc.createElement('span');
  qui.append(photo, nom);
  const vide = doc.createElement('div');
  vide.className = 'et-vide';
  const nouveau = doc.createElement('div');
  nouveau.className = 'et-nouveau';
  face.append(nouveau, libelle, sphere, valeur, qui, vide);
  parent.appendChild(face);
  let repere = null;
  let minuteur = 0;
  ctx.surFin(() => clearTimeout(minuteur));

  // Rend vrai quand c'est un nouveau record (détenteur ou valeur changés).
  const fixer = (r, { anime = true, texteNouveau = '' } = {}) => {
    const c = ctx.config;
    libelle.textContent = String(c.libelles?.[quoi] ?? LIBELLES[quoi]);
    vide.textContent = String(c.vides?.[quoi] ?? VIDES[quoi]);
    const plein = Boolean(r);
    for (const n of [sphere, valeur, qui]) n.hidden = !plein;
    vide.hidden = plein;
    const rep = repereRecord(r);
    const change = repere !== null && rep !== repere && plein;
    repere = rep;
    face.dataset.repere = rep;
    if (!plein) return false;
    img.src = ctx.cadeau(r.gift);
    photo.src = ctx.photo(r.user);
    nom.textContent = ctx.fmt.pseudo(r.user);
    valeur.textContent = quoi === 'combo' ? `×${ctx.fmt.nombre(r.valeur)}` : `${ctx.fmt.nombre(r.valeur)} ${ctx.points}`;
    if (change && anime) {
      face.animate?.([{ transform: 'rotateY(90deg) scale(0.9)', opacity: 0 }, { transform: 'rotateY(0) scale(1)', opacity: 1 }], { duration: 650, easing: 'ease-out' });
      if (texteNouveau) {
        nouveau.textContent = texteNouveau;
        face.dataset.nouveau = '1';
        clearTimeout(minuteur);
        minuteur = setTimeout(() => {
          nouveau.textContent = '';
          delete face.dataset.nouveau;
        }, 4000);
        confettis(face.parentElement);
      }
    }
    return change;
  };
  return { face, fixer };
}

// Couleurs et décor communs des faces.
export function reglerTop(racine, c) {
  const accent = couleurSure(c.couleurAccent, '#ffc145');
  const s = racine.style;
  s.setProperty('--et-police', police(c.police));
  s.setProperty('--et-texte', couleurSure(c.couleurTexte, '#ffffff'));
  s.setProperty('--et-accent', accent);
  s.setProperty('--et-fond', couleurSure(c.couleurFond, 'rgba(14, 11, 28, 0.82)'));
  s.setProperty('--et-bord', alpha(accent, 0.4));
  s.setProperty('--et-lueur', alpha(accent, 0.35));
  racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele', 'jeu'].includes(c.decor) ? c.decor : 'kyvite';
}

export const DEFAUT_TOP = Object.freeze({
  decor: 'kyvite',
  police: 'Inter',
  couleurTexte: '#ffffff',
  couleurAccent: '#ffc145',
  couleurFond: 'rgba(14, 11, 28, 0.82)',
  libelles: { cadeau: 'Meilleur cadeau', combo: 'Plus longue série' },
  vides: { cadeau: 'En attente du premier cadeau…', combo: 'Aucune série pour l’instant…' },
  flammes: false,
  intensiteFlammes: 45,
  couleurFlamme1: '#3ee6ff',
  couleurFlamme2: '#1b4dff',
});

export const HABITS_TOP = Object.freeze([
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
  { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleurAccent: '#3ee6ff', couleurFond: 'rgba(6, 10, 28, 0.9)', flammes: true, intensiteFlammes: 45, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: 'rgba(18, 17, 26, 0.92)' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurAccent: '#c98a12', couleurFond: 'rgba(255, 255, 255, 0.95)' } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurFond: 'rgba(10, 10, 14, 0.94)' } },
]);

export function sectionsTop(quoi = ['cadeau', 'combo'], plus = []) {
  return [
    {
      section: 'Textes',
      champs: [
        ...quoi.flatMap((q) => [
          { cle: `libelles.${q}`, type: 'texte', label: q === 'cadeau' ? 'Titre du meilleur cadeau' : 'Titre de la plus longue série', max: 40 },
          { cle: `vides.${q}`, type: 'texte', label: 'Texte en attente', max: 60 },
        ]),
        ...plus,
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
        { cle: 'couleurFond', type: 'couleur', label: 'Fond', alpha: true },
        ...champsFlammes(),
      ],
    },
  ];
}

// Monte des faces de records ; `faces` liste les records montrés ensemble
// ("cadeau", "combo"), `tour` les montre tour à tour. Rend l'instance.
export function creerTop(el, ctx, { faces = ['cadeau', 'combo'], tour = false, nouveau = false } = {}) {
  const doc = el.ownerDocument;
  const style = doc.createElement('style');
  style.textContent = CSS_TOP;
  const racine = doc.createElement('div');
  racine.className = 'et';
  el.append(style, racine);
  const montees = faces.map((q) => faceRecord(racine, ctx, q));
  let feu = null;
  let i = 0;
  let tic = 0;

  const records = () => ctx.donnees?.records || {};
  const dessiner = (anime = true) => {
    let neuf = false;
    faces.forEach((q, k) => {
      neuf = montees[k].fixer(lireRecord(records()[q]), { anime, texteNouveau: nouveau ? ctx.config.texteNouveau : '' }) || neuf;
    });
    if (neuf && nouveau && ctx.config.son) ctx.son(ctx.config.son, (Number(ctx.config.volume) || 0) / 100);
    if (tour) montees.forEach((m, k) => (m.face.hidden = k !== i));
    racine.dataset.face = tour ? faces[i] : faces.join(',');
  };

  const appliquer = () => {
    const c = ctx.config;
    reglerTop(racine, c);
    if (c.flammes && !feu) feu = flammes(racine, {});
    if (!c.flammes && feu) {
      feu.arreter();
      feu = null;
    }
    feu?.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.3 });
    dessiner(false);
  };

  const tourner = () => {
    clearTimeout(tic);
    const suivante = () => {
      i = (i + 1) % faces.length;
      dessiner(false);
    };
    const t = ctx.config.transition;
    const d = Math.max(100, Number(ctx.config.dureeTransition) || 900) / 2;
    if (t === 'retournement' && racine.animate) {
      racine.animate([{ transform: 'rotateY(0)' }, { transform: 'rotateY(90deg)' }], { duration: d, easing: 'ease-in' }).finished.then(() => {
        suivante();
        racine.animate([{ transform: 'rotateY(-90deg)' }, { transform: 'rotateY(0)' }], { duration: d, easing: 'ease-out' });
      }, suivante);
    } else suivante();
    tic = setTimeout(tourner, Math.max(2, Number(ctx.config.dureeFace) || 6) * 1000);
  };

  appliquer();
  if (tour) tic = setTimeout(tourner, Math.max(2, Number(ctx.config.dureeFace) || 6) * 1000);
  ctx.surFin(() => {
    clearTimeout(tic);
    feu?.arreter();
  });
  return {
    donnees: () => dessiner(true),
    config: appliquer,
    commande(m) {
      if (m?.action === 'suivant' && tour) tourner();
      else if (m?.action === 'feter') confettis(racine);
    },
  };
}
