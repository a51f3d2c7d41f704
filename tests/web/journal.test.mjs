// Page Journal contre le vrai serveur : des règles de touches qui échouent
// faute d'écran, le journal du plus récent au plus ancien, une réaction
// nouvelle en haut aussitôt, et le filtre des arrivées.
import assert from 'node:assert/strict';

import { attendre, banc } from './aides/navigateur.mjs';

const regle = (id, nom, declencheur, touches) => ({
  id,
  nom,
  actif: true,
  declencheur,
  conditions: [],
  reactions: [{ id: 'a' + id, type: 'clavier', touches }],
});

const b = banc({
  fichier: 'journal',
  // Aucun affichage : chaque touche échoue avec son texte.
  variables: { DISPLAY: '', WAYLAND_DISPLAY: '' },
  fichiers: {
    'scenes.json': [
      {
        id: 's1',
        nom: 'Essais',
        regles: [regle('r1', 'Touche F5', { type: 'follow' }, 'f5'), regle('r2', 'Touche F6', { type: 'chat', mode: 'tous' }, 'f6')],
      },
    ],
    'reglages.json': { sceneActive: 's1' },
  },
});

async function journalTaille(serveur, n) {
  await attendre(async () => ((await serveur.api('GET', '/api/journal')).json || []).length >= n);
}

b.test('journal après des touches en échec : plus récent en haut, erreur, test ; arrivées filtrées', { largeur: 1300, hauteur: 760 }, async ({ page, origine, serveur, capture }) => {
  assert.equal((await serveur.api('POST', '/api/simuler', { type: 'follow' })).statut, 200);
  await journalTaille(serveur, 1);
  assert.equal((await serveur.api('POST', '/api/simuler', { type: 'chat', comment: 'coucou' })).statut, 200);
  await journalTaille(serveur, 2);
  const [premiere] = (await serveur.api('GET', '/api/journal')).json;
  assert.equal(premiere.ok, false);
  assert.ok(premiere.message, 'texte de l’échec');

  await page.goto(`${origine}/#/journal`);
  const lignes = page.locator('[data-liste="reactions"] .ligne-reaction');
  await attendre(async () => (await lignes.count()) === 2);
  const textes = await lignes.allInnerTexts();
  assert.match(textes[0], /Touche F6 · Touche du clavier/);
  assert.match(textes[1], /Touche F5 · Touche du clavier/);
  const haut = lignes.first();
  assert.equal(await haut.locator('.reaction-erreur').innerText(), premiere.message);
  assert.equal(await haut.locator('.reaction-badge').innerText(), 'Erreur');
  assert.match(await haut.locator('.evt-heure').innerText(), /^test · \d\d:\d\d:\d\d$/);
  assert.match(textes[0], / pour /);

  // Une réaction nouvelle arrive en haut, aussitôt.
  assert.equal((await serveur.api('POST', '/api/simuler', { type: 'follow' })).statut, 200);
  await attendre(async () => (await lignes.count()) === 3);
  assert.match(await lignes.first().innerText(), /Touche F5/);

  // L'arrivée est cachée par « Sans les arrivées », montrée par « Tout ».
  assert.equal((await serveur.api('POST', '/api/simuler', { type: 'join' })).statut, 200);
  const arrivee = page.locator('[data-liste="live"] .ligne-evt[data-type="join"]');
  await arrivee.waitFor({ state: 'attached' });
  assert.equal(await arrivee.isVisible(), false);
  await page.getByRole('button', { name: 'Tout' }).click();
  assert.equal(await arrivee.isVisible(), true);
  assert.match(await arrivee.innerText(), /est arrivé/);
  await page.getByRole('button', { name: 'Cadeaux seulement' }).click();
  assert.equal(await page.locator('[data-liste="live"] .ligne-evt:visible').count(), 0);
  await page.getByRole('button', { name: 'Tout' }).click();
  await capture();
});
