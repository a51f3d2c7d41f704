// Calculs de la boîte à outils des pages : mise en forme à la française,
// chemins de valeurs, visibilité des champs, pastilles de lettre, valeurs de
// cadeau, tri et filtres du choix des cadeaux, noms de fichiers, couleurs.
// N'importe rien du document : node --test les éprouve directement.

import { sansAccents } from '../overlay/lib/cles.js';
import { estObjet } from '../overlay/lib/regles.js';

const INSECABLE = '\u00a0';

function groupe(entier) {
  return String(entier).replace(/\B(?=(\d{3})+(?!\d))/g, INSECABLE);
}

const virgule = (x) => x.toFixed(1).replace('.', ',');

const MOIS = ['janv.', 'févr.', 'mars', 'avr.', 'mai', 'juin', 'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.'];
const deux = (n) => String(n).padStart(2, '0');

export const fmt = {
  // Entier le plus proche, chiffres groupés par des espaces insécables.
  nombre(v) {
    let n = Math.round(Number(v));
    if (!Number.isFinite(n)) n = 0;
    return (n < 0 ? '-' : '') + groupe(Math.abs(n));
  },
  court(v) {
    let n = Number(v);
    if (!Number.isFinite(n)) n = 0;
    const a = Math.abs(n);
    if (a >= 1e6) return virgule(n / 1e6) + INSECABLE + 'M';
    if (a >= 1e4) return virgule(n / 1e3) + INSECABLE + 'k';
    return fmt.nombre(n);
  },
  date(ms) {
    if (!ms) return '—';
    const d = new Date(Number(ms));
    return `${deux(d.getDate())} ${MOIS[d.getMonth()]} ${d.getFullYear()}`;
  },
  dateHeure(ms) {
    if (!ms) return '—';
    const d = new Date(Number(ms));
    return `${deux(d.getDate())} ${MOIS[d.getMonth()]} ${deux(d.getHours())}:${deux(d.getMinutes())}`;
  },
  heure(ms) {
    const d = new Date(Number(ms) || 0);
    return `${deux(d.getHours())}:${deux(d.getMinutes())}:${deux(d.getSeconds())}`;
  },
  duree(secondes) {
    const s = Math.max(0, Math.floor(Number(secondes) || 0));
    if (s >= 3600) return `${Math.floor(s / 3600)} h ${deux(Math.floor((s % 3600) / 60))}`;
    if (s >= 60) return `${Math.floor(s / 60)} min`;
    return `${s} s`;
  },
  relatif(ms, maintenant = Date.now()) {
    const ecart = Math.max(0, maintenant - Number(ms || 0));
    if (ecart < 45000) return "à l'instant";
    if (ecart < 3600000) return `il y a ${Math.max(1, Math.floor(ecart / 60000))} min`;
    if (ecart < 86400000) return `il y a ${Math.floor(ecart / 3600000)} h`;
    if (ecart < 30 * 86400000) return `il y a ${Math.floor(ecart / 86400000)} j`;
    return fmt.date(ms);
  },
};

// --- Chemins de valeurs -------------------------------------------------------

export function lireCle(objet, chemin) {
  let v = objet;
  for (const pas of String(chemin ?? '').split('.')) {
    if (v === null || typeof v !== 'object' || !(pas in v)) return undefined;
    v = v[pas];
  }
  return v;
}

// Crée les objets du chemin ; un pas qui n'est pas un objet (liste comprise) est remplacé.
export function ecrireCle(objet, chemin, valeur) {
  const pas = String(chemin ?? '').split('.');
  let o = objet;
  for (const k of pas.slice(0, -1)) {
    if (!estObjet(o[k])) o[k] = {};
    o = o[k];
  }
  o[pas.at(-1)] = valeur;
  return objet;
}

// Règle `si` d'un champ : chemin (vrai), {cle, egal}, {cle, pas}, {cle}.
export function estVisible(si, valeurs) {
  if (si === undefined || si === null || si === '') return true;
  if (typeof si === 'string') return Boolean(lireCle(valeurs, si));
  if (typeof si !== 'object') return Boolean(si);
  const v = lireCle(valeurs, si.cle);
  const dans = (x) => (Array.isArray(x) ? x.includes(v) : v === x);
  if ('egal' in si) return dans(si.egal);
  if ('pas' in si) return !dans(si.pas);
  return Boolean(v);
}

export const copieProfonde = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

// Valeur d'un nouvel élément d'un champ « tableau ».
export function nouvelElement(champs = []) {
  const e = {};
  for (const c of champs) {
    if (!c || !c.cle) continue;
    let v;
    if (c.defaut !== undefined) v = copieProfonde(c.defaut);
    else if (c.type === 'nombre') v = c.min ?? 0;
    else if (c.type === 'couleur') v = '#7a5cff';
    else v = '';
    ecrireCle(e, c.cle, v);
  }
  return e;
}

// Groupes de 10 des listes compactes : [{debut, fin}] en positions 1..n.
export function groupesDeDix(n) {
  const g = [];
  for (let d = 1; d <= n; d += 10) g.push({ debut: d, fin: Math.min(n, d + 9) });
  return g;
}

// --- Pastille de lettre -------------------------------------------------------

export const PAIRES_LETTRE = [
  ['#3ee6ff', '#7a5cff'],
  ['#7a5cff', '#ff5bd6'],
  ['#ff5bd6', '#ffb36b'],
  ['#2fe39a', '#3ee6ff'],
  ['#ffc145', '#ff5470'],
];

export function paireLettre(nom) {
  let h = 0;
  for (const c of String(nom ?? '')) h = (Math.imul(h, 31) + c.codePointAt(0)) >>> 0;
  return PAIRES_LETTRE[h % 5];
}

export function initiale(nom) {
  const propre = String(nom ?? '').replace(/[<&"]/g, '');
  const [c] = propre;
  return c ? c.toUpperCase() : '?';
}

// Adresse data: d'une image SVG : l'initiale sur un dégradé en diagonale.
export function svgLettre(nom) {
  const [de, a] = paireLettre(nom);
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">' +
    `<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${de}"/>` +
    `<stop offset="1" stop-color="${a}"/></linearGradient></defs><rect width="64" height="64" fill="url(#g)"/>` +
    '<text x="32" y="43" text-anchor="middle" font-family="Inter, sans-serif" font-size="30" font-weight="700" ' +
    `fill="#fff">${initiale(nom)}</text></svg>`;
  return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
}

// --- Cadeaux ------------------------------------------------------------------

// Valeur de cadeau rangée dans les réglages et les règles.
export function cadeauDe(c) {
  const id = Number(c?.id);
  const v = {
    id: Number.isSafeInteger(id) && id > 0 ? id : 0,
    name: c?.en || c?.nom || c?.name || '',
    nom: c?.nom || c?.name || c?.en || '',
    img: c?.img || '',
    coins: Number(c?.coins) || 0,
  };
  if (Array.isArray(c?.ids) && c.ids.length) v.ids = [...c.ids];
  return v;
}

export function cleCadeau(v) {
  if (v && v.id && Number(v.id) !== 0) return 'id' + v.id;
  return 'n' + String(v?.name || v?.nom || '').toLowerCase();
}

export const PRIX_CADEAUX = [
  { id: 'tous', l: 'Tous les prix' },
  { id: '1', l: '1 pièce', min: 1, max: 1 },
  { id: '5', l: '5', min: 5, max: 5 },
  { id: '10', l: '10', min: 10, max: 10 },
  { id: '11-99', l: '11 à 99', min: 11, max: 99 },
  { id: '100-999', l: '100 à 999', min: 100, max: 999 },
  { id: '1000+', l: '1 000 et +', min: 1000, max: Infinity },
];

export const ORDRES_CADEAUX = [
  { id: 'recus', l: 'Déjà reçus' },
  { id: 'moins', l: 'Moins chers' },
  { id: 'plus', l: 'Plus chers' },
];

export const MAX_CADEAUX_AFFICHES = 1500;

export function dansPrix(cadeau, idPrix) {
  const p = PRIX_CADEAUX.find((x) => x.id === idPrix);
  if (!p || p.min === undefined) return true;
  const c = Number(cadeau?.coins) || 0;
  return c >= p.min && c <= p.max;
}

// Nom français ou anglais, ou le prix exact quand la recherche est un nombre.
export function cadeauCorrespond(cadeau, recherche) {
  const q = sansAccents(String(recherche ?? '').trim());
  if (!q) return true;
  if (/^\d+$/.test(q) && Number(cadeau?.coins) === Number(q)) return true;
  return [cadeau?.nom, cadeau?.en, cadeau?.name].some((n) => n && sansAccents(n).includes(q));
}

const nomTri = (c) => sansAccents(c?.nom || c?.en || '');

export function trierCadeaux(liste, ordre) {
  const prix = (c) => Number(c?.coins) || 0;
  const parNom = (a, b) => (nomTri(a) < nomTri(b) ? -1 : nomTri(a) > nomTri(b) ? 1 : 0);
  const f = {
    recus: (a, b) => (Number(b.recu) || 0) - (Number(a.recu) || 0) || prix(a) - prix(b) || parNom(a, b),
    moins: (a, b) => prix(a) - prix(b) || parNom(a, b),
    plus: (a, b) => prix(b) - prix(a) || parNom(a, b),
  }[ordre] || ((a, b) => 0);
  return [...liste].sort(f);
}

// La liste montrée par le choix des cadeaux : catégorie (fonction donnée),
// prix, recherche, ordre ; 1500 au plus.
export function cadeauxMontres(liste, { dansCategorie = () => true, prix = 'tous', recherche = '', ordre = 'recus' } = {}) {
  const l = (Array.isArray(liste) ? liste : []).filter(
    (c) => dansCategorie(c) && dansPrix(c, prix) && cadeauCorrespond(c, recherche),
  );
  return trierCadeaux(l, ordre).slice(0, MAX_CADEAUX_AFFICHES);
}

// --- Médias, couleurs, curseur --------------------------------------------------

// Dernier segment du chemin, décodé, sans un préfixe de 10 chiffres hexadécimaux et un tiret.
export function nomLisible(adresse) {
  let s = String(adresse ?? '').split(/[?#]/)[0];
  s = s.slice(s.lastIndexOf('/') + 1);
  try {
    s = decodeURIComponent(s);
  } catch {
    /* gardé tel quel */
  }
  return s.replace(/^[0-9a-f]{10}-/i, '');
}

export const COULEURS_PRETES = ['#ffffff', '#3ee6ff', '#7a5cff', '#ff5bd6', '#2fe39a', '#ffc145', '#ff5470', '#0b0a14'];

const hex2 = (n) => Math.max(0, Math.min(255, Math.round(n))).toString(16).padStart(2, '0');

// {hex: #rrggbb, alpha: 0..1} d'une couleur #rgb, #rrggbb, #rrggbbaa ou rgb(a)().
export function lireCouleur(v) {
  const s = String(v ?? '').trim();
  let m = /^#([0-9a-f]{3})$/i.exec(s);
  if (m) return { hex: '#' + [...m[1]].map((c) => c + c).join('').toLowerCase(), alpha: 1 };
  m = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(s);
  if (m) return { hex: '#' + m[1].toLowerCase(), alpha: m[2] ? parseInt(m[2], 16) / 255 : 1 };
  m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/i.exec(s);
  if (m) return { hex: '#' + hex2(+m[1]) + hex2(+m[2]) + hex2(+m[3]), alpha: m[4] === undefined ? 1 : Math.max(0, Math.min(1, +m[4])) };
  return null;
}

// rgba(r,g,b,a) sous une opacité de 1, #rrggbb sinon.
export function ecrireCouleur(hex, alpha = 1) {
  const c = lireCouleur(hex) || { hex: '#000000' };
  const a = Math.round(Math.max(0, Math.min(1, Number(alpha))) * 100) / 100;
  if (!(a < 1)) return c.hex;
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(c.hex.slice(i, i + 2), 16));
  return `rgba(${r},${g},${b},${a})`;
}

// La case du curseur accepte de `min` à dix fois `max`.
export function bornerCurseur(v, min = 0, max = 100) {
  const n = Number(v);
  if (!Number.isFinite(n)) return min;
  return Math.min(Math.max(n, min), max * 10);
}

// Mots de la requête tous présents dans le texte, casse et accents pliés.
export function contientMots(texte, requete) {
  const t = sansAccents(texte);
  return sansAccents(requete)
    .split(/\s+/)
    .filter(Boolean)
    .every((m) => t.includes(m));
}
