// Classeur des cartes sous node : réponse du serveur lue avec ses listes
// nulles et ses valeurs de travers, phrases du résumé et des possesseurs.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ligneCartes, lireClasseur, resumeClasseur, texteProprietaires } from '../../web/js/classeur-calculs.js';

test('réponse lue : listes nulles vides, rareté inconnue « rare », n au moins 1, nb pris aux cartes quand il manque', () => {
  assert.deepEqual(lireClasseur({ cartes: null, gens: null }), { cartes: [], gens: [] });
  assert.deepEqual(lireClasseur(null), { cartes: [], gens: [] });
  const c = lireClasseur({
    cartes: [{ cle: 'rose', nom: 'Rose', rarete: 'ultra', numero: 2, proprietaires: 3 }, { cle: 'lion', rarete: '', ancienne: true }, null, 'x'],
    gens: [{ user: null, cartes: [{ cle: 'rose', nom: 'Rose', n: 0 }, { cle: 'lion', n: 4 }], maj: 'rien' }],
  });
  assert.deepEqual(c.cartes, [
    { cle: 'rose', nom: 'Rose', img: '', rarete: 'ultra', numero: 2, proprietaires: 3, ancienne: false },
    { cle: 'lion', nom: 'lion', img: '', rarete: 'rare', numero: 0, proprietaires: 0, ancienne: true },
  ]);
  assert.deepEqual(c.gens, [{ user: {}, cartes: [{ cle: 'rose', nom: 'Rose', rarete: 'rare', n: 1 }, { cle: 'lion', nom: 'lion', rarete: 'rare', n: 4 }], nb: 2, maj: 0 }]);
  assert.equal(ligneCartes(c.gens[0]), 'Rose, lion ×4');
});

test('phrases : possesseurs et résumé, singulier, pluriel et anciennes à part', () => {
  const cas = [
    [0, 'Personne encore'],
    [1, '1 possesseur'],
    [2, '2 possesseurs'],
    [1500, '1\u00a0500 possesseurs'],
  ];
  for (const [n, attendu] of cas) assert.equal(texteProprietaires(n), attendu, String(n));
  const carte = (ancienne = false) => ({ ancienne });
  const resumes = [
    [{ cartes: [], gens: [] }, '0 carte · 0 collectionneur'],
    [{ cartes: [carte()], gens: [{}] }, '1 carte · 1 collectionneur'],
    [{ cartes: [carte(), carte(), carte(true)], gens: [{}, {}] }, '2 cartes · 2 collectionneurs · 1 ancienne'],
    [{ cartes: [carte(true), carte(true)], gens: [{}] }, '0 carte · 1 collectionneur · 2 anciennes'],
  ];
  for (const [c, attendu] of resumes) assert.equal(resumeClasseur(c), attendu);
});
