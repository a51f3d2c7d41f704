// Album des cartes, sans DOM : la série des 24 compagnons, les séries du
// streamer (réglage `seriesCartes`), les cartes importées depuis des fichiers,
// le cycle des raretés, le filtre, et ce qu'un choix écrit dans une étape.

import { sansAccents } from '../overlay/lib/cles.js';
import { RARETES } from '../overlay/lib/raretes.js';
import { estObjet } from '../overlay/lib/regles.js';

export const DOSSIER_COMPAGNONS = '/cartes/compagnons/';
export const SERIE_COMPAGNONS = 'compagnons';
export const NOM_SERIE_MAX = 40;
export const NOM_CARTE_MAX = 30;

const NOMS = [
  'Pompon', 'Biscotte', 'Grignote', 'Moustache', 'Caramel', 'Galet', 'Noisette', 'Bulle', 'Frimousse', 'Pépite', 'Brindille', 'Chaussette',
  'Étincelle', 'Cumulus', 'Myrtille', 'Tornade', 'Comète', 'Givre', 'Braise', 'Lagon',
  'Aurore', 'Orage', 'Solstice', 'Nébuleuse',
];

const rareteCompagnon = (n) => (n <= 12 ? 'commune' : n <= 20 ? 'rare' : 'legendaire');
export const fichierCompagnon = (n) => `${String(n).padStart(2, '0')}.svg`;

export const COMPAGNONS = Object.freeze(
  NOMS.map((nom, i) => Object.freeze({ n: i + 1, nom, rarete: rareteCompagnon(i + 1), img: DOSSIER_COMPAGNONS + fichierCompagnon(i + 1) })),
);

const IDS_RARETES = RARETES.map((r) => r.id);
// Coupé en caractères, jamais au milieu d'une paire de substitution.
export const couper = (t, max) => [...String(t ?? '')].slice(0, max).join('');

// commune → rare → legendaire → brillante → ultra → commune ; une rareté
// inconnue repart de « commune ».
export function rareteSuivante(r) {
  const i = IDS_RARETES.indexOf(r);
  return IDS_RARETES[(i + 1) % IDS_RARETES.length] || IDS_RARETES[0];
}

// Nom d'une carte tiré d'un nom de fichier : sans extension, tirets et
// soulignés en blancs, 30 caractères, première lettre en capitale.
export function nomDeFichier(fichier) {
  let t = String(fichier ?? '').split(/[\\/]/).pop();
  const point = t.lastIndexOf('.');
  if (point > 0) t = t.slice(0, point);
  t = t.replace(/[-_]+/g, ' ').replace(/\s+/g, ' ').trim();
  t = couper(t, NOM_CARTE_MAX).trim();
  return t ? t.charAt(0).toLocaleUpperCase('fr') + t.slice(1) : 'Carte';
}

// Une carte d'une série du streamer, nettoyée ; null quand elle est illisible.
function carteLue(c) {
  if (!estObjet(c)) return null;
  const n = Math.round(Number(c.n));
  if (!Number.isFinite(n) || n < 1) return null;
  return {
    n,
    nom: couper(String(c.nom ?? '').trim(), NOM_CARTE_MAX) || `Carte ${n}`,
    rarete: IDS_RARETES.includes(c.rarete) ? c.rarete : 'commune',
    img: typeof c.img === 'string' ? c.img : '',
  };
}

// Les séries du réglage, nettoyées (ids uniques, noms bornés, cartes par numéro).
export function seriesDuReglage(reglage) {
  const vus = new Set([SERIE_COMPAGNONS]);
  const r = [];
  for (const s of Array.isArray(reglage) ? reglage : []) {
    if (!estObjet(s) || typeof s.id !== 'string' || !s.id || vus.has(s.id)) continue;
    vus.add(s.id);
    const cartes = (Array.isArray(s.cartes) ? s.cartes : []).map(carteLue).filter(Boolean).sort((a, b) => a.n - b.n);
    r.push({ id: s.id, nom: couper(String(s.nom ?? '').trim(), NOM_SERIE_MAX) || 'Ma série', cartes });
  }
  return r;
}

// Toutes les séries de l'album : les compagnons d'abord.
export function seriesAlbum(reglage) {
  return [{ id: SERIE_COMPAGNONS, nom: 'Compagnons', integree: true, cartes: COMPAGNONS.map((c) => ({ ...c })) }, ...seriesDuReglage(reglage)];
}

export const numeroSuivant = (serie) => (serie?.cartes || []).reduce((m, c) => Math.max(m, Number(c.n) || 0), 0) + 1;

// Les cartes de fichiers rangés ({nom, img}), numérotées à la suite de la série.
export function cartesImportees(serie, fichiers) {
  let n = numeroSuivant(serie);
  return (fichiers || []).map((f) => ({ n: n++, nom: nomDeFichier(f.nom), rarete: 'commune', img: f.img }));
}

// Le filtre de l'album : rareté ("" pour toutes) et recherche sur le nom
// (sans accents ni capitales) ou le numéro exact.
export function filtrerCartes(cartes, { rarete = '', q = '' } = {}) {
  const cle = sansAccents(String(q).trim());
  const numero = /^#?\d+$/.test(cle) ? Number(cle.replace('#', '')) : null;
  return (cartes || []).filter((c) => {
    if (rarete && c.rarete !== rarete) return false;
    if (!cle) return true;
    return (numero !== null && c.n === numero) || sansAccents(c.nom).includes(cle);
  });
}

// Ce que rend un choix : image, nom, rareté, numéro et série.
export const choixDe = (carte, serie) => ({ img: carte.img, nom: carte.nom, rarete: carte.rarete, numero: carte.n, serie: serie.id, nomSerie: serie.nom });

// Un choix écrit dans l'élément d'une liste : le champ de la carte prend
// l'image, l'élément sa rareté, son numéro et le nom de la carte, et son
// titre quand il était vide ou gardait le nom de la carte d'avant.
export function appliquerChoix(item, cle, choix) {
  const avant = typeof item._carteNom === 'string' ? item._carteNom : '';
  const titre = typeof item.titre === 'string' ? item.titre.trim() : '';
  item[cle] = choix.img;
  item.rarete = choix.rarete;
  item.numeroCarte = choix.numero;
  item._carteNom = choix.nom;
  if (!titre || (avant && titre === avant.trim())) item.titre = choix.nom;
  return item;
}

// Le nom d'une nouvelle série : « Ma série », puis « Ma série 2 »…
export function nomNouvelleSerie(series) {
  const noms = new Set((series || []).map((s) => s.nom));
  if (!noms.has('Ma série')) return 'Ma série';
  let i = 2;
  while (noms.has(`Ma série ${i}`)) i++;
  return `Ma série ${i}`;
}

// Les séries du streamer telles qu'elles s'enregistrent.
export const reglageDe = (series) =>
  series.filter((s) => !s.integree).map((s) => ({ id: s.id, nom: couper(s.nom, NOM_SERIE_MAX), cartes: s.cartes.map((c) => ({ n: c.n, nom: couper(c.nom, NOM_CARTE_MAX), rarete: c.rarete, img: c.img })) }));
