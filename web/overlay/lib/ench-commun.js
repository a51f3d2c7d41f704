// Ce que décide la page d'un enchaînement d'objectifs (et de son mode cartes) :
// l'étape montrée et son texte, la fin, les fêtes déjà vues, le palier d'une
// étape, le total en points. Le serveur compte ; la page ne fait que lire son
// état. Sans document.

import { remplir } from './clas-outils.js';

const objet = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});
const nombre = (v) => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};
const svg = (corps) =>
  'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">${corps}</svg>`);
const fond = (a, b) =>
  `<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${a}"/><stop offset="1" stop-color="${b}"/></linearGradient></defs>` +
  '<circle cx="32" cy="32" r="30" fill="url(#g)"/>';

// Images dessinées des sortes d'étapes qui ne comptent pas un cadeau précis.
export const IMAGES = Object.freeze({
  likes: svg(fond('#ff5b8a', '#ff2d55') + '<path d="M32 47 18 33a8 8 0 0 1 14-10 8 8 0 0 1 14 10z" fill="#fff"/>'),
  abonnes: svg(
    fond('#3ee6ff', '#1b7dff') +
      '<circle cx="28" cy="25" r="8" fill="#fff"/><path d="M14 46c1-9 7-13 14-13s13 4 14 13z" fill="#fff"/>' +
      '<path d="M45 22v12M39 28h12" stroke="#fff" stroke-width="4" stroke-linecap="round"/>',
  ),
  points: svg(
    fond('#ffd86b', '#ff9f1c') +
      '<circle cx="32" cy="32" r="14" fill="#fff3c4" stroke="#fff" stroke-width="3"/>' +
      '<path d="M32 24v16M27 28h8a3 3 0 0 1 0 6h-6a3 3 0 0 0 0 6h8" stroke="#e08a00" stroke-width="3" fill="none" stroke-linecap="round"/>',
  ),
  partages: svg(
    fond('#2fe39a', '#0fa36b') +
      '<circle cx="22" cy="32" r="5" fill="#fff"/><circle cx="42" cy="21" r="5" fill="#fff"/><circle cx="42" cy="43" r="5" fill="#fff"/>' +
      '<path d="M22 32 42 21M22 32l20 11" stroke="#fff" stroke-width="3"/>',
  ),
  cadeaux: svg(
    fond('#b06bff', '#7a5cff') +
      '<rect x="17" y="29" width="30" height="19" rx="2" fill="#fff"/><rect x="14" y="22" width="36" height="8" rx="2" fill="#fff"/>' +
      '<rect x="30" y="22" width="4" height="26" fill="#ffb020"/>',
  ),
});

// Noms affichés des sortes d'étapes.
export const NOMS_SORTES = Object.freeze({
  cadeaux: 'Cadeaux',
  points: 'Points',
  likes: 'Likes',
  abonnes: 'Abonnés',
  partages: 'Partages',
});

export const SORTES = Object.freeze([
  ['cadeau', 'Un cadeau'],
  ['cadeaux', 'Tous les cadeaux'],
  ['points', 'Points'],
  ['likes', 'Likes'],
  ['abonnes', 'Abonnés'],
  ['partages', 'Partages'],
]);

export const sorteDe = (etape) => {
  const q = objet(etape).quoi;
  return typeof q === 'string' && q ? q : 'cadeau';
};
export const estCadeau = (etape) => sorteDe(etape) === 'cadeau';

// L'objectif d'une étape : au moins 1, comme le serveur.
export const objectifDe = (etape) => Math.max(1, nombre(objet(etape).objectif));

// Objectif de likes d'une étape : jamais pour une étape de likes.
export function likesDe(etape) {
  const e = objet(etape);
  if (sorteDe(e) === 'likes') return 0;
  return Math.max(0, nombre(e.likes));
}

// Les étapes de la configuration, ou la liste par défaut quand elle est vide.
export function etapesDe(config, parDefaut = []) {
  const l = objet(config).etapes;
  return Array.isArray(l) && l.length ? l : parDefaut;
}

// Nom et image de l'étape : le cadeau, ou le dessin de sa sorte.
export function sujetEtape(etape) {
  const e = objet(etape);
  const sorte = sorteDe(e);
  if (sorte === 'cadeau') {
    const c = objet(e.cadeau);
    return { nom: String(c.nom || c.name || 'Cadeau'), cadeau: c, image: '' };
  }
  return { nom: NOMS_SORTES[sorte] || '', cadeau: null, image: IMAGES[sorte] || IMAGES.cadeaux };
}

// Titre d'une étape : son `titre`, son `nom`, sinon le titre commun avec le
// nom du cadeau ou de la sorte.
export function titreEtape(etape, config) {
  const e = objet(etape);
  for (const k of ['titre', 'nom']) if (typeof e[k] === 'string' && e[k].trim()) return e[k];
  return remplir(objet(config).titre ?? '{nom} du jour', { nom: sujetEtape(e).nom });
}

// Le compte montré : borné à l'objectif, et jamais plein tant que l'objectif
// de likes de l'étape n'est pas atteint (le serveur ne la passe qu'avec les deux).
export function compteMontre(compte, objectif, likesAtteints) {
  const c = Math.min(Math.max(0, nombre(compte)), objectif);
  if (likesAtteints || c < objectif) return c;
  return Math.max(0, Math.ceil(objectif) - 1);
}

// La vue de l'étape en cours, depuis la configuration et les `valeurs` du serveur.
// `fmt` met les nombres en forme (fmt.nombre de la page).
export function vueEnchainement(config, valeurs, { parDefaut = [], fmt = String } = {}) {
  const c = objet(config);
  const v = objet(valeurs);
  const etapes = etapesDe(c, parDefaut);
  const total = etapes.length;
  let index = Math.max(0, Math.trunc(nombre(v.etape)));
  if (index >= total && c.fin === 'boucle') index = 0;
  if (!total || index >= total) {
    return { fini: true, total, index: total, texteFin: String(c.texteFin ?? '') };
  }
  const etape = objet(etapes[index]);
  const objectif = objectifDe(etape);
  const likes = likesDe(etape);
  const compteLikes = Math.max(0, nombre(v.compteLikes));
  const likesAtteints = likes <= 0 || compteLikes >= likes;
  const compte = compteMontre(v.compte, objectif, likesAtteints);
  const vals = { compte: fmt(compte), objectif: fmt(objectif), reste: fmt(Math.max(0, objectif - compte)) };
  return {
    fini: false,
    total,
    index,
    etape,
    sorte: sorteDe(etape),
    titre: titreEtape(etape, c),
    objectif,
    compte,
    plein: compte >= objectif,
    texte: remplir(c.texte ?? '{compte}/{objectif}', vals),
    texteEtape: c.afficherEtape ? remplir(c.texteEtape ?? '{n}/{total}', { n: index + 1, total }) : '',
    likes,
    compteLikes,
    likesAtteints,
  };
}

// Fêtes déjà vues par la page : le premier état ne fait que poser le compte
// (une page rechargée ne rejoue rien) ; ensuite chaque hausse de `fetes`
// donne l'étape `dernierAtteint` à fêter.
export class FetesVues {
  constructor() {
    this.vues = null;
  }
  lire(valeurs) {
    const v = objet(valeurs);
    const fetes = Math.max(0, Math.trunc(nombre(v.fetes)));
    const avant = this.vues;
    this.vues = fetes;
    if (avant === null || fetes <= avant) return null;
    return { etape: Math.max(0, Math.trunc(nombre(v.dernierAtteint))), nouvelles: fetes - avant };
  }
}

// Les paliers utiles : ceux de « jauge-likes » ne comptent nulle part.
export function paliersUtiles(paliers) {
  return (Array.isArray(paliers) ? paliers : []).filter((p) => p && typeof p === 'object' && p.quoi !== 'jauge-likes');
}

// Le palier le plus récent d'une étape.
export function palierDe(paliers, index) {
  const l = paliersUtiles(paliers);
  for (let i = l.length - 1; i >= 0; i--) if (Math.trunc(nombre(l[i].etape)) === index) return l[i];
  return null;
}

// Ceux qui ont atteint l'étape : l'équipe du palier, sinon son spectateur.
export function equipeDe(palier) {
  const p = objet(palier);
  const e = Array.isArray(p.equipe) ? p.equipe.filter((u) => u && typeof u === 'object') : [];
  if (e.length) return e;
  return p.user && typeof p.user === 'object' ? [p.user] : [];
}

// Total en points : objectif × prix pour les étapes d'un cadeau, l'objectif
// pour les étapes de points ; le reçu est la valeur `diamants`, bornée au total.
export function totalPoints(config, valeurs, parDefaut = []) {
  let total = 0;
  for (const e of etapesDe(config, parDefaut)) {
    const s = sorteDe(e);
    if (s === 'cadeau') total += objectifDe(e) * Math.max(0, nombre(objet(objet(e).cadeau).coins));
    else if (s === 'points') total += objectifDe(e);
  }
  const recu = Math.min(Math.max(0, nombre(objet(valeurs).diamants)), total);
  return { recu, total };
}

// Photos de la barre : une case par entrée de `barre`, le spectateur à cet
// indice de `barreGens` (null pour -1 ou un indice hors liste).
export function casesBarre(etat) {
  const e = objet(etat);
  const gens = Array.isArray(e.barreGens) ? e.barreGens : [];
  return (Array.isArray(e.barre) ? e.barre : []).map((i) => {
    const u = gens[Math.trunc(nombre(i))];
    return Number.isInteger(Number(i)) && Number(i) >= 0 && u && typeof u === 'object' ? u : null;
  });
}

// Démonstration : chaque faux cadeau avance l'étape en cours (comme une étape
// « cadeaux »), et l'étape atteinte passe à la suivante en boucle. Rend un
// nouvel état ; rien n'est envoyé au serveur.
export function avancerDemo(config, etat, evt, parDefaut = []) {
  const etapes = etapesDe(config, parDefaut);
  const e = objet(etat);
  const v = { ...objet(e.valeurs) };
  if (!etapes.length || !evt || evt.type !== 'gift') return e;
  let i = Math.max(0, Math.trunc(nombre(v.etape))) % etapes.length;
  const etape = etapes[i];
  const n = Math.max(1, Math.trunc(nombre(objet(evt.gift).count)) || 1);
  const objectif = objectifDe(etape);
  const compte = nombre(v.compte) + n * Math.max(1, Math.ceil(objectif / 6));
  const user = evt.user && typeof evt.user === 'object' ? evt.user : null;
  const barreGens = Array.isArray(e.barreGens) ? [...e.barreGens] : [];
  const barre = Array.isArray(e.barre) ? [...e.barre] : [];
  const cases = Math.min(60, Math.max(1, Math.trunc(objectif)));
  let k = user ? barreGens.findIndex((u) => u.nick === user.nick) : -1;
  if (user && k < 0) k = barreGens.push(user) - 1;
  const pleines = Math.min(cases, Math.trunc(compte / (objectif / cases) + 1e-9));
  while (barre.length < pleines) barre.push(k);
  const paliers = Array.isArray(e.paliers) ? [...e.paliers] : [];
  if (compte >= objectif) {
    const gens = barreGens.slice(0, 6);
    paliers.push({ etape: i, nom: titreEtape(etape, config), quoi: sorteDe(etape), user, ts: Date.now(), equipe: gens.length ? gens : user ? [user] : [] });
    v.fetes = nombre(v.fetes) + 1;
    v.dernierAtteint = i;
    i = (i + 1) % etapes.length;
    return { ...e, valeurs: { ...v, etape: i, compte: 0, compteLikes: 0 }, paliers: paliers.slice(-50), barre: [], barreGens: [] };
  }
  return { ...e, valeurs: { ...v, etape: i, compte, compteLikes: likesDe(etape) }, barre, barreGens, paliers };
}
