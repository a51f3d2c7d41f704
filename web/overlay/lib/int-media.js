// Médias sur commande (image ou vidéo, jumpscare) : une file montrée un
// élément à la fois pour sa durée, après une pause, la coupure de l'élément
// montré ; le choix de l'adresse et de sa sorte. Sans document ; l'horloge se
// donne (tests).

import { urlMediaSure } from './sur.js';

const HORLOGE = {
  maintenant: () => Date.now(),
  planifier: (f, ms) => setTimeout(f, ms),
  annuler: (id) => clearTimeout(id),
};

// Vidéo quand l'adresse finit par .mp4, .webm, .mov ou .m4v (toute casse,
// une requête ou un fragment permis après), sinon image.
export function estVideo(adresse) {
  return /\.(?:mp4|webm|mov|m4v)(?:[?#].*)?$/i.test(String(adresse ?? '').trim());
}

// L'adresse d'une commande : le paramètre, sinon le réglage ; seulement sous
// /medias/ ou en https (vide sinon, et rien ne se montre).
export function adresseMedia(parametre, reglage) {
  const p = typeof parametre === 'string' ? parametre.trim() : '';
  return urlMediaSure(p || (typeof reglage === 'string' ? reglage : ''));
}

export class FileMedias {
  // montrer(item) rend éventuellement une fonction d'arrêt ; cacher(item).
  constructor({ max = 20, pause = 0, montrer = () => {}, cacher = () => {}, horloge = HORLOGE } = {}) {
    this.max = max;
    this.pause = pause;
    this.montrer = montrer;
    this.cacher = cacher;
    this.horloge = horloge;
    this.attente = [];
    this.courant = null;
    this.minuteur = null;
    this.enPause = false;
  }

  // item : {duree (ms), …} ; la pause passe avant chaque élément.
  ajouter(item) {
    this.attente.push(item);
    while (this.attente.length > this.max) this.attente.shift();
    this.#relancer();
  }

  // Coupe l'élément montré ; la file continue.
  couper() {
    if (this.courant) this.#finir();
  }

  vider() {
    this.attente.length = 0;
    this.couper();
  }

  get taille() {
    return this.attente.length;
  }

  #relancer() {
    if (this.courant || this.enPause || !this.attente.length) return;
    this.enPause = true;
    this.horloge.planifier(() => {
      this.enPause = false;
      this.#suivant();
    }, Math.max(0, Number(this.pause) || 0));
  }

  #suivant() {
    if (this.courant) return;
    const item = this.attente.shift();
    if (!item) return;
    this.courant = item;
    item.debut = this.horloge.maintenant();
    this.montrer(item);
    const d = Math.max(0, Number(item.duree) || 0);
    this.minuteur = this.horloge.planifier(() => this.#finir(), d);
  }

  // Fin avancée par le média lui-même (vidéo finie plus tôt).
  finir(item) {
    if (item && item === this.courant) this.#finir();
  }

  #finir() {
    if (this.minuteur !== null) this.horloge.annuler(this.minuteur);
    this.minuteur = null;
    const item = this.courant;
    this.courant = null;
    if (item) this.cacher(item);
    this.#relancer();
  }
}
