// Familles des règles d'une scène, d'après leur action principale : la
// première réaction allumée qui n'est ni un son, ni une attente, ni la voix,
// sinon la première allumée. Sans DOM.

import { resumeReaction } from './commun.js';
import { changerReglageWebhook, decouperNom, lireActionJeu } from './jeux-calculs.js';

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

const REGLAGES = /outil|réglage|reglage/i;

// Famille d'une action de jeu : son groupe, à sa place parmi les groupes du jeu.
function familleJeu(info) {
  const groupe = String(info.action?.groupe || '');
  const nom = decouperNom(groupe).nom || info.nomJeu;
  const groupes = [...new Set((info.jeu?.actions || []).map((x) => String(x?.groupe || '')))];
  const place = groupe ? groupes.indexOf(groupe) : -1;
  const ordre = (place < 0 ? 30 : place) + (REGLAGES.test(nom) ? 40 : 0);
  return { cle: 'jeu-' + nom.toLowerCase(), nom, couleur: couleurFamille(nom), ordre, jeu: true };
}

export function familleDe(regle, vue) {
  const a = actionPrincipale(regle);
  if (!a) return FAMILLES.vide;
  const info = lireActionJeu(a, vue);
  if (info) return familleJeu(info);
  if (a.type === 'overlay') return FAMILLES.overlays;
  if (a.type === 'son' || a.type === 'tts') return FAMILLES.sons;
  return FAMILLES.autres;
}

// Ce que dit la ligne : l'action principale, sinon le nom, sinon « Rien ne se passe encore ».
export function titreRegle(regle, vue) {
  const a = actionPrincipale(regle);
  if (a) return a.nom || lireActionJeu(a, vue)?.nom || resumeReaction(a);
  return regle?.nom || 'Rien ne se passe encore';
}

// [{famille, regles: [{regle, index}]}], familles dans leur ordre puis par nom.
export function grouperRegles(regles, vue) {
  const groupes = new Map();
  (regles || []).forEach((regle, index) => {
    const f = familleDe(regle, vue);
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

// --- Quantité d'une action de jeu ------------------------------------------------

const NOMS_QUANTITE = ['quantite', 'nombre', 'wins', 'victoires', 'nb', 'count', 'batons', 'pv'];
const MOTS_QUANTITE = ['par cadeau', 'nombre', 'quantit', 'combien', 'victoire', 'wins', 'tours'];

// Le nom du réglage qui fait la quantité de l'action, ou ''.
export function reglageQuantite(action) {
  const champs = action?.fields || {};
  const nombres = Object.entries(champs).filter(([, c]) => c?.type === 'number');
  for (const n of NOMS_QUANTITE) if (champs[n]?.type === 'number' && !champs[n].verrou) return n;
  if (nombres.length === 1 && !nombres[0][1].verrou) {
    const label = String(nombres[0][1].label || '').toLowerCase();
    if (MOTS_QUANTITE.some((m) => label.includes(m))) return nombres[0][0];
  }
  return '';
}

export function bornesQuantite(champ) {
  const nb = (v, d) => (v === undefined || v === null || v === '' || !Number.isFinite(Number(v)) ? d : Number(v));
  const pas = nb(champ?.step, 1);
  return { min: nb(champ?.min, 0), max: nb(champ?.max, 100000), pas: pas > 0 ? pas : 1 };
}

// Arrondie au pas, puis bornée.
export function arrondirQuantite(v, { min, max, pas }) {
  const decimales = (String(pas).split('.')[1] || '').length;
  const x = Number((Math.round(Number(v) / pas) * pas).toFixed(decimales));
  return Math.min(max, Math.max(min, Number.isFinite(x) ? x : min));
}

// {cle, valeur, bornes} de la quantité d'une réaction de jeu, ou rien.
export function quantiteDe(reaction, vue) {
  const info = lireActionJeu(reaction, vue);
  const cle = info && reglageQuantite(info.action);
  if (!cle) return null;
  const brut = info.params[cle] ?? info.action.params?.[cle];
  const v = Number(brut);
  return { cle, valeur: brut === undefined || brut === '' || !Number.isFinite(v) ? 1 : v, bornes: bornesQuantite(info.action.fields[cle]), info };
}

// « Volcan ×5 » suit la quantité ; 1 retire le « ×N ».
export function nomSuitQuantite(nom, avant, apres) {
  const m = /^(.*?)\s*×\s*(\d+(?:[.,]\d+)?)$/.exec(String(nom ?? ''));
  if (!m || Number(m[2].replace(',', '.')) !== Number(avant)) return nom;
  return Number(apres) === 1 ? m[1] : `${m[1]} ×${apres}`;
}

// Change la quantité d'une réaction de la règle (seul ce réglage de l'adresse) ; rend la nouvelle valeur.
export function changerQuantite(regle, reaction, vue, valeur) {
  const q = quantiteDe(reaction, vue);
  if (!q) return null;
  const v = arrondirQuantite(valeur, q.bornes);
  if (reaction.type === 'webhook') reaction.url = changerReglageWebhook(reaction.url, q.cle, v);
  else reaction.params = { ...(reaction.params || {}), [q.cle]: v };
  if (regle) regle.nom = nomSuitQuantite(regle.nom, q.valeur, v);
  return v;
}
