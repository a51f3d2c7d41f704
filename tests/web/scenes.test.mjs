// Page « Mes scènes » contre le vrai serveur : création par le formulaire et
// d'après un jeu (nom pris → " 2"), import illisible, export, ordre à la main.
import assert from 'node:assert/strict';

import { banc } from './aides/navigateur.mjs';

const b = banc({ fichier: 'scenes', fichiers: { 'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } } } });

const JEUX = { jeux: [{ id: 'starhop', nom: 'Star Hop', actions: [{ id: 'saut', nom: 'Saut' }, { id: 'volcan', nom: 'Volcan' }] }] };

async function ouvrir(page, origine) {
  await page.route('**/api/jeux', (r) => r.fulfill({ json: JEUX }));
  await page.goto(`${origine}/#/scenes`);
  await page.locator('.liste-scenes').waitFor();
}

const scenes = async (serveur) => (await serveur.api('GET', '/api/scenes')).json.scenes;

b.test('« Nouvelle scène » › « Autre jeu » › formulaire : la scène est créée et ouverte', { largeur: 1200, hauteur: 800 }, async ({ page, origine, serveur, capture }) => {
  await ouvrir(page, origine);
  await page.locator('.entete-page').getByRole('button', { name: 'Nouvelle scène' }).click();
  await page.getByRole('dialog', { name: 'Nouvelle scène' }).locator('[data-jeu=""]').click();
  const form = page.getByRole('dialog', { name: 'Nouvelle scène' });
  await form.getByRole('button', { name: 'Créer la scène' }).click();
  assert.equal(await form.locator('.message-cle').innerText(), 'Donne un nom à la scène.');
  await form.locator('input.saisie').first().fill('Ma première scène');
  await capture('formulaire');
  await form.getByRole('button', { name: 'Créer la scène' }).click();
  await page.waitForFunction(() => location.hash.startsWith('#/scene/s'));
  const [s] = await scenes(serveur);
  assert.equal(s.nom, 'Ma première scène');
  assert.equal(await page.evaluate(() => location.hash), '#/scene/' + s.id);
});

b.test('une scène pour un jeu dont le nom est pris reçoit " 2"', { largeur: 1200, hauteur: 800 }, async ({ page, origine, serveur, capture }) => {
  assert.equal((await serveur.api('POST', '/api/scenes', { nom: 'star hop' })).statut, 200);
  await ouvrir(page, origine);
  await page.locator('.entete-page').getByRole('button', { name: 'Nouvelle scène' }).click();
  const tuile = page.locator('.tuile-jeu[data-jeu="starhop"]');
  assert.match(await tuile.innerText(), /Star Hop[\s\S]*2 actions/);
  await capture('jeux');
  const creation = page.waitForRequest((r) => r.url().endsWith('/api/scenes') && r.method() === 'POST');
  await tuile.click();
  assert.deepEqual((await creation).postDataJSON(), { nom: 'Star Hop 2', jeu: 'starhop' });
  await page.waitForFunction(() => location.hash.startsWith('#/scene/s'));
  assert.ok((await scenes(serveur)).some((s) => s.nom === 'Star Hop 2'));
});

b.test('import illisible refusé sans envoi ; export « SOLK - <nom>.json » ; ordre glissé envoyé', { largeur: 1200, hauteur: 800 }, async ({ page, origine, serveur, capture }) => {
  const envois = [];
  page.on('request', (r) => r.url().includes('/api/scenes/importer') && envois.push(r.url()));
  await ouvrir(page, origine);
  await page.locator('input[type=file][accept*="json"]').setInputFiles({ name: 'scene.json', mimeType: 'application/json', buffer: Buffer.from('{ pas du json') });
  await page.locator('.bulle', { hasText: "Ce fichier n'est pas lisible" }).waitFor();
  assert.deepEqual(envois, []);

  const premiere = page.locator('.ligne-scene[data-id]').first();
  const nom = await premiere.locator('.scene-textes strong').innerText();
  const telechargement = page.waitForEvent('download');
  await premiere.getByRole('button', { name: 'Menu de la scène' }).click();
  await page.getByRole('menuitem', { name: 'Exporter (fichier)' }).click();
  const d = await telechargement;
  assert.equal(d.suggestedFilename(), `SOLK - ${nom}.json`);
  const texte = await (await d.createReadStream()).toArray().then((l) => Buffer.concat(l).toString());
  assert.deepEqual(JSON.parse(texte), (await serveur.api('GET', `/api/scenes/${await premiere.getAttribute('data-id')}/exporter`)).json);
  assert.match(texte, /^\{\n  "/);

  // La dernière ligne glissée tout en haut : le nouvel ordre part aussitôt.
  const avant = (await scenes(serveur)).map((s) => s.id);
  assert.ok(avant.length >= 2);
  const derniere = page.locator('.ligne-scene[data-id]').last();
  const p = await derniere.locator('.poignee').boundingBox();
  const haut = await premiere.boundingBox();
  const ordre = page.waitForRequest((r) => r.url().endsWith('/api/scenes/ordre'));
  await page.mouse.move(p.x + p.width / 2, p.y + p.height / 2);
  await page.mouse.down();
  await page.mouse.move(p.x + p.width / 2, haut.y + 5, { steps: 8 });
  await page.mouse.up();
  const attendu = [avant.at(-1), ...avant.slice(0, -1)];
  assert.deepEqual((await ordre).postDataJSON(), { ids: attendu });
  await capture('ordre');
  assert.deepEqual((await scenes(serveur)).map((s) => s.id), attendu);
});
