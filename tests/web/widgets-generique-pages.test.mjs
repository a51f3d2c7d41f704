// Générique de fin dans Chromium : chaque habit en démonstration et en
// vignette, puis contre le vrai serveur les trois démarrages.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { banc, T0 } from './aides/navigateur.mjs';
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

b.test('aperçu « finLive » : l’instantané qui quitte le direct lance le générique une fois, avec les chiffres du dernier instantané du live', { largeur: 700, hauteur: 560 }, async (p) => {
  const { page, origine } = p;
  await page.goto(`${origine}/essais/parente.html?src=${encodeURIComponent('/o/ov-fin/apercu')}`);
  const cadre = page.frameLocator('iframe');
  await cadre.locator('.gf').waitFor({ state: 'attached' });
  const apercu = page.frames().find((f) => f.url().includes('/apercu'));
  const poster = (t, d) => page.evaluate(([t, d]) => document.querySelector('iframe').contentWindow.postMessage({ kyv: 1, t, d }, location.origin), [t, d]);
  const lireCadre = (cle) => apercu.evaluate((k) => document.querySelector('.gf').dataset[k], cle);
  const maintenant = T0 + 1000;
  const enDirect = {
    live: { enDirect: true, debut: maintenant - 83 * 60000, likes: 4321, points: 987 },
    classements: { live: [{ rang: 1, user: { id: '1', nick: 'Lina' }, valeur: 900 }, { rang: 2, user: { id: '2', nick: 'Théo' }, valeur: 87 }] },
  };
  await poster('donnees', enDirect);
  assert.equal(await lireCadre('etat'), 'arret');
  await poster('donnees', { live: { enDirect: false }, classements: { live: [] } });
  await apercu.waitForFunction(() => document.querySelector('.gf').dataset.etat === 'defile');
  assert.equal(await cadre.locator('.gf-section[data-id="merci"] .gf-ligne').nth(1).textContent(), 'Durée du live : 1 h 23 min');
  assert.deepEqual(await cadre.locator('.gf-section[data-id="donateurs"] .gf-nom').allTextContents(), ['1. Lina', '2. Théo']);
  assert.deepEqual(await cadre.locator('.gf-section[data-id="totaux"] .gf-valeur').allTextContents(), ['4\u00a0321', '987']);
  // L'instantané suivant et l'événement de fin arrivé après ne le relancent pas.
  await poster('donnees', { live: { enDirect: false } });
  await poster('evt', { type: 'live', live: { etat: 'fin' } });
  await poster('donnees', { live: { enDirect: false } });
  await p.capture();
  // Les messages se traitent dans l'ordre : l'arrêt vu, les précédents l'ont été.
  await poster('commande', { action: 'arreter' });
  await apercu.waitForFunction(() => document.querySelector('.gf').dataset.etat === 'arret');
  assert.equal(await lireCadre('demarrages'), '1');
});
