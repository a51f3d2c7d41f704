// Règle de l'atelier sous node : cadeaux, événements, actions, nom, refus.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ajouterAction, ajouterActionJeu, bandePrix, cadeauxUtilises, choisirEvenement, idProvisoire, nomAutomatique, nouvelleRegle, pourEnregistrer, refusEnregistrement, toucherCadeau } from '../../web/js/regles-modele.js';

const rose = { id: 0, name: 'Rose', nom: 'Rose', img: '/img/cadeaux/rose.svg', coins: 1 };
const lion = { id: 6369, name: 'Lion', nom: 'Lion', img: '', coins: 29999 };

test('id provisoire : "n" et 7 caractères en base 36', () => {
  for (let i = 0; i < 50; i++) assert.match(idProvisoire(), /^n[0-9a-z]{7}$/);
  assert.equal(idProvisoire(() => 0.9999999), 'nzzzzzzz');
});

test('toucher un cadeau : ajout, retrait, quantité gardée, autre déclencheur remplacé', () => {
  const r = nouvelleRegle();
  r.declencheur.quantite = 'envoi';
  toucherCadeau(r, rose);
  toucherCadeau(r, lion);
  assert.deepEqual(r.declencheur.cadeaux.map((c) => c.name), ['Rose', 'Lion']);
  toucherCadeau(r, { ...rose });
  assert.deepEqual(r.declencheur.cadeaux.map((c) => c.name), ['Lion']);
  assert.equal(r.declencheur.quantite, 'envoi');
  choisirEvenement(r, 'cadeau-valeur');
  assert.deepEqual(r.declencheur, { type: 'gift', mode: 'valeur', min: 100 });
  toucherCadeau(r, rose);
  assert.deepEqual(r.declencheur, { type: 'gift', mode: 'specifique', cadeaux: [rose], quantite: 'chaque' });
  choisirEvenement(r, 'like');
  assert.deepEqual(r.declencheur, { type: 'like', palier: 100 });
  toucherCadeau(r, rose);
  assert.equal(r.declencheur.quantite, 'chaque');
});

test('actions : ajout, « Changer » garde la place et le délai', () => {
  const r = nouvelleRegle();
  const a = ajouterAction(r, 'son');
  assert.deepEqual({ ...a, id: 'x' }, { id: 'x', type: 'son', url: '', volume: 100 });
  ajouterAction(r, 'points');
  r.reactions[0].delai = 3;
  ajouterAction(r, 'clavier', { remplacer: 0 });
  assert.deepEqual(r.reactions.map((x) => x.type), ['clavier', 'points']);
  assert.equal(r.reactions[0].delai, 3);
});

test('nom automatique, refus et forme enregistrée', () => {
  const r = nouvelleRegle();
  assert.equal(refusEnregistrement(r), 'Choisis d’abord le cadeau (à gauche), ou un événement.');
  toucherCadeau(r, rose);
  assert.equal(refusEnregistrement(r), 'Choisis ce qui se passe (à droite).');
  ajouterAction(r, 'son');
  assert.equal(refusEnregistrement(r), '');
  // Seulement un son : le déclencheur nomme la règle.
  assert.equal(nomAutomatique(r), 'Rose');
  ajouterAction(r, 'points');
  assert.equal(nomAutomatique(r), '+10 points au spectateur');
  const e = pourEnregistrer(r, true);
  assert.equal(e.nom, '+10 points au spectateur');
  assert.equal(e.description, e.nom);
  assert.equal(pourEnregistrer({ ...r, nom: '  Pluie  ' }, false).nom, 'Pluie');
  assert.equal(pourEnregistrer({ ...r, nom: 'x'.repeat(80) }, false).nom.length, 60);
  choisirEvenement(r, 'follow');
  r.reactions = [];
  assert.equal(refusEnregistrement(r), 'Choisis ce qui se passe (à droite).');
});

test('tuile d’action de jeu : touchée deux fois, quantité 2 et nom « <action> ×2 » ; « Changer » garde le délai', () => {
  const vue = { adresse: 'http://127.0.0.1:8098', cle: 'k', jeux: [{ id: 'volc', nom: 'Volcans', actions: [{ id: 'volcan', nom: '🌋 Volcan', vignette: '/v.png', fields: { nombre: { type: 'number', min: 1 } } }, { id: 'nuit', nom: 'Nuit' }] }] };
  const [jeu] = vue.jeux;
  const r = nouvelleRegle();
  const a = ajouterActionJeu(r, vue, jeu, jeu.actions[0]);
  assert.deepEqual({ ...a, id: '' }, { id: '', type: 'webhook', methode: 'POST', url: 'http://127.0.0.1:8098/hook/volc/volcan?key=k', nomAction: 'Volcan', nomJeu: 'Volcans', vignette: '/v.png' });
  assert.equal(nomAutomatique(r, vue), 'Volcan');
  ajouterActionJeu(r, vue, jeu, jeu.actions[0]);
  assert.equal(r.reactions.length, 1);
  assert.equal(r.reactions[0].url, 'http://127.0.0.1:8098/hook/volc/volcan?key=k&nombre=2');
  assert.equal(nomAutomatique(r, vue), 'Volcan ×2');
  assert.equal(pourEnregistrer(r, true, vue).description, 'Volcan ×2');
  // Sans quantité, une seconde tuile ajoute une seconde réaction.
  ajouterActionJeu(r, vue, jeu, jeu.actions[1]);
  ajouterActionJeu(r, vue, jeu, jeu.actions[1]);
  assert.equal(r.reactions.length, 3);
  r.reactions[0].delai = 3;
  ajouterActionJeu(r, vue, jeu, jeu.actions[1], { remplacer: 0 });
  assert.deepEqual(r.reactions.map((x) => [x.nomAction, x.delai]), [['Nuit', 3], ['Nuit', undefined], ['Nuit', undefined]]);
});

test('onglets des cadeaux : bandes de prix, cadeaux déjà utilisés (cette scène d’abord, sans doublon)', () => {
  assert.deepEqual([1, 2, 99, 100, 9999, 10000].map(bandePrix), ['1 point', 'Moins de 100 points', 'Moins de 100 points', '100 à 999 points', '1 000 à 9 999 points', '10 000 points et plus']);
  const g = (...cadeaux) => ({ declencheur: { type: 'gift', mode: 'specifique', cadeaux } });
  const scenes = [
    { id: 'a', regles: [g(lion), { declencheur: { type: 'follow' } }] },
    { id: 'b', regles: [g(rose, lion), { declencheur: { type: 'gift', cadeau: { id: 7, name: 'Gland' } } }] },
  ];
  assert.deepEqual(cadeauxUtilises(scenes, 'b').map((c) => c.name), ['Rose', 'Lion', 'Gland']);
  assert.deepEqual(cadeauxUtilises(scenes, 'a').map((c) => c.name), ['Lion', 'Rose', 'Gland']);
});
