// Fils, médias, carrousel et carte VIP dans Chromium : chaque module dans
// chaque habit en démonstration et en vignette, puis contre le vrai serveur
// (événements simulés, commandes, aperçu de l'éditeur).
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';
import { suivreTrames } from './aides/sonde.mjs';

// Type → ce qui dit, dans la page, qu'il montre quelque chose.
const MONTRE = {
  'chat-cadeaux': () => Number(document.querySelector('.fe')?.dataset.lignes) > 0,
  'historique-cadeaux': () => Number(document.querySelector('.fe')?.dataset.lignes) > 0,
  media: () => Boolean(document.querySelector('.md')?.dataset.media),
  jumpscare: () => Boolean(document.querySelector('.js')?.dataset.media),
  'carrousel-cadeaux': () => Number(document.querySelector('.cr')?.dataset.cartes) > 0,
  'carte-vip': () => Boolean(document.querySelector('.cs-panneau')),
};
const widget = async (type) => (await import(`../../web/overlay/widgets/${type}.js`)).default;
const CARRE = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#3ee6ff"/></svg>';

const b = banc({
  fichier: 'widgets-medias',
  fichiers: {
    'overlays.json': [
      overlay('ov-fil', 'chat-cadeaux'),
      overlay('ov-hist', 'historique-cadeaux'),
      overlay('ov-media', 'media', { config: { pause: 0.1 } }),
      overlay('ov-peur', 'jumpscare'),
      overlay('ov-car', 'carrousel-cadeaux'),
      overlay('ov-vip', 'carte-vip'),
    ],
    'medias/carre.svg': CARRE,
  },
});

for (const type of Object.keys(MONTRE)) {
  b.test(`${type} : chaque habit en démonstration et en vignette`, async (p) => {
    const { page, origine } = p;
    const erreurs = [];
    page.on('console', (m) => m.type() === 'error' && erreurs.push(m.text()));
    const w = await widget(type);
    await page.setViewportSize({ width: Math.min(1080, w.taille.l), height: Math.min(960, w.taille.h) });
    for (const skin of w.skins) {
      for (const vignette of [false, true]) {
        await page.goto(`${origine}/o/demo/${type}/${skin.id}${vignette ? '/vignette' : ''}`);
        await page.waitForFunction(() => document.querySelector('.kyv-cadre')?.childElementCount > 0);
        await page.clock.runFor(vignette ? 800 : 2500);
        assert.ok(await page.evaluate(MONTRE[type]), `${skin.id}${vignette ? ' (vignette)' : ''} : quelque chose se voit`);
        if (!vignette) {
          await page.evaluate(() => Promise.all(document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished.catch(() => {}))));
          await p.capture(skin.id);
        }
      }
    }
    assert.deepEqual(erreurs, [], 'erreurs de console');
  });
}

const ouvrir = async (page, origine, id) => {
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/${id}`);
  await trames.attendre(/"t":"etat"/);
  return trames;
};

b.test('chat + cadeaux en direct : un message, un cadeau et un abonné, chacun dans son style ; un pseudo en HTML reste du texte', { horloge: false, largeur: 420, hauteur: 620 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = await ouvrir(page, origine, 'ov-fil');
  await page.evaluate(() => (window.__pris = false));
  const lina = { nick: 'Lina', unique: 'lina' };
  await serveur.api('POST', '/api/simuler', { type: 'chat', comment: '!so @toto', user: lina });
  await serveur.api('POST', '/api/simuler', { type: 'chat', comment: 'salut exemple.com', user: lina });
  await serveur.api('POST', '/api/simuler', { type: 'gift', user: lina, gift: { name: 'Rose', coins: 1, count: 5 } });
  await serveur.api('POST', '/api/simuler', { type: 'follow', user: { nick: '<img src=x onerror="window.__pris=true">', unique: 'piege' } });
  await serveur.api('POST', '/api/simuler', { type: 'join', user: lina });
  await trames.attendre(/"type":"join"/);
  await page.waitForFunction(() => document.querySelector('.fe')?.dataset.lignes === '3');
  const lignes = await page.locator('.fe-ligne').evaluateAll((l) => l.map((n) => [n.dataset.sorte, n.querySelector('.fe-texte').textContent]));
  assert.deepEqual(lignes, [['chat', 'salut 🔗'], ['gift', 'envoie 5 × Rose'], ['follow', 'te suit maintenant']]);
  assert.equal(await page.locator('.fe-nom').nth(2).textContent(), '<img src=x oner…');
  assert.equal(await page.evaluate(() => window.__pris), false);
  assert.equal(await page.locator('.fe img[src="x"]').count(), 0);
  await p.capture();
});

b.test('derniers cadeaux en direct : la suite d’une série reprend sa ligne, un gros cadeau est mis en avant', { horloge: false, largeur: 420, hauteur: 560 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = await ouvrir(page, origine, 'ov-hist');
  const lina = { nick: 'Lina', unique: 'lina', id: 'u-lina' };
  await serveur.api('POST', '/api/simuler', { type: 'gift', user: lina, gift: { id: 5655, name: 'Rose', coins: 1, count: 2 } });
  await serveur.api('POST', '/api/simuler', { type: 'gift', user: lina, gift: { id: 5655, name: 'Rose', coins: 1, count: 3 } });
  await serveur.api('POST', '/api/simuler', { type: 'gift', user: { nick: 'Théo', unique: 'theo', id: 'u-theo' }, gift: { id: 6, name: 'Galaxy', coins: 1000, count: 1 } });
  await trames.attendre(/"name":"Galaxy"/);
  await page.waitForFunction(() => document.querySelector('.fe')?.dataset.lignes === '2');
  const lignes = await page.locator('.fe-ligne').evaluateAll((l) => l.map((n) => [n.querySelector('.fe-nom').textContent, n.dataset.nombre, n.hasAttribute('data-gros')]));
  assert.deepEqual(lignes, [['Lina', '5', false], ['Théo', '1', true]]);
  await p.capture();
});

b.test('média : une image sous /medias/ se montre, une adresse http non ; jumpscare de même', { horloge: false, largeur: 640, hauteur: 480 }, async (p) => {
  const { page, origine, serveur } = p;
  await ouvrir(page, origine, 'ov-media');
  // Toute image posée dans la page est notée.
  await page.evaluate(() => {
    window.__srcs = [];
    new MutationObserver((ms) => ms.forEach((m) => m.addedNodes.forEach((n) => n.querySelectorAll?.('img, video').forEach((i) => window.__srcs.push(i.getAttribute('src')))))).observe(document.body, { subtree: true, childList: true });
  });
  const cmd = (id, action, params) => serveur.api('POST', `/api/overlays/${id}/commande`, { action, params });
  assert.equal((await cmd('ov-media', 'afficher', { media: 'http://exemple.com/a.png', duree: 2 })).statut, 200);
  await cmd('ov-media', 'afficher', { media: '/medias/carre.svg', duree: 30, texte: 'Bravo {pseudo}' });
  await page.waitForFunction(() => document.querySelector('.md')?.dataset.media === '/medias/carre.svg');
  assert.deepEqual(await page.evaluate(() => window.__srcs), ['/medias/carre.svg']);
  assert.equal(await page.locator('.md-texte').textContent(), 'Bravo QVN Studio Test');
  await page.waitForFunction(() => document.querySelector('.md-media')?.complete && document.querySelector('.md-media').naturalWidth > 0);
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {}))));
  await p.capture('media');
  await cmd('ov-media', 'cacher');
  await page.waitForFunction(() => !document.querySelector('.md')?.dataset.media && !document.querySelector('.md-boite'));

  await ouvrir(page, origine, 'ov-peur');
  await cmd('ov-peur', 'lancer', { media: 'http://exemple.com/peur.png' });
  await cmd('ov-peur', 'lancer', { media: '/medias/carre.svg', duree: 20 });
  await page.waitForFunction(() => document.querySelector('.js')?.dataset.media === '/medias/carre.svg');
  assert.equal(await page.locator('.js-media').getAttribute('src'), '/medias/carre.svg');
  await cmd('ov-peur', 'vider');
  await page.waitForFunction(() => !document.querySelector('.js-scene'));
});

b.test('carrousel : le panneau d’un aperçu nourri fait les cartes, un cadeau reçu allume la sienne', { largeur: 900, hauteur: 260 }, async (p) => {
  const { page, origine } = p;
  await page.goto(`${origine}/essais/parente.html?src=${encodeURIComponent('/o/ov-car/apercu')}`);
  const cadre = page.frameLocator('iframe');
  await cadre.locator('.cr').waitFor();
  const apercu = page.frames().find((f) => f.url().includes('/apercu'));
  const poster = (m) => page.evaluate((m) => document.querySelector('iframe').contentWindow.postMessage({ kyv: 1, ...m }, location.origin), m);
  assert.equal(await apercu.evaluate(() => document.querySelector('.cr').dataset.cartes), '0');
  const panneau = [
    { gift: { id: 5655, name: 'Rose', coins: 1 }, nom: 'Applaudir' },
    { gift: { id: 6064, name: 'GG', coins: 1 }, nom: 'Danse' },
  ];
  await poster({ t: 'donnees', d: { panneau } });
  await apercu.waitForFunction(() => document.querySelector('.cr').dataset.cartes === '2');
  assert.deepEqual(await cadre.locator('.cr-carte:not([data-double]) .cr-nom').allTextContents(), ['Rose', 'GG']);
  await poster({ t: 'evt', d: { type: 'gift', id: 'e1', user: { nick: 'Lina' }, gift: { id: 6064, name: 'GG', coins: 1, count: 1 } } });
  await apercu.waitForFunction(() => document.querySelectorAll('.cr-carte[data-allume]').length > 0);
  const allumees = await cadre.locator('.cr-carte[data-allume] .cr-nom').allTextContents();
  assert.deepEqual(new Set(allumees), new Set(['GG']));
  assert.equal(allumees.length, await cadre.locator('.cr-carte .cr-nom', { hasText: 'GG' }).count(), 'la carte et ses copies de la piste');
  await page.clock.runFor(2000);
  assert.equal(await cadre.locator('.cr-carte[data-allume]').count(), 0);
});

b.test('carte VIP : rien sur une page en direct, même pour un VIP ; deux cartes d’exemple en aperçu ; « cacher »', { horloge: false, largeur: 800, hauteur: 600 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = await ouvrir(page, origine, 'ov-vip');
  await serveur.api('POST', '/api/simuler', { type: 'chat', comment: '!overlay', user: { nick: 'Lina', unique: 'lina' }, vip: { pseudo: 'lina', nom: 'Lina', regles: [] } });
  await trames.attendre(/"type":"chat"/);
  await attendre(async () => (await page.evaluate(() => document.querySelector('.cv') !== null)) || null);
  assert.equal(await page.locator('.cs-panneau').count(), 0);
  assert.equal(await page.evaluate(() => document.querySelector('.kyv-cadre').innerText.trim()), '');
  await page.goto(`${origine}/essais/parente.html?src=${encodeURIComponent('/o/ov-vip/apercu')}`);
  const cadre = page.frameLocator('iframe');
  await cadre.locator('.cs-panneau').first().waitFor();
  assert.equal(await cadre.locator('.cs-nom').first().textContent(), 'Lina');
  assert.ok((await cadre.locator('.cs-ligne').allTextContents()).some((t) => t.includes('Sa WIN')));
  await attendre(async () => (await cadre.locator('.cs-nom').last().textContent()) === 'Théo' || null, { max: 9000, pas: 200 });
  await serveur.api('POST', '/api/overlays/ov-vip/commande', { action: 'cacher' });
  await cadre.locator('.cs-panneau').waitFor({ state: 'detached' });
});
