// Classeur des cartes d'une collection, sans DOM : l'album et ses
// collectionneurs lus tels que le serveur les rend (listes nulles comprises),
// et les phrases de la carte du classeur.

import { fmt } from './ui-calculs.js';
import { rareteDe } from '../overlay/lib/raretes.js';

const liste = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []);
const nb = (v) => Math.max(0, Math.floor(Number(v) || 0));
const pluriel = (n, un, plusieurs) => `${fmt.nombre(n)} ${n > 1 ? plusieurs : un}`;

// {cartes, gens} du serveur → ce que montre la carte ; les cartes anciennes
// (étape renommée ou retirée) vont à la fin, comme le serveur les range.
export function lireClasseur(r) {
  const cartes = liste(r?.cartes).map((c) => ({
    cle: String(c.cle ?? ''),
    nom: String(c.nom || c.cle || 'Carte'),
    img: typeof c.img === 'string' ? c.img : '',
    rarete: rareteDe(c.rarete).id,
    numero: nb(c.numero),
    proprietaires: nb(c.proprietaires),
    ancienne: c.ancienne === true,
  }));
  const gens = liste(r?.gens).map((g) => ({
    user: g.user && typeof g.user === 'object' ? g.user : {},
    cartes: liste(g.cartes).map((k) => ({ cle: String(k.cle ?? ''), nom: String(k.nom || k.cle || 'Carte'), rarete: rareteDe(k.rarete).id, n: Math.max(1, nb(k.n)) })),
    nb: nb(g.nb ?? liste(g.cartes).length),
    maj: Number(g.maj) || 0,
  }));
  return { cartes, gens };
}

export const texteProprietaires = (n) => (n > 0 ? pluriel(n, 'possesseur', 'possesseurs') : 'Personne encore');

// « 3 cartes · 2 collectionneurs · 1 ancienne ».
export function resumeClasseur({ cartes, gens }) {
  const anciennes = cartes.filter((c) => c.ancienne).length;
  return [pluriel(cartes.length - anciennes, 'carte', 'cartes'), pluriel(gens.length, 'collectionneur', 'collectionneurs'), anciennes ? pluriel(anciennes, 'ancienne', 'anciennes') : '']
    .filter(Boolean)
    .join(' · ');
}

// Les cartes d'un collectionneur en une ligne : « Rose ×3, Lion ».
export const ligneCartes = (g) => g.cartes.map((k) => (k.n > 1 ? `${k.nom} ×${k.n}` : k.nom)).join(', ');
