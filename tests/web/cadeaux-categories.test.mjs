// Puces de catégories des cadeaux, sous node --test.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  CATEGORIES_CADEAUX,
  dansCategorie,
  dessinerCategories,
  filtrerCategorie,
  puces,
} from '../../web/js/cadeaux-categories.js';

const cadeaux = [
  { slug: 'gg', nom: 'GG', fr: true, cats: ['arena', 'gaming', 'legende'] },
  { slug: 'citrouille', nom: 'Citrouille', fr: true, cats: ['halloween'] },
  { slug: 'ailleurs', nom: 'Ailleurs', cats: ['gaming'] }, // fr omis : pas en France
  { id: 77, nom: 'Appris', cats: [] }, // appris du live : jamais « monde »
  { id: 78, nom: 'Sans étiquettes' },
];

test('la liste des puces, dans son ordre', () => {
  assert.deepEqual(
    CATEGORIES_CADEAUX.map((c) => c.id),
    ['tous', 'arena', 'gaming', 'legende', 'fest', 'halloween', 'noel', 'ramadan', 'valentin', 'paques',
      'anniversaire', 'nouvelan', 'monde'],
  );
  assert.equal(CATEGORIES_CADEAUX[0].emoji, '');
  assert.equal(CATEGORIES_CADEAUX.find((c) => c.id === 'legende').libelle, 'Légende du gaming');
  assert.throws(() => { CATEGORIES_CADEAUX[1].id = 'x'; });
});

test('appartenance d\'un cadeau', () => {
  const cas = [
    [cadeaux[0], 'tous', true],
    [cadeaux[0], 'arena', true],
    [cadeaux[0], 'legende', true],
    [cadeaux[0], 'monde', false],
    [cadeaux[2], 'monde', true],
    [{ slug: 'x', fr: false }, 'monde', true],
    [cadeaux[3], 'monde', false],
    [cadeaux[4], 'gaming', false],
    [{ cats: 'gaming' }, 'gaming', false], // pas une liste
    [null, 'tous', true],
    [null, 'gaming', false],
  ];
  for (const [cadeau, id, attendu] of cas) assert.equal(dansCategorie(cadeau, id), attendu, `${JSON.stringify(cadeau)} ${id}`);
});

test('puces non vides et leurs nombres', () => {
  assert.deepEqual(
    puces(cadeaux).map((p) => [p.id, p.nombre]),
    [['tous', 5], ['arena', 1], ['gaming', 2], ['legende', 1], ['halloween', 1], ['monde', 1]],
  );
  assert.deepEqual(puces([]).map((p) => p.id), []);
  assert.deepEqual(puces(undefined), []);
  assert.deepEqual(filtrerCategorie(cadeaux, 'gaming').map((k) => k.nom), ['GG', 'Ailleurs']);
});

// Un document minimal : juste ce que dessinerCategories emploie.
function fauxDocument() {
  const doc = {
    createElement(tag) {
      const el = {
        tag, ownerDocument: doc, children: [], attributs: {}, dataset: {}, ecouteurs: {},
        className: '', type: '', textContent: '',
        setAttribute(n, v) { this.attributs[n] = String(v); },
        append(...e) { this.children.push(...e); },
        replaceChildren(...e) { this.children = e; },
        addEventListener(t, f) { this.ecouteurs[t] = f; },
        get innerHTML() { throw new Error('innerHTML employé'); },
        set innerHTML(_) { throw new Error('innerHTML employé'); },
      };
      return el;
    },
  };
  return doc;
}

test('une rangée de boutons, la puce courante marquée, le clic rappelle', () => {
  const conteneur = fauxDocument().createElement('div');
  conteneur.replaceChildren({ ancien: true });
  const choix = [];
  const n = dessinerCategories(conteneur, cadeaux, 'gaming', (id) => choix.push(id));
  assert.equal(n, 6);
  const boutons = conteneur.children;
  assert.deepEqual(boutons.map((b) => b.dataset.categorie), ['tous', 'arena', 'gaming', 'legende', 'halloween', 'monde']);
  const gaming = boutons[2];
  assert.equal(gaming.tag, 'button');
  assert.equal(gaming.type, 'button');
  assert.match(gaming.className, /\bactive\b/);
  assert.equal(gaming.attributs['aria-pressed'], 'true');
  assert.equal(boutons.filter((b) => /\bactive\b/.test(b.className)).length, 1);
  assert.deepEqual(gaming.children.map((s) => s.textContent), ['🎮 Gaming', '2']);
  assert.deepEqual(boutons[0].children.map((s) => s.textContent), ['Tous', '5']);
  boutons[5].ecouteurs.click();
  assert.deepEqual(choix, ['monde']);
});
