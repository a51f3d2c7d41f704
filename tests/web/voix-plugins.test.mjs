// Pages de la voix et des programmes pilotés : ouvertes depuis « Général »,
// seules les branches changées partent, groupées, même quand la page est
// quittée aussitôt ; un mot de passe part dans les secrets et ne revient pas.
import assert from 'node:assert/strict';

import { attendre, banc } from './aides/navigateur.mjs';

const b = banc({ fichier: 'voix-plugins', fichiers: { 'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } } } });

function suivrePut(page) {
  const corps = [];
  page.on('request', (r) => r.url().endsWith('/api/reglages') && r.method() === 'PUT' && corps.push(r.postDataJSON()));
  return corps;
}

b.test('voix : ouverte depuis Général, un changement part même si la page est quittée aussitôt', { largeur: 1200, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const corps = suivrePut(page);
  await page.goto(`${origine}/#/reglages/general`);
  await page.getByRole('button', { name: 'Voix de lecture' }).click();
  await page.getByRole('heading', { name: 'Voix de lecture' }).waitFor();
  assert.equal(await page.locator('.lien-page.actif').innerText(), 'Général');
  await capture();
  await page.locator('[data-cle="tts.actif"] .inter').click();
  // Quittée avant les 500 ms : l'écriture part quand même.
  await page.evaluate(() => (location.hash = '#/journal'));
  await attendre(() => corps.length === 1);
  assert.deepEqual(corps, [{ tts: { actif: true } }]);
  await attendre(async () => (await serveur.api('GET', '/api/reglages')).json.tts.actif === true);
});

b.test('programmes : branches groupées, mot de passe gardé en secret', { largeur: 1200, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const corps = suivrePut(page);
  await page.goto(`${origine}/#/plugins`);
  await page.getByRole('heading', { name: 'OBS, Minecraft et moteur des jeux' }).waitFor();
  assert.equal(await page.locator('[data-cle="plugins.rcon.hote"]').isVisible(), false);
  await page.locator('[data-cle="plugins.rcon.actif"] .inter').click();
  const mdp = page.locator('[data-cle="plugins.rcon.motdepasse"] input');
  await mdp.fill('secret-rcon');
  await mdp.press('Tab');
  assert.deepEqual(corps, []);
  await page.clock.runFor(600);
  await attendre(() => corps.length === 1);
  assert.deepEqual(corps, [{ plugins: { rcon: { actif: true, motdepasse: 'secret-rcon' } } }]);
  const rcon = await attendre(async () => {
    const r = (await serveur.api('GET', '/api/reglages')).json.plugins.rcon;
    return r.motdepasseEnregistre && r;
  });
  assert.ok(!rcon.motdepasse, 'le mot de passe ne revient jamais');
  assert.equal(rcon.hote, '127.0.0.1');
  await page.reload();
  await page.locator('[data-cle="plugins.rcon.motdepasse"] input').waitFor();
  assert.equal(await page.locator('[data-cle="plugins.rcon.motdepasse"] input').getAttribute('placeholder'), '•••••• (enregistré)');
  assert.equal(await page.locator('[data-cle="plugins.rcon.motdepasse"] input').inputValue(), '');
  await capture();
});
