// Petite physique 2D de cercles (intégration de Verlet, sous-pas, sommeil)
// pour le bocal à cadeaux, et les limites du bocal. Sans document.

import { borne } from './clas-outils.js';

// Limites du bocal : 12 pièces par cadeau au plus ; 50 pièces dans le bocal,
// bornées à 3..150, 40 au plus sur une vignette.
export function capsBocal(config = {}, apercu = false) {
  const maxObjets = Math.round(borne(config.maxObjets ?? 50, 3, 150, 50));
  const maxParCadeau = Math.round(borne(config.maxParCadeau ?? 12, 1, 12, 12));
  return { maxObjets: apercu ? Math.min(40, maxObjets) : maxObjets, maxParCadeau };
}

// Pièces que fait tomber un cadeau : son nombre (1 au moins), au plus le plafond.
export function piecesPour(gift, maxParCadeau = 12) {
  return Math.max(1, Math.min(maxParCadeau, Math.floor(Number(gift?.count) || 1)));
}

// Intérieur de chaque forme de bocal, dans une boîte de 100 × 120.
export const FORMES = Object.freeze({
  bocal: { type: 'boite', g: 11, d: 89, bas: 111, rayonBas: 14 },
  rond: { type: 'rond', cx: 50, cy: 68, R: 43 },
  cube: { type: 'boite', g: 8, d: 92, bas: 112, rayonBas: 3 },
  tube: { type: 'boite', g: 29, d: 71, bas: 113, rayonBas: 20 },
  urne: { type: 'boite', g: 15, d: 85, bas: 109, rayonBas: 30 },
});

// Le monde : `echelle` passe des unités de la forme aux pixels.
export class Monde {
  constructor({ forme = FORMES.bocal, echelle = 1, gravite = 1800, sousPas = 4 } = {}) {
    this.forme = forme;
    this.echelle = echelle;
    this.gravite = gravite;
    this.sousPas = sousPas;
    this.corps = [];
  }

  ajouter(r, x, y, vx = 0, vy = 0) {
    const c = { r, x, y, px: x - vx / 60, py: y - vy / 60, dort: false, calme: 0 };
    this.corps.push(c);
    return c;
  }

  retirer(c) {
    const i = this.corps.indexOf(c);
    if (i >= 0) this.corps.splice(i, 1);
    for (const o of this.corps) o.dort = false;
  }

  vider() {
    this.corps.length = 0;
  }

  // Tous au repos : la boucle d'images peut s'arrêter.
  get endormi() {
    return this.corps.every((c) => c.dort);
  }

  #contenir(c) {
    const f = this.forme;
    const k = this.echelle;
    if (f.type === 'rond') {
      const cx = f.cx * k;
      const cy = f.cy * k;
      const R = f.R * k - c.r;
      const dx = c.x - cx;
      const dy = c.y - cy;
      const d = Math.hypot(dx, dy);
      // Le haut du rond reste ouvert : les pièces y entrent.
      if (d > R && (dy > -R * 0.6 || d > R * 1.6)) {
        c.x = cx + (dx / d) * R;
        c.y = cy + (dy / d) * R;
      }
      return;
    }
    const g = f.g * k + c.r;
    const d = f.d * k - c.r;
    const bas = f.bas * k - c.r;
    if (c.x < g) c.x = g;
    if (c.x > d) c.x = d;
    if (c.y > bas) c.y = bas;
    const rb = f.rayonBas * k;
    if (rb > c.r && c.y > f.bas * k - rb) {
      for (const coin of [f.g * k + rb, f.d * k - rb]) {
        const gauche = coin < (f.g + f.d) * k / 2;
        if (gauche ? c.x >= coin : c.x <= coin) continue;
        const cy = f.bas * k - rb;
        const dx = c.x - coin;
        const dy = c.y - cy;
        const dist = Math.hypot(dx, dy);
        const lim = rb - c.r;
        if (dist > lim) {
          c.x = coin + (dx / dist) * lim;
          c.y = cy + (dy / dist) * lim;
        }
      }
    }
  }

  #collisions() {
    const l = this.corps;
    for (let i = 0; i < l.length; i++) {
      const a = l[i];
      for (let j = i + 1; j < l.length; j++) {
        const b = l[j];
        if (a.dort && b.dort) continue;
        const dx = b.x - a.x;
        const dy = b.y - a.y;
        const min = a.r + b.r;
        const d2 = dx * dx + dy * dy;
        if (d2 >= min * min || d2 === 0) continue;
        const d = Math.sqrt(d2);
        const recouvre = (min - d) / 2;
        const nx = dx / d;
        const ny = dy / d;
        // Un corps endormi bousculé pour de bon se réveille.
        if (recouvre > 0.5) {
          a.dort = false;
          b.dort = false;
        }
        const ka = a.dort ? 0 : b.dort ? 2 : 1;
        const kb = b.dort ? 0 : a.dort ? 2 : 1;
        a.x -= nx * recouvre * ka;
        a.y -= ny * recouvre * ka;
        b.x += nx * recouvre * kb;
        b.y += ny * recouvre * kb;
      }
    }
  }

  // Avance de `dt` secondes.
  pas(dt) {
    const h = Math.min(0.05, Math.max(0, dt)) / this.sousPas;
    for (let s = 0; s < this.sousPas; s++) {
      for (const c of this.corps) {
        if (c.dort) continue;
        const vx = (c.x - c.px) * 0.99;
        const vy = (c.y - c.py) * 0.99;
        c.px = c.x;
        c.py = c.y;
        c.x += vx;
        c.y += vy + this.gravite * h * h;
      }
      for (let it = 0; it < 2; it++) {
        this.#collisions();
        for (const c of this.corps) if (!c.dort) this.#contenir(c);
      }
    }
    for (const c of this.corps) {
      if (c.dort) continue;
      const v = Math.hypot(c.x - c.px, c.y - c.py);
      c.calme = v < 0.04 ? c.calme + 1 : 0;
      if (c.calme > 30) {
        c.dort = true;
        c.px = c.x;
        c.py = c.y;
      }
    }
  }
}
