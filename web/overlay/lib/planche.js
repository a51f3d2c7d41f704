// Planches de cadeaux : le format d'une planche, ses modèles, sa mise en page
// et son dessin sur une toile. La page d'overlay et l'éditeur de planches
// dessinent par ce seul module, donc de la même façon. Les calculs ne touchent
// pas au document ; le dessin reçoit un contexte 2D de toile.
//
// Format d'une planche (la `config` d'un overlay « planche-cadeaux ») :
//   format       "portrait" (1080 × 1920, par défaut) ou "paysage" (1920 × 1080)
//   theme        "kyvite", "nuit", "clair" ou "neon" (couleurs des cases)
//   police       nom de police ; couleurTexte, couleurCase, couleurBord,
//                couleurPlus, couleurMoins : couleurs qui passent devant le thème
//   espacement   écart entre les cases, en px de planche (16)
//   animer       false : les cases ne s'allument pas
//   blocs        liste de blocs (les entrées qui ne sont pas des objets sont sautées)
//   enchainement {actif, secondes, suivantes: [{overlay, secondes}], transition,
//                dureeTransition} : d'autres planches à la suite de celle-ci
//   scene, signature, auto : planche automatique d'une scène (lues ailleurs)
// Un bloc :
//   id           texte unique dans la planche
//   sorte        "colonne-gauche", "colonne-droite", "tableau" (3 rangées de 6),
//                "winlose" (rangée WIN / LOSE) ou "texte"
//   x, y, l      coin haut gauche et largeur, en px de planche (la hauteur suit)
//   colonnes, lignes   la grille des places (colonne 1 × 4, tableau 6 × 3,
//                winlose 2 × 1 par défaut ; les lignes s'allongent pour les cases)
//   titre        titre au-dessus des cases (vide : aucun)
//   echelleTextes (0,3 à 3), echelleImages (0,2 à 3)
//   placements   {cadeau, image, texte} : centre {x, y} de chaque élément dans
//                une case, en fractions de la case, pour tout le bloc
//   texte, taille (12 à 400), style (un style de texte-style.js),
//   alignement ("gauche", "centre", "droite") : le bloc « texte »
//   cases        liste de cases
// Une case :
//   place        index de sa place dans la grille (rangée par rangée) ; absente,
//                prise ou hors grille : la première place libre
//   sorte        "gift" (par défaut), "follow" ou "like" : ce qui l'allume
//   cadeau       {id, name, nom, img, coins} ou null
//   texte        ce que fait la case ; titre : un petit titre
//   image        l'image du streamer ; echelleImage (0,2 à 4)
//   sens         "plus", "moins" ou vide (couleur du texte) ; likesNombre
//   placement    comme `placements` du bloc, pour cette case seulement
//   regle, sorteRegle, cadeauManuel, regleAbsente : le lien à une règle
//
// Tout nombre illisible prend sa valeur par défaut ; toute couleur passe par
// couleurSure ; aucun texte n'entre dans du HTML.

import { memeCadeau } from './int-commun.js';
import { couleurSure, nombreSur } from './sur.js';
import { police as policeCss } from './clas-outils.js';
import { cssTexte, styleTexte } from './texte-style.js';
import { estObjet } from './regles.js';

export const FORMATS = Object.freeze({ portrait: { l: 1080, h: 1920 }, paysage: { l: 1920, h: 1080 } });
export const SORTES_BLOC = Object.freeze(['colonne-gauche', 'colonne-droite', 'tableau', 'winlose', 'texte']);
export const NOMS_BLOCS = Object.freeze({
  'colonne-gauche': 'Colonne gauche',
  'colonne-droite': 'Colonne droite',
  tableau: 'Tableau du bas',
  winlose: 'Rangée WIN / LOSE',
  texte: 'Texte',
});

export const THEMES_PLANCHE = Object.freeze({
  kyvite: { case: 'rgba(22, 16, 44, 0.88)', bord: '#7a5cff', texte: '#ffffff', plus: '#2fe39a', moins: '#ff4d6d', titre: '#ffffff', lueur: '#ffd200' },
  nuit: { case: 'rgba(14, 14, 20, 0.92)', bord: '#3a3850', texte: '#f4f2ff', plus: '#38ef7d', moins: '#ff5470', titre: '#ffffff', lueur: '#3ee6ff' },
  clair: { case: 'rgba(255, 255, 255, 0.95)', bord: '#d9d3f5', texte: '#1a1726', plus: '#0f9d58', moins: '#d93654', titre: '#1a1726', lueur: '#ff5bd6' },
  neon: { case: 'rgba(6, 10, 28, 0.9)', bord: '#3ee6ff', texte: '#e9fbff', plus: '#3ee6ff', moins: '#ff5bd6', titre: '#3ee6ff', lueur: '#3ee6ff' },
});

export function taillePlanche(planche) {
  return planche?.format === 'paysage' ? { ...FORMATS.paysage } : { ...FORMATS.portrait };
}

export function couleursPlanche(planche) {
  const t = THEMES_PLANCHE[planche?.theme] || THEMES_PLANCHE.kyvite;
  return {
    case: couleurSure(planche?.couleurCase, t.case),
    bord: couleurSure(planche?.couleurBord, t.bord),
    texte: couleurSure(planche?.couleurTexte, t.texte),
    plus: couleurSure(planche?.couleurPlus, t.plus),
    moins: couleurSure(planche?.couleurMoins, t.moins),
    titre: couleurSure(planche?.couleurTexte, t.titre),
    lueur: t.lueur,
  };
}

// --- Mise en page ---------------------------------------------------------

// Grille par défaut et rapport hauteur / largeur d'une case, par sorte.
const GRILLES = Object.freeze({
  'colonne-gauche': { colonnes: 1, lignes: 4, rapport: 0.42 },
  'colonne-droite': { colonnes: 1, lignes: 4, rapport: 0.42 },
  tableau: { colonnes: 6, lignes: 3, rapport: 1.25 },
  winlose: { colonnes: 2, lignes: 1, rapport: 0.6 },
});

// Où se tient chaque élément d'une case : centre (fractions de la case) et
// taille (fraction de la hauteur pour les images, de la largeur pour le texte).
const ZONES = Object.freeze({
  colonne: { cadeau: { x: 0.17, y: 0.5, t: 0.72 }, texte: { x: 0.58, y: 0.5, t: 0.5 }, image: { x: 0.88, y: 0.5, t: 0.62 } },
  tableau: { cadeau: { x: 0.5, y: 0.32, t: 0.4 }, texte: { x: 0.5, y: 0.78, t: 0.9 }, image: { x: 0.8, y: 0.13, t: 0.22 } },
  winlose: { cadeau: { x: 0.22, y: 0.55, t: 0.58 }, texte: { x: 0.64, y: 0.55, t: 0.6 }, image: { x: 0.88, y: 0.2, t: 0.3 } },
});
const famille = (sorte) => (sorte === 'tableau' || sorte === 'winlose' ? sorte : 'colonne');

export function grilleBloc(bloc) {
  const g = GRILLES[bloc?.sorte] || GRILLES['colonne-gauche'];
  const colonnes = Math.round(nombreSur(bloc?.colonnes, g.colonnes, 1, 12));
  const cases = (Array.isArray(bloc?.cases) ? bloc.cases : []).filter(estObjet);
  // Assez de rangées pour toutes les cases ; une place lointaine n'allonge rien.
  const lignes = Math.max(Math.round(nombreSur(bloc?.lignes, g.lignes, 1, 40)), Math.ceil(cases.length / colonnes), 1);
  return { colonnes, lignes, rapport: g.rapport };
}

// La place de chaque case (même ordre que les cases objets) : la sienne quand
// elle est libre et dans la grille, sinon la première libre.
export function placesCases(cases, total) {
  const prises = new Set();
  const r = new Array(cases.length).fill(-1);
  cases.forEach((c, i) => {
    if (Number.isInteger(c.place) && c.place >= 0 && c.place < total && !prises.has(c.place)) {
      r[i] = c.place;
      prises.add(c.place);
    }
  });
  let libre = 0;
  r.forEach((p, i) => {
    if (p >= 0) return;
    while (prises.has(libre)) libre++;
    r[i] = libre;
    prises.add(libre);
  });
  return r;
}

const placementDe = (v) => (estObjet(v) && Number.isFinite(Number(v.x)) && Number.isFinite(Number(v.y)) ? { x: Number(v.x), y: Number(v.y) } : null);

// Les zones d'une case dans la planche : cadeau, image (carrés) et texte.
function zonesCase(bloc, cas, r) {
  const z = ZONES[famille(bloc.sorte)];
  const eImg = nombreSur(bloc.echelleImages, 1, 0.2, 3);
  const eTxt = nombreSur(bloc.echelleTextes, 1, 0.3, 3);
  const r2 = {};
  for (const quoi of ['cadeau', 'image', 'texte']) {
    const p = placementDe(cas.placement?.[quoi]) || placementDe(bloc.placements?.[quoi]) || z[quoi];
    const cx = r.x + p.x * r.l;
    const cy = r.y + p.y * r.h;
    if (quoi === 'texte') {
      const l = z.texte.t * r.l;
      const taille = Math.max(8, r.h * (famille(bloc.sorte) === 'winlose' ? 0.3 : 0.2) * eTxt);
      r2.texte = { x: cx - l / 2, y: cy - taille / 2, l, h: taille, taille, cx, cy };
    } else {
      const cote = z[quoi].t * Math.min(r.h, famille(bloc.sorte) === 'tableau' ? r.l * 1.2 : r.h) * eImg * (quoi === 'image' ? nombreSur(cas.echelleImage, 1, 0.2, 4) : 1);
      r2[quoi] = { x: cx - cote / 2, y: cy - cote / 2, l: cote, h: cote };
    }
  }
  return r2;
}

// Mise en page d'une planche, en px de planche : {l, h, blocs: [{index, bloc,
// x, y, l, h, titre, emplacements, cases: [{index, cas, place, x, y, l, h,
// zones}]}]}. `index` de case : son rang dans `bloc.cases`.
export function miseEnPage(planche) {
  const taille = taillePlanche(planche);
  const esp = nombreSur(planche?.espacement, 16, 0, 80);
  const blocs = [];
  (Array.isArray(planche?.blocs) ? planche.blocs : []).forEach((bloc, index) => {
    if (!estObjet(bloc)) return;
    const x = nombreSur(bloc.x, 0, -taille.l, 2 * taille.l);
    const y = nombreSur(bloc.y, 0, -taille.h, 2 * taille.h);
    const l = nombreSur(bloc.l, Math.round(taille.l * 0.3), 40, 4 * taille.l);
    const eTxt = nombreSur(bloc.echelleTextes, 1, 0.3, 3);
    if (bloc.sorte === 'texte') {
      const t = nombreSur(bloc.taille, 72, 12, 400);
      const lignes = String(bloc.texte ?? '').split('\n').length;
      blocs.push({ index, bloc, x, y, l, h: Math.round(t * 1.25 * lignes), titre: null, emplacements: [], cases: [] });
      return;
    }
    const g = grilleBloc(bloc);
    const hTitre = String(bloc.titre ?? '').trim() ? Math.round(48 * eTxt) : 0;
    const lc = (l - (g.colonnes - 1) * esp) / g.colonnes;
    const hc = lc * g.rapport;
    const emplacements = [];
    for (let i = 0; i < g.colonnes * g.lignes; i++) {
      const col = i % g.colonnes;
      const lig = Math.floor(i / g.colonnes);
      emplacements.push({ place: i, x: x + col * (lc + esp), y: y + hTitre + lig * (hc + esp), l: lc, h: hc });
    }
    const objets = [];
    (Array.isArray(bloc.cases) ? bloc.cases : []).forEach((cas, i) => estObjet(cas) && objets.push([i, cas]));
    const places = placesCases(objets.map(([, c]) => c), emplacements.length);
    const cases = objets.map(([i, cas], k) => {
      const r = emplacements[places[k]];
      return { index: i, cas, place: places[k], x: r.x, y: r.y, l: r.l, h: r.h, zones: zonesCase(bloc, cas, r) };
    });
    const h = hTitre + g.lignes * hc + (g.lignes - 1) * esp;
    blocs.push({ index, bloc, x, y, l, h, titre: hTitre ? { x, y, l, h: hTitre } : null, emplacements, cases });
  });
  return { l: taille.l, h: taille.h, blocs };
}

// Ce qui se trouve sous un point de la planche : {bloc, cas} (index), la case
// d'abord, puis le bloc ; null ailleurs.
export function sousPoint(mise, x, y) {
  const dans = (r) => x >= r.x && x <= r.x + r.l && y >= r.y && y <= r.y + r.h;
  for (let i = mise.blocs.length - 1; i >= 0; i--) {
    const b = mise.blocs[i];
    const c = b.cases.find(dans);
    if (c) return { bloc: b.index, cas: c.index };
    if (dans(b)) return { bloc: b.index, cas: -1 };
  }
  return null;
}

// Le texte que montre une case (celui du dessin).
export function texteCase(cas) {
  return String(cas?.texte || (cas?.sorte === 'like' && cas?.likesNombre ? `${cas.likesNombre} likes` : '') || '');
}

// Le cadre du texte d'une case tel qu'il est dessiné (lignes coupées à la
// largeur de sa zone), en px de planche ; null sans texte. `g` mesure (un
// contexte 2D : sa police est posée ici comme au dessin).
export function cadreTexteCase(planche, k, g) {
  const texte = texteCase(k?.cas);
  if (!texte) return null;
  const z = k.zones.texte;
  g.font = `800 ${Math.round(z.taille)}px ${policeCss(planche?.police)}`;
  const mesurer = (t) => g.measureText(t).width;
  const lignes = lignesCase(texte, z.l, mesurer);
  const l = Math.min(z.l, Math.max(...lignes.map(mesurer)));
  const h = lignes.length * z.taille * 1.1;
  return { x: z.cx - l / 2, y: z.cy - h / 2, l, h };
}

// --- Événements -------------------------------------------------------------

// Les cases qu'allume un événement : [{bloc, cas}] (index dans la config).
export function casesAllumees(planche, evt) {
  const type = evt?.type;
  if (type !== 'gift' && type !== 'follow' && type !== 'like') return [];
  const r = [];
  (Array.isArray(planche?.blocs) ? planche.blocs : []).forEach((bloc, b) => {
    if (!estObjet(bloc) || !Array.isArray(bloc.cases)) return;
    bloc.cases.forEach((cas, c) => {
      if (!estObjet(cas)) return;
      const sorte = cas.sorte === 'follow' || cas.sorte === 'like' ? cas.sorte : 'gift';
      if (sorte !== type) return;
      if (sorte === 'gift' && !(evt.gift && memeCadeau(cas.cadeau, evt.gift))) return;
      r.push({ bloc: b, cas: c });
    });
  });
  return r;
}

// --- Modèles ----------------------------------------------------------------

export const MODELES = Object.freeze([
  { id: 'bonus-malus', nom: 'Bonus / Malus' },
  { id: 'tableau', nom: 'Tableau 3 × 6' },
  { id: 'winlose', nom: 'WIN / LOSE' },
  { id: 'vide', nom: 'Vide' },
]);

const cle = (t) => String(t ?? '').trim().toLowerCase();

// Un cadeau du catalogue (cadeaux-tiktok.json) par son nom anglais ou
// français, seulement s'il a une image ; en cadeau de case, sinon null.
export function cadeauCatalogue(catalogue, nom) {
  const k = cle(nom);
  const c = (Array.isArray(catalogue) ? catalogue : []).find((g) => estObjet(g) && g.img && (cle(g.en) === k || cle(g.nom) === k || cle(g.name) === k));
  if (!c) return null;
  const id = Array.isArray(c.ids) && c.ids.length ? c.ids[0] : Number(c.id) || 0;
  return { id, name: c.en || c.name || c.nom, nom: c.nom || c.en || c.name, img: c.img, coins: Number(c.coins) || 0 };
}

// Un bloc neuf d'une sorte, placé selon le format (les cinq « Ajouter » de l'éditeur).
export function nouveauBloc(sorte, planche = {}, id = `b${Date.now().toString(36)}`) {
  const { l: L, h: H } = taillePlanche(planche);
  const m = 40;
  const paysage = L > H;
  switch (sorte) {
    case 'colonne-droite':
    case 'colonne-gauche': {
      const l = paysage ? 420 : 330;
      return { id, sorte, x: sorte === 'colonne-gauche' ? m : L - m - l, y: paysage ? 160 : 260, l, colonnes: 1, lignes: 4, titre: '', cases: [] };
    }
    case 'tableau': {
      const l = paysage ? 1400 : L - 2 * m;
      const lc = (l - 5 * 16) / 6;
      return { id, sorte, x: (L - l) / 2, y: Math.round(H - m - 3 * lc * 1.25 - 2 * 16), l, colonnes: 6, lignes: 3, titre: '', cases: [] };
    }
    case 'winlose': {
      const l = Math.min(L - 2 * m, 820);
      const lc = (l - 16) / 2;
      return { id, sorte, x: (L - l) / 2, y: Math.round(H - m - 48 - lc * 0.6), l, colonnes: 2, lignes: 1, titre: 'WIN / LOSE', cases: [] };
    }
    case 'texte':
      return { id, sorte: 'texte', x: L * 0.1, y: 70, l: L * 0.8, texte: 'Mon texte', taille: 96, style: 'net', alignement: 'centre' };
    default:
      return null;
  }
}

const caseDe = (catalogue, nom, texte, sens = '', place = undefined) => {
  const c = { sorte: 'gift', cadeau: cadeauCatalogue(catalogue, nom), texte, image: '', sens };
  if (place !== undefined) c.place = place;
  return c;
};

// La configuration d'un modèle, avec les cadeaux connus du catalogue.
export function modele(id, { format = 'portrait', catalogue = [] } = {}) {
  const base = { format: format === 'paysage' ? 'paysage' : 'portrait', theme: 'kyvite', police: 'Inter', espacement: 16, animer: true };
  const p = { ...base, blocs: [] };
  if (id === 'bonus-malus') {
    const g = nouveauBloc('colonne-gauche', base, 'bonus');
    const d = nouveauBloc('colonne-droite', base, 'malus');
    g.titre = 'BONUS';
    d.titre = 'MALUS';
    g.cases = [['Rose', '+1 point'], ['Finger Heart', '+5 points'], ['Perfume', '+20 points'], ['Doughnut', '+30 points']].map(([n, t]) => caseDe(catalogue, n, t, 'plus'));
    d.cases = [['GG', '-1 point'], ['Ice Cream Cone', 'Une pompe'], ['Sunglasses', 'Un gage'], ['Confetti', '-100 points']].map(([n, t]) => caseDe(catalogue, n, t, 'moins'));
    p.blocs = [g, d];
  } else if (id === 'tableau') {
    const t = nouveauBloc('tableau', base, 'tableau');
    const noms = ['Rose', 'GG', 'Heart Me', 'Ice Cream Cone', 'Finger Heart', 'Perfume', 'Doughnut', 'Confetti', 'Sunglasses', 'Money Gun', 'Galaxy',
      'Corgi', 'Rosa', 'TikTok', 'Hand Hearts', 'Lion', 'Universe', 'Private Jet'];
    t.cases = noms.map((n, i) => caseDe(catalogue, n, '', '', i));
    p.blocs = [t];
  } else if (id === 'winlose') {
    const w = nouveauBloc('winlose', base, 'winlose');
    w.cases = [caseDe(catalogue, 'Rose', 'WIN', 'plus', 0), caseDe(catalogue, 'GG', 'LOSE', 'moins', 1)];
    p.blocs = [w];
  }
  return p;
}

// Le modèle d'un style de texte : une planche faite d'un bloc de texte dans ce
// style, nommée « Texte » et le nom du style.
export function modeleTexte(idStyle, { format = 'portrait' } = {}) {
  const style = styleTexte(idStyle);
  const p = modele('vide', { format });
  const bloc = nouveauBloc('texte', p, 'texte');
  bloc.style = style.id;
  bloc.texte = style.nom;
  p.blocs = [bloc];
  return { nom: `Texte ${style.nom}`, config: p };
}

// --- Dessin (contexte 2D donné) ---------------------------------------------

function rectArrondi(g, x, y, l, h, r) {
  const k = Math.max(0, Math.min(r, l / 2, h / 2));
  g.beginPath();
  g.moveTo(x + k, y);
  g.arcTo(x + l, y, x + l, y + h, k);
  g.arcTo(x + l, y + h, x, y + h, k);
  g.arcTo(x, y + h, x, y, k);
  g.arcTo(x, y, x + l, y, k);
  g.closePath();
}

// Coupe un texte en lignes d'au plus `largeur` px (mesure du contexte).
export function lignesTexte(texte, largeur, mesurer, max = 3) {
  const mots = String(texte ?? '').split(/\s+/).filter(Boolean);
  const lignes = [];
  let courante = '';
  for (const mot of mots) {
    const essai = courante ? `${courante} ${mot}` : mot;
    if (!courante || mesurer(essai) <= largeur) courante = essai;
    else {
      lignes.push(courante);
      courante = mot;
    }
  }
  if (courante) lignes.push(courante);
  if (lignes.length > max) {
    const reste = lignes.slice(max - 1).join(' ');
    lignes.length = max - 1;
    lignes.push(reste);
  }
  return lignes;
}

// La dernière ligne d'un texte trop long, coupée de mots à la largeur et
// finie par « … » plutôt qu'écrasée ; un mot seul reste entier.
export function finirLigne(ligne, largeur, mesurer) {
  if (mesurer(ligne) <= largeur) return ligne;
  const mots = ligne.split(' ');
  while (mots.length > 1) {
    mots.pop();
    const essai = mots.join(' ') + '…';
    if (mesurer(essai) <= largeur) return essai;
  }
  return ligne;
}

// Les lignes dessinées du texte d'une case (au plus 3, la dernière finie).
function lignesCase(texte, largeur, mesurer) {
  const lignes = lignesTexte(texte, largeur, mesurer, 3);
  lignes[lignes.length - 1] = finirLigne(lignes[lignes.length - 1], largeur, mesurer);
  return lignes;
}

function image(g, src, r) {
  if (!src || !(src.naturalWidth || src.width)) return false;
  const w = src.naturalWidth || src.width;
  const h = src.naturalHeight || src.height;
  const k = Math.min(r.l / w, r.h / h);
  g.drawImage(src, r.x + (r.l - w * k) / 2, r.y + (r.h - h * k) / 2, w * k, h * k);
  return true;
}

// Dessine la planche sur `g` (contexte 2D à l'échelle de la planche).
// `images(adresse, sorte, cadeau)` rend une image chargée ou null ; `lueur(bloc, cas)`
// rend l'éclat d'une case de 0 à 1.
export function dessinerPlanche(g, planche, { mise = miseEnPage(planche), images = () => null, lueur = () => 0 } = {}) {
  const c = couleursPlanche(planche);
  const famillePolice = policeCss(planche?.police);
  g.clearRect(0, 0, mise.l, mise.h);
  for (const b of mise.blocs) {
    const eTxt = nombreSur(b.bloc.echelleTextes, 1, 0.3, 3);
    if (b.bloc.sorte === 'texte') {
      const t = nombreSur(b.bloc.taille, 72, 12, 400);
      const s = cssTexte(styleTexte(b.bloc.style), t);
      g.font = `${s['font-weight']} ${t}px ${famillePolice}`;
      g.textBaseline = 'middle';
      const al = b.bloc.alignement === 'gauche' ? 'left' : b.bloc.alignement === 'droite' ? 'right' : 'center';
      g.textAlign = al;
      const x = al === 'left' ? b.x : al === 'right' ? b.x + b.l : b.x + b.l / 2;
      const st = styleTexte(b.bloc.style);
      String(b.bloc.texte ?? '').split('\n').forEach((ligne, i) => {
        const y = b.y + t * 1.25 * (i + 0.5);
        if (st.contour > 0) {
          g.lineWidth = (st.contour * t) / 50;
          g.strokeStyle = couleurSure(st.couleurContour, '#000000');
          g.strokeText(ligne, x, y, b.l);
        }
        g.fillStyle = couleurSure(st.couleur, c.titre);
        g.fillText(ligne, x, y, b.l);
      });
      continue;
    }
    if (b.titre) {
      g.font = `900 ${Math.round(34 * eTxt)}px ${famillePolice}`;
      g.textAlign = 'center';
      g.textBaseline = 'middle';
      g.fillStyle = c.titre;
      g.fillText(String(b.bloc.titre).trim(), b.x + b.l / 2, b.y + b.titre.h / 2, b.l);
    }
    for (const k of b.cases) {
      const cas = k.cas;
      const e = Math.max(0, Math.min(1, Number(lueur(b.index, k.index)) || 0));
      const r = Math.min(k.l, k.h) * 0.16;
      g.save();
      if (e > 0) {
        g.shadowColor = c.lueur;
        g.shadowBlur = 40 * e;
      }
      rectArrondi(g, k.x, k.y, k.l, k.h, r);
      g.fillStyle = c.case;
      g.fill();
      g.restore();
      rectArrondi(g, k.x, k.y, k.l, k.h, r);
      g.lineWidth = 3 + 5 * e;
      g.strokeStyle = e > 0 ? c.lueur : cas.regleAbsente === true ? c.moins : c.bord;
      g.stroke();
      const z = k.zones;
      const pousse = 1 + 0.12 * e;
      const grossi = (q) => ({ x: q.x - (q.l * (pousse - 1)) / 2, y: q.y - (q.h * (pousse - 1)) / 2, l: q.l * pousse, h: q.h * pousse });
      if (cas.sorte === 'follow' || cas.sorte === 'like') {
        g.font = `900 ${Math.round(z.cadeau.h * 0.6)}px ${famillePolice}`;
        g.textAlign = 'center';
        g.textBaseline = 'middle';
        g.fillStyle = c.lueur;
        g.fillText(cas.sorte === 'follow' ? '+' : '♥', z.cadeau.x + z.cadeau.l / 2, z.cadeau.y + z.cadeau.h / 2);
      } else if (!(cas.cadeau && image(g, images(cas.cadeau.img || '', 'cadeau', cas.cadeau), grossi(z.cadeau)))) {
        g.font = `800 ${Math.round(z.cadeau.h * 0.5)}px ${famillePolice}`;
        g.textAlign = 'center';
        g.textBaseline = 'middle';
        g.fillStyle = c.bord;
        g.fillText('?', z.cadeau.x + z.cadeau.l / 2, z.cadeau.y + z.cadeau.h / 2);
      }
      if (cas.image) image(g, images(cas.image, 'image'), z.image);
      const texte = texteCase(cas);
      if (texte) {
        g.font = `800 ${Math.round(z.texte.taille)}px ${famillePolice}`;
        g.textAlign = 'center';
        g.textBaseline = 'middle';
        g.fillStyle = cas.sens === 'plus' ? c.plus : cas.sens === 'moins' ? c.moins : c.texte;
        const lignes = lignesCase(texte, z.texte.l, (t) => g.measureText(t).width);
        const hl = z.texte.taille * 1.1;
        lignes.forEach((l, i) => g.fillText(l, z.texte.cx, z.texte.cy + (i - (lignes.length - 1) / 2) * hl, z.texte.l));
      }
    }
  }
}
