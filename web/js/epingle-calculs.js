// Calculs de la fenêtre épinglée : réglages et leurs défauts, texte du fond,
// étape et chiffres de la casse, en-tête et équipes du Nexus, armement des
// boutons confirmés. Sans DOM.

import { fmt } from './ui-calculs.js';

const nb = (v) => Number(v) || 0;

export const FLASH_DEFAUT = { flashChat: true, flashCouleur: '#2fe3c2', flashDuree: 1.2 };

export const DEFAUT_MONLIVE = { fond: 0.86, taille: 100, points: true, followers: true, messages: true, spect: true, cadeaux: true, chat: true, ...FLASH_DEFAUT };
export const DEFAUT_TABLEAU = { fond: 0.9, taille: 100, vraisChiffres: true, id: '' };

// Réglages lus par-dessus les défauts (un objet absent ou d'un autre type vaut les défauts).
export function reglagesSur(defaut, lus) {
  const r = { ...defaut };
  if (lus && typeof lus === 'object' && !Array.isArray(lus)) for (const k of Object.keys(defaut)) if (lus[k] !== undefined && lus[k] !== null) r[k] = lus[k];
  return r;
}

export const bornerFond = (v) => Math.min(1, Math.max(0, Number.isFinite(Number(v)) ? Number(v) : 0.86));
export const lookTransparent = (fond) => bornerFond(fond) < 0.55;

export function texteFond(v) {
  const f = bornerFond(v);
  if (f <= 0.02) return 'transparent';
  if (f >= 0.98) return 'opaque';
  return Math.round(f * 100) + ' %';
}

// Durée du flash, bornée entre 0,3 et 3 s.
export const dureeFlash = (v) => Math.min(3, Math.max(0.3, Number.isFinite(Number(v)) && v !== null && v !== '' ? Number(v) : 1.2));

// --- Casse -------------------------------------------------------------------------

export function etapeCasse(p, fini) {
  if (nb(fini) > 0) return { mot: 'Cassée !', couleur: 'rouge' };
  if (p >= 0.88) return { mot: 'Presque…', couleur: 'rouge' };
  if (p >= 0.45) return { mot: 'Ça tremble !', couleur: 'orange' };
  if (p >= 0.0001) return { mot: 'Ça craque…', couleur: 'jaune' };
  return { mot: 'Solide', couleur: 'vert' };
}

const cfgDe = (o) => o?.complete || o?.config || {};

export function vueCasse(o) {
  const v = o?.etat?.valeurs || {};
  const c = cfgDe(o);
  const solidite = nb(v.solidite) > 0 ? nb(v.solidite) : Math.max(1, nb(c.solidite) || 5000);
  const p = Math.min(1, nb(v.degats) / solidite);
  const frappeurs = (o?.etat?.frappeurs || []).slice().sort((a, b) => nb(b.coups) - nb(a.coups));
  const totalCoups = frappeurs.reduce((s, f) => s + nb(f.coups), 0);
  const gagnants = (o?.etat?.paliers || []).filter((x) => x?.quoi === 'casse').slice(-5).reverse();
  return {
    solidite,
    degats: nb(v.degats),
    p,
    pourcent: Math.floor(p * 100),
    reste: Math.ceil(Math.max(0, solidite - nb(v.degats))),
    fini: nb(v.fini) > 0,
    etape: etapeCasse(p, v.fini),
    lot: c.cadeauLot?.name || c.lot || 'Le lot',
    coups: nb(v.coups),
    casses: nb(v.casses),
    frappeurs: frappeurs.slice(0, 5).map((f) => ({ ...f, part: totalCoups ? Math.round((nb(f.coups) / totalCoups) * 100) : 0 })),
    gagnants,
  };
}

// --- Nexus -------------------------------------------------------------------------

export function enteteNexus(o, maintenant = Date.now()) {
  const v = o?.etat?.valeurs || {};
  const c = cfgDe(o);
  const fini = nb(v.fini) > 0;
  const r = [fini ? `Manche ${nb(v.manche)}` : `Manche ${nb(v.manche) + 1}`, nb(c.objectif) > 0 ? `En ${nb(c.objectif)} points` : 'Sans fin'];
  if (fini) r.push('Match gagné !');
  if (nb(v.reprise) > maintenant) r.push(`Tableau de fin · reprise dans ${Math.ceil((nb(v.reprise) - maintenant) / 1000)} s`);
  return r;
}

export function equipesNexus(o) {
  const v = o?.etat?.valeurs || {};
  const c = cfgDe(o);
  const pv = Math.max(1, nb(c.pv) || 1000);
  const arene = o?.type === 'nexus-arene';
  const pvT = Math.max(1, nb(c.pvTourelle) || 500);
  return ['bleu', 'rouge'].map((cote) => {
    const Cote = cote === 'bleu' ? 'Bleu' : 'Rouge';
    const degats = nb(v['degats' + Cote]);
    const vie = Math.max(0, 1 - degats / pv);
    const mvp = (o?.etat?.frappeurs || []).filter((f) => f.equipe === cote).sort((a, b) => nb(b.coups) - nb(a.coups))[0] || null;
    return {
      cote,
      nom: c['nom' + Cote] || (cote === 'bleu' ? 'Bleus' : 'Rouges'),
      score: nb(v['score' + Cote]),
      vie,
      reste: Math.max(0, Math.ceil(pv - degats)),
      pv,
      tourelles: arene ? [1, 2].map((n) => Math.max(0, Math.ceil(pvT - nb(v[`tour${n}${Cote}`])))) : null,
      mvp,
    };
  });
}

export function libelleManche(o, maintenant = Date.now()) {
  const v = o?.etat?.valeurs || {};
  if (nb(v.fini) > 0) return { texte: 'Nouveau match', confirme: false };
  if (nb(v.reprise) > maintenant) return { texte: 'Relancer tout de suite', confirme: false };
  return { texte: 'Nouvelle manche', confirme: true };
}

// --- Armement ----------------------------------------------------------------------

export const ARMEMENT_MS = 3000;

// Un clic arme ; un second dans les 3 s envoie. clic(t) → "arme" ou "envoie".
export class Armement {
  constructor() {
    this.depuis = null;
  }
  clic(t) {
    if (this.depuis !== null && t - this.depuis <= ARMEMENT_MS) {
      this.depuis = null;
      return 'envoie';
    }
    this.depuis = t;
    return 'arme';
  }
  arme(t) {
    return this.depuis !== null && t - this.depuis <= ARMEMENT_MS;
  }
}

export const court = (v) => fmt.court(v);
