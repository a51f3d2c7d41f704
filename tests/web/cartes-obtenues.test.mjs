// Page des cartes obtenues : lives à gauche (EN DIRECT), cartes à droite avec
// 8 donateurs puis « +N », et l'export du résumé (réponse du serveur d'export
// donnée par routage des requêtes : on regarde ce que la page envoie).
import assert from 'node:assert/strict';

import { banc } from './aides/navigateur.mjs';

const b = banc({ fichier: 'cartes-obtenues', fichiers: { 'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } } } });

const gens = (n) => Array.from({ length: n }, (_, i) => ({ userId: 'u' + i, nickname: 'Fan ' + i }));
const DEBUT = new Date(2026, 11, 26, 20, 5).getTime();
const LIVES = {
  lives: [
    { cle: 'a', debut: DEBUT, fin: 0, enCours: true, cartes: [{ nom: 'Dragon', rarete: 'rare', img: '', cadeau: '', equipe: gens(11), ts: DEBUT + 1000 }, { nom: 'Chat', rarete: 'commune', equipe: gens(2), ts: DEBUT + 2000 }] },
    { cle: 'b', debut: DEBUT - 86400000, fin: DEBUT - 80000000, cartes: [{ nom: 'Lune', rarete: 'legendaire', equipe: gens(1), ts: 1 }] },
  ],
};

b.test('lives et cartes, « +3 » après 8 donateurs, résumé exporté dans « Cartes obtenues »', { largeur: 1200, hauteur: 800 }, async ({ page, origine, capture }) => {
  await page.route('**/api/cartes-obtenues', (r) => r.fulfill({ json: LIVES }));
  const exports = [];
  await page.route('**/api/export-png', (r) => {
    exports.push(r.request().postDataJSON());
    return r.fulfill({ json: { chemin: 'C:\\Users\\x\\Downloads\\SOLK\\Cartes obtenues\\r.png' } });
  });
  const ouvrir = [];
  await page.route('**/api/export-png/ouvrir', (r) => (ouvrir.push(r.request().postDataJSON()), r.fulfill({ json: { ok: true } })));
  await page.goto(`${origine}/#/cartes`);
  await page.locator('.live-cartes').first().waitFor();
  assert.equal(await page.locator('.live-cartes').count(), 2);
  assert.match(await page.locator('.live-cartes').first().innerText(), /EN DIRECT/);
  assert.match(await page.locator('.live-cartes').first().innerText(), /2 cartes · 11 donateurs/);
  const dragon = page.locator('.carte-obtenue', { hasText: 'Dragon' });
  assert.equal(await dragon.locator('.donateurs-carte .avatar, .donateurs-carte img, .donateurs-carte > :not(.plus)').count(), 8);
  assert.equal(await dragon.locator('.plus').innerText(), '+3');
  await capture('lives');
  await page.getByRole('button', { name: 'Exporter le résumé (PNG)' }).click();
  await page.waitForFunction(() => true);
  for (let i = 0; i < 50 && !ouvrir.length; i++) await page.clock.runFor(100);
  assert.equal(exports.length, 1);
  assert.equal(exports[0].dossier, 'Cartes obtenues');
  assert.equal(exports[0].fichier, 'Cartes obtenues 2026-12-26 20h05');
  assert.match(exports[0].png, /^data:image\/png;base64,/);
  assert.deepEqual(ouvrir, [{ chemin: 'C:\\Users\\x\\Downloads\\SOLK\\Cartes obtenues\\r.png' }]);
  await page.locator('.live-cartes').nth(1).click();
  await page.locator('.carte-obtenue', { hasText: 'Lune' }).waitFor();
});
