// Familles des règles sous node.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { arrondirQuantite, bornesQuantite, changerQuantite, couleurFamille, deplacerDansFamille, familleDe, grouperRegles, nomSuitQuantite, quantiteDe, reglageQuantite, titreRegle } from '../../web/js/regles-familles.js';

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

const VUE = {
  adresse: 'http://127.0.0.1:8098',
  cle: 'k',
  jeux: [
    {
      id: 'volc',
      nom: 'Volcans',
      actions: [
        { id: 'volcan', nom: '🌋 Volcan', groupe: '🔴 Malus', params: { nombre: 1 }, fields: { nombre: { type: 'number', min: 1, max: 20, step: 1 } } },
        { id: 'pluie', nom: 'Pluie', groupe: '🟢 Bonus', fields: { tours: { type: 'number', label: 'Combien de tours', step: 5, max: 50 } } },
        { id: 'vitesse', nom: 'Vitesse', groupe: '⚙️ Réglages', fields: { v: { type: 'number', label: 'Vitesse' }, nombre: { type: 'number', verrou: true } } },
      ],
    },
  ],
};
const hook = (action, q = '') => ({ type: 'webhook', url: `http://127.0.0.1:8098/hook/volc/${action}?key=k${q}` });

test('familles des actions de jeu : groupe sans emoji, à sa place ; réglages 40 plus loin ; inconnu à 30', () => {
  const f = (a) => familleDe(r('x', a), VUE);
  assert.deepEqual([f(hook('volcan')).nom, f(hook('volcan')).ordre, f(hook('volcan')).couleur], ['Malus', 0, '#ff5875']);
  assert.equal(f(hook('pluie')).ordre, 1);
  assert.equal(f(hook('vitesse')).ordre, 42);
  assert.deepEqual([f(hook('autre')).nom, f(hook('autre')).ordre], ['Volcans', 30]);
  assert.equal(titreRegle(r('x', hook('volcan')), VUE), 'Volcan');
});

test('quantité d’une action de jeu : réglage choisi, bornes, arrondi au pas, nom « ×N » qui suit', () => {
  assert.equal(reglageQuantite(VUE.jeux[0].actions[0]), 'nombre');
  assert.equal(reglageQuantite(VUE.jeux[0].actions[1]), 'tours', 'seul réglage numérique, libellé « combien »');
  assert.equal(reglageQuantite(VUE.jeux[0].actions[2]), '', 'verrouillé');
  assert.deepEqual(bornesQuantite({}), { min: 0, max: 100000, pas: 1 });
  const b = bornesQuantite({ min: 1, max: 20, step: 0.5 });
  assert.deepEqual([12.3, 12.2, 0, 99].map((v) => arrondirQuantite(v, b)), [12.5, 12, 1, 20]);
  // « Volcan ×5 » suit ; 1 retire « ×N » ; un nom qui ne dit pas l'ancienne quantité reste.
  const regle = { nom: 'Volcan ×5', reactions: [hook('volcan', '&nombre=5&pos=haut')] };
  assert.equal(changerQuantite(regle, regle.reactions[0], VUE, 6), 6);
  assert.equal(regle.nom, 'Volcan ×6');
  assert.equal(regle.reactions[0].url, 'http://127.0.0.1:8098/hook/volc/volcan?key=k&nombre=6&pos=haut');
  changerQuantite(regle, regle.reactions[0], VUE, 1);
  assert.equal(regle.nom, 'Volcan');
  assert.equal(nomSuitQuantite('Mon volcan', 1, 3), 'Mon volcan');
  assert.equal(quantiteDe(hook('pluie'), VUE).valeur, 1, 'ni adresse ni défaut : 1');
  assert.equal(quantiteDe({ type: 'qvn', jeu: 'volc', action: 'volcan' }, VUE).valeur, 1, 'défaut de l’action');
  assert.equal(quantiteDe(hook('vitesse'), VUE), null);
});
