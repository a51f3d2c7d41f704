// Code commun des widgets interactifs, médias et utilitaires : temps restant
// d'un minuteur du serveur, points d'un cadeau, identité d'un cadeau, minuteur
// local des démonstrations. Sans document.

import { cleNom } from './cles.js';

// Secondes restantes d'un minuteur du serveur ({fin, restant, marche}) :
// en marche, la fin moins maintenant ; arrêté, `restant`. null sans minuteur.
export function tempsRestant(minuteur, maintenant = Date.now()) {
  if (!minuteur || typeof minuteur !== 'object') return null;
  if (minuteur.marche) return Math.max(0, (Number(minuteur.fin) - maintenant) / 1000 || 0);
  return Math.max(0, Number(minuteur.restant) || 0);
}

// Points d'un cadeau : prix fois nombre (au moins 1).
export function pointsCadeau(gift) {
  if (!gift || typeof gift !== 'object') return 0;
  return (Number(gift.coins) || 0) * Math.max(1, Number(gift.count) || 1);
}

const idDe = (c) => {
  const n = Number(c?.id);
  return Number.isFinite(n) && n !== 0 ? n : 0;
};
const idsDe = (c) => (Array.isArray(c?.ids) ? c.ids.map(Number).filter((n) => Number.isFinite(n) && n !== 0) : []);
const prixDe = (c) => (Number(c?.coins) > 0 ? Number(c.coins) : 0);

// Même cadeau : même id, ou l'id de l'un dans les `ids` de l'autre, ou même
// clé de nom (la règle du serveur) avec des prix égaux quand les deux sont connus.
export function memeCadeau(a, b) {
  if (!a || !b || typeof a !== 'object' || typeof b !== 'object') return false;
  const ia = idDe(a);
  const ib = idDe(b);
  if (ia && ib && ia === ib) return true;
  if (ia && idsDe(b).includes(ia)) return true;
  if (ib && idsDe(a).includes(ib)) return true;
  const pa = prixDe(a);
  const pb = prixDe(b);
  if (pa && pb && pa !== pb) return false;
  const noms = (c) => [c.name, c.nom, c.en].map(cleNom).filter(Boolean);
  const na = noms(a);
  return noms(b).some((n) => na.includes(n));
}

// Minuteur local des démonstrations, de la forme de ceux du serveur.
export class MinuteurLocal {
  constructor(secondes = 300, maintenant = () => Date.now()) {
    this.maintenant = maintenant;
    this.etat = { fin: 0, restant: Math.max(0, Number(secondes) || 0), marche: false };
  }
  lancer() {
    if (this.etat.marche) return this.etat;
    const d = this.etat.restant;
    this.etat = { fin: this.maintenant() + Math.trunc(d * 1000), restant: 0, marche: d > 0 };
    if (!this.etat.marche) this.etat = { fin: 0, restant: 0, marche: false };
    return this.etat;
  }
  pause() {
    if (this.etat.marche) this.etat = { fin: 0, restant: this.reste(), marche: false };
    return this.etat;
  }
  ajouter(secondes) {
    const d = Number(secondes) || 0;
    if (this.etat.marche) {
      const fin = Math.max(this.etat.fin, this.maintenant()) + Math.trunc(d * 1000);
      this.etat = fin > this.maintenant() ? { ...this.etat, fin } : { fin: 0, restant: 0, marche: false };
    } else if (this.etat.restant <= 0 && d > 0) {
      this.etat = { fin: this.maintenant() + Math.trunc(d * 1000), restant: 0, marche: true };
    } else {
      this.etat = { ...this.etat, restant: Math.max(0, this.etat.restant + d) };
    }
    return this.etat;
  }
  definir(secondes) {
    const s = Math.max(0, Number(secondes) || 0);
    if (this.etat.marche) this.etat = { ...this.etat, fin: this.maintenant() + Math.trunc(s * 1000) };
    else this.etat = { ...this.etat, restant: s };
    return this.etat;
  }
  reste() {
    return tempsRestant(this.etat, this.maintenant());
  }
}
