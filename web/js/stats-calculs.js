// Calculs des pages « Top spectateurs » et « Statistiques » : périodes du
// classement et leur nom, ligne de résumé, plages des statistiques (minuits
// locaux), totaux d'une plage, textes d'écart, géométrie des courbes. Sans DOM.

import { fmt } from './ui-calculs.js';

const deux = (n) => String(n).padStart(2, '0');
const JOUR_MS = 86400000;

// --- Top spectateurs -----------------------------------------------------------

export const PERIODES_CLASSEMENT = [
  ['live', 'Ce live'],
  ['jour', "Aujourd'hui"],
  ['semaine', 'Cette semaine'],
  ['mois', 'Ce mois'],
  ['30j', '30 jours'],
  ['toujours', 'Depuis toujours'],
  ['dates', 'Choisir les dates…'],
];

export const periodeConnue = (p) => PERIODES_CLASSEMENT.some(([k]) => k === p);

// Date locale en YYYY-MM-DD.
export const jourISO = (d) => `${d.getFullYear()}-${deux(d.getMonth() + 1)}-${deux(d.getDate())}`;

// "2025-06-11" → "11/06/2025".
export const dateFr = (iso) => {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(iso ?? ''));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : String(iso ?? '');
};

// Dates par défaut du choix des dates : le 1er du mois et aujourd'hui.
export function datesParDefaut(maintenant = new Date()) {
  return { du: jourISO(new Date(maintenant.getFullYear(), maintenant.getMonth(), 1)), au: jourISO(maintenant) };
}

// Les deux dates rangées (un champ vidé est ignoré : l'autre sert seule).
function datesRangees(du, au) {
  const a = String(du || '') || String(au || '');
  const b = String(au || '') || String(du || '');
  return a <= b ? [a, b] : [b, a];
}

// Le `periode` de la requête.
export function periodeRequete(periode, du, au) {
  if (periode !== 'dates') return periodeConnue(periode) ? periode : 'toujours';
  const [a, b] = datesRangees(du, au);
  return `du:${a}:${b}`;
}

// Nom de la période dans le résumé, en minuscules.
export function nomPeriode(periode, du, au) {
  if (periode === 'dates') {
    const [a, b] = datesRangees(du, au);
    return a === b ? 'le ' + dateFr(a) : `du ${dateFr(a)} au ${dateFr(b)}`;
  }
  const p = PERIODES_CLASSEMENT.find(([k]) => k === periode) || PERIODES_CLASSEMENT[5];
  return p[1].toLowerCase();
}

export function resumeClassement(total, somme, nom) {
  const n = Number(total) || 0;
  return `${fmt.nombre(n)} spectateur${n > 1 ? 's' : ''} · ${fmt.nombre(somme)} pièces ${nom}`;
}

// Médailles et podium : tri par pièces décroissant, sans recherche.
export const triDePodium = ({ tri, sens, q }) => tri === 'points' && sens === 'desc' && !String(q || '').trim();

// Ordre du podium : 2e, 1er, 3e.
export const ordrePodium = (lignes) => (lignes.length >= 3 ? [lignes[1], lignes[0], lignes[2]] : []);

// Clic sur une colonne : la même inverse le sens, une autre part en "desc".
export const changerTri = (etat, cle) => (etat.tri === cle ? { tri: cle, sens: etat.sens === 'desc' ? 'asc' : 'desc' } : { tri: cle, sens: 'desc' });

// --- Statistiques --------------------------------------------------------------

const minuit = (d) => new Date(d.getFullYear(), d.getMonth(), d.getDate());
const plusJours = (d, n) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);
const joursDuMois = (annee, mois) => new Date(annee, mois + 1, 0).getDate();

export const PERIODES_STATS = [
  { cle: 'jour', nom: 'Aujourd’hui', comparaison: 'Comparé à hier', avant: 'hier' },
  { cle: 'sept', nom: '7 derniers jours', comparaison: 'Comparé aux 7 jours d’avant', avant: 'les 7 jours d’avant' },
  { cle: 'semaine', nom: 'Semaine dernière', comparaison: 'Comparé à la semaine d’avant', avant: 'la semaine d’avant' },
  { cle: 'mois', nom: 'Ce mois-ci', comparaison: 'Comparé au mois dernier, à la même date', avant: 'le mois dernier à la même date' },
  { cle: 'annee', nom: 'Cette année', comparaison: 'Comparé à l’an dernier, à la même date', avant: 'l’an dernier à la même date' },
];

// {debut, fin, avantDebut, avantFin} en ms, plages [début, fin).
export function plagesStats(cle, maintenant = new Date()) {
  const T = minuit(maintenant);
  const demain = plusJours(T, 1);
  const y = T.getFullYear();
  const m = T.getMonth();
  const d = T.getDate();
  let r;
  if (cle === 'sept') r = [plusJours(T, -6), demain, plusJours(T, -13), plusJours(T, -6)];
  else if (cle === 'semaine') {
    const L = plusJours(T, -((T.getDay() + 6) % 7));
    r = [plusJours(L, -7), L, plusJours(L, -14), plusJours(L, -7)];
  } else if (cle === 'mois') {
    const premier = new Date(y, m, 1);
    // Le même quantième du mois d'avant peut déborder (31 mars → 3 mars) : borné au 1er.
    const memeJour = new Date(y, m - 1, d + 1);
    r = [premier, demain, new Date(y, m - 1, 1), memeJour < premier ? memeJour : premier];
  } else if (cle === 'annee') {
    // Un 29 février vaut le 28 février de l'an d'avant.
    const jourAvant = Math.min(d, joursDuMois(y - 1, m));
    r = [new Date(y, 0, 1), demain, new Date(y - 1, 0, 1), new Date(y - 1, m, jourAvant + 1)];
  } else r = [T, demain, plusJours(T, -1), T];
  return { debut: +r[0], fin: +r[1], avantDebut: +r[2], avantFin: +r[3] };
}

const nb = (v) => Number(v) || 0;

export const dureeLive = (l, maintenant = Date.now()) => Math.max(0, Math.floor(((nb(l.fin) || maintenant) - nb(l.debut)) / 1000));

export function totaux(lives, debut, fin, maintenant = Date.now()) {
  const t = { lives: 0, duree: 0, pts: 0, cadeaux: 0, follows: 0, likes: 0, messages: 0, pic: 0 };
  for (const l of lives || []) {
    const d = nb(l.debut);
    if (d < debut || d >= fin) continue;
    t.lives++;
    t.duree += dureeLive(l, maintenant);
    for (const k of ['pts', 'cadeaux', 'follows', 'likes', 'messages']) t[k] += nb(l[k]);
    t.pic = Math.max(t.pic, nb(l.specMax));
  }
  t.parHeure = t.duree > 60 ? t.pts / (t.duree / 3600) : 0;
  return t;
}

// Écart d'une valeur à la précédente ; "" quand les deux valent 0.
export function texteEcart(avant, apres) {
  const a = nb(avant);
  const b = nb(apres);
  if (a === 0 && b === 0) return '';
  if (a === 0) return 'nouveau';
  const n = Math.round(((b - a) / a) * 100);
  if (n === 0) return '=';
  return (n > 0 ? '+' : '\u2212') + Math.abs(n) + ' %';
}

// Jours locaux (minuits) de [debut, min(fin, demain)).
export function joursDe(debut, fin, maintenant = new Date()) {
  const borne = Math.min(fin, +plusJours(minuit(maintenant), 1));
  const r = [];
  for (let d = new Date(debut); +d < borne; d = plusJours(d, 1)) r.push(+d);
  return r;
}

export const cleJour = (ms) => jourISO(new Date(nb(ms)));

const JOURS = ['dimanche', 'lundi', 'mardi', 'mercredi', 'jeudi', 'vendredi', 'samedi'];
const MOIS = ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août', 'septembre', 'octobre', 'novembre', 'décembre'];

// « mardi 11 novembre 2025 ».
export function dateLongue(ms) {
  const d = new Date(nb(ms));
  return `${JOURS[d.getDay()]} ${d.getDate()} ${MOIS[d.getMonth()]} ${d.getFullYear()}`;
}
export const moisAnnee = (ms) => {
  const d = new Date(nb(ms));
  return `${MOIS[d.getMonth()]} ${d.getFullYear()}`;
};
export const jourCourt = (ms) => {
  const d = new Date(nb(ms));
  return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}`;
};
export const heureMinute = (ms) => {
  const d = new Date(nb(ms));
  return `${deux(d.getHours())}:${deux(d.getMinutes())}`;
};
export { JOURS, MOIS, JOUR_MS };

// --- Courbe ---------------------------------------------------------------------

export const MARGES = { gauche: 50, droite: 12, haut: 14, bas: 26 };
export const LARGEUR_COURBE = 1000;

// Graduations courtes : 1 200 → "1,2 k" au-delà de 10 000 comme fmt.court.
// Géométrie d'une courbe : échelle, 5 guides, positions des points (centre de
// leur case en barres, d'un bord à l'autre en ligne), barres, étiquettes.
export function geometrieCourbe(points, { hauteur = 220, barres = false } = {}) {
  const n = points.length;
  const { gauche, droite, haut, bas } = MARGES;
  const largeur = LARGEUR_COURBE - gauche - droite;
  const hautUtile = hauteur - haut - bas;
  const max = Math.max(1, ...points.map((p) => nb(p.y)));
  const yDe = (v) => haut + hautUtile * (1 - nb(v) / max);
  const guides = [];
  for (let i = 0; i <= 4; i++) {
    const v = (max * i) / 4;
    guides.push({ y: yDe(v), valeur: v });
  }
  const caseL = n ? largeur / n : largeur;
  const xDe = (i) => (barres ? gauche + caseL * (i + 0.5) : n > 1 ? gauche + (largeur * i) / (n - 1) : gauche + largeur / 2);
  const largeurBarre = Math.max(2, Math.min(90, caseL * 0.72));
  const pts = points.map((p, i) => ({ x: xDe(i), y: yDe(p.y), valeur: nb(p.y) }));
  const k = Math.ceil(n / 8) || 1;
  const etiquettes = [];
  for (let i = 0; i < n; i += k) etiquettes.push({ i, x: pts[i].x, texte: String(points[i].lib ?? '') });
  const bas0 = haut + hautUtile;
  return {
    max,
    guides,
    points: pts,
    largeurBarre,
    barres: barres ? pts.map((p) => ({ x: p.x - largeurBarre / 2, y: p.y, l: largeurBarre, h: bas0 - p.y })) : [],
    ligne: pts.map((p, i) => `${i ? 'L' : 'M'}${p.x.toFixed(1)},${p.y.toFixed(1)}`).join(' '),
    aire: n ? `M${pts[0].x.toFixed(1)},${bas0} ` + pts.map((p) => `L${p.x.toFixed(1)},${p.y.toFixed(1)}`).join(' ') + ` L${pts[n - 1].x.toFixed(1)},${bas0} Z` : '',
    bas: bas0,
    etiquettes,
  };
}

// Index du point le plus proche d'une abscisse (unités du dessin).
export function pointProche(geo, x) {
  let meilleur = 0;
  geo.points.forEach((p, i) => {
    if (Math.abs(p.x - x) < Math.abs(geo.points[meilleur].x - x)) meilleur = i;
  });
  return meilleur;
}
