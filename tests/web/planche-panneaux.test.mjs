// Calculs des panneaux de l'éditeur de planches sous node : enchaînement
// (valeurs par défaut, actif dès qu'une planche suit, durées offertes,
// candidates, planches qui reviennent), nom gardé, remise comme la scène.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  baseRemiseAZero,
  basculerCachee,
  candidatesEnchainement,
  dureesOffertes,
  enchainementChange,
  enchainementDe,
  enchainentVers,
  nomPlanche,
  sansEnchainement,
} from '../../web/js/planche-panneaux-calculs.js';
import { construirePlanche } from '../../web/js/planches-scene.js';

const planche = (id, nom, scene, enchainement) => ({ id, nom, type: 'planche-cadeaux', scene, config: enchainement ? { enchainement } : {} });

test('enchaînement : valeurs par défaut, actif exactement quand une planche suit', () => {
  assert.deepEqual(enchainementDe({}), { actif: false, secondes: 5, suivantes: [], transition: 'fondu', dureeTransition: 0.6 });
  // Allumé sans planche à la suite : éteint ; transition inconnue : fondu ; 0 s de transition gardé.
  const e = enchainementDe({ enchainement: { actif: true, secondes: 8, suivantes: [null, { secondes: 3 }], transition: 'tourbillon', dureeTransition: 0 } });
  assert.deepEqual(e, { actif: false, secondes: 8, suivantes: [], transition: 'fondu', dureeTransition: 0 });
  const un = enchainementChange({}, { suivantes: [{ overlay: 'b', secondes: 5 }] });
  assert.equal(un.actif, true);
  assert.equal(enchainementChange({ enchainement: un }, { suivantes: [] }).actif, false, 'la dernière retirée éteint');
  assert.equal(enchainementDe({ enchainement: { actif: false, suivantes: [{ overlay: 'b' }] } }).actif, true);
});

test('durées offertes : 3, 5, 8, 10, 15, 30 et la durée actuelle à sa place', () => {
  const base = [3, 5, 8, 10, 15, 30];
  for (const [courante, attendu] of [
    [undefined, base],
    [5, base],
    [7, [3, 5, 7, 8, 10, 15, 30]],
    [45, [...base, 45]],
    [1, [1, ...base]],
    [0, base],
    ['x', base],
  ])
    assert.deepEqual(dureesOffertes(courante), attendu, `courante ${courante}`);
});

test('candidates : les autres planches, celles de la scène d’abord, puis par nom en français', () => {
  const overlays = [
    planche('a', 'Ma planche', 's1'),
    planche('z', 'Zèbre', 's1'),
    planche('e', 'Étoiles', 's2'),
    planche('b', 'bonus', ''),
    planche('c', 'Écran', 's1'),
    { id: 'ch', nom: 'Chat', type: 'chat', scene: 's1' },
  ];
  assert.deepEqual(candidatesEnchainement(overlays, overlays[0]).map((o) => o.id), ['c', 'z', 'b', 'e']);
  // Sans scène : toutes par nom.
  assert.deepEqual(candidatesEnchainement(overlays, overlays[3]).map((o) => o.id), ['c', 'e', 'a', 'z']);
});

test('planches qui reviennent : seulement les autres planches dont l’enchaînement allumé passe par celle-ci ; coupée, elle n’y est plus', () => {
  const vers = (...ids) => ({ actif: true, suivantes: ids.map((overlay) => ({ overlay, secondes: 5 })) });
  const overlays = [
    planche('a', 'A', 's1', vers('b')),
    planche('b', 'B', 's1', vers('c', 'a')),
    planche('c', 'C', 's1', { actif: false, suivantes: [{ overlay: 'a' }] }),
    planche('d', 'D', '', vers('c')),
    { id: 'enc', type: 'enchainement-overlays', config: { enchainement: vers('a') } },
  ];
  assert.deepEqual(enchainentVers(overlays, 'a').map((o) => o.id), ['b']);
  overlays[1].config = sansEnchainement(overlays[1].config);
  assert.deepEqual(overlays[1].config.enchainement.suivantes, []);
  assert.equal(overlays[1].config.enchainement.actif, false);
  assert.deepEqual(enchainentVers(overlays, 'a'), []);
});

test('nom sauvegardé : 60 caractères au plus, « Ma planche de cadeaux » quand il est vide', () => {
  for (const [v, attendu] of [
    ['', 'Ma planche de cadeaux'],
    ['   ', 'Ma planche de cadeaux'],
    [undefined, 'Ma planche de cadeaux'],
    ['  Soirée  ', 'Soirée'],
    ['x'.repeat(70), 'x'.repeat(60)],
  ])
    assert.equal(nomPlanche(v), attendu);
});

test('planche automatique : cases cochées et décochées ; remise comme la scène : fait main oublié, thème et enchaînement gardés', () => {
  assert.deepEqual(basculerCachee(['r1'], 'r2', false), ['r1', 'r2']);
  assert.deepEqual(basculerCachee(['r1', 'r2'], 'r1', true), ['r2']);
  assert.deepEqual(basculerCachee(['r1'], 'r1', false), ['r1'], 'pas deux fois');

  const items = ['r1', 'r2'].map((regle) => ({ regle, sorte: 'gift', cadeau: { id: 1, name: 'Rose' }, texte: '+1', sens: 'plus' }));
  const enchainement = { actif: true, secondes: 8, suivantes: [{ overlay: 'b', secondes: 5 }] };
  let c = construirePlanche(items, { theme: 'neon', police: 'Bangers', enchainement, auto: { nomAuto: 'Essais', cachees: ['r2'], colonnes: 7 } }, 's1');
  c.blocs[0].cases[0].image = '/medias/moi.png';
  c.blocs[0].x = 300;
  c.blocs.push({ id: 't', sorte: 'texte', texte: 'Merci' });
  assert.deepEqual(c.blocs[0].cases.map((k) => k.regle), ['r1']);

  c = construirePlanche(items, baseRemiseAZero(c), 's1');
  assert.deepEqual(c.blocs.map((b) => b.id), ['auto-bas']);
  assert.deepEqual(c.blocs[0].cases.map((k) => k.regle), ['r1', 'r2']);
  assert.equal(c.blocs[0].cases[0].image, undefined);
  assert.notEqual(c.blocs[0].x, 300);
  assert.equal(c.blocs[0].colonnes, 7, 'la disposition reste');
  assert.equal(c.theme, 'neon');
  assert.equal(c.police, 'Bangers');
  assert.deepEqual(c.enchainement, enchainement);
  assert.equal(c.auto.nomAuto, 'Essais');
  assert.equal(c.scene, 's1');
});
