// Chat en direct dans Chromium : chaque habit en démonstration et en vignette,
// puis contre le vrai serveur les filtres et un pseudo en HTML.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';
import { suivreTrames } from './aides/sonde.mjs';

const b = banc({
  fichier: 'widgets-fils',
  fichiers: {
    'overlays.json': [overlay('ov-chat', 'chat', { config: { filtres: { masquerCommandes: true, liens: 'remplacer' } } })],
  },
});

b.test('chat : chaque habit en démonstration et en vignette', async (p) => {
  const { page, origine } = p;
  const erreurs = [];
  page.on('console', (m) => m.type() === 'error' && erreurs.push(m.text()));
  const w = (await import('../../web/overlay/widgets/chat.js')).default;
  await page.setViewportSize({ width: w.taille.l, height: w.taille.h });
  for (const skin of w.skins) {
    for (const vignette of [false, true]) {
      await page.goto(`${origine}/o/demo/chat/${skin.id}${vignette ? '/vignette' : ''}`);
      await page.waitForFunction(() => document.querySelector('.kyv-cadre')?.childElementCount > 0);
      await page.clock.runFor(vignette ? 800 : 2500);
      assert.ok(Number(await page.evaluate(() => document.querySelector('.ch').dataset.messages)) > 0, skin.id);
      if (!vignette) await p.capture(skin.id);
    }
  }
  assert.deepEqual(erreurs, [], 'erreurs de console');
});

b.test('chat en direct : « !so » caché, « exemple.com » devient 🔗, un pseudo en HTML reste du texte', { horloge: false }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-chat`);
  await trames.attendre(/"t":"etat"/);
  await page.evaluate(() => (window.__pris = false));
  const dire = (comment, user = { nick: 'Lina', unique: 'lina' }) => serveur.api('POST', '/api/simuler', { type: 'chat', comment, user });
  await dire('!so @toto');
  await dire('va voir exemple.com ce soir');
  await dire('coucou', { nick: '<img src=x onerror="window.__pris=true">', unique: 'piege' });
  await trames.attendre(/"type":"chat"/, 3);
  await page.waitForFunction(() => document.querySelectorAll('.ch-bulle').length === 2);
  assert.deepEqual(await page.locator('.ch-texte').allTextContents(), ['va voir 🔗 ce soir', 'coucou']);
  assert.equal(await page.locator('.ch-nom').nth(1).textContent(), '<img src=x oner…');
  assert.equal(await page.evaluate(() => window.__pris), false);
  assert.equal(await page.locator('.ch img[src="x"]').count(), 0);
  await p.capture();
});
