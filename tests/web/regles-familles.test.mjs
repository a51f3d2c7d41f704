// Familles des règles sous node.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { couleurFamille, deplacerDansFamille, familleDe, grouperRegles, titreRegle } from '../../web/js/regles-familles.js';

const r = (id, ...reactions) => ({ id, nom: '', reactions });

test('famille par action principale ; toutes éteintes : « À compléter », « Rien ne se passe encore »', () => {
  const eteinte = r('a', { type: 'points', valeur: 1, desactive: true });
  assert.equal(familleDe(eteinte).nom, 'À compléter');
  assert.equal(titreRegle(eteinte), 'Rien ne se passe encore');
  assert.equal(titreRegle({ ...eteinte, nom: 'Mon idée' }), 'Mon idée');
  assert.equal(familleDe(r('b', { type: 'son', url: '/m/x.mp3' }, { type: 'overlay', nomAction: 'Tourner' })).nom, 'Overlays');
  assert.equal(titreRegle(r('b', { type: 'son', url: '/m/x.mp3' }, { type: 'overlay', nomAction: 'Tourner' })), 'Tourner');
  assert.equal(familleDe(r('c', { type: 'tts', texte: 'x' }, { type: 'attente' })).nom, 'Sons et voix');
  // Une attente seule devant la voix est l'action principale : « Autres ».
  assert.equal(familleDe(r('c', { type: 'attente' }, { type: 'tts', texte: 'x' })).nom, 'Autres');
  assert.equal(familleDe(r('d', { type: 'clavier', touches: 'f5' })).nom, 'Autres');
  assert.deepEqual(
    grouperRegles([r('1', { type: 'clavier' }), eteinte, r('2', { type: 'son' }), r('3', { type: 'webhook' })]).map((g) => [g.famille.nom, g.regles.map((x) => x.index)]),
    [['Sons et voix', [2]], ['Autres', [0, 3]], ['À compléter', [1]]],
  );
});

test('couleurs des familles par nom', () => {
  assert.equal(couleurFamille('🏆 Victoires'), '#ffd75a');
  assert.equal(couleurFamille('Envoyer en prison'), '#ff5875');
  assert.equal(couleurFamille('Outils'), '#aab7d6');
  assert.match(couleurFamille('Pluie'), /^#[0-9a-f]{6}$/);
  assert.equal(couleurFamille('Pluie'), couleurFamille('pluie'));
});

test('glisser dans une famille laisse les autres familles en place', () => {
  const l = ['a1', 'b1', 'a2', 'b2', 'a3'].map((id) => ({ id }));
  const apres = deplacerDansFamille(l, ['a3', 'a1', 'a2']);
  assert.deepEqual(apres.map((x) => x.id), ['a3', 'b1', 'a1', 'b2', 'a2']);
  assert.deepEqual(l.map((x) => x.id), ['a1', 'b1', 'a2', 'b2', 'a3'], 'la liste donnée ne change pas');
});
