// Calculs de « Mes scènes » sous node.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { nomExport, nomLibre, reactionsARelire, refusImage, texteImport } from '../../web/js/scenes-calculs.js';

test('nom libre, import, export, image', () => {
  assert.equal(nomLibre('Star Hop', ['Autre']), 'Star Hop');
  assert.equal(nomLibre('Star Hop', ['star hop']), 'Star Hop 2');
  assert.equal(nomLibre('Star Hop', ['Star Hop', 'STAR HOP 2']), 'Star Hop 3');
  assert.equal(texteImport({ regles: 1 }), 'Scène importée : 1 règle');
  assert.equal(texteImport({ regles: 4, reactionsIgnorees: 2 }), 'Scène importée : 4 règles · 2 réactions à refaire');
  assert.deepEqual(reactionsARelire({ regles: [{ reactions: [{ type: 'clavier', aVerifier: true }, { type: 'son' }, { type: 'webhook', aVerifier: true }] }, { reactions: [{ type: 'clavier', aVerifier: true }] }] }), ['touche du clavier', 'webhook']);
  assert.equal(nomExport('Ma scène'), 'SOLK - Ma scène.json');
  assert.equal(refusImage('image/png', 15000000), '');
  assert.equal(refusImage('image/webp', 15000001), 'Image trop lourde (15 Mo au plus)');
  assert.match(refusImage('image/svg+xml', 10), /PNG/);
});
