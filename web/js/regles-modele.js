// La règle en cours d'édition dans l'atelier, en objet simple, et ses
// opérations : toucher un cadeau, choisir un événement, ajouter ou changer une
// action, nom automatique, contrôle avant l'enregistrement. Sans DOM.

import { resumeDeclencheur, resumeReaction } from './commun.js';
import { lireActionJeu, nomAction, webhookAction } from './jeux-calculs.js';
import { changerQuantite, quantiteDe } from './regles-familles.js';
import { cleCadeau, copieProfonde } from './ui-calculs.js';

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';
// Id provisoire d'une nouvelle réaction : "n" et 7 caractères en base 36.
export const idProvisoire = (alea = Math.random) => 'n' + Array.from({ length: 7 }, () => BASE36[Math.floor(alea() * 36) % 36]).join('');

export const nouvelleRegle = () => ({
  nom: '',
  actif: true,
  visible: true,
  description: '',
  couleur: '#7a5cff',
  declencheur: { type: 'gift', mode: 'specifique', cadeaux: [], quantite: 'chaque' },
  conditions: [],
  reactions: [],
});

// Ajoute ou retire le cadeau ; le déclencheur devient « cadeau précis » en gardant sa `quantite`.
export function toucherCadeau(regle, cadeau) {
  const d = regle.declencheur || {};
  if (d.type !== 'gift' || d.mode !== 'specifique') {
    const quantite = d.type === 'gift' && d.quantite ? d.quantite : 'chaque';
    regle.declencheur = { ...(d.type === 'gift' ? d : {}), type: 'gift', mode: 'specifique', cadeaux: [], quantite };
    delete regle.declencheur.cadeau;
    delete regle.declencheur.min;
    delete regle.declencheur.max;
  }
  const l = Array.isArray(regle.declencheur.cadeaux) ? regle.declencheur.cadeaux : [];
  const cle = cleCadeau(cadeau);
  const i = l.findIndex((c) => cleCadeau(c) === cle);
  if (i >= 0) l.splice(i, 1);
  else l.push(copieProfonde(cadeau));
  regle.declencheur.cadeaux = l;
  return regle;
}

export const EVENEMENTS = ['follow', 'share', 'like', 'subscribe', 'chat', 'join', 'superfan', 'levelup', 'emote', 'rang', 'viewers', 'live', 'minuteur', 'battle', 'manuel'];

// Un événement remplace le déclencheur ; "cadeau-tous" et "cadeau-valeur" sont les deux tuiles de cadeau.
export function choisirEvenement(regle, id) {
  if (id === 'like') regle.declencheur = { type: 'like', palier: 100 };
  else if (id === 'cadeau-tous') regle.declencheur = { type: 'gift', mode: 'tous' };
  else if (id === 'cadeau-valeur') regle.declencheur = { type: 'gift', mode: 'valeur', min: 100 };
  else if (id === 'viewers') regle.declencheur = { type: 'viewers', seuil: 100 };
  else if (id === 'rang') regle.declencheur = { type: 'rang', top: 3 };
  else regle.declencheur = { type: id };
  return regle;
}

// Les réactions que l'atelier propose, avec leurs valeurs de départ.
export const TUILES_ACTIONS = {
  son: { type: 'son', url: '', volume: 100 },
  tts: { type: 'tts', texte: '', volume: 100 },
  clavier: { type: 'clavier', touches: '', maintien: 60 },
  programme: { type: 'programme', chemin: '', arguments: '' },
  points: { type: 'points', valeur: 10 },
  attente: { type: 'attente', secondes: 2 },
  regle: { type: 'regle', regle: '' },
  webhook: { type: 'webhook', url: '', methode: 'POST' },
};

// Ajoute l'action ; en mode « changer » (index), elle prend la place et le délai de l'ancienne.
export function ajouterAction(regle, type, { remplacer = -1, alea } = {}) {
  const a = { id: idProvisoire(alea), ...copieProfonde(TUILES_ACTIONS[type] || { type }) };
  const l = regle.reactions;
  if (remplacer >= 0 && remplacer < l.length) {
    const ancienne = l[remplacer];
    if (ancienne.delai !== undefined) a.delai = ancienne.delai;
    l[remplacer] = a;
  } else l.push(a);
  return a;
}

export function monterAction(regle, i) {
  if (i <= 0 || i >= regle.reactions.length) return;
  [regle.reactions[i - 1], regle.reactions[i]] = [regle.reactions[i], regle.reactions[i - 1]];
}

// Tuile d'une action de jeu : une réaction webhook vers son adresse ; touchée
// de nouveau, la même action gagne un pas de quantité.
export function ajouterActionJeu(regle, vue, jeu, action, { remplacer = -1, alea } = {}) {
  if (remplacer < 0) {
    const deja = regle.reactions.find((a) => {
      const i = lireActionJeu(a, vue);
      return i && i.jeuId === jeu.id && (i.action?.id || i.actionId) === action.id;
    });
    const q = deja && quantiteDe(deja, vue);
    if (q) {
      changerQuantite(null, deja, vue, q.valeur + q.bornes.pas);
      return deja;
    }
  }
  const a = { id: idProvisoire(alea), type: 'webhook', methode: 'POST', url: webhookAction(vue, jeu, action), nomAction: nomAction(action), nomJeu: jeu.nom || jeu.id };
  if (action.vignette) a.vignette = action.vignette;
  const l = regle.reactions;
  if (remplacer >= 0 && remplacer < l.length) {
    if (l[remplacer].delai !== undefined) a.delai = l[remplacer].delai;
    l[remplacer] = a;
  } else l.push(a);
  return a;
}

const SONORES = new Set(['son', 'attente', 'tts']);

// Le nom donné quand il est vide : l'action de jeu principale et sa quantité,
// sinon l'action principale (pas un son), sinon le déclencheur.
export function nomAutomatique(regle, vue) {
  const actives = (regle.reactions || []).filter((a) => a && !a.desactive);
  const principale = actives.find((a) => !SONORES.has(a.type));
  const jeu = principale && lireActionJeu(principale, vue);
  const q = jeu && quantiteDe(principale, vue);
  let n = jeu ? (q && q.valeur !== 1 ? `${jeu.nom} ×${q.valeur}` : jeu.nom) : principale ? a_nom(principale) : resumeDeclencheur(regle.declencheur).titre;
  if (!n) n = 'Règle';
  return n.slice(0, 60);
}
const a_nom = (a) => a.nom || resumeReaction(a);

export function refusEnregistrement(regle) {
  const d = regle.declencheur || {};
  if (d.type === 'gift' && (d.mode === 'specifique' || !d.mode) && !(d.cadeaux || []).length && !d.cadeau) return 'Choisis d’abord le cadeau (à gauche), ou un événement.';
  if (!(regle.reactions || []).length) return 'Choisis ce qui se passe (à droite).';
  return '';
}

// La règle telle qu'elle part : nom automatique s'il est vide, description d'une nouvelle règle.
// Une règle telle que le serveur la prend : sans la scène que la page y note.
export function sansScene(r) {
  const c = { ...r };
  delete c._scene;
  return c;
}

export function pourEnregistrer(regle, nouvelle, vue) {
  const r = copieProfonde(regle);
  r.nom = String(r.nom || '').trim().slice(0, 60) || nomAutomatique(r, vue);
  if (nouvelle && !r.description) r.description = r.nom.slice(0, 60);
  delete r._scene;
  return r;
}

// --- Colonne « Quand » : onglets des cadeaux ----------------------------------------

export const BANDES_PRIX = [
  { max: 1, l: '1 point' },
  { max: 99, l: 'Moins de 100 points' },
  { max: 999, l: '100 à 999 points' },
  { max: 9999, l: '1 000 à 9 999 points' },
  { max: Infinity, l: '10 000 points et plus' },
];
export const bandePrix = (coins) => BANDES_PRIX.find((b) => (Number(coins) || 0) <= b.max).l;

// Les cadeaux des règles de toutes les scènes, ceux de la scène d'abord, sans doublon.
export function cadeauxUtilises(scenes, idScene) {
  const l = [...(scenes || [])].sort((a, b) => (b.id === idScene) - (a.id === idScene));
  const vus = new Map();
  for (const s of l)
    for (const r of s.regles || []) {
      const d = r.declencheur || {};
      if (d.type !== 'gift') continue;
      for (const c of [...(Array.isArray(d.cadeaux) ? d.cadeaux : []), ...(d.cadeau ? [d.cadeau] : [])]) if (c && !vus.has(cleCadeau(c))) vus.set(cleCadeau(c), c);
    }
  return [...vus.values()];
}
