// Clés de texte des pages sur la table des tests C++ (tests/fixtures/cles-texte.json).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { cleNom, sansAccents } from '../../web/overlay/lib/cles.js';

const table = JSON.parse(readFileSync(new URL('../fixtures/cles-texte.json', import.meta.url), 'utf8'));

test('sansAccents comme le serveur', () => {
  for (const [texte, attendu] of table.sansAccents) assert.equal(sansAccents(texte), attendu, texte);
});

test('cleNom comme le serveur', () => {
  for (const [nom, cle] of table.cleNom) assert.equal(cleNom(nom), cle, nom);
  assert.equal(cleNom(null), '');
});
