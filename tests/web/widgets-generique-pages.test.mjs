// Générique de fin dans Chromium : chaque habit en démonstration et en
// vignette, puis contre le vrai serveur les trois démarrages.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';
import { suivreTrames } from './aides/sonde.mjs';

const b = banc({
  fichier: 'widgets-generique',
  fichiers: {
    'overlays.json': [
      overlay('ov-fin', 'generique-fin', { config: { fin: 'stop' } }),
      overlay('ov-toujours', 'generique-fin', { config: { demarrage: 'toujours' } }),
      overlay('ov-commande', 'generique-fin', { config: { demarrage: 'commande' } }),
    ],
  },
});

b.test('generique-fin : chaque habit en démonstration et en vignette', { largeur: 540, hauteur: 960 }, async (p) => {
  const { page, origine } = p;
  const erreurs = [];
  page.on('console', (m) => m.type() === 'error' && erreurs.push(m.text()));
  const w = (await import('../../web/overlay/widgets/generique-fin.js')).default;
  for (const skin of w.skins) {
    for (const vignette of [false, true]) {
      await page.goto(`${origine}/o/demo/generique-fin/${skin.id}${vignette ? '/vignette' : ''}`);
      await page.waitForFunction(() => document.querySelector('.gf')?.dataset.etat === 'defile');
      assert.ok((await page.locator('.gf-section').count()) >= 5, `${skin.id} : les sections de la démonstration`);
      // La capture montre le haut du générique : l'animation est arrêtée sur son début.
      if (!vignette) {
        await page.evaluate(() => document.getAnimations().forEach((a) => a.effect?.target?.classList.contains('gf-piste') && (a.pause(), (a.currentTime = a.effect.getTiming().duration * 0.22))));
        await p.capture(skin.id);
      }
    }
  }
  assert.deepEqual(erreurs, [], 'erreurs de console');
});

const lire = (page, cle) => page.evaluate((k) => document.querySelector('.gf')?.dataset[k] ?? '', cle);
const simuler = (serveur, evt) => serveur.api('POST', '/api/simuler', evt).then((r) => assert.equal(r.statut, 200, r.texte));
const ouvrir = async (page, adresse) => {
  const trames = suivreTrames(page);
  await page.goto(adresse);
  await trames.attendre(/"t":"etat"/);
  return trames;
};

b.test('générique en direct : « finLive » part une fois à la fin du live, « toujours » tout de suite, « commande » seulement par `lancer`', { horloge: false, largeur: 540, hauteur: 960 }, async (p) => {
  const { page, origine, serveur } = p;
  let trames = await ouvrir(page, `${origine}/o/ov-fin`);
  assert.deepEqual([await lire(page, 'etat'), await lire(page, 'demarrages')], ['arret', '0']);
  await simuler(serveur, { type: 'live', live: { etat: 'fin' } });
  await page.waitForFunction(() => document.querySelector('.gf').dataset.etat === 'defile');
  assert.equal(await page.locator('.gf-section[data-id="merci"] .gf-ligne').first().textContent(), 'Merci d’avoir regardé le live !');
  await p.capture('fin');
  // Un second événement de fin et les instantanés suivants ne le relancent pas.
  await simuler(serveur, { type: 'live', live: { etat: 'fin' } });
  await trames.attendre(/"etat":"fin"/, 2);
  await page.waitForTimeout(700);
  assert.equal(await lire(page, 'demarrages'), '1');
  await serveur.api('POST', '/api/overlays/ov-fin/commande', { action: 'arreter', params: {} });
  await page.waitForFunction(() => document.querySelector('.gf').dataset.etat === 'arret');

  await ouvrir(page, `${origine}/o/ov-toujours`);
  assert.deepEqual([await lire(page, 'etat'), await lire(page, 'demarrages')], ['defile', '1']);

  trames = await ouvrir(page, `${origine}/o/ov-commande`);
  await simuler(serveur, { type: 'live', live: { etat: 'fin' } });
  await trames.attendre(/"etat":"fin"/);
  await page.waitForTimeout(300);
  assert.equal(await lire(page, 'demarrages'), '0');
  await serveur.api('POST', '/api/overlays/ov-commande/commande', { action: 'lancer', params: {} });
  await page.waitForFunction(() => document.querySelector('.gf').dataset.demarrages === '1');
});
