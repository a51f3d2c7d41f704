// Les trois thèmes des jeux du studio et leurs décors : quelques dessins qui
// flottent à des places fixes autour du cadre d'un widget. Dessins faits pour
// SOLK. `lireDecor` n'a pas besoin du document ; `dessinerDecor` le touche.

// Formes dans une boîte de 64 × 64 : [balise, attributs].
const DESSINS = {
  caisse: [
    ['rect', { x: 8, y: 12, width: 48, height: 44, rx: 5, fill: '#c98a4b', stroke: '#7a4a1f', 'stroke-width': 3 }],
    ['path', { d: 'M8 26h48M8 42h48', stroke: '#7a4a1f', 'stroke-width': 3 }],
    ['path', { d: 'M14 14l36 40M50 14L14 54', stroke: '#a86c33', 'stroke-width': 3, 'stroke-linecap': 'round' }],
  ],
  nuage: [
    ['circle', { cx: 22, cy: 36, r: 12, fill: '#fff' }],
    ['circle', { cx: 36, cy: 28, r: 15, fill: '#fff' }],
    ['circle', { cx: 48, cy: 38, r: 10, fill: '#fff' }],
    ['rect', { x: 14, y: 36, width: 40, height: 12, rx: 6, fill: '#fff' }],
    ['path', { d: 'M16 46h36', stroke: '#cfe3ff', 'stroke-width': 3, 'stroke-linecap': 'round' }],
  ],
  bouffee: [
    ['circle', { cx: 32, cy: 32, r: 20, fill: '#ffd6f2', stroke: '#ff7ccf', 'stroke-width': 3 }],
    ['circle', { cx: 25, cy: 29, r: 3, fill: '#5a2a4a' }],
    ['circle', { cx: 39, cy: 29, r: 3, fill: '#5a2a4a' }],
    ['path', { d: 'M25 38q7 6 14 0', stroke: '#5a2a4a', 'stroke-width': 3, fill: 'none', 'stroke-linecap': 'round' }],
  ],
  melon: [
    ['path', { d: 'M6 22a26 26 0 0 0 52 0z', fill: '#3fae4a' }],
    ['path', { d: 'M11 22a21 21 0 0 0 42 0z', fill: '#ff5b6e' }],
    ['circle', { cx: 24, cy: 30, r: 2, fill: '#2b1b1b' }],
    ['circle', { cx: 32, cy: 36, r: 2, fill: '#2b1b1b' }],
    ['circle', { cx: 40, cy: 30, r: 2, fill: '#2b1b1b' }],
  ],
  vague: [
    ['path', { d: 'M4 40q10-14 20 0t20 0t16-4v16H4z', fill: '#39b7e8' }],
    ['path', { d: 'M4 40q10-14 20 0t20 0t16-4', stroke: '#e9fbff', 'stroke-width': 3, fill: 'none', 'stroke-linecap': 'round' }],
  ],
  soleil: [
    ['circle', { cx: 32, cy: 32, r: 13, fill: '#ffcc33' }],
    ['path', { d: 'M32 6v8M32 50v8M6 32h8M50 32h8M13 13l6 6M45 45l6 6M51 13l-6 6M19 45l-6 6', stroke: '#ffb000', 'stroke-width': 4, 'stroke-linecap': 'round' }],
  ],
  etoile: [
    ['path', { d: 'M32 6l7.6 16.4 17.9 2.1-13.2 12.3 3.5 17.7L32 45.6l-15.8 8.9 3.5-17.7L6.5 24.5l17.9-2.1z', fill: '#ffe45c', stroke: '#f0a500', 'stroke-width': 3, 'stroke-linejoin': 'round' }],
  ],
  planete: [
    ['circle', { cx: 32, cy: 32, r: 15, fill: '#8a6cff' }],
    ['ellipse', { cx: 32, cy: 34, rx: 27, ry: 7, fill: 'none', stroke: '#ffd27f', 'stroke-width': 3.5 }],
    ['circle', { cx: 26, cy: 27, r: 4, fill: '#a993ff' }],
  ],
  comete: [
    ['path', { d: 'M8 56L40 24', stroke: '#9ee7ff', 'stroke-width': 6, 'stroke-linecap': 'round', opacity: 0.7 }],
    ['circle', { cx: 44, cy: 20, r: 9, fill: '#dff7ff', stroke: '#5fd0ff', 'stroke-width': 3 }],
  ],
};

// Places aux coins du cadre (la page coupe ce qui dépasse).
const PLACES = {
  'haut-gauche': { haut: true, style: { left: '0.5%', top: '0.5%' } },
  'haut-droite': { haut: true, style: { right: '0.5%', top: '0.5%' } },
  'bas-gauche': { haut: false, style: { left: '0.5%', bottom: '0.5%' } },
  'bas-droite': { haut: false, style: { right: '0.5%', bottom: '0.5%' } },
};

export const THEMES_JEUX = Object.freeze([
  Object.freeze({
    id: 'puffcrate',
    nom: 'Puffcrate',
    couleurs: ['#ff7ccf', '#c98a4b'],
    pieces: { 'haut-gauche': 'nuage', 'haut-droite': 'bouffee', 'bas-gauche': 'caisse', 'bas-droite': 'caisse' },
  }),
  Object.freeze({
    id: 'melonbay',
    nom: 'Melon Bay',
    couleurs: ['#ff5b6e', '#39b7e8'],
    pieces: { 'haut-gauche': 'soleil', 'haut-droite': 'melon', 'bas-gauche': 'vague', 'bas-droite': 'melon' },
  }),
  Object.freeze({
    id: 'starhop',
    nom: 'Star Hop',
    couleurs: ['#8a6cff', '#ffe45c'],
    pieces: { 'haut-gauche': 'etoile', 'haut-droite': 'planete', 'bas-gauche': 'comete', 'bas-droite': 'etoile' },
  }),
]);

// « melonbay » ou « melonbay:haut » → {theme, haut} ; null pour un autre texte.
export function lireDecor(valeur) {
  if (typeof valeur !== 'string' || !valeur) return null;
  const [id, option] = valeur.split(':');
  const theme = THEMES_JEUX.find((t) => t.id === id);
  if (!theme || (option !== undefined && option !== 'haut')) return null;
  return { theme, haut: option === 'haut' };
}

// Les dessins à poser : [{place, dessin}].
export function piecesDecor(valeur) {
  const d = lireDecor(valeur);
  if (!d) return [];
  return Object.entries(d.theme.pieces)
    .filter(([place]) => !d.haut || PLACES[place].haut)
    .map(([place, dessin]) => ({ place, dessin }));
}

const SVG = 'http://www.w3.org/2000/svg';

function dessin(doc, nom) {
  const svg = doc.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 64 64');
  svg.setAttribute('aria-hidden', 'true');
  for (const [balise, attributs] of DESSINS[nom] || []) {
    const f = doc.createElementNS(SVG, balise);
    for (const [k, v] of Object.entries(attributs)) f.setAttribute(k, String(v));
    svg.appendChild(f);
  }
  return svg;
}

// Remplit la couche de décor (vidée d'abord) d'après la valeur de decorJeu.
export function dessinerDecor(couche, valeur) {
  couche.replaceChildren();
  const pieces = piecesDecor(valeur);
  couche.dataset.decor = pieces.length ? String(valeur) : '';
  pieces.forEach(({ place, dessin: nom }, i) => {
    const p = couche.ownerDocument.createElement('div');
    p.className = 'kyv-decor-piece';
    p.dataset.place = place;
    Object.assign(p.style, PLACES[place].style);
    p.style.animationDelay = `${-i * 0.7}s`;
    p.appendChild(dessin(couche.ownerDocument, nom));
    couche.appendChild(p);
  });
}
