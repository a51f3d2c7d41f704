// Calculs des panneaux de l'éditeur de planches, sans DOM : nom gardé,
// planche automatique d'une scène, ses réglages de scène, et l'enchaînement
// (durées offertes, actif dès qu'une planche suit, candidates, planches qui
// reviennent vers celle-ci).

import { estPlanche } from './overlays-calculs.js';
import { estObjet } from '../overlay/lib/regles.js';

export const NOM_PLANCHE_DEFAUT = 'Ma planche de cadeaux';
export const NOM_MAX = 60;
export const DUREES = Object.freeze([3, 5, 8, 10, 15, 30]);
export const TRANSITIONS = Object.freeze([
  ['fondu', 'Fondu'],
  ['glisse', 'Glisse'],
  ['zoom', 'Zoom'],
  ['aucune', 'Aucune'],
]);
export const DISPOSITIONS = Object.freeze([
  ['bas', 'Tableau du bas'],
  ['cotes', 'Gauche et droite'],
]);
export const COLONNES = Object.freeze([5, 6, 7]);

const positif = (v, d) => (Number.isFinite(Number(v)) && Number(v) > 0 ? Number(v) : d);

export const nomPlanche = (v) => String(v ?? '').trim().slice(0, NOM_MAX).trim() || NOM_PLANCHE_DEFAUT;

export function reglagesAuto(config) {
  const a = estObjet(config?.auto) ? config.auto : {};
  return {
    disposition: a.disposition === 'cotes' ? 'cotes' : 'bas',
    colonnes: COLONNES.includes(Number(a.colonnes)) ? Number(a.colonnes) : 6,
    cachees: Array.isArray(a.cachees) ? a.cachees.filter((x) => typeof x === 'string') : [],
  };
}

// La règle cochée (montrée) ou non : les décochées vont dans `cachees`.
export function basculerCachee(cachees, regle, montree) {
  const reste = (cachees || []).filter((x) => x !== regle);
  return montree ? reste : [...reste, regle];
}

// Ce qui reste d'une planche remise comme la scène : thème, format et
// enchaînement ; cases, images, textes, places et cases cachées oubliés.
const GARDES_THEME = ['format', 'theme', 'police', 'couleurTexte', 'couleurCase', 'couleurBord', 'couleurPlus', 'couleurMoins', 'espacement', 'animer', 'enchainement'];
export function baseRemiseAZero(config) {
  const r = { blocs: [] };
  for (const k of GARDES_THEME) if (config?.[k] !== undefined) r[k] = JSON.parse(JSON.stringify(config[k]));
  const a = reglagesAuto(config);
  r.auto = { disposition: a.disposition, colonnes: a.colonnes, cachees: [], ordre: [] };
  if (typeof config?.auto?.nomAuto === 'string') r.auto.nomAuto = config.auto.nomAuto;
  return r;
}

// --- Enchaînement ---------------------------------------------------------------

const suivantesDe = (e) => (Array.isArray(e?.suivantes) ? e.suivantes.filter((s) => estObjet(s) && s.overlay) : []);

// L'enchaînement lu avec ses valeurs par défaut ; actif quand une planche suit.
export function enchainementDe(config) {
  const e = estObjet(config?.enchainement) ? config.enchainement : {};
  const suivantes = suivantesDe(e).map((s) => ({ overlay: String(s.overlay), secondes: positif(s.secondes, 5) }));
  const transition = TRANSITIONS.some(([v]) => v === e.transition) ? e.transition : 'fondu';
  const duree = Number(e.dureeTransition);
  return { actif: suivantes.length > 0, secondes: positif(e.secondes, 5), suivantes, transition, dureeTransition: Number.isFinite(duree) && duree >= 0 ? duree : 0.6 };
}

// Un enchaînement changé : `actif` recalculé des planches qui suivent.
export const enchainementChange = (config, champs) => {
  const e = { ...enchainementDe(config), ...champs };
  return { ...e, actif: e.suivantes.length > 0 };
};

export function dureesOffertes(courante) {
  const l = [...DUREES];
  const c = Number(courante);
  if (Number.isFinite(c) && c > 0 && !l.includes(c)) l.push(c);
  return l.sort((a, b) => a - b);
}

const nomDe = (o) => String(o?.nom || o?.id || '');

// Les autres planches de cadeaux, celles de la scène de la planche d'abord,
// puis par nom.
export function candidatesEnchainement(overlays, planche) {
  const scene = planche?.scene || '';
  return (overlays || [])
    .filter((o) => estPlanche(o) && o.id !== planche?.id)
    .sort((a, b) => Number(Boolean(scene) && b.scene === scene) - Number(Boolean(scene) && a.scene === scene) || nomDe(a).localeCompare(nomDe(b), 'fr', { sensitivity: 'base' }));
}

// Les autres planches dont l'enchaînement allumé passe par celle-ci.
export function enchainentVers(overlays, id) {
  return (overlays || []).filter((o) => {
    if (!estPlanche(o) || o.id === id) return false;
    const e = o.config?.enchainement;
    return estObjet(e) && e.actif !== false && suivantesDe(e).some((s) => s.overlay === id);
  });
}

// Son enchaînement coupé : plus aucune planche ne suit.
export const sansEnchainement = (config) => ({ ...config, enchainement: { ...enchainementDe(config), actif: false, suivantes: [] } });
