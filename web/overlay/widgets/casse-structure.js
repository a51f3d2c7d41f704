// Casse-structure : une structure dessinée ici (coffre-fort, bloc de glace,
// mur de briques, géode d'améthyste, œuf de dragon, vitrine néon) garde le lot.
// Chaque cadeau y met ses pièces, les fissures gagnent, et le cadeau qui met
// la dernière pièce la casse et remporte le lot. Le serveur compte ; la page
// montre son état et, à chaque cadeau, le coup qu'il ajoute.
import { confettis, fabrique, minuteries, police, remplir } from '../lib/clas-outils.js';
import { SPECTATEURS } from '../lib/demo.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

// --- Décisions (sans document) ----------------------------------------------

// Le coup d'un cadeau : ses pièces (1 au moins) fois son nombre (1 au moins),
// ce que le serveur ajoute aux dégâts.
export function coupCadeau(gift) {
  const g = gift && typeof gift === 'object' ? gift : {};
  const coins = Number(g.coins) > 0 ? Number(g.coins) : 1;
  const count = Number(g.count) > 0 ? Number(g.count) : 1;
  return coins * count;
}

// L'état montré : progrès = dégâts / solidité (celle du serveur quand elle
// est posée, sinon le réglage), borné à 0..1, et le mot de l'état.
export function vueCasse(valeurs, config) {
  const v = valeurs && typeof valeurs === 'object' ? valeurs : {};
  const c = config && typeof config === 'object' ? config : {};
  const solidite = Number(v.solidite) > 0 ? Number(v.solidite) : Math.max(1, nombreSur(c.solidite, 5000, 1));
  const degats = Math.max(0, Number(v.degats) || 0);
  const fini = Number(v.fini) > 0;
  const progres = fini ? 1 : Math.min(1, degats / solidite);
  const palier = fini ? 5 : Math.min(4, 1 + Math.floor(progres * 4));
  return {
    solidite,
    degats,
    progres,
    fini,
    casses: Math.max(0, Math.trunc(Number(v.casses) || 0)),
    mot: String((fini ? c.texteCasse : c[`texteEtat${palier}`]) ?? ''),
  };
}

// Le gagnant d'une casse : l'entrée la plus récente des paliers.
export function gagnantCasse(paliers) {
  const l = (Array.isArray(paliers) ? paliers : []).filter((p) => p && typeof p === 'object');
  for (let i = l.length - 1; i >= 0; i--) if (!l[i].quoi || l[i].quoi === 'casse') return l[i];
  return null;
}

// Le nom du lot : celui du palier, sinon le cadeau du lot, sinon `lot`.
export function nomLot(config, palier) {
  if (palier && typeof palier.nom === 'string' && palier.nom) return palier.nom;
  const c = config && typeof config === 'object' ? config : {};
  const cadeau = c.cadeauLot && typeof c.cadeauLot === 'object' ? c.cadeauLot : {};
  return String(cadeau.nom || cadeau.name || c.lot || '');
}

// --- Dessin des six structures ------------------------------------------------

const SVG = 'http://www.w3.org/2000/svg';

// Hasard répétable : la même structure se redessine pareil.
function graine(n) {
  let s = n >>> 0 || 1;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

// Forme (chemin dans 0..200), couleurs des pièces, des fissures et détails.
export const STRUCTURES = Object.freeze({
  coffre: {
    nom: 'Coffre-fort',
    forme: 'M30 36h140a10 10 0 0 1 10 10v118a10 10 0 0 1-10 10H30a10 10 0 0 1-10-10V46a10 10 0 0 1 10-10z',
    couleurs: ['#6d7787', '#8892a3', '#5b6472', '#7b8595'],
    fissure: '#1d2129',
    details:
      '<rect x="30" y="46" width="140" height="118" rx="6" fill="none" stroke="#3d434e" stroke-width="3"/>' +
      '<circle cx="146" cy="105" r="13" fill="#3d434e" stroke="#aab3c2" stroke-width="3"/>' +
      '<path d="M146 92v6M146 112v6M133 105h6M153 105h6" stroke="#aab3c2" stroke-width="2"/>' +
      '<rect x="24" y="62" width="8" height="22" rx="2" fill="#aab3c2"/><rect x="24" y="126" width="8" height="22" rx="2" fill="#aab3c2"/>',
    vitre: { x: 48, y: 64, l: 76, h: 82 },
  },
  glace: {
    nom: 'Bloc de glace',
    forme: 'M28 40l64-8 78 6 8 62-6 72-80 6-66-8-4-70z',
    couleurs: ['rgba(170,225,255,0.78)', 'rgba(200,238,255,0.72)', 'rgba(140,205,245,0.8)', 'rgba(215,245,255,0.7)'],
    fissure: '#ffffff',
    details: '<path d="M42 52l30-4M46 62l14-2M150 150l14-26" stroke="#fff" stroke-width="3" stroke-linecap="round" opacity="0.8"/>',
    vitre: { x: 56, y: 60, l: 88, h: 88 },
  },
  briques: {
    nom: 'Mur de briques',
    forme: 'M20 30h160v150H20z',
    couleurs: ['#b4533c', '#c5654a', '#a34a35', '#bd5b43'],
    fissure: '#2b120c',
    briques: true,
    details: '',
    vitre: { x: 62, y: 66, l: 76, h: 78 },
  },
  geode: {
    nom: 'Géode d’améthyste',
    forme: 'M100 22l58 22 24 56-18 60-64 24-62-26-18-58 24-56z',
    couleurs: ['#6b3fa0', '#8652c4', '#5a3290', '#9b6ad6'],
    fissure: '#f3e6ff',
    details: '<path d="M100 22l-6 40 42-12M40 100l40 6-20 38M164 160l-38-26" stroke="#c9a6ff" stroke-width="2" fill="none" opacity="0.6"/>',
    vitre: { x: 60, y: 64, l: 80, h: 80 },
  },
  oeuf: {
    nom: 'Œuf de dragon',
    forme: 'M100 18c42 0 72 62 72 104 0 40-32 66-72 66s-72-26-72-66c0-42 30-104 72-104z',
    couleurs: ['#1f8a6e', '#27a583', '#176b56', '#2fbf97'],
    fissure: '#ffdd66',
    details: '<path d="M60 80q10-10 20 0q10-10 20 0q10-10 20 0q10-10 20 0M50 120q12-12 25 0q12-12 25 0q12-12 25 0q12-12 25 0" stroke="#0f4f3f" stroke-width="3" fill="none" opacity="0.55"/>',
    vitre: { x: 62, y: 74, l: 76, h: 78 },
  },
  vitrine: {
    nom: 'Vitrine néon',
    forme: 'M26 30h148v150H26z',
    couleurs: ['rgba(60,20,90,0.55)', 'rgba(40,30,110,0.5)', 'rgba(80,20,100,0.55)', 'rgba(30,40,120,0.5)'],
    fissure: '#ffffff',
    details:
      '<rect x="26" y="30" width="148" height="150" fill="none" stroke="#ff3df0" stroke-width="5" style="filter:drop-shadow(0 0 6px #ff3df0)"/>' +
      '<rect x="34" y="38" width="132" height="134" fill="none" stroke="#3ee6ff" stroke-width="2.5" style="filter:drop-shadow(0 0 5px #3ee6ff)"/>',
    vitre: { x: 56, y: 62, l: 88, h: 88 },
  },
});
export const IDS_STRUCTURES = Object.freeze(Object.keys(STRUCTURES));

// Les pièces d'une structure : des briques, ou une grille de quadrilatères
// tordus, coupées à la forme par le clip.
export function piecesStructure(id, n = 6) {
  const s = STRUCTURES[id] || STRUCTURES.coffre;
  const h = graine(id.length * 7919 + 17);
  const pieces = [];
  if (s.briques) {
    for (let r = 0; r < 10; r++) {
      const y = 30 + r * 15;
      const decale = r % 2 ? 20 : 0;
      for (let x = 20 - decale; x < 180; x += 40) {
        const a = Math.max(20, x);
        const b = Math.min(180, x + 40);
        pieces.push([[a + 1, y + 1], [b - 1, y + 1], [b - 1, y + 14], [a + 1, y + 14]]);
      }
    }
    return pieces;
  }
  const pas = 200 / n;
  const pts = [];
  for (let i = 0; i <= n; i++) {
    pts.push([]);
    for (let j = 0; j <= n; j++) {
      const bord = i === 0 || j === 0 || i === n || j === n;
      pts[i].push([j * pas + (bord ? 0 : (h() - 0.5) * pas * 0.6), i * pas + (bord ? 0 : (h() - 0.5) * pas * 0.6)]);
    }
  }
  for (let i = 0; i < n; i++) for (let j = 0; j < n; j++) pieces.push([pts[i][j], pts[i][j + 1], pts[i + 1][j + 1], pts[i + 1][j]]);
  return pieces;
}

// Fissures : des lignes brisées du centre vers les bords, la i-ième visible
// dès que le progrès passe (i + 1) / (n + 1).
export function fissuresStructure(id, n = 9) {
  const h = graine(id.length * 104729 + 3);
  const l = [];
  for (let i = 0; i < n; i++) {
    const angle = (i / n) * Math.PI * 2 + h() * 0.5;
    let x = 100 + (h() - 0.5) * 20;
    let y = 105 + (h() - 0.5) * 20;
    const p = [[x, y]];
    for (let k = 0; k < 5; k++) {
      const a = angle + (h() - 0.5) * 0.9;
      const d = 14 + h() * 8;
      x += Math.cos(a) * d;
      y += Math.sin(a) * d;
      p.push([x, y]);
    }
    l.push({ seuil: (i + 1) / (n + 1), points: p });
  }
  return l;
}

const txt = (p) => p.map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`).join(' ');

// --- Le widget ----------------------------------------------------------------

const CSS = `
.cs { position: absolute; inset: 0; display: flex; flex-direction: column; align-items: center; justify-content: center;
  gap: calc(var(--u) * 2.5); padding: 3%; box-sizing: border-box; font-family: var(--cs-police); color: var(--cs-texte); }
.cs-scene { position: relative; width: 78%; aspect-ratio: 1; max-height: 66%; }
.cs-scene svg { position: absolute; inset: 0; width: 100%; height: 100%; overflow: visible; }
.cs-lot { position: absolute; display: grid; place-items: center; border-radius: calc(var(--u) * 3); overflow: hidden; }
.cs-lot img { width: 80%; height: 80%; object-fit: contain; }
.cs-lot.cs-vitre::after { content: ''; position: absolute; inset: 0; border-radius: inherit;
  background: linear-gradient(135deg, rgba(255,255,255,0.45), rgba(255,255,255,0.05) 45%, rgba(255,255,255,0.18));
  box-shadow: inset 0 0 0 2px rgba(255,255,255,0.5); }
.cs-piece { transition: opacity 0.3s; }
.cs-fissure { fill: none; stroke-width: 2.6; stroke-linecap: round; stroke-linejoin: round; opacity: 0; transition: opacity 0.4s; }
.cs-fissure.cs-vue { opacity: 0.95; }
.cs-mot { font-weight: 900; font-size: calc(var(--u) * 8); text-shadow: 0 2px 6px rgba(0,0,0,0.6); }
.cs-barre { position: relative; width: 86%; height: calc(var(--u) * 7); border-radius: 999px; background: rgba(0,0,0,0.45);
  box-shadow: inset 0 0 0 2px rgba(255,255,255,0.25); overflow: hidden; }
.cs-rempli { position: absolute; inset: 0; right: auto; width: 0; background: linear-gradient(90deg, #ffd24a, #ff6a3d); transition: width 0.5s ease; }
.cs-chiffres { position: absolute; inset: 0; display: grid; place-items: center; font-weight: 800; font-size: calc(var(--u) * 4.2); text-shadow: 0 1px 2px #000; }
.cs-nom-lot { font-weight: 800; font-size: calc(var(--u) * 5.5); text-shadow: 0 2px 5px rgba(0,0,0,0.6); }
.cs-prix { margin-left: 0.5em; opacity: 0.85; }
.cs-coup { position: absolute; z-index: 8; font-weight: 900; font-size: calc(var(--u) * 8); color: #ffe45c; text-shadow: 0 2px 4px #000; pointer-events: none; }
.cs-film { position: absolute; inset: 0; z-index: 20; display: none; flex-direction: column; align-items: center; justify-content: center;
  gap: calc(var(--u) * 2); background: radial-gradient(ellipse at center, rgba(46,24,0,0.94), rgba(0,0,0,0.96)); border-radius: calc(var(--u) * 4); }
.cs-film.cs-vue { display: flex; animation: cs-entre 0.5s ease-out; }
@keyframes cs-entre { from { opacity: 0; transform: scale(1.15); } }
.cs-casse { font-weight: 900; font-size: calc(var(--u) * 13); color: #ff5a3d; text-shadow: 0 3px 0 #5a1400; transform: rotate(-5deg); }
/* La couronne dépasse du haut de la photo : la place sous le titre est pour elle. */
.cs-titre-gagnant { font-weight: 800; letter-spacing: 0.2em; text-transform: uppercase; font-size: calc(var(--u) * 4.5); color: #ffd24a; margin-bottom: calc(var(--u) * 8); }
.cs-photo { position: relative; width: calc(var(--u) * 30); aspect-ratio: 1; }
.cs-photo img { width: 100%; height: 100%; border-radius: 50%; object-fit: cover; box-shadow: 0 0 0 4px #ffd24a, 0 0 30px #ffb020; }
.cs-couronne { position: absolute; left: 50%; top: -32%; width: 56%; transform: translateX(-50%) rotate(-8deg); }
.cs-gagnant { font-weight: 900; font-size: calc(var(--u) * 10); text-align: center; max-width: 92%; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.cs-remporte { font-weight: 700; font-size: calc(var(--u) * 6); text-align: center; }
`;

const COURONNE =
  '<svg viewBox="0 0 64 40" xmlns="http://www.w3.org/2000/svg"><path d="M4 34 8 8l14 14L32 2l10 20L56 8l4 26z" fill="#ffd24a" stroke="#a86400" stroke-width="2"/>' +
  '<circle cx="32" cy="24" r="4" fill="#ff3d6e"/><circle cx="16" cy="28" r="3" fill="#3ee6ff"/><circle cx="48" cy="28" r="3" fill="#3ee6ff"/></svg>';

const SKINS = IDS_STRUCTURES.map((id) => ({ id, nom: STRUCTURES[id].nom, config: { structure: id } }));

export default {
  type: 'casse-structure',
  nom: 'Casse-structure',
  categorie: 'casse',
  description: 'Chaque cadeau frappe la structure qui garde le lot ; celui qui met le dernier coup la casse et remporte le lot.',
  taille: { l: 540, h: 640 },
  parStyle: true,
  epingle: 'casse',
  defaut: {
    structure: 'coffre',
    solidite: 5000,
    lot: 'Le lot mystère',
    cadeauLot: {},
    imageLot: '',
    vitre: true,
    montrerPrix: true,
    textePrix: '🪙 {n}',
    textePieces: '+{n}',
    texteEtat1: 'Solide…',
    texteEtat2: 'Ça se fissure…',
    texteEtat3: 'Ça craque !',
    texteEtat4: 'Presque cassé !',
    texteCasse: 'Cassé !',
    texteGagnant: 'remporte {lot}',
    texteTitreGagnant: 'Gagnant',
    cinemaDuree: 9,
    apres: 'reconstruire',
    police: 'Inter',
    couleurTexte: '#ffffff',
  },
  skins: SKINS,
  reglages: [
    {
      section: 'Structure',
      champs: [
        { cle: 'structure', type: 'choix', label: 'Structure', options: IDS_STRUCTURES.map((id) => [id, STRUCTURES[id].nom]) },
        { cle: 'solidite', type: 'nombre', label: 'Solidité', min: 1, max: 10000000, unite: 'pièces', aide: 'Jamais moins que le prix du lot.' },
        { cle: 'apres', type: 'choix', label: 'Après une casse', options: [['reconstruire', 'Une nouvelle structure'], ['rester', 'Rester cassée']] },
      ],
    },
    {
      section: 'Lot',
      champs: [
        { cle: 'lot', type: 'texte', label: 'Lot', max: 60 },
        { cle: 'cadeauLot', type: 'cadeau', label: 'Cadeau du lot' },
        { cle: 'imageLot', type: 'image', label: 'Image du lot' },
        { cle: 'vitre', type: 'interrupteur', label: 'Derrière une vitre' },
        { cle: 'montrerPrix', type: 'interrupteur', label: 'Montrer le prix' },
        { cle: 'textePrix', type: 'texte', label: 'Prix', variables: ['n'], si: 'montrerPrix' },
      ],
    },
    {
      section: 'Textes',
      replie: true,
      champs: [
        { cle: 'textePieces', type: 'texte', label: 'Coup', variables: ['n'] },
        { cle: 'texteEtat1', type: 'texte', label: 'État 1' },
        { cle: 'texteEtat2', type: 'texte', label: 'État 2' },
        { cle: 'texteEtat3', type: 'texte', label: 'État 3' },
        { cle: 'texteEtat4', type: 'texte', label: 'État 4' },
        { cle: 'texteCasse', type: 'texte', label: 'Cassé' },
        { cle: 'texteGagnant', type: 'texte', label: 'Gagnant', variables: ['lot', 'pseudo'] },
        { cle: 'texteTitreGagnant', type: 'texte', label: 'Titre du gagnant' },
        { cle: 'cinemaDuree', type: 'nombre', label: 'Durée du film', min: 2, max: 30, unite: 's' },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
      ],
    },
  ],
  actions: [
    { id: 'frapper', nom: 'Frapper', op: 'casse.frapper', cle: 'degats', params: [{ cle: 'valeur', type: 'nombre', label: 'Pièces', defaut: 100 }] },
    { id: 'casser', nom: 'Casser', op: 'casse.casser', cle: 'degats', params: [] },
    { id: 'remettre', nom: 'Nouvelle structure', op: 'casse.remettre', cle: 'degats', params: [] },
    { id: 'zero', nom: 'Tout remettre à zéro', op: 'casse.zero', cle: 'degats', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const fait = fabrique(doc);
    const style = fait('style');
    style.textContent = CSS;
    const racine = fait('div', 'cs');
    const scene = fait('div', 'cs-scene', racine);
    const mot = fait('div', 'cs-mot', racine);
    const barre = fait('div', 'cs-barre', racine);
    const rempli = fait('div', 'cs-rempli', barre);
    const chiffres = fait('div', 'cs-chiffres', barre);
    const ligneLot = fait('div', 'cs-nom-lot', racine);
    const film = fait('div', 'cs-film', racine);
    el.append(style, racine);

    // La démonstration joue une petite structure à elle.
    let etat = ctx.demo ? { valeurs: { solidite: 1500, degats: 400, casses: 0 }, paliers: [] } : ctx.etat;
    let vues = null;
    let dessinee = '';
    let pieces = [];
    let fissures = [];
    let enFilm = false;
    const minutes = minuteries();
    const { plus } = minutes;

    const construire = () => {
      const id = STRUCTURES[ctx.config.structure] ? ctx.config.structure : 'coffre';
      const s = STRUCTURES[id];
      const svg = doc.createElementNS(SVG, 'svg');
      svg.setAttribute('viewBox', '0 0 200 200');
      const n = (tag, attrs, parent = svg) => {
        const e = doc.createElementNS(SVG, tag);
        for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
        parent.appendChild(e);
        return e;
      };
      const defs = n('defs', {});
      const clip = n('clipPath', { id: `cs-forme-${id}` }, defs);
      n('path', { d: s.forme }, clip);
      const g = n('g', { 'clip-path': `url(#cs-forme-${id})` });
      pieces = piecesStructure(id).map((p, i) =>
        n('polygon', { points: txt(p), fill: s.couleurs[i % s.couleurs.length], stroke: s.briques ? '#d8c6b0' : 'rgba(0,0,0,0.18)', 'stroke-width': s.briques ? 1.5 : 0.6, class: 'cs-piece' }, g),
      );
      const det = n('g', {});
      det.innerHTML = s.details;
      fissures = fissuresStructure(id).map((f) => ({ seuil: f.seuil, el: n('polyline', { points: txt(f.points), stroke: s.fissure, class: 'cs-fissure' }, g) }));
      // Le lot derrière sa vitre, au milieu de la structure.
      const lot = fait('div', 'cs-lot');
      const v = s.vitre;
      Object.assign(lot.style, { left: `${v.x / 2}%`, top: `${v.y / 2}%`, width: `${v.l / 2}%`, height: `${v.h / 2}%` });
      lot.classList.toggle('cs-vitre', ctx.config.vitre !== false);
      const img = fait('img', '', lot);
      img.alt = '';
      const propre = typeof ctx.config.imageLot === 'string' ? ctx.image(ctx.config.imageLot) : '';
      const cadeau = ctx.config.cadeauLot && typeof ctx.config.cadeauLot === 'object' ? ctx.config.cadeauLot : {};
      img.src = propre || ctx.cadeau(cadeau);
      scene.replaceChildren(svg, lot);
      racine.dataset.structure = id;
      dessinee = id;
    };

    const dessiner = () => {
      const c = ctx.config;
      if (dessinee !== c.structure) construire();
      const v = vueCasse(etat.valeurs, c);
      racine.dataset.progres = String(Math.round(v.progres * 1000) / 1000);
      racine.dataset.casses = String(v.casses);
      racine.dataset.fini = v.fini ? '1' : '0';
      mot.textContent = v.mot;
      rempli.style.width = `${v.progres * 100}%`;
      chiffres.textContent = `${ctx.fmt.nombre(Math.min(v.degats, v.solidite))} / ${ctx.fmt.nombre(v.solidite)}`;
      for (const f of fissures) f.el.classList.toggle('cs-vue', v.progres >= f.seuil);
      // Cassée et qui le reste : les pièces sont parties.
      if (!enFilm) for (const p of pieces) p.style.opacity = v.fini ? '0' : '';
      const cadeau = c.cadeauLot && typeof c.cadeauLot === 'object' ? c.cadeauLot : {};
      ligneLot.replaceChildren();
      const nom = fait('span', '', ligneLot);
      nom.textContent = nomLot(c, null);
      if (c.montrerPrix !== false && Number(cadeau.coins) > 0) {
        const prix = fait('span', 'cs-prix', ligneLot);
        prix.textContent = remplir(c.textePrix, { n: ctx.fmt.nombre(Number(cadeau.coins)) });
      }
    };

    const eclater = () => {
      for (const p of pieces) {
        const a = Math.random() * Math.PI * 2;
        p.animate?.(
          [{ transform: 'translate(0,0) rotate(0)', opacity: 1 }, { transform: `translate(${Math.cos(a) * 140}px, ${Math.sin(a) * 90 + 160}px) rotate(${Math.random() * 360}deg)`, opacity: 0 }],
          { duration: 1300 + Math.random() * 500, easing: 'cubic-bezier(.2,.6,.4,1)', fill: 'forwards' },
        );
      }
    };

    // Le film du gagnant, puis une structure neuve (ou cassée pour de bon).
    const jouerFilm = (palier) => {
      const c = ctx.config;
      enFilm = true;
      eclater();
      const user = palier?.user && typeof palier.user === 'object' ? palier.user : null;
      const lot = nomLot(c, palier);
      const casse = fait('div', 'cs-casse');
      casse.textContent = String(c.texteCasse ?? '');
      const titre = fait('div', 'cs-titre-gagnant');
      titre.textContent = String(c.texteTitreGagnant ?? '');
      const photo = fait('div', 'cs-photo');
      const img = fait('img', '', photo);
      img.alt = '';
      img.src = ctx.photo(user);
      const couronne = fait('div', 'cs-couronne', photo);
      couronne.innerHTML = COURONNE;
      const nom = fait('div', 'cs-gagnant');
      nom.textContent = user ? ctx.fmt.pseudo(user, 22) : '';
      const remporte = fait('div', 'cs-remporte');
      remporte.textContent = remplir(c.texteGagnant, { lot, pseudo: user ? ctx.fmt.pseudo(user, 22) : '' });
      film.replaceChildren(casse, titre, photo, nom, remporte);
      film.classList.add('cs-vue');
      confettis(racine, { nombre: 90 });
      plus(() => {
        film.classList.remove('cs-vue');
        enFilm = false;
        // Une structure neuve arrive ; restée cassée, ses pièces restent parties.
        dessinee = '';
        dessiner();
        if (!vueCasse(etat.valeurs, ctx.config).fini) scene.animate?.([{ transform: 'translateY(-60%) scale(0.6)', opacity: 0 }, { transform: 'none', opacity: 1 }], { duration: 700, easing: 'cubic-bezier(.2,.9,.3,1.2)' });
      }, nombreSur(c.cinemaDuree, 9, 2, 30) * 1000);
    };

    const lireEtat = (e) => {
      etat = e;
      const casses = vueCasse(etat.valeurs, ctx.config).casses;
      const avant = vues;
      vues = casses;
      if (avant !== null && casses > avant) jouerFilm(gagnantCasse(etat.paliers));
      dessiner();
    };

    const coup = (gift) => {
      const n = coupCadeau(gift);
      const b = fait('div', 'cs-coup', scene);
      b.textContent = remplir(ctx.config.textePieces, { n: ctx.fmt.nombre(n) });
      Object.assign(b.style, { left: `${30 + Math.random() * 40}%`, top: `${30 + Math.random() * 30}%` });
      const a = b.animate?.([{ transform: 'translateY(0) scale(0.6)', opacity: 0 }, { transform: 'translateY(-20%) scale(1.2)', opacity: 1, offset: 0.25 }, { transform: 'translateY(-120%) scale(1)', opacity: 0 }], { duration: 1100, easing: 'ease-out' });
      if (a) a.finished.then(() => b.remove(), () => b.remove());
      else plus(() => b.remove(), 1100);
      scene.animate?.([{ transform: 'translateX(0)' }, { transform: 'translateX(-2%) rotate(-1deg)' }, { transform: 'translateX(2%) rotate(1deg)' }, { transform: 'none' }], { duration: 260 });
      return n;
    };

    const appliquer = () => {
      racine.style.setProperty('--cs-police', police(ctx.config.police));
      racine.style.setProperty('--cs-texte', couleurSure(ctx.config.couleurTexte, '#ffffff'));
      dessinee = '';
      dessiner();
    };

    appliquer();
    lireEtat(etat);
    ctx.surFin(() => {
      minutes.vider();
    });
    return {
      evenement(e) {
        if (e?.type !== 'gift' || !e.gift) return;
        if (vueCasse(etat.valeurs, ctx.config).fini && !ctx.demo) return;
        const n = coup(e.gift);
        if (!ctx.demo) return;
        // Démonstration : la page compte elle-même, sur une petite structure.
        const v = { ...etat.valeurs, degats: (Number(etat.valeurs.degats) || 0) + n };
        const paliers = [...(etat.paliers || [])];
        if (v.degats >= v.solidite) {
          v.casses = (Number(v.casses) || 0) + 1;
          v.degats = 0;
          paliers.push({ etape: v.casses, nom: nomLot(ctx.config, null), quoi: 'casse', user: e.user || SPECTATEURS[0], ts: Date.now() });
        }
        lireEtat({ ...etat, valeurs: v, paliers: paliers.slice(-20) });
      },
      etat: ctx.demo ? () => {} : lireEtat,
      config: appliquer,
    };
  },
};
