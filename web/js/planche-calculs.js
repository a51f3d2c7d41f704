// Calculs de l'éditeur de planches, sans DOM : historique borné, bords
// transparents d'une image, taille réduite, types d'images admis, même
// cadeau entre une case et une règle, règles à lier à une case.

import { sansAccents } from '../overlay/lib/cles.js';

export const MAX_HISTORIQUE = 80;

// Les états notés, 80 au plus : le plus ancien part quand un nouveau arrive.
export class Historique {
  constructor(depart, max = MAX_HISTORIQUE) {
    this.max = max;
    this.etats = [JSON.stringify(depart ?? null)];
    this.i = 0;
  }

  noter(etat) {
    const t = JSON.stringify(etat ?? null);
    if (t === this.etats[this.i]) return false;
    this.etats.splice(this.i + 1);
    this.etats.push(t);
    if (this.etats.length > this.max) this.etats.splice(0, this.etats.length - this.max);
    this.i = this.etats.length - 1;
    return true;
  }

  get peutAnnuler() {
    return this.i > 0;
  }

  get peutRefaire() {
    return this.i < this.etats.length - 1;
  }

  annuler() {
    if (!this.peutAnnuler) return null;
    return JSON.parse(this.etats[--this.i]);
  }

  refaire() {
    if (!this.peutRefaire) return null;
    return JSON.parse(this.etats[++this.i]);
  }
}

export const TYPES_IMAGES = ['image/png', 'image/webp', 'image/jpeg', 'image/gif', 'image/avif'];
export const imageAdmise = (type) => TYPES_IMAGES.includes(String(type ?? '').toLowerCase());

// Le cadre du contenu d'une image RGBA (alpha au-dessus de 6) ; l'image
// entière quand aucune marge ne dépasse 2 pixels ou qu'elle est vide.
export function cadreContenu(donnees, l, h, { alpha = 6, marge = 2 } = {}) {
  let x0 = l;
  let y0 = h;
  let x1 = -1;
  let y1 = -1;
  for (let y = 0; y < h; y++)
    for (let x = 0; x < l; x++)
      if (donnees[(y * l + x) * 4 + 3] > alpha) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
  const tout = { x: 0, y: 0, l, h };
  if (x1 < 0) return tout;
  if (Math.max(x0, y0, l - 1 - x1, h - 1 - y1) <= marge) return tout;
  return { x: x0, y: y0, l: x1 - x0 + 1, h: y1 - y0 + 1 };
}

// Au plus `max` pixels sur le plus grand côté, proportions gardées.
export function tailleReduite(l, h, max = 1200) {
  const s = Math.min(1, max / Math.max(l, h, 1));
  return { l: Math.max(1, Math.round(l * s)), h: Math.max(1, Math.round(h * s)) };
}

// Même cadeau : même id (5655 et "5655" se valent), ou même nom (`nom`, sinon
// `name`) en minuscules, sans accents, lettres et chiffres seulement.
const idCadeau = (c) => (c && typeof c === 'object' && c.id !== undefined && c.id !== null ? JSON.stringify(c.id).replace(/["\s]/g, '') : '');
export const cleCadeauNom = (c) => sansAccents(String(c?.nom || c?.name || c?.en || '')).toLowerCase().replace(/[^a-z0-9]/g, '');
export function memeCadeauRegle(a, b) {
  if (!a || !b) return false;
  const ia = idCadeau(a);
  if (ia && ia === idCadeau(b)) return true;
  const k = cleCadeauNom(a);
  return Boolean(k) && k === cleCadeauNom(b);
}

// Les cadeaux d'une règle « gift » : sa liste quand elle n'est pas vide, sinon
// son cadeau seul.
export function cadeauxRegle(regle) {
  const d = regle?.declencheur;
  if (d?.type !== 'gift') return [];
  if (Array.isArray(d.cadeaux) && d.cadeaux.length) return d.cadeaux.filter((c) => c && typeof c === 'object');
  return d.cadeau && typeof d.cadeau === 'object' ? [d.cadeau] : [];
}

// Les règles déjà liées à une case de la planche.
export const surPlanche = (planche) => new Set((planche?.blocs || []).flatMap((b) => (Array.isArray(b?.cases) ? b.cases : [])).map((c) => c?.regle).filter(Boolean));

// Les règles à lier à une case : même cadeau d'abord, celles déjà sur la
// planche en dernier, l'ordre de la scène sinon.
export function reglesPourCase(regles, cas, planche) {
  const deja = surPlanche(planche);
  const rang = (r) => (cadeauxRegle(r).some((c) => memeCadeauRegle(c, cas?.cadeau)) ? 0 : 1) + (deja.has(r.id) ? 2 : 0);
  return (regles || []).map((r, i) => [rang(r), i, r]).sort((a, b) => a[0] - b[0] || a[1] - b[1]).map(([, , r]) => r);
}

// La règle du même cadeau, en un clic : la première de cet ordre, ou rien.
export function regleMemeCadeau(regles, cas, planche) {
  if (!cas?.cadeau) return null;
  return reglesPourCase(regles, cas, planche).find((r) => cadeauxRegle(r).some((c) => memeCadeauRegle(c, cas.cadeau))) || null;
}

// Le texte écrit à la main qu'on peut porter dans la description de la règle.
export function texteVersRegle(cas, regle) {
  const t = String(cas?.texte ?? '').trim();
  return regle && t && t !== String(regle.description ?? '').trim() ? t : '';
}

// Le texte tapé dans une case. Sur une case liée il est marqué fait main, pour
// que la planche refaite depuis la scène le garde ; vidé, celui de la règle
// revient.
export function ecrireTexteCase(cas, texte) {
  const t = String(texte ?? '');
  cas.texte = t;
  if (cas.regle && t.trim()) cas.texteManuel = true;
  else delete cas.texteManuel;
  return cas;
}
