// Alertes dans Chromium : chaque habit en démonstration et en vignette, puis
// contre le vrai serveur une alerte de cadeau simulé et un texte de commande.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';
import { suivreTrames } from './aides/sonde.mjs';

const TYPES = ['alerte-cadeau', 'alerte-texte'];
const widget = async (type) => (await import(`../../web/overlay/widgets/${type}.js`)).default;

const b = banc({
  fichier: 'widgets-alertes',
  fichiers: { 'overlays.json': [overlay('ov-cadeau', 'alerte-cadeau'), overlay('ov-texte', 'alerte-texte')] },
});

for (const type of TYPES) {
  b.test(`${type} : chaque habit en démonstration et en vignette`, async (p) => {
    const { page, origine } = p;
    const erreurs = [];
    page.on('console', (m) => m.type() === 'error' && erreurs.push(m.text()));
    const w = await widget(type);
    await page.setViewportSize({ width: w.taille.l, height: w.taille.h });
    for (const skin of w.skins) {
      for (const vignette of [false, true]) {
        await page.goto(`${origine}/o/demo/${type}/${skin.id}${vignette ? '/vignette' : ''}`);
        await page.waitForFunction(() => document.querySelector('.kyv-cadre')?.childElementCount > 0);
        await page.clock.runFor(vignette ? 800 : 2500);
        assert.ok(await page.evaluate(() => Boolean(document.querySelector('.al').dataset.texte)), `${skin.id} : une alerte se voit`);
        if (!vignette) {
          await page.evaluate(() => Promise.all(document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished.catch(() => {}))));
          await p.capture(skin.id);
        }
      }
    }
    assert.deepEqual(erreurs, [], 'erreurs de console');
  });
}

const texte = (page) => page.evaluate(() => document.querySelector('.al')?.dataset.texte ?? '');

b.test('alerte cadeau en direct : « Alice » et « fait briller le live avec 5 × Rose »', { horloge: false, largeur: 600, hauteur: 400 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-cadeau`);
  await trames.attendre(/"t":"etat"/);
  const r = await serveur.api('POST', '/api/simuler', { type: 'gift', user: { nick: 'Alice', unique: 'alice' }, gift: { name: 'Rose', coins: 1, count: 5 } });
  assert.equal(r.statut, 200, r.texte);
  await page.waitForFunction(() => document.querySelector('.al')?.dataset.texte?.includes('Alice'));
  assert.deepEqual(await page.locator('.al-l1, .al-l2, .al-l3').allTextContents(), ['Alice', 'fait briller le live avec 5 × Rose', '+5 points']);
  await p.capture();
});

b.test('alerte texte : « Merci QVN Studio Test » après une commande « Merci {pseudo} »', { horloge: false, largeur: 640, hauteur: 240 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-texte`);
  await trames.attendre(/"t":"etat"/);
  const r = await serveur.api('POST', '/api/overlays/ov-texte/commande', { action: 'afficher', params: { texte: 'Merci {pseudo}' } });
  assert.equal(r.statut, 200, r.texte);
  await page.waitForFunction(() => Boolean(document.querySelector('.al')?.dataset.texte));
  assert.equal(await texte(page), 'Merci QVN Studio Test');
  // Un pseudo en HTML reste du texte.
  await serveur.api('POST', '/api/overlays/ov-texte/commande', { action: 'cacher' });
  await page.waitForFunction(() => !document.querySelector('.al')?.dataset.texte);
  await page.evaluate(() => (window.__pris = false));
  await serveur.api('POST', '/api/overlays/ov-texte/commande', { action: 'afficher', params: { texte: '<img src=x onerror="window.__pris=true">' } });
  await page.waitForFunction(() => Boolean(document.querySelector('.al')?.dataset.texte));
  assert.equal(await page.locator('.al-l1').textContent(), '<img src=x onerror="window.__pris=true">');
  assert.equal(await page.evaluate(() => window.__pris), false);
  assert.equal(await page.locator('.al img[src="x"]').count(), 0);
  await p.capture();
});
