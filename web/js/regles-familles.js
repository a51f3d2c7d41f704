// Familles des règles d'une scène, d'après leur action principale : la
// première réaction allumée qui n'est ni un son, ni une attente, ni la voix,
// sinon la première allumée. Sans DOM.

import { resumeReaction } from './commun.js';

const SECONDAIRES = new Set(['son', 'attente', 'tts']);

export function actionPrincipale(regle) {
  const allumees = (regle?.reactions || []).filter((a) => a && !a.desactive);
  return allumees.find((a) => !SECONDAIRES.has(a.type)) || allumees[0] || null;
}

const COULEURS_NOMMEES = [
  [['victoire', 'win', 'score', 'cagnotte', 'troph'], '#ffd75a'],
  [['malus', '🔴', 'pourrir', 'embêter', 'embeter', 'chaos', 'prison', 'casser', 'détruire', 'detruire'], '#ff5875'],
  [['bonus', '🟢', 'aider', 'aide', 'protection', 'soin', 'reconstruire'], '#34e3a0'],
  [['reset', 'rasent', 'vider', 'zéro', 'zero'], '#b49bff'],
  [['overlay'], '#45e6ff'],
  [['son', 'voix'], '#ff7bb8'],
  [['autre', 'outil', 'réglage', 'reglage'], '#aab7d6'],
];
const COULEURS_HASARD = ['#5b8cff', '#ffc04d', '#2fe3c2', '#ff9a5c', '#c08cff', '#7fd6ff', '#ff8fb5', '#9be36a'];

export function couleurFamille(nom) {
  const n = String(nom ?? '').toLowerCase();
  for (const [mots, c] of COULEURS_NOMMEES) if (mots.some((m) => n.includes(m))) return c;
  let h = 0;
  for (const ch of n) h = (Math.imul(h, 31) + ch.codePointAt(0)) >>> 0;
  return COULEURS_HASARD[h % 8];
}

const FAMILLES = {
  overlays: { cle: 'overlays', nom: 'Overlays', couleur: '#45e6ff', ordre: 60 },
  sons: { cle: 'sons', nom: 'Sons et voix', couleur: '#ff7bb8', ordre: 70 },
  autres: { cle: 'autres', nom: 'Autres', couleur: '#aab7d6', ordre: 80 },
  vide: { cle: 'a-completer', nom: 'À compléter', couleur: '#ff8a9e', ordre: 90 },
};

export function familleDe(regle) {
  const a = actionPrincipale(regle);
  if (!a) return FAMILLES.vide;
  if (a.type === 'overlay') return FAMILLES.overlays;
  if (a.type === 'son' || a.type === 'tts') return FAMILLES.sons;
  return FAMILLES.autres;
}

// Ce que dit la ligne : l'action principale, sinon le nom, sinon « Rien ne se passe encore ».
export function titreRegle(regle) {
  const a = actionPrincipale(regle);
  if (a) return a.nom || resumeReaction(a);
  return regle?.nom || 'Rien ne se passe encore';
}

// [{famille, regles: [{regle, index}]}], familles dans leur ordre puis par nom.
export function grouperRegles(regles) {
  const groupes = new Map();
  (regles || []).forEach((regle, index) => {
    const f = familleDe(regle);
    if (!groupes.has(f.cle)) groupes.set(f.cle, { famille: f, regles: [] });
    groupes.get(f.cle).regles.push({ regle, index });
  });
  return [...groupes.values()].sort((a, b) => a.famille.ordre - b.famille.ordre || a.famille.nom.localeCompare(b.famille.nom));
}

// La famille remise dans le nouvel ordre aux mêmes places de la liste de la scène.
export function deplacerDansFamille(regles, ids) {
  const places = [];
  const parId = new Map();
  regles.forEach((r, i) => {
    if (ids.includes(r.id)) {
      places.push(i);
      parId.set(r.id, r);
    }
  });
  const l = [...regles];
  ids.filter((id) => parId.has(id)).forEach((id, k) => (l[places[k]] = parId.get(id)));
  return l;
}
