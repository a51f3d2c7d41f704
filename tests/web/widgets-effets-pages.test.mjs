// Effets dans Chromium : chaque habit en démonstration et en vignette, puis
// contre le vrai serveur ce que lancent un événement simulé et une commande,
// et le plafond des pièces à l'écran.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';
import { suivreTrames } from './aides/sonde.mjs';

const TYPES = ['canon-cadeaux', 'feu-artifice', 'fontaine-cadeaux', 'fontaine-coeurs', 'pluie-confettis'];
const widget = async (type) => (await import(`../../web/overlay/widgets/${type}.js`)).default;

const b = banc({
  fichier: 'widgets-effets',
  fichiers: {
    'overlays.json': [
      overlay('ov-canon', 'canon-cadeaux', { config: { maxEcran: 10 } }),
      overlay('ov-feu', 'feu-artifice'),
      overlay('ov-fontaine', 'fontaine-cadeaux'),
      overlay('ov-coeurs', 'fontaine-coeurs'),
      overlay('ov-confettis', 'pluie-confettis'),
    ],
  },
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
        await page.clock.runFor(vignette ? 800 : 1300);
        assert.ok(Number(await page.evaluate(() => document.querySelector('.ef')?.dataset.pieces)) > 0, `${skin.id} : des pièces en vol`);
        if (!vignette) await p.capture(skin.id);
      }
    }
    assert.deepEqual(erreurs, [], 'erreurs de console');
  });
}

const lire = (page, cle) => page.evaluate((k) => document.querySelector('.ef')?.dataset[k] ?? '', cle);
const simuler = (serveur, evt) => serveur.api('POST', '/api/simuler', evt).then((r) => assert.equal(r.statut, 200, r.texte));
const commande = (serveur, id, action, params = {}) => serveur.api('POST', `/api/overlays/${id}/commande`, { action, params }).then((r) => assert.equal(r.statut, 200, r.texte));

b.test('effets en direct : un cadeau, des likes, un abonné ou une commande lancent ce qu’ils valent', { horloge: false }, async (p) => {
  const { page, origine, serveur } = p;
  const alice = { nick: 'Alice', unique: 'alice' };
  const galaxie = { type: 'gift', user: alice, gift: { name: 'Galaxy', coins: 1000, count: 1 } };
  for (const [id, envoi, attendu] of [
    ['ov-confettis', () => simuler(serveur, galaxie), '179'],
    ['ov-confettis', () => simuler(serveur, { type: 'follow', user: alice }), '40'],
    ['ov-feu', () => simuler(serveur, galaxie), '6'],
    ['ov-feu', () => commande(serveur, 'ov-feu', 'lancer', { nombre: 3, forme: 'anneau' }), '3'],
    ['ov-coeurs', () => simuler(serveur, { type: 'like', user: alice, likes: { count: 15, total: 1000 } }), '15'],
    ['ov-fontaine', () => simuler(serveur, { type: 'gift', user: alice, gift: { name: 'Rose', coins: 1, count: 5 } }), '7'],
    ['ov-fontaine', () => commande(serveur, 'ov-fontaine', 'lancer'), '10'],
  ]) {
    const trames = suivreTrames(page);
    await page.goto(`${origine}/o/${id}`);
    await trames.attendre(/"t":"etat"/);
    await envoi();
    await page.waitForFunction(() => document.querySelector('.ef')?.dataset.lancers === '1');
    assert.equal(await lire(page, 'dernier'), attendu, id);
    assert.ok(Number(await lire(page, 'pieces')) > 0, id);
    if (id === 'ov-confettis') await p.capture(attendu);
  }
});

b.test('canon en direct : deux tirs de 8 sous un plafond de 10 pièces, le second n’en tire que 2 ; vider', { horloge: false }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-canon`);
  await trames.attendre(/"t":"etat"/);
  await commande(serveur, 'ov-canon', 'tirer', { nombre: 8 });
  await page.waitForFunction(() => document.querySelector('.ef')?.dataset.lancers === '1');
  await commande(serveur, 'ov-canon', 'tirer', { nombre: 8 });
  await page.waitForFunction(() => document.querySelector('.ef')?.dataset.lancers === '2');
  assert.equal(await lire(page, 'dernier'), '2');
  assert.equal(await lire(page, 'pieces'), '10');
  await p.capture();
  await commande(serveur, 'ov-canon', 'vider');
  await page.waitForFunction(() => document.querySelector('.ef')?.dataset.pieces === '0');
});
