// Page des tests de l'export PNG : une petite bibliothèque de planche à la
// place de celle des overlays (blocs dessinés en rectangles), la planche
// « Défis » aux trois blocs « Top » et un bloc qui ne dessine rien.
import { exporterPNG } from '/js/export-png.js';

const planche = {
  nom: 'Défis',
  blocs: [
    { type: 'colonne', titre: 'Top', cases: [{}], x: 10, y: 10, l: 40, h: 30 },
    { type: 'tableau', titre: 'Top', cases: [{}], x: 100, y: 20, l: 20, h: 20 },
    { type: 'tableau', titre: 'Top', cases: [{}], x: 150, y: 90, l: 30, h: 10 },
    { type: 'bandeau', titre: 'Vide', cases: [{}], rien: true },
    { type: 'bandeau', titre: 'Sans case', cases: [] },
  ],
};

const lib = {
  copie: (p) => JSON.parse(JSON.stringify(p)),
  reparer: (p) => p,
  dims: () => ({ l: 200, h: 100 }),
  besoins: () => ({ images: [], polices: [] }),
  chargerPolice: () => {},
  image: () => true,
  dessinerPlanche(ctx, p, { k, filtre }) {
    ctx.fillStyle = '#ff5bd6';
    for (const b of p.blocs) {
      if (b.rien || (filtre && !filtre(b))) continue;
      ctx.fillRect(b.x * k, b.y * k, b.l * k, b.h * k);
    }
  },
};

// ?vraie : la bibliothèque des overlays dessine une vraie planche.
const vraie = {
  format: 'portrait',
  blocs: [
    { id: 'a', sorte: 'tableau', titre: 'Top', x: 40, y: 100, l: 600, cases: [{ texte: 'Danse' }] },
    { id: 'b', sorte: 'colonne-gauche', titre: 'Top', x: 40, y: 900, l: 260, cases: [{ texte: 'Saut' }] },
    { id: 'c', sorte: 'winlose', titre: 'Top', x: 400, y: 900, l: 500, cases: [{ texte: 'Gagné' }] },
    { id: 'd', sorte: 'texte', texte: '', taille: 60, x: 0, y: 1500, l: 400 },
  ],
};
const avecVraie = new URLSearchParams(location.search).has('vraie');

document.getElementById('ouvrir').addEventListener('click', () => (avecVraie ? exporterPNG(vraie, 'Défis') : exporterPNG(planche, 'Défis', { lib })));
