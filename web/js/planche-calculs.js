// Calculs de l'éditeur de planches, sans DOM : historique borné, bords
// transparents d'une image, taille réduite, types d'images admis et même
// cadeau entre une case et une règle.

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

// Même cadeau : même id, ou même nom en minuscules sans accents ni signes.
export const cleCadeauNom = (c) => sansAccents(String(c?.name || c?.nom || c?.en || '')).toLowerCase().replace(/[^a-z0-9]/g, '');
export function memeCadeauRegle(a, b) {
  if (!a || !b) return false;
  if (a.id && b.id && Number(a.id) === Number(b.id)) return true;
  const k = cleCadeauNom(a);
  return Boolean(k) && k === cleCadeauNom(b);
}
