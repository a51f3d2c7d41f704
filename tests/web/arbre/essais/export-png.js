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

document.getElementById('ouvrir').addEventListener('click', () => exporterPNG(planche, window.__nom ?? 'Défis', { lib }));
