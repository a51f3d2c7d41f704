// Les actions d'une scène dans une roue, sans DOM : une tuile par règle
// allumée qui a une réaction allumée (sauf celles qui font tourner cette même
// roue), et les parts qu'elles deviennent ; les parts faites main n'ont pas
// de `regle`.

import { lireActionJeu } from './jeux-calculs.js';
import { cadeauxDe, texteRegle } from './planches-scene.js';
import { estObjet } from '../overlay/lib/regles.js';

export const TEXTE_TUILE_MAX = 24;
export const COULEURS_ROUE = Object.freeze(['#ff5bd6', '#7a5cff', '#3ee6ff', '#38ef7d', '#ffd200', '#ff7a45', '#ff5470', '#5b8cff', '#2fe39a', '#ffc145', '#b06bff', '#45e6ff']);

const allumees = (r) => (Array.isArray(r?.reactions) ? r.reactions.filter((a) => estObjet(a) && a.actif !== false) : []);
export const faiteMain = (p) => !p?.regle;

// Une réaction d'overlay qui vise cette roue pour la faire tourner (allumée
// ou non : la rallumer ferait tourner la roue sur elle-même).
export function tourneCetteRoue(regle, overlayId) {
  return (Array.isArray(regle?.reactions) ? regle.reactions : []).some(
    (a) => estObjet(a) && a.type === 'overlay' && a.overlay === overlayId && (String(a.op ?? '').includes('roue') || String(a.action ?? '').includes('roue')),
  );
}

function imageDe(regle, actives, vue) {
  for (const a of actives) {
    const v = a.vignette || lireActionJeu(a, vue)?.action?.vignette;
    if (typeof v === 'string' && v) return v;
  }
  const d = regle.declencheur || {};
  const cadeau = cadeauxDe(d)[0];
  return typeof cadeau?.img === 'string' ? cadeau.img : '';
}

// Les tuiles de la carte de la roue, dans l'ordre des règles de la scène.
export function tuilesRoue(scene, overlayId, options = {}) {
  const r = [];
  for (const regle of Array.isArray(scene?.regles) ? scene.regles : []) {
    if (!estObjet(regle) || regle.actif === false || !regle.id) continue;
    const actives = allumees(regle);
    if (!actives.length || tourneCetteRoue(regle, overlayId)) continue;
    const texte = [...(texteRegle(regle, options) || 'Action')].slice(0, TEXTE_TUILE_MAX).join('').trim();
    r.push({ regle: regle.id, texte, image: imageDe(regle, actives, options.vue) });
  }
  return r;
}

// La part d'une tuile ; sa couleur suit sa place dans la roue, sur 12.
export const partDe = (t, place) => ({ texte: t.texte, image: t.image, regle: t.regle, poids: 1, couleur: COULEURS_ROUE[place % COULEURS_ROUE.length] });

const liste = (parts) => (Array.isArray(parts) ? parts.filter(estObjet) : []);

export function cocher(parts, t) {
  const l = liste(parts);
  return l.some((p) => p.regle === t.regle) ? l : [...l, partDe(t, l.length)];
}

export const decocher = (parts, regle) => liste(parts).filter((p) => p.regle !== regle);

// Les parts faites main, puis une part par tuile (celle qui existe déjà est
// gardée telle quelle), puis les parts de règles qui ne sont plus des tuiles.
export function toutMettre(parts, tuiles) {
  const l = liste(parts);
  const deRegle = new Map(l.filter((p) => !faiteMain(p)).map((p) => [p.regle, p]));
  const r = l.filter(faiteMain);
  for (const t of tuiles) r.push(deRegle.get(t.regle) || partDe(t, r.length));
  const ids = new Set(tuiles.map((t) => t.regle));
  for (const p of deRegle.values()) if (!ids.has(p.regle)) r.push(p);
  return r;
}

export const toutEnlever = (parts) => liste(parts).filter(faiteMain);
export const garderActions = (parts) => liste(parts).filter((p) => !faiteMain(p));
