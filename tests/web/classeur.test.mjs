// Carte « Le classeur des cartes » dans l'éditeur d'une collection, contre le
// vrai serveur et un classeur posé dans le dossier de données : l'album et ses
// possesseurs (carte ancienne à la fin), les collectionneurs et leurs cartes,
// le classeur vidé après confirmation ; pas de classeur pour un enchaînement.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';

const u = (id, nick) => ({ id, unique: nick.toLowerCase(), nick, pic: '' });
const gagnee = (cle, nom, n, premier) => ({ cle, nom, rarete: 'rare', n, premier, dernier: premier });

const b = banc({
  fichier: 'classeur',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } },
    'overlays.json': [
      overlay('cc', 'collection-cartes', {
        nom: 'Mes cartes',
        config: {
          etapes: [
            { titre: 'Rose', quoi: 'cadeau', objectif: 5, rarete: 'ultra', image: '/cartes/compagnons/03.svg' },
            { titre: 'Lion', quoi: 'cadeau', objectif: 1, rarete: 'rare' },
            { titre: 'Ours', quoi: 'likes', objectif: 100, rarete: 'commune' },
          ],
        },
      }),
      overlay('en', 'enchainement-objectifs', { nom: 'Défis' }),
    ],
    'collections/cc.json': {
      overlay: 'cc',
      gens: {
        1: { user: u('1', 'Ana'), cartes: { rose: gagnee('rose', 'Rose', 2, 1000), lion: gagnee('lion', 'Lion', 1, 1500), vieux: gagnee('vieux', 'Vieux', 1, 500) }, maj: 2000 },
        2: { user: u('2', 'Bob'), cartes: { rose: gagnee('rose', 'Rose', 1, 1200) }, maj: 3000 },
      },
    },
  },
});

b.test('album et possesseurs, carte ancienne à la fin, collectionneurs ; « Vider » confirmé vide le classeur', { largeur: 1300, hauteur: 1400 }, async ({ page, origine, serveur, capture }) => {
  await page.goto(`${origine}/#/overlay/cc`);
  const carte = page.locator('.carte-classeur');
  await carte.locator('.classeur-carte').nth(3).waitFor();
  // Les deux cartes des lives : tableaux et classeur.
  await page.locator('.carte-bilans').waitFor();
  assert.equal(await carte.locator('.classeur-resume').innerText(), '3 cartes · 2 collectionneurs · 1 ancienne');
  const tuiles = await carte.locator('.classeur-carte').evaluateAll((l) => l.map((x) => [x.dataset.cle, x.querySelector('.classeur-proprietaires').textContent, Boolean(x.querySelector('.classeur-ancienne'))]));
  assert.deepEqual(tuiles, [
    ['rose', '2 possesseurs', false],
    ['lion', '1 possesseur', false],
    ['ours', 'Personne encore', false],
    ['vieux', '1 possesseur', true],
  ]);
  assert.deepEqual(await carte.locator('.classeur-personne-nom').allInnerTexts(), ['Ana', 'Bob']);
  await carte.locator('.classeur-personne').first().locator('summary').click();
  assert.equal(await carte.locator('.classeur-personne').first().locator('p').innerText(), 'Vieux, Rose ×2, Lion');
  await carte.scrollIntoViewIfNeeded();
  await capture('classeur');

  // Annuler ne touche à rien ; confirmer vide.
  const vider = carte.getByRole('button', { name: 'Vider le classeur' });
  await vider.click();
  await page.getByRole('dialog', { name: 'Vider le classeur ?' }).getByRole('button', { name: 'Annuler' }).click();
  await page.clock.runFor(300);
  assert.equal((await serveur.api('GET', '/api/collections/cc')).json.gens.length, 2);
  await vider.click();
  await page.getByRole('dialog', { name: 'Vider le classeur ?' }).getByRole('button', { name: 'Vider' }).click();
  await carte.getByText('Personne n’a encore de carte : le classeur se remplit quand un objectif est atteint.').waitFor();
  assert.equal(await carte.locator('.classeur-resume').innerText(), '3 cartes · 0 collectionneur');
  assert.ok(await vider.isDisabled());
  await attendre(async () => (await serveur.api('GET', '/api/collections/cc')).json.gens.length === 0);
});

b.test('un enchaînement des objectifs : ses tableaux, pas de classeur', { largeur: 1300, hauteur: 900 }, async ({ page, origine }) => {
  await page.goto(`${origine}/#/overlay/en`);
  await page.locator('.carte-bilans').waitFor();
  await page.locator('.apercu-cadre').waitFor();
  assert.equal(await page.locator('.carte-classeur').count(), 0);
});
