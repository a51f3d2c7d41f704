// Calculs de l'éditeur de planches sous node : historique de 80 états, bords
// transparents coupés au-delà de 2 pixels, taille réduite, même cadeau,
// règles à lier à une case.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { cadeauxRegle, cadreContenu, ecrireTexteCase, Historique, imageAdmise, memeCadeauRegle, regleMemeCadeau, reglesPourCase, tailleReduite, texteVersRegle } from '../../web/js/planche-calculs.js';
import { construirePlanche, elementsScene } from '../../web/js/planches-scene.js';

test('historique : 80 états gardés, le départ perdu après 80 changements ; refaire effacé par un nouveau changement', () => {
  const h = new Historique({ n: 0 });
  for (let n = 1; n <= 80; n++) assert.equal(h.noter({ n }), true);
  assert.equal(h.noter({ n: 80 }), false, 'le même état ne compte pas');
  const vus = [];
  while (h.peutAnnuler) vus.push(h.annuler().n);
  assert.equal(vus.length, 79);
  assert.equal(vus.at(-1), 1, 'le plus ancien restant : après le premier changement');
  assert.equal(h.annuler(), null);
  assert.deepEqual(h.refaire(), { n: 2 });
  h.noter({ n: 'autre' });
  assert.equal(h.peutRefaire, false);
  assert.deepEqual(h.annuler(), { n: 2 });
});

// Une image l × h opaque au centre, bordée de `bord` pixels transparents.
function imageBordee(l, h, bord) {
  const d = new Uint8ClampedArray(l * h * 4);
  for (let y = bord; y < h - bord; y++) for (let x = bord; x < l - bord; x++) d[(y * l + x) * 4 + 3] = 255;
  return d;
}

test('bords transparents : 1 pixel gardé, 3 pixels coupés, alpha 6 compte comme vide', () => {
  assert.deepEqual(cadreContenu(imageBordee(20, 10, 1), 20, 10), { x: 0, y: 0, l: 20, h: 10 });
  assert.deepEqual(cadreContenu(imageBordee(20, 10, 2), 20, 10), { x: 0, y: 0, l: 20, h: 10 });
  assert.deepEqual(cadreContenu(imageBordee(20, 12, 3), 20, 12), { x: 3, y: 3, l: 14, h: 6 });
  const presque = imageBordee(20, 20, 5);
  for (let i = 3; i < presque.length; i += 4) if (!presque[i]) presque[i] = 6;
  assert.deepEqual(cadreContenu(presque, 20, 20), { x: 5, y: 5, l: 10, h: 10 });
  assert.deepEqual(cadreContenu(new Uint8ClampedArray(4 * 4 * 4), 4, 4), { x: 0, y: 0, l: 4, h: 4 }, 'vide : rien coupé');
});

test('taille réduite, types admis, même cadeau', () => {
  assert.deepEqual(tailleReduite(2000, 1000), { l: 1200, h: 600 });
  assert.deepEqual(tailleReduite(900, 3000), { l: 360, h: 1200 });
  assert.deepEqual(tailleReduite(800, 600), { l: 800, h: 600 });
  assert.deepEqual(['image/png', 'image/AVIF', 'image/svg+xml', 'image/bmp', ''].map(imageAdmise), [true, true, false, false, false]);
  assert.equal(memeCadeauRegle({ id: 5655 }, { id: '5655', name: 'Autre' }), true);
  assert.equal(memeCadeauRegle({ name: 'Heart Me' }, { nom: 'heart-me' }), true);
  assert.equal(memeCadeauRegle({ name: 'Café' }, { name: 'cafe' }), true);
  assert.equal(memeCadeauRegle({ name: 'Rose' }, { name: 'Rosa' }), false);
  assert.equal(memeCadeauRegle({ name: '' }, { name: '' }), false);
});

test('même cadeau : ids écrits en texte ou en nombre, noms pliés ; cadeaux d’une règle', () => {
  const cas = [
    [{ id: 5655 }, { id: '5655', nom: 'Rose' }, true],
    [{ id: 'abc', name: 'X' }, { id: 'abc', name: 'Y' }, true],
    [{ id: 1, nom: 'Cœur coréen' }, { id: 2, name: 'coeur-coreen' }, true],
    [{ nom: 'Rose', name: 'Heart' }, { name: 'heart' }, false],
    [{ id: null, name: 'GG' }, { id: null, name: 'G.G.' }, true],
    [{ name: '!!' }, { name: '??' }, false],
  ];
  for (const [a, b, attendu] of cas) assert.equal(memeCadeauRegle(a, b), attendu, `${JSON.stringify(a)} ${JSON.stringify(b)}`);
  const gift = (d) => ({ declencheur: { type: 'gift', ...d } });
  assert.deepEqual(cadeauxRegle(gift({ cadeaux: [{ id: 1 }], cadeau: { id: 2 } })), [{ id: 1 }]);
  assert.deepEqual(cadeauxRegle(gift({ cadeaux: [], cadeau: { id: 2 } })), [{ id: 2 }]);
  assert.deepEqual(cadeauxRegle({ declencheur: { type: 'follow', cadeau: { id: 2 } } }), []);
});

test('règles d’une case : même cadeau d’abord, déjà sur la planche en dernier ; lien en un clic ; texte vers la règle', () => {
  const r = (id, nom) => ({ id, declencheur: { type: 'gift', cadeaux: [{ name: nom }] } });
  const regles = [r('lion', 'Lion'), r('rose1', 'Rose'), r('gg', 'GG'), r('rose2', 'Rose'), { id: 'suivre', declencheur: { type: 'follow' } }];
  const planche = { blocs: [{ cases: [{ regle: 'rose1' }, { regle: 'lion' }] }, 'pas un bloc', { sorte: 'texte' }] };
  const cas = { cadeau: { nom: 'rose' } };
  assert.deepEqual(reglesPourCase(regles, cas, planche).map((x) => x.id), ['rose2', 'gg', 'suivre', 'rose1', 'lion']);
  assert.equal(regleMemeCadeau(regles, cas, planche).id, 'rose2', 'celle qui n’est pas encore sur la planche');
  assert.equal(regleMemeCadeau(regles, cas, { blocs: [] }).id, 'rose1');
  assert.equal(regleMemeCadeau(regles, { cadeau: { name: 'Galaxy' } }, planche), null);
  assert.equal(regleMemeCadeau(regles, { cadeau: null }, planche), null);
  assert.deepEqual(
    [['Un gage', 'Un gage'], ['  Un gage ', 'Un gage'], ['Deux gages', 'Un gage'], ['Deux gages', undefined], ['', 'Un gage']].map(([t, d]) => texteVersRegle({ texte: t }, { description: d })),
    ['', '', 'Deux gages', 'Deux gages', ''],
  );
  assert.equal(texteVersRegle({ texte: 'x' }, null), '');
});

test('texte tapé dans une case liée : gardé quand la planche est refaite depuis la scène, celui de la règle revient une fois vidé', () => {
  const scene = (description) => ({ regles: [{ id: 'r1', nom: 'Gage', actif: true, description, declencheur: { type: 'gift', mode: 'specifique', cadeaux: [{ id: 5655, name: 'Rose' }] }, reactions: [] }] });
  const texteDe = (c) => c.blocs[0].cases[0].texte;
  let c = construirePlanche(elementsScene(scene('Un gage')), null, 's1');
  assert.equal(texteDe(c), 'Un gage');
  ecrireTexteCase(c.blocs[0].cases[0], 'Mon gage');
  c = construirePlanche(elementsScene(scene('Deux gages')), c, 's1');
  assert.equal(texteDe(c), 'Mon gage');
  ecrireTexteCase(c.blocs[0].cases[0], '  ');
  c = construirePlanche(elementsScene(scene('Deux gages')), c, 's1');
  assert.equal(texteDe(c), 'Deux gages');
  // Une case libre n'a rien à garder contre une règle.
  assert.deepEqual(ecrireTexteCase({ texte: 'A' }, 'B'), { texte: 'B' });
});
