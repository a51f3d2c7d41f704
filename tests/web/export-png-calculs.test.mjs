// Calculs de l'export des planches en PNG sous node : résumé du dialogue,
// noms des blocs, cadre des pixels visibles et sa marge dans le canevas.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { blocsAExporter, cadreVisible, elargir, nomsBlocs, resumeExport, tailleCanevas } from '../../web/js/export-png-calculs.js';

test('ligne de résumé selon le choix et la qualité', () => {
  const base = { largeur: 1080, hauteur: 1920, nBlocs: 3, nom: 'Défis' };
  assert.equal(resumeExport({ ...base, choix: 'planche', echelle: 1 }), '1 image PNG, fond transparent · la planche entière en 1080 × 1920. Rangées dans Téléchargements › SOLK › Défis.');
  assert.equal(resumeExport({ ...base, choix: 'blocs', echelle: 2 }), '3 images PNG, fond transparent. Rangées dans Téléchargements › SOLK › Défis.');
  assert.equal(resumeExport({ ...base, choix: 'deux', echelle: 2, nom: '  ' }), '4 images PNG, fond transparent · la planche entière en 2160 × 3840. Rangées dans Téléchargements › SOLK › Planche.');
  assert.deepEqual(tailleCanevas(0.2, 10.5, 1), { l: 1, h: 11 });
});

test('blocs à exporter et leurs noms : titre, nom, type, " 2", " 3"', () => {
  const blocs = [
    { type: 'colonne', titre: 'Top', cases: [1] },
    { type: 'tableau', titre: ' Top ', cases: [1] },
    { type: 'tableau', nom: 'Top', cases: [1] },
    { type: 'winlose', cases: [1] },
    { type: 'texte', cases: [] },
    { type: 'bizarre', cases: [1] },
    { sorte: 'colonne-droite', cases: [1] },
    { type: 'bandeau', cases: [] },
  ];
  const gardes = blocsAExporter({ blocs });
  assert.equal(gardes.length, 7, 'un bandeau sans case reste dehors, un texte non');
  assert.deepEqual(nomsBlocs(gardes, 'Défis'), ['Défis - Top', 'Défis - Top 2', 'Défis - Top 3', 'Défis - WIN-LOSE', 'Défis - Texte', 'Défis - Bloc', 'Défis - Colonne']);
});

test('cadre des pixels d’alpha au-dessus de 2, marge bornée au canevas', () => {
  const l = 10;
  const h = 8;
  const rgba = new Uint8ClampedArray(l * h * 4);
  const poser = (x, y, a) => (rgba[(y * l + x) * 4 + 3] = a);
  assert.equal(cadreVisible(rgba, l, h), null, 'rien de dessiné');
  poser(0, 0, 2); // trop pâle pour compter
  poser(3, 2, 3);
  poser(6, 5, 255);
  const r = cadreVisible(rgba, l, h);
  assert.deepEqual(r, { x: 3, y: 2, l: 4, h: 4 });
  assert.deepEqual(elargir(r, 2, l, h), { x: 1, y: 0, l: 8, h: 8 });
  assert.deepEqual(elargir(r, 12, l, h), { x: 0, y: 0, l: 10, h: 8 });
});
