// Animation des widgets : une seule boucle d'images pour toute la page, qui
// s'arrête quand plus aucune tâche ne tourne ; courbes, interpolation, ressort,
// nombre qui roule, file traitée un élément à la fois. Ne touche le document
// qu'à l'appel (importable sous node).

import { nombre } from './fmt.js';

const taches = new Set();
let boucle = 0;
let precedent = 0;

const demanderImage = (f) =>
  typeof requestAnimationFrame === 'function' ? requestAnimationFrame(f) : setTimeout(() => f(Date.now()), 16);

function image(t) {
  const dt = precedent ? Math.min(0.05, Math.max(0, (t - precedent) / 1000)) : 1 / 60;
  precedent = t;
  for (const tache of [...taches]) {
    let garder = false;
    try {
      garder = tache(dt) !== false;
    } catch (e) {
      console.error(e);
    }
    if (!garder) taches.delete(tache);
  }
  if (taches.size) boucle = demanderImage(image);
  else {
    boucle = 0;
    precedent = 0;
  }
}

// Appelle `tache(dt)` à chaque image (dt en secondes, au plus 0,05) jusqu'à ce
// qu'elle rende false ; rend de quoi l'arrêter.
export function chaqueImage(tache) {
  taches.add(tache);
  if (!boucle) boucle = demanderImage(image);
  return () => taches.delete(tache);
}

export const courbes = {
  lineaire: (t) => t,
  sortie: (t) => 1 - (1 - t) ** 3,
  entree: (t) => t ** 3,
  doux: (t) => (t < 0.5 ? 4 * t ** 3 : 1 - (-2 * t + 2) ** 3 / 2),
  rebond: (t) => {
    const n = 7.5625;
    const d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) return n * (t -= 1.5 / d) * t + 0.75;
    if (t < 2.5 / d) return n * (t -= 2.25 / d) * t + 0.9375;
    return n * (t -= 2.625 / d) * t + 0.984375;
  },
  elastique: (t) => (t === 0 || t === 1 ? t : 2 ** (-10 * t) * Math.sin(((t * 10 - 0.75) * 2 * Math.PI) / 3) + 1),
};
export const { lineaire, sortie, entree, doux, rebond, elastique } = courbes;

// De `de` à `a` en `ms`, `maj(valeur)` à chaque image ; la promesse se résout
// à la fin et porte `arreter`.
export function tween(de, a, ms, maj, courbe = sortie) {
  let arreter = () => {};
  const p = new Promise((resolve) => {
    const duree = Math.max(0, Number(ms) || 0);
    let ecoule = 0;
    if (duree === 0) {
      maj?.(a);
      resolve();
      return;
    }
    const fin = chaqueImage((dt) => {
      ecoule += dt * 1000;
      const t = Math.min(1, ecoule / duree);
      maj?.(de + (a - de) * courbe(t));
      if (t >= 1) resolve();
      return t < 1;
    });
    arreter = () => {
      fin();
      resolve();
    };
  });
  p.arreter = () => arreter();
  return p;
}

// Ressort amorti : `vers(cible)` l'anime, `pas(dt)` avance d'un pas et dit s'il
// est au repos (à 0,001 près).
export class Ressort {
  constructor(valeur = 0, maj = null, { raideur = 170, amortissement = 22 } = {}) {
    this.valeur = valeur;
    this.cible = valeur;
    this.vitesse = 0;
    this.maj = maj;
    this.raideur = raideur;
    this.amortissement = amortissement;
    this.arret = null;
  }
  pas(dt) {
    const force = -this.raideur * (this.valeur - this.cible) - this.amortissement * this.vitesse;
    this.vitesse += force * dt;
    this.valeur += this.vitesse * dt;
    const repos = Math.abs(this.valeur - this.cible) < 0.001 && Math.abs(this.vitesse) < 0.001;
    if (repos) {
      this.valeur = this.cible;
      this.vitesse = 0;
    }
    return repos;
  }
  vers(cible) {
    this.cible = cible;
    if (this.arret) return;
    this.arret = chaqueImage((dt) => {
      const repos = this.pas(dt);
      this.maj?.(this.valeur);
      if (repos) this.arret = null;
      return !repos;
    });
  }
  arreter() {
    this.arret?.();
    this.arret = null;
  }
}

// Nombre qui roule vers sa nouvelle valeur en 900 ms, écrit en texte.
export class ChiffreRoulant {
  constructor(element, valeur = 0, { duree = 900, format = nombre } = {}) {
    this.element = element;
    this.valeur = Number(valeur) || 0;
    this.duree = duree;
    this.format = format;
    this.anim = null;
    this.ecrire(this.valeur);
  }
  ecrire(v) {
    if (this.element) this.element.textContent = this.format(Math.round(v));
  }
  vers(cible) {
    const c = Number(cible) || 0;
    this.anim?.arreter();
    const de = this.valeur;
    this.valeur = c;
    this.anim = tween(de, c, this.duree, (v) => this.ecrire(v), sortie);
    return this.anim;
  }
}

export function attendre(ms) {
  return new Promise((r) => setTimeout(r, Math.max(0, Number(ms) || 0)));
}

// File traitée un élément à la fois ; au-delà de `max`, le plus ancien en
// attente tombe.
export class File {
  constructor(traiter, max = 50) {
    this.traiter = traiter;
    this.max = max;
    this.attente = [];
    this.enCours = false;
  }
  ajouter(element) {
    this.attente.push(element);
    while (this.attente.length > this.max) this.attente.shift();
    this.suivant();
  }
  vider() {
    this.attente.length = 0;
  }
  get taille() {
    return this.attente.length;
  }
  async suivant() {
    if (this.enCours) return;
    this.enCours = true;
    try {
      while (this.attente.length) {
        const e = this.attente.shift();
        try {
          await this.traiter(e);
        } catch (err) {
          console.error(err);
        }
      }
    } finally {
      this.enCours = false;
    }
  }
}

// Animation d'élément gardée à sa fin ; se résout quand elle finit.
export function animer(element, images, options = {}) {
  if (!element?.animate) return Promise.resolve();
  const opts = typeof options === 'number' ? { duration: options } : options;
  const a = element.animate(images, { fill: 'forwards', ...opts });
  return a.finished.then(
    () => a,
    () => a,
  );
}

export function hasard(min = 0, max = 1) {
  return min + Math.random() * (max - min);
}

export function choisir(liste) {
  return Array.isArray(liste) && liste.length ? liste[Math.floor(Math.random() * liste.length)] : undefined;
}

export function borner(v, min, max) {
  const n = Number(v);
  return Math.min(max, Math.max(min, Number.isFinite(n) ? n : min));
}
