// Effets des overlays sous node --test : ce que lance chaque événement, grandi
// avec les points ou les likes, et borné par les maxima du widget.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { maximaEffet, montant, place, quantiteEffet } from '../../web/overlay/lib/eng-effets.js';
import { directionsGerbe } from '../../web/overlay/widgets/feu-artifice.js';
import { lancerFontaine } from '../../web/overlay/widgets/fontaine-cadeaux.js';

const cadeau = (coins, count = 1) => ({ type: 'gift', user: { nick: 'Lina' }, gift: { name: 'X', coins, count } });
const defaut = async (type) => (await import(`../../web/overlay/widgets/${type}.js`)).default.defaut;

test('montant : un pas par doublement des points, plafonné ; la place à l’écran ne dépasse jamais le maximum', () => {
  for (const [points, o, attendu] of [
    [1, { min: 1, parDoublement: 1.5, max: 12 }, 1],
    [5, { min: 1, parDoublement: 1.5, max: 12 }, 4],
    [1000, { min: 1, parDoublement: 1.5, max: 12 }, 12],
    [0, { min: 30, parDoublement: 10, max: 150 }, 30],
    ['abc', { min: 2, parDoublement: 2, max: 20 }, 2],
  ])
    assert.equal(montant(points, o), attendu, JSON.stringify([points, o]));
  for (const [demande, actifs, max, attendu] of [
    [12, 0, 60, 12],
    [12, 55, 60, 5],
    [12, 60, 60, 0],
    [12, 75, 60, 0],
    [-3, 0, 60, 0],
  ])
    assert.equal(place(demande, actifs, max), attendu, JSON.stringify([demande, actifs, max]));
});

test('quantités par effet : grandies avec les points ou les likes, plafonnées par les maxima (eux-mêmes bornés)', async () => {
  const cas = {
    'canon-cadeaux': [
      [cadeau(1), {}, { pieces: 1 }],
      [cadeau(1, 5), {}, { pieces: 4 }],
      [cadeau(1000), {}, { pieces: 12 }],
      [cadeau(1000), { maxParCadeau: 5 }, { pieces: 5 }],
      [cadeau(1e9), { maxParCadeau: 9999 }, { pieces: 40 }],
      [cadeau(4), { minimum: 5 }, null],
      [{ type: 'like', likes: { count: 10 } }, {}, null],
    ],
    'fontaine-cadeaux': [
      [cadeau(1), {}, { pieces: 2 }],
      [cadeau(100), {}, { pieces: 15 }],
      [cadeau(4888), {}, { pieces: 20 }],
      [cadeau(4888), { maxParCadeau: 0 }, { pieces: 1 }],
    ],
    'feu-artifice': [
      [cadeau(1), {}, { fusees: 1, particules: 30 }],
      [cadeau(1000), {}, { fusees: 6, particules: 130 }],
      [cadeau(1e5), {}, { fusees: 6, particules: 150 }],
      [cadeau(1e12), { maxFusees: 50, maxParticules: 9999 }, { fusees: 12, particules: 400 }],
      [{ type: 'follow', user: {} }, {}, null],
    ],
    'fontaine-coeurs': [
      [{ type: 'like', likes: { count: 15 } }, {}, { pieces: 15 }],
      [{ type: 'like', likes: { count: 100 } }, {}, { pieces: 25 }],
      [{ type: 'like', likes: { count: 15 } }, { likesParCoeur: 10 }, { pieces: 2 }],
      [{ type: 'like' }, {}, { pieces: 1 }],
      [{ type: 'like', likes: { count: 500 } }, { maxParLot: 1000 }, { pieces: 60 }],
      [cadeau(100), {}, null],
    ],
    'pluie-confettis': [
      [cadeau(1), {}, { pieces: 30 }],
      [cadeau(1e5), {}, { pieces: 220 }],
      [{ type: 'follow', user: {} }, {}, { pieces: 40 }],
      [{ type: 'subscribe', user: {} }, {}, { pieces: 90 }],
      [{ type: 'subscribe', user: {} }, { maxParEvenement: 50 }, { pieces: 50 }],
      [cadeau(100), { sur: { cadeaux: false, follows: true } }, null],
      [{ type: 'share', user: {} }, {}, null],
    ],
  };
  for (const [type, lignes] of Object.entries(cas)) {
    const d = await defaut(type);
    for (const [evt, cf, attendu] of lignes) assert.deepEqual(quantiteEffet(type, evt, { ...d, ...cf }), attendu, `${type} ${JSON.stringify([evt, cf])}`);
  }
  // Maxima de l'écran par défaut, et une valeur folle ramenée dans ses bornes.
  assert.deepEqual(
    await Promise.all(['canon-cadeaux', 'feu-artifice', 'fontaine-cadeaux', 'fontaine-coeurs', 'pluie-confettis'].map(async (t) => maximaEffet(t, await defaut(t)).ecran)),
    [60, 600, 80, 100, 400],
  );
  assert.equal(maximaEffet('pluie-confettis', { maxEcran: 1e9 }).ecran, 1500);
});

test('commandes : la fontaine prend ses paramètres, sinon le cadeau de l’événement, sinon une Rose et 10 ; gerbes du feu', () => {
  const galaxie = { name: 'Galaxie', coins: 1000 };
  for (const [m, attendu] of [
    [{ params: { cadeau: galaxie, nombre: 15 } }, { gift: galaxie, nombre: 15 }],
    [{ params: { cadeau: galaxie, nombre: 5000 } }, { gift: galaxie, nombre: 100 }],
    [{ params: { nombre: 15 }, evt: { gift: { name: 'GG', count: 3 } } }, { gift: { name: 'GG', count: 3 }, nombre: 3 }],
    [{ params: {}, evt: { type: 'manual' } }, { gift: { name: 'Rose', coins: 1 }, nombre: 10 }],
  ])
    assert.deepEqual(lancerFontaine(m), attendu, JSON.stringify(m));
  const anneau = directionsGerbe('anneau', 24);
  assert.equal(anneau.length, 24);
  assert.ok(anneau.every(([x, y]) => Math.abs(Math.hypot(x, y) - 1) < 1e-9));
  assert.ok(directionsGerbe('pivoine', 50).every(([x, y]) => Math.hypot(x, y) <= 1));
  assert.equal(directionsGerbe('coeur', 0).length, 0);
});

const lire = (o, chemin) => chemin.split('.').reduce((v, k) => (v && typeof v === 'object' ? v[k] : undefined), o);

test('effets : conventions du catalogue, chaque réglage a son défaut, actions de page seulement', async () => {
  for (const [type, nom, actions] of [
    ['canon-cadeaux', 'Canon à cadeaux', ['tirer', 'vider']],
    ['feu-artifice', 'Feu d’artifice', ['lancer', 'arreter']],
    ['fontaine-cadeaux', 'Fontaine de cadeaux', ['lancer', 'vider']],
    ['fontaine-coeurs', 'Fontaine de cœurs', ['lancer', 'vider']],
    ['pluie-confettis', 'Pluie de confettis', ['lancer', 'arreter']],
  ]) {
    const w = (await import(`../../web/overlay/widgets/${type}.js`)).default;
    assert.deepEqual([w.type, w.nom, w.categorie], [type, nom, 'engagement']);
    assert.deepEqual(w.skins.map((s) => s.id), ['kyvite', 'varda', 'classique-sombre', 'classique-clair', 'tele']);
    for (const section of w.reglages)
      for (const champ of section.champs) assert.notEqual(lire(w.defaut, champ.cle), undefined, `${type} : ${champ.cle}`);
    assert.deepEqual(w.actions.map((a) => a.id), actions);
    assert.ok(w.actions.every((a) => !a.op), type);
  }
  const defauts = async (t) => (await import(`../../web/overlay/widgets/${t}.js`)).default.actions[0].params.map((p) => [p.cle, p.defaut]);
  assert.deepEqual(await defauts('canon-cadeaux'), [['cadeau', null], ['nombre', 8]]);
  assert.deepEqual(await defauts('feu-artifice'), [['nombre', 5], ['forme', '']]);
  assert.deepEqual(await defauts('fontaine-cadeaux'), [['cadeau', null], ['nombre', 15]]);
  assert.deepEqual(await defauts('fontaine-coeurs'), [['nombre', 20]]);
  assert.deepEqual(await defauts('pluie-confettis'), [['quantite', 100], ['style', '']]);
});
