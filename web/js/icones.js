// Icônes des pages, dessinées pour SOLK : des traits sur une grille de 24,
// sans remplissage, dans la couleur du texte. Chaque entrée est une liste de
// tracés SVG (d d'un path), ou de cercles "c cx cy r".

const I = {
  accueil: ['M3 11l9-7 9 7', 'M5 10v10h14V10', 'M10 20v-6h4v6'],
  ajouter: ['M12 5v14', 'M5 12h14'],
  alerte: ['M12 3l10 18H2z', 'M12 10v5', 'M12 18v.5'],
  annuler: ['M9 14L4 9l5-5', 'M4 9h10a6 6 0 010 12h-3'],
  appareil: ['M4 8h3l2-3h6l2 3h3v11H4z', 'c 12 13 3.5'],
  attente: ['M7 3h10', 'M7 21h10', 'M8 3c0 5 8 6 8 9s-8 4-8 9', 'M16 3c0 5-8 6-8 9s8 4 8 9'],
  badge: ['M12 3l2.6 5.3 5.9.9-4.3 4.1 1 5.8L12 16.4 6.8 19.1l1-5.8L3.5 9.2l5.9-.9z'],
  bas: ['M6 9l6 6 6-6'],
  battle: ['M4 4l9 9', 'M13 4H8', 'M4 20l4-4', 'M20 4l-9 9', 'M11 4h5', 'M20 20l-4-4', 'M6 14l4 4', 'M18 14l-4 4'],
  bouclier: ['M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z'],
  boussole: ['c 12 12 9', 'M15.5 8.5l-2 5-5 2 2-5z'],
  cadeau: ['M4 10h16v10H4z', 'M3 7h18v3H3z', 'M12 7v13', 'M12 7C10 3 7 3 7 5.5S12 7 12 7z', 'M12 7c2-4 5-4 5-1.5S12 7 12 7z'],
  calendrier: ['M4 6h16v14H4z', 'M4 10h16', 'M8 3v5', 'M16 3v5'],
  camera: ['M3 7h12v10H3z', 'M15 10l6-3v10l-6-3'],
  carte: ['M6 3h12v18H6z', 'M9 7h6', 'M9 11h6', 'c 12 16 1.5'],
  chat: ['M4 5h16v11H9l-5 4z', 'M8 9h8', 'M8 12h5'],
  check: ['M5 12.5l4.5 4.5L19 7.5'],
  chercher: ['c 11 11 6.5', 'M16 16l5 5'],
  cible: ['c 12 12 9', 'c 12 12 5', 'c 12 12 1'],
  cle: ['c 8 15 4', 'M11 12l9-9', 'M16 7l3 3', 'M18 5l2 2'],
  clavier: ['M3 7h18v11H3z', 'M7 11h.01', 'M11 11h.01', 'M15 11h.01', 'M8 14.5h8'],
  code: ['M8 8l-4 4 4 4', 'M16 8l4 4-4 4', 'M14 5l-4 14'],
  coeur: ['M12 20s-8-5-8-11a4.5 4.5 0 018-2.8A4.5 4.5 0 0120 9c0 6-8 11-8 11z'],
  copier: ['M9 9h11v11H9z', 'M5 15H4V4h11v1'],
  couche: ['M12 3l9 5-9 5-9-5z', 'M3 13l9 5 9-5'],
  couleur: ['M12 3a9 9 0 100 18c1.5 0 2-1 2-2s-1-1.5-1-2.5 1-1.5 2-1.5h2a4 4 0 004-4c0-4.5-4-8-9-8z', 'c 7.5 11 1', 'c 10 7 1', 'c 15 7.5 1'],
  couronne: ['M3 8l4 4 5-7 5 7 4-4-2 11H5z'],
  croix: ['M6 6l12 12', 'M18 6L6 18'],
  crayon: ['M4 20l1-5L16 4l4 4L9 19z', 'M14 6l4 4'],
  dossier: ['M3 6h6l2 2h10v11H3z'],
  droite: ['M9 6l6 6-6 6'],
  eclair: ['M13 2L4 14h7l-1 8 9-12h-7z'],
  ecran: ['M3 4h18v12H3z', 'M8 20h8', 'M12 16v4'],
  egaliseur: ['M5 20v-6', 'M5 10V4', 'M12 20v-9', 'M12 7V4', 'M19 20v-4', 'M19 12V4', 'M3 14h4', 'M10 7h4', 'M17 16h4'],
  emoji: ['c 12 12 9', 'M8.5 14.5a4.5 4.5 0 007 0', 'M9 9.5v.5', 'M15 9.5v.5'],
  envoyer: ['M21 3L10 14', 'M21 3l-7 18-4-7-7-4z'],
  epingle: ['M9 4h6l-1 6 3 3H7l3-3z', 'M12 13v8'],
  etoile: ['M12 3l2.7 5.8 6.3.7-4.7 4.3 1.3 6.2L12 17l-5.6 3 1.3-6.2L3 9.5l6.3-.7z'],
  exporter: ['M12 15V3', 'M7 8l5-5 5 5', 'M4 14v6h16v-6'],
  feu: ['M12 21c-4 0-7-3-7-7 0-4 4-6 4-10 3 2 4 4 4 6 1-1 2-2 2-4 2 2 4 5 4 8 0 4-3 7-7 7z'],
  fichier: ['M6 3h8l5 5v13H6z', 'M14 3v5h5'],
  filtre: ['M3 5h18l-7 8v6l-4 2v-8z'],
  fleche: ['M5 12h14', 'M13 6l6 6-6 6'],
  follow: ['c 10 8 4', 'M3 20c0-4 3-6 7-6s7 2 7 6', 'M19 8v6', 'M16 11h6'],
  gauche: ['M15 6l-6 6 6 6'],
  glisser: ['M9 6h.01', 'M15 6h.01', 'M9 12h.01', 'M15 12h.01', 'M9 18h.01', 'M15 18h.01'],
  globe: ['c 12 12 9', 'M3 12h18', 'M12 3c3 3 3 15 0 18', 'M12 3c-3 3-3 15 0 18'],
  graphique: ['M4 20V4', 'M4 20h16', 'M8 16v-5', 'M12 16V8', 'M16 16v-8', 'M20 16v-3'],
  grille: ['M4 4h7v7H4z', 'M13 4h7v7h-7z', 'M4 13h7v7H4z', 'M13 13h7v7h-7z'],
  haut: ['M6 15l6-6 6 6'],
  horloge: ['c 12 12 9', 'M12 7v5l3 2'],
  image: ['M3 5h18v14H3z', 'c 8.5 10 1.5', 'M21 16l-5-5-9 8'],
  importer: ['M12 3v12', 'M7 10l5 5 5-5', 'M4 14v6h16v-6'],
  info: ['c 12 12 9', 'M12 11v6', 'M12 7.5v.5'],
  journal: ['M5 4h14v16H5z', 'M9 8h6', 'M9 12h6', 'M9 16h4'],
  lecture: ['M7 4l13 8-13 8z'],
  lien: ['M10 14a4 4 0 006 0l3-3a4 4 0 00-6-6l-1 1', 'M14 10a4 4 0 00-6 0l-3 3a4 4 0 006 6l1-1'],
  like: ['M7 11v9H4v-9z', 'M7 11l4-8c2 0 3 1 3 3l-1 4h6c1 0 2 1 2 2l-2 7c0 1-1 1-2 1H7'],
  liste: ['M9 6h11', 'M9 12h11', 'M9 18h11', 'M4 6h.01', 'M4 12h.01', 'M4 18h.01'],
  live: ['c 12 12 2', 'M8 8a6 6 0 000 8', 'M16 8a6 6 0 010 8', 'M5 5a10 10 0 000 14', 'M19 5a10 10 0 010 14'],
  lune: ['M20 14A8 8 0 1110 4a7 7 0 0010 10z'],
  manette: ['M6 8h12a4 4 0 014 4v2a3 3 0 01-5.5 1.7L15 14H9l-1.5 1.7A3 3 0 012 14v-2a4 4 0 014-4z', 'M7 10v4', 'M5 12h4', 'M16 11h.01', 'M18 13h.01'],
  menu: ['M4 6h16', 'M4 12h16', 'M4 18h16'],
  micro: ['M9 4h6v9H9z', 'M6 11a6 6 0 0012 0', 'M12 17v4', 'M9 21h6'],
  minuteur: ['c 12 13 8', 'M12 13V9', 'M10 2h4', 'M18 6l1.5-1.5'],
  moins: ['M5 12h14'],
  musique: ['M9 18V5l11-2v13', 'c 6.5 18 2.5', 'c 17.5 16 2.5'],
  niveau: ['M4 20h4v-6H4z', 'M10 20h4V9h-4z', 'M16 20h4V4h-4z'],
  oeil: ['M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z', 'c 12 12 3'],
  oeilBarre: ['M3 3l18 18', 'M10.5 6.2A9 9 0 0112 6c6 0 10 6 10 6a16 16 0 01-3 3.5', 'M6.5 7.6C3.8 9.4 2 12 2 12s4 6 10 6a9 9 0 004-1'],
  ok: ['c 12 12 9', 'M8 12.5l3 3 5-6'],
  outils: ['M14 6a4 4 0 015 5l-9 9-3-3 9-9', 'M4 4l5 5', 'M3 7l4-4'],
  overlay: ['M3 5h18v14H3z', 'M7 9h6v5H7z', 'M15 15h3'],
  palette: ['c 11 11 6.5', 'M16 16l5 5', 'M8 11h6', 'M11 8v6'],
  panneau: ['M3 4h18v16H3z', 'M15 4v16'],
  partage: ['c 6 12 2.5', 'c 18 6 2.5', 'c 18 18 2.5', 'M8.2 10.8l7.6-3.6', 'M8.2 13.2l7.6 3.6'],
  pause: ['M8 5v14', 'M16 5v14'],
  personne: ['c 12 8 4', 'M4 21c0-4.5 3.5-7 8-7s8 2.5 8 7'],
  pieces: ['c 9 9 6', 'M15 8.3A6 6 0 1115.7 20', 'M9 6.5v5', 'M7.5 8h3'],
  plugin: ['M9 3v5', 'M15 3v5', 'M6 8h12v4a6 6 0 01-12 0z', 'M12 18v3'],
  poubelle: ['M4 7h16', 'M10 3h4', 'M6 7l1 14h10l1-14', 'M10 11v6', 'M14 11v6'],
  programme: ['M3 5h18v14H3z', 'M7 10l3 2-3 2', 'M12 15h5'],
  puzzle: ['M5 8h4a2 2 0 114 0h4v4a2 2 0 110 4v4h-4a2 2 0 10-4 0H5v-4a2 2 0 100-4z'],
  radio: ['c 12 12 2', 'M7.8 7.8a6 6 0 000 8.4', 'M16.2 7.8a6 6 0 010 8.4'],
  rafraichir: ['M20 11a8 8 0 00-14.9-3.9', 'M4 4v4h4', 'M4 13a8 8 0 0014.9 3.9', 'M20 20v-4h-4'],
  reglages: ['c 12 12 3', 'M12 2v3', 'M12 19v3', 'M2 12h3', 'M19 12h3', 'M4.9 4.9l2.1 2.1', 'M17 17l2.1 2.1', 'M4.9 19.1L7 17', 'M17 7l2.1-2.1'],
  robot: ['M5 8h14v11H5z', 'M12 8V4', 'c 12 3.5 1', 'M9 13v1', 'M15 13v1', 'M9 17h6', 'M2 12v3', 'M22 12v3'],
  roue: ['c 12 12 9', 'c 12 12 2', 'M12 3v7', 'M12 14v7', 'M3.5 8l6.8 3', 'M13.7 13l6.8 3', 'M3.5 16l6.8-3', 'M13.7 11l6.8-3'],
  sablier: ['M6 3h12', 'M6 21h12', 'M7 3c0 6 10 6 10 9s-10 3-10 9', 'M17 3c0 6-10 6-10 9s10 3 10 9'],
  sauvegarde: ['M5 4h11l3 3v13H5z', 'M8 4v5h7V4', 'M8 20v-6h8v6'],
  scene: ['M4 20h16', 'M6 20V9l6-5 6 5v11', 'M10 20v-5h4v5'],
  share: ['M14 5l7 7-7 7', 'M21 12H10a7 7 0 00-7 7'],
  soleil: ['c 12 12 4', 'M12 2v2', 'M12 20v2', 'M2 12h2', 'M20 12h2', 'M5 5l1.5 1.5', 'M17.5 17.5L19 19', 'M5 19l1.5-1.5', 'M17.5 6.5L19 5'],
  son: ['M4 9h4l5-4v14l-5-4H4z', 'M16 9a4 4 0 010 6', 'M18.5 6.5a7.5 7.5 0 010 11'],
  sonCoupe: ['M4 9h4l5-4v14l-5-4H4z', 'M16 9l5 6', 'M21 9l-5 6'],
  sortie: ['M10 4H5v16h5', 'M15 8l4 4-4 4', 'M19 12H9'],
  spectateurs: ['c 9 8 3.5', 'M2.5 20c0-4 3-6 6.5-6s6.5 2 6.5 6', 'M16 4.5a3.5 3.5 0 010 7', 'M18 14c2.2.6 3.5 2.7 3.5 6'],
  stop: ['M6 6h12v12H6z'],
  superfan: ['M12 3l2.7 5.8 6.3.7-4.7 4.3 1.3 6.2L12 17l-5.6 3 1.3-6.2L3 9.5l6.3-.7z', 'M12 9v4', 'M10 11h4'],
  telephone: ['M7 3h10v18H7z', 'M11 18h2'],
  tiktok: ['M13 3v12a3.5 3.5 0 11-3.5-3.5', 'M13 3c.5 3 2.5 4.5 5.5 4.5'],
  trophee: ['M8 4h8v6a4 4 0 01-8 0z', 'M8 6H4c0 3 2 5 4 5', 'M16 6h4c0 3-2 5-4 5', 'M12 14v4', 'M8 21h8', 'M9 18h6'],
  tuto: ['M3 5h18v14H3z', 'M10 9l5 3-5 3z'],
  upload: ['M12 16V4', 'M7 9l5-5 5 5', 'M5 20h14'],
  utilisateur: ['c 12 12 9', 'c 12 10 3', 'M6.5 18.5c1-2.5 3-3.5 5.5-3.5s4.5 1 5.5 3.5'],
  valider: ['M4 12.5l5 5L20 6.5'],
  vip: ['M3 7l4.5 10L12 9l4.5 8L21 7', 'M3 20h18'],
  voix: ['M12 3a3 3 0 013 3v6a3 3 0 01-6 0V6a3 3 0 013-3z', 'M19 11a7 7 0 01-14 0', 'M12 18v3'],
  webhook: ['c 12 6 2.5', 'c 6 17 2.5', 'c 18 17 2.5', 'M10.8 8.2L7.5 15', 'M13.2 8.2l3.3 6.8', 'M8.5 17h7'],
  zoom: ['c 11 11 6.5', 'M16 16l5 5', 'M11 8v6', 'M8 11h6'],
};

export const nomsIcones = () => Object.keys(I);

const SVG = 'http://www.w3.org/2000/svg';

// Le dessin de `nom` (le cercle par défaut quand il est inconnu), en élément SVG.
export function icone(nom, classe) {
  const traits = I[nom] || ['c 12 12 8'];
  const svg = document.createElementNS(SVG, 'svg');
  for (const [k, v] of Object.entries({
    viewBox: '0 0 24 24',
    width: '24',
    height: '24',
    fill: 'none',
    stroke: 'currentColor',
    'stroke-width': '1.8',
    'stroke-linecap': 'round',
    'stroke-linejoin': 'round',
    'aria-hidden': 'true',
    focusable: 'false',
  }))
    svg.setAttribute(k, v);
  svg.setAttribute('class', 'ico' + (classe ? ' ' + classe : ''));
  svg.dataset.icone = I[nom] ? nom : 'defaut';
  for (const t of traits) {
    if (t.startsWith('c ')) {
      const [cx, cy, r] = t.slice(2).split(' ');
      const c = document.createElementNS(SVG, 'circle');
      c.setAttribute('cx', cx);
      c.setAttribute('cy', cy);
      c.setAttribute('r', r);
      svg.append(c);
    } else {
      const p = document.createElementNS(SVG, 'path');
      p.setAttribute('d', t);
      svg.append(p);
    }
  }
  return svg;
}
