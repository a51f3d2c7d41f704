// Pointeur de l'éditeur de planches, sans DOM : ce qui est touché sur la
// planche (dans l'ordre où l'éditeur le cherche), les flèches et la poignée
// de la sélection, le déplacement d'une case d'une place, la place d'un
// élément glissé et l'échelle à la molette avec ses bornes.
// Les tailles des poignées sont en px d'écran ; `echelle` = px d'écran par px
// de planche.

import { cadreTexteCase, grilleBloc, placesCases } from '../overlay/lib/planche.js';

export const MARGE_BLOC = 16;
export const COTE_FLECHE = 22;
export const RAYON_POIGNEE = 13;
export const PAS_MOLETTE = 1.05;

const dans = (r, x, y, m = 0) => r && x >= r.x - m && x <= r.x + r.l + m && y >= r.y - m && y <= r.y + r.h + m;
const arrondi = (v, n = 3) => Math.round(v * 10 ** n) / 10 ** n;

// Les flèches d'une case choisie (mise en page `b`, case `k`), à cheval sur
// ses bords : vers la place voisine dans la grille ; gauche et droite restent
// sur la rangée, haut et bas sautent une rangée entière (les longues flèches).
export function flechesCase(b, k, echelle = 1) {
  const { colonnes } = grilleBloc(b.bloc);
  const total = b.emplacements.length;
  const s = COTE_FLECHE / echelle;
  const cx = k.x + k.l / 2;
  const cy = k.y + k.h / 2;
  const r = [];
  const col = k.place % colonnes;
  if (col > 0) r.push({ dir: 'gauche', place: k.place - 1, x: k.x - s / 2, y: cy - s / 2, l: s, h: s });
  if (col < colonnes - 1 && k.place + 1 < total) r.push({ dir: 'droite', place: k.place + 1, x: k.x + k.l - s / 2, y: cy - s / 2, l: s, h: s });
  if (k.place - colonnes >= 0) r.push({ dir: 'haut', place: k.place - colonnes, x: cx - s / 2, y: k.y - s / 2, l: s, h: s });
  if (k.place + colonnes < total) r.push({ dir: 'bas', place: k.place + colonnes, x: cx - s / 2, y: k.y + k.h - s / 2, l: s, h: s });
  return r;
}

// La poignée ronde d'un bloc : son coin bas droit.
export function poigneeBloc(b, echelle = 1) {
  return { x: b.x + b.l, y: b.y + b.h, r: RAYON_POIGNEE / echelle };
}

// Les éléments d'une case qu'on peut glisser, dans l'ordre du toucher : le
// texte, puis le cadeau, puis l'image (quand elle en a une).
export function elementsCase(planche, k, g) {
  const r = [];
  const t = g ? cadreTexteCase(planche, k, g) : null;
  if (t) r.push({ quoi: 'texte', ...t });
  r.push({ quoi: 'cadeau', ...k.zones.cadeau });
  if (k.cas.image) r.push({ quoi: 'image', ...k.zones.image });
  return r;
}

// Ce qui est sous le point (x, y) de la planche, cherché dans cet ordre :
// flèches de la case choisie, poignée du bloc choisi, éléments de la case
// choisie, cases, places vides, textes qui débordent d'une case ou titre d'un
// bloc, blocs (à 16 px d'écran près). Les blocs dessinés en dernier passent
// devant. Rend {sorte, bloc, cas, ...} ou null ; `texte` vrai quand le point
// est sur un texte (pour la molette).
export function toucher(planche, mise, x, y, { choix = null, echelle = 1, g = null } = {}) {
  const blocs = [...mise.blocs].reverse();
  const bChoisi = choix ? mise.blocs.find((b) => b.index === choix.bloc) : null;
  const kChoisi = bChoisi && choix.cas >= 0 ? bChoisi.cases.find((k) => k.index === choix.cas) : null;
  const cadre = (k) => (g ? cadreTexteCase(planche, k, g) : null);
  if (kChoisi) {
    const f = flechesCase(bChoisi, kChoisi, echelle).find((r) => dans(r, x, y));
    if (f) return { sorte: 'fleche', bloc: bChoisi.index, cas: kChoisi.index, dir: f.dir, place: f.place };
  }
  if (bChoisi) {
    const p = poigneeBloc(bChoisi, echelle);
    if (Math.hypot(x - p.x, y - p.y) <= p.r + 3 / echelle) return { sorte: 'poignee', bloc: bChoisi.index, cas: -1 };
  }
  if (kChoisi) {
    const el = elementsCase(planche, kChoisi, g).find((r) => dans(r, x, y));
    if (el) return { sorte: 'element', bloc: bChoisi.index, cas: kChoisi.index, quoi: el.quoi, texte: el.quoi === 'texte' };
  }
  for (const b of blocs) {
    const k = b.cases.find((c) => dans(c, x, y));
    if (k) return { sorte: 'case', bloc: b.index, cas: k.index, texte: dans(cadre(k), x, y) };
  }
  for (const b of blocs) {
    const prises = new Set(b.cases.map((k) => k.place));
    const e = b.emplacements.find((r) => !prises.has(r.place) && dans(r, x, y));
    if (e) return { sorte: 'place', bloc: b.index, cas: -1, place: e.place };
  }
  for (const b of blocs) {
    const k = b.cases.find((c) => dans(cadre(c), x, y));
    if (k) return { sorte: 'debord', bloc: b.index, cas: k.index, texte: true };
    if (dans(b.titre, x, y)) return { sorte: 'titre', bloc: b.index, cas: -1, texte: true };
  }
  for (const b of blocs) if (dans(b, x, y, MARGE_BLOC / echelle)) return { sorte: 'bloc', bloc: b.index, cas: -1, texte: b.bloc.sorte === 'texte' };
  return null;
}

// Une case menée à une autre place de son bloc : les places de toutes les
// cases sont d'abord figées (les autres ne bougent pas), puis la case prend la
// place visée, échangée avec celle qui l'occupait. Rend vrai quand elle bouge.
export function deplacerCase(bloc, indexCase, place) {
  const objets = (Array.isArray(bloc?.cases) ? bloc.cases : []).filter((c) => c && typeof c === 'object' && !Array.isArray(c));
  const cas = bloc?.cases?.[indexCase];
  const { colonnes, lignes } = grilleBloc(bloc);
  const total = colonnes * lignes;
  if (!objets.includes(cas) || !Number.isInteger(place) || place < 0 || place >= total) return false;
  placesCases(objets, total).forEach((p, i) => (objets[i].place = p));
  if (cas.place === place) return false;
  const autre = objets.find((c) => c !== cas && c.place === place);
  if (autre) autre.place = cas.place;
  cas.place = place;
  return true;
}

// Le centre d'un élément posé au point (x, y), en fractions de la case (un
// élément peut déborder d'une demi-case).
export function placementDans(k, x, y) {
  const borne = (v) => arrondi(Math.max(-0.5, Math.min(1.5, v)));
  return { x: borne((x - k.x) / k.l), y: borne((y - k.y) / k.h) };
}

// Ce que la molette change sous le point touché `t` : la taille d'un bloc de
// texte, les textes du bloc sur un texte ou un titre, avec Maj l'image d'une
// case, sinon les images du bloc. {ou: "bloc" ou "cas", cle, min, max, defaut}.
export function cibleMolette(t, bloc, maj = false) {
  if (!t || !bloc) return null;
  if (bloc.sorte === 'texte') return { ou: 'bloc', cle: 'taille', min: 12, max: 400, defaut: 72 };
  if (t.texte) return { ou: 'bloc', cle: 'echelleTextes', min: 0.3, max: 3, defaut: 1 };
  if (maj && t.cas >= 0) return { ou: 'cas', cle: 'echelleImage', min: 0.2, max: 4, defaut: 1 };
  return { ou: 'bloc', cle: 'echelleImages', min: 0.2, max: 3, defaut: 1 };
}

// Crans d'un mouvement de molette : vers soi (deltaY > 0) réduit ; au moins
// un cran ; en lignes (deltaMode 1), 3 lignes font un cran.
export function cransMolette(deltaY, deltaMode = 0) {
  if (!deltaY) return 0;
  const n = Math.max(1, Math.round(Math.abs(deltaY) / (deltaMode === 1 ? 3 : deltaMode === 2 ? 1 : 100)));
  return deltaY > 0 ? -n : n;
}

// La nouvelle valeur : × 1,05 par cran, bornée ; un nombre illisible part de
// la valeur par défaut. La taille reste entière.
export function valeurMolette(cible, valeur, crans) {
  const v = Number(valeur);
  const depart = Number.isFinite(v) && v > 0 ? Math.max(cible.min, Math.min(cible.max, v)) : cible.defaut;
  const n = Math.max(cible.min, Math.min(cible.max, depart * PAS_MOLETTE ** crans));
  return cible.cle === 'taille' ? Math.round(n) : arrondi(n);
}

// La bulle de la molette : « 96 px » ou « × 1,05 ».
export const texteMolette = (cible, v) => (cible.cle === 'taille' ? `${v} px` : `× ${String(v.toFixed(2)).replace('.', ',')}`);

// Le bloc redimensionné par sa poignée : la largeur suit le pointeur (40 px
// au moins), un bloc de texte grandit sa taille d'autant (12 à 400).
export function redimensionner(depart, dx) {
  const l = Math.max(40, Math.round(depart.l + dx));
  const r = { l };
  if (depart.sorte === 'texte') r.taille = Math.round(Math.max(12, Math.min(400, (Number(depart.taille) || 72) * (l / depart.l))));
  return r;
}
