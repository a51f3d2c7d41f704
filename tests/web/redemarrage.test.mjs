// Le serveur redémarre sur son port et son dossier avec un nouveau jeton : la
// page se recharge seule une fois, puis reçoit les événements ; un second 401
// dans la minute ne la recharge plus, et le flux est rouvert après une pause.
import assert from 'node:assert/strict';

import { attendre, banc } from './aides/navigateur.mjs';

const b = banc({ fichier: 'redemarrage' });

b.test('nouveau jeton : un seul rechargement, sans geste, puis les événements arrivent', { largeur: 1400, hauteur: 800 }, async ({ page, origine, serveur, capture }) => {
  let chargements = 0;
  page.on('load', () => chargements++);
  await page.goto(`${origine}/`);
  await page.locator('.capsule-libelle').waitFor();
  await page.evaluate(() => (window.__marque = 'avant'));
  const ancien = serveur.jeton;

  const recharge = page.waitForEvent('load', { timeout: 60000 });
  await serveur.redemarrer();
  assert.notEqual(serveur.jeton, ancien);
  await recharge;
  await page.locator('.capsule-libelle').waitFor();
  assert.equal(await page.evaluate(() => window.__marque), undefined);
  assert.equal(chargements, 2);

  // Le flux de la page rechargée reçoit ce que le nouveau serveur envoie.
  await attendre(async () => (await serveur.api('POST', '/api/simuler', { type: 'chat', comment: 'après le redémarrage' })).statut === 200 && (await page.locator('.ligne-evt', { hasText: 'après le redémarrage' }).count()) > 0);
  await capture('apres');

  // Second redémarrage dans la minute (l'horloge de la page est arrêtée) : pas de rechargement.
  await page.evaluate(() => (window.__marque = 'après'));
  const refus = page.waitForResponse((r) => r.url().endsWith('/api/etat') && r.status() === 401, { timeout: 60000 });
  await serveur.redemarrer();
  await refus;
  // Le flux fermé pour de bon est rouvert après sa pause (toujours refusé : vieux cookie).
  const rouvert = page.waitForRequest((r) => r.url().endsWith('/api/flux'));
  await page.clock.runFor(2500);
  await rouvert;
  await page.clock.runFor(2500);
  assert.equal(await page.evaluate(() => window.__marque), 'après');
  assert.equal(chargements, 2);
});
