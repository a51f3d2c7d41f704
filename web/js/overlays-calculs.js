// Calculs des pages d'overlays, sans DOM : réglages gardés, rangement par
// dossier, ordre des overlays d'une scène, familles de la galerie, aimant des
// écrans, ids d'éléments, bandeau de netteté, noms de fichiers.

import { contientMots } from './ui-calculs.js';
import { estObjet } from '../overlay/lib/regles.js';

// Ce qui diffère de `base` (défauts fusionnés avec l'habit) : objets comparés
// clé par clé, autres valeurs par leur texte JSON. Rien de commun : {}.
export function reglagesUtiles(base, valeurs) {
  const r = {};
  if (!estObjet(valeurs)) return r;
  for (const [k, v] of Object.entries(valeurs)) {
    if (v === undefined) continue;
    const b = estObjet(base) ? base[k] : undefined;
    if (estObjet(v) && estObjet(b)) {
      const sous = reglagesUtiles(b, v);
      if (Object.keys(sous).length) r[k] = sous;
    } else if (JSON.stringify(v) !== JSON.stringify(b)) r[k] = v;
  }
  return r;
}

export const estPlanche = (o) => o?.type === 'planche-cadeaux';
// La planche automatique d'une scène : sa configuration porte la même scène.
export const estPlancheAuto = (o) => estPlanche(o) && Boolean(o.scene) && o.config?.scene === o.scene;

const replier = (t) => String(t ?? '').trim().toLowerCase();

// Rangement unique : un overlay sans scène dont le `dossier` porte le nom
// d'une scène y entre. Rend [{id, scene}].
export function rangementParDossier(overlays, scenes) {
  const parNom = new Map();
  for (const s of scenes || []) if (s?.id && replier(s.nom) && !parNom.has(replier(s.nom))) parNom.set(replier(s.nom), s.id);
  const r = [];
  for (const o of overlays || []) {
    if (!o?.id || o.scene) continue;
    const d = replier(o.dossier);
    if (d && parNom.has(d)) r.push({ id: o.id, scene: parNom.get(d) });
  }
  return r;
}

// Planche automatique d'abord, autres planches ensuite, puis par nom (français).
export function trierOverlaysScene(overlays, sceneId) {
  const rang = (o) => (estPlancheAuto(o) && o.scene === sceneId ? 0 : estPlanche(o) ? 1 : 2);
  return (overlays || [])
    .filter((o) => o?.scene === sceneId)
    .sort((a, b) => rang(a) - rang(b) || String(a.nom || '').localeCompare(String(b.nom || ''), 'fr', { sensitivity: 'base' }));
}

export const CATEGORIES = [
  ['casse', '💥 Casse-structure'],
  ['battle', '⚔️ Battles'],
  ['coeur-du-jour', '❤️ Cœur du jour'],
  ['engagement', 'Engagement'],
  ['classements', 'Classements'],
  ['compteurs', 'Compteurs'],
  ['interactif', 'Interactif'],
  ['media', 'Média'],
  ['utilitaires', 'Utilitaires'],
];

// Une carte de galerie par widget, ou par habit pour `parStyle`.
export function cartesGalerie(widgets) {
  const cartes = [];
  for (const w of widgets || []) {
    if (!w || w.editeur || w.cache) continue;
    const skins = Array.isArray(w.skins) ? w.skins : [];
    if (w.parStyle && skins.length)
      for (const s of skins) cartes.push({ widget: w, skin: s.id, nom: nomParDefaut(w, s.id), anime: Boolean(s.anime), jeu: s.jeu || '' });
    else cartes.push({ widget: w, skin: skins[0]?.id || '', nom: w.nom || w.type, anime: false, jeu: '' });
  }
  return cartes;
}

// Familles de la galerie dans l'ordre, filtrées par catégorie et recherche ;
// les habits de jeu restent dans leur famille et forment en plus une famille
// par jeu.
export function famillesGalerie(widgets, { categorie = '', recherche = '', plier = (t) => String(t).toLowerCase() } = {}) {
  const mots = plier(recherche).split(/\s+/).filter(Boolean);
  const garde = (c) => {
    if (categorie && c.widget.categorie !== categorie) return false;
    const t = plier(`${c.nom} ${c.widget.nom || ''} ${c.widget.description || ''}`);
    return mots.every((m) => t.includes(m));
  };
  const cartes = cartesGalerie(widgets).filter(garde);
  const familles = [];
  for (const [id, titre] of CATEGORIES) {
    const l = cartes.filter((c) => c.widget.categorie === id);
    if (l.length) familles.push({ id, titre, cartes: l });
  }
  const jeux = [...new Set(cartes.filter((c) => c.jeu).map((c) => c.jeu))];
  for (const j of jeux) familles.push({ id: 'jeu-' + j, titre: '🎮 ' + j, cartes: cartes.filter((c) => c.jeu === j) });
  return familles;
}

export function nomParDefaut(widget, skin) {
  const nom = widget?.nom || widget?.type || 'Overlay';
  if (!widget?.parStyle) return nom.slice(0, 60);
  const s = (widget.skins || []).find((x) => x.id === skin);
  return (s ? `${nom} · ${s.nom || s.id}` : nom).slice(0, 60);
}

// --- Écrans -------------------------------------------------------------------------

export const FORMATS_ECRAN = [
  { id: 'vertical', nom: 'TikTok vertical', l: 1080, h: 1920 },
  { id: 'paysage', nom: 'Paysage', l: 1920, h: 1080 },
  { id: 'carre', nom: 'Carré', l: 1080, h: 1080 },
];

export function idElement(hasard = Math.random) {
  let s = 'el';
  for (let i = 0; i < 6; i++) s += Math.floor(hasard() * 36).toString(36);
  return s;
}

export const COULEURS_ECRAN = ['#ff4f7b', '#2fe3c2', '#6f95ff', '#ff8a3d', '#ffd54a', '#8b7bff', '#3ee6ff', '#9be15d'];
export function couleurOverlay(id) {
  let n = 0;
  for (const c of String(id ?? '')) n = (n * 31 + c.codePointAt(0)) >>> 0;
  return COULEURS_ECRAN[n % COULEURS_ECRAN.length];
}

// Aimant : bords et centres de `boite` vers ceux de l'écran et des autres
// éléments visibles, à `seuil` unités au plus. Rend {x, y, guides}.
export function aimanter(boite, autres, ecran, seuil) {
  const cibles = (axe) => {
    const t = axe === 'x' ? [0, ecran.l / 2, ecran.l] : [0, ecran.h / 2, ecran.h];
    for (const e of autres || []) {
      if (!e || e.visible === false) continue;
      const p = axe === 'x' ? e.x : e.y;
      const d = axe === 'x' ? e.l : e.h;
      t.push(p, p + d / 2, p + d);
    }
    return t;
  };
  const caler = (axe) => {
    const p = axe === 'x' ? boite.x : boite.y;
    const d = axe === 'x' ? boite.l : boite.h;
    let mieux = null;
    for (const c of cibles(axe))
      for (const k of [0, 0.5, 1]) {
        const ecart = c - (p + d * k);
        if (Math.abs(ecart) <= seuil && (!mieux || Math.abs(ecart) < Math.abs(mieux.ecart))) mieux = { ecart, c };
      }
    return mieux;
  };
  const mx = caler('x');
  const my = caler('y');
  const guides = [];
  if (mx) guides.push({ axe: 'x', v: mx.c });
  if (my) guides.push({ axe: 'y', v: my.c });
  return { x: boite.x + (mx?.ecart || 0), y: boite.y + (my?.ecart || 0), guides };
}

// Copie d'un écran : mêmes éléments sous de nouveaux ids.
export function copieEcran(e, hasard = Math.random) {
  return { nom: `${e.nom || 'Mon écran'} (copie)`, l: e.l, h: e.h, fond: e.fond, elements: (e.elements || []).map((x) => ({ ...x, id: idElement(hasard) })) };
}

// --- Bandeau de netteté ----------------------------------------------------------------

// null : caché ; sinon {sorte: 'ameliorer' | 'fait', ...}.
export function bandeauNettete(etat, fait) {
  if (!etat?.present) return null;
  const n = Number(etat.aAmeliorer) || 0;
  if (n > 0) return { sorte: 'ameliorer', n, studioOuvert: Boolean(etat.studioOuvert) };
  if (fait) return { sorte: 'fait', n: Number(fait.changees) || Number(etat.sources) || 0, secours: Boolean(etat.secours) };
  return null;
}

// --- Cartes obtenues ---------------------------------------------------------------------

const deux = (n) => String(n).padStart(2, '0');
export function dateCourte(ts) {
  const d = new Date(ts);
  return `${d.getFullYear()}-${deux(d.getMonth() + 1)}-${deux(d.getDate())}`;
}
export const nomFichierLive = (ts) => {
  const d = new Date(ts);
  return `Cartes obtenues ${dateCourte(ts)} ${deux(d.getHours())}h${deux(d.getMinutes())}`;
};
export const nomFichierCarte = (nom, ts) => `Carte ${nom} ${dateCourte(ts)}`;

// Les planches proposées, groupées par scène, celle de l'overlay réglé d'abord.
export function groupesPlanches(overlays, scenes, { id, scene }, cherche = '') {
  const l = (overlays || []).filter((o) => o?.type === 'planche-cadeaux' && o.id !== id && (!cherche || contientMots(o.nom || '', cherche)));
  const noms = new Map((scenes || []).map((s) => [s.id, s.nom]));
  // Sa scène d'abord, les planches sans scène en dernier.
  const rang = (k) => (k === scene ? 0 : noms.has(k) ? 1 : 2);
  const cles = [...new Set(l.map((o) => o.scene || ''))].sort((a, b) => rang(a) - rang(b) || String(noms.get(a) || '').localeCompare(String(noms.get(b) || ''), 'fr'));
  return cles.map((k) => ({ scene: k, nom: noms.get(k) || 'Sans scène', planches: l.filter((o) => (o.scene || '') === k) }));
}
