// Tableau de bord sur une instance neuve, puis prête (pseudo et clé rangés
// pendant qu'Euler Stream ne répond pas) : en-tête, action, chiffres, bloc replié.
import assert from 'node:assert/strict';

import { portLibre } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';

// Un port où rien n'écoute : le service des clés est injoignable.
const b = banc({ fichier: 'accueil', variables: { KYV_EULER_API_URL: `http://127.0.0.1:${await portLibre()}` } });

const entete = (page) => page.locator('.acc-entete');

b.test('instance neuve : « À configurer », et « Configurer » mène à la connexion', { largeur: 1280, hauteur: 800 }, async ({ page, origine, capture }) => {
  await page.goto(`${origine}/`);
  await entete(page).waitFor();
  assert.match(await page.locator('.acc-marque').innerText(), /À configurer/);
  assert.deepEqual(await page.locator('.acc-label').allInnerTexts(), ['Pièces ce mois', 'Cadeaux', 'Follows', 'Lives']);
  assert.equal(await page.locator('.acc-tache:not(.faite)').count(), 3);
  await capture();
  await entete(page).getByRole('button', { name: 'Configurer' }).click();
  await page.waitForFunction(() => location.hash === '#/reglages/connexion');
});

b.test('prêt et hors ligne : « Pas branché », le bouton poste {} ; un cadeau de test ne change rien ; le bloc replié est retenu', { largeur: 1280, hauteur: 800 }, async ({ page, origine, serveur, capture }) => {
  const cle = await serveur.api('POST', '/api/connexion/cle', { cle: 'cle-de-test-0123456789' });
  assert.equal(cle.statut, 200, cle.texte);
  assert.equal((await serveur.api('PUT', '/api/reglages', { connexion: { pseudo: 'lea' } })).statut, 200);
  const postes = [];
  await page.route('**/api/connexion', (r) => {
    if (r.request().method() !== 'POST') return r.fallback();
    postes.push(r.request().postDataJSON());
    return r.fulfill({ json: { ok: true, cleEnregistree: true } });
  });
  await page.goto(`${origine}/`);
  await entete(page).waitFor();
  assert.match(await page.locator('.acc-marque').innerText(), /Pas branché/);
  await entete(page).getByRole('button', { name: 'Brancher mon live' }).click();
  await page.waitForFunction(() => true);
  assert.deepEqual(postes, [{}]);

  const avant = await page.locator('.acc-valeur').allInnerTexts();
  assert.equal((await serveur.api('POST', '/api/simuler', { type: 'gift', gift: { name: 'Rose', coins: 1, count: 50 } })).statut, 200);
  await page.locator('.direct-flux .ligne-evt.test').first().waitFor({ state: 'attached' });
  assert.deepEqual(await page.locator('.acc-valeur').allInnerTexts(), avant);

  const top = page.locator('details[data-bloc="top"]');
  assert.equal(await top.getAttribute('open'), null);
  await top.locator('summary').click();
  assert.match(await top.innerText(), /Top du mois/);
  assert.match(await top.innerText(), /Personne pour l'instant\./);
  await capture();
  await page.reload();
  await page.locator('details[data-bloc="top"]').waitFor();
  assert.equal(await page.locator('details[data-bloc="top"]').getAttribute('open'), '');
  assert.equal(await page.locator('details[data-bloc="lives"]').getAttribute('open'), null);
});
