// Widgets de l'administrateur dans Chromium : chaque module dans chaque habit
// en démonstration et en vignette, puis une série reçue par l'aperçu, un film
// d'abonné et des entrées VIP contre le vrai serveur.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';
import { suivreTrames } from './aides/sonde.mjs';

const MONTRE = {
  'oska-splash': () => Number(document.querySelector('.sp')?.dataset.lances) > 0,
  'oska-abonnes': () => Boolean(document.querySelector('.oa')?.dataset.film),
  'oska-entree-vip': () => Boolean(document.querySelector('.ev')?.dataset.vip),
};
const widget = async (type) => (await import(`../../web/overlay/widgets/${type}.js`)).default;
const CARRE = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#ff5bd6"/></svg>';

const b = banc({
  fichier: 'widgets-oska',
  fichiers: {
    'overlays.json': [overlay('ov-splash', 'oska-splash'), overlay('ov-abo', 'oska-abonnes', { config: { theme: 'ballon' } }), overlay('ov-vip', 'oska-entree-vip')],
    'medias/carre.svg': CARRE,
  },
});

// Compte les sons joués par un élément audio (page muette : aucun).
const compterAudio = (page) =>
  page.addInitScript(() => {
    window.__audio = 0;
    const A = window.Audio;
    window.Audio = function (...a) {
      window.__audio++;
      return new A(...a);
    };
  });

for (const type of Object.keys(MONTRE)) {
  b.test(`${type} : chaque habit en démonstration et en vignette`, async (p) => {
    const { page, origine } = p;
    const erreurs = [];
    page.on('console', (m) => m.type() === 'error' && erreurs.push(m.text()));
    const w = await widget(type);
    const k = Math.min(1, 960 / w.taille.h, 1280 / w.taille.l);
    await page.setViewportSize({ width: Math.round(w.taille.l * k), height: Math.round(w.taille.h * k) });
    for (const skin of w.skins) {
      for (const vignette of [false, true]) {
        await page.goto(`${origine}/o/demo/${type}/${skin.id}${vignette ? '/vignette' : ''}`);
        await page.waitForFunction(() => document.querySelector('.kyv-cadre')?.childElementCount > 0);
        // Films et photos se chargent en temps réel : horloge et temps réel ensemble.
        await attendre(async () => {
          await page.clock.runFor(100);
          return page.evaluate(MONTRE[type]);
        }, { max: 20000, pas: 20 });
        if (!vignette) {
          // Le nom du VIP est écrit vers 3,5 s ; le film d'abonné montre sa plaque.
          await page.clock.runFor(type === 'oska-entree-vip' ? 3300 : type === 'oska-abonnes' ? 1500 : 600);
          await p.capture(skin.id);
        }
      }
    }
    assert.deepEqual(erreurs, [], 'erreurs de console');
  });
}

b.test('splash : une série de 10 reçue par l’aperçu n’est lancée qu’à sa fin, 10 fois', { largeur: 540, hauteur: 960 }, async (p) => {
  const { page, origine } = p;
  await page.goto(`${origine}/essais/parente.html?src=${encodeURIComponent('/o/ov-splash/apercu')}`);
  await page.evaluate(() => {
    const f = document.querySelector('iframe');
    f.width = 540;
    f.height = 960;
  });
  const cadre = page.frameLocator('iframe');
  await cadre.locator('.sp').waitFor({ state: 'attached' });
  const apercu = page.frames().find((f) => f.url().includes('/apercu'));
  const poster = (d) => page.evaluate((d) => document.querySelector('iframe').contentWindow.postMessage({ kyv: 1, t: 'evt', d }, location.origin), d);
  const user = { id: 'u-lina', unique: 'lina', nick: 'Lina' };
  for (let i = 1; i <= 9; i++) await poster({ type: 'gift', id: `s${i}`, user, gift: { id: 5655, name: 'Rose', coins: 1, count: 1, total: i, streak: true, end: false, groupe: 'g' } });
  await page.clock.runFor(2000);
  assert.equal(await apercu.evaluate(() => document.querySelector('.sp').dataset.lances), '0');
  await poster({ type: 'gift', id: 's10', user, gift: { id: 5655, name: 'Rose', coins: 1, count: 0, total: 10, streak: false, end: true, groupe: 'g' } });
  // Les lancers partent sur l'horloge de la page, leurs vols (animations
  // d'élément) finissent en temps réel : les deux avancent ensemble.
  await attendre(async () => {
    await page.clock.runFor(200);
    return (await apercu.evaluate(() => document.querySelector('.sp').dataset.colles)) === '10';
  }, { max: 20000, pas: 50 });
  assert.equal(await apercu.evaluate(() => document.querySelector('.sp').dataset.lances), '10');
  assert.deepEqual(new Set(await cadre.locator('.sp-nom').allTextContents()), new Set(['Lina']));
  await p.capture();
  await page.evaluate(() => document.querySelector('iframe').contentWindow.postMessage({ kyv: 1, t: 'commande', d: { action: 'vider' } }, location.origin));
  await attendre(async () => {
    await page.clock.runFor(200);
    return apercu.evaluate(() => document.querySelectorAll('.sp-colle').length === 0);
  }, { max: 20000, pas: 50 });
});

b.test('abonnés en 3D : un abonné simulé arrive dans son film avec sa photo et son nom, une seule fois', { horloge: false, largeur: 1280, hauteur: 720 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-abo`);
  await trames.attendre(/"t":"etat"/);
  const suivre = () => serveur.api('POST', '/api/simuler', { type: 'follow', user: { id: 'u-lina', nick: 'Lina', unique: 'lina' } });
  await suivre();
  await page.waitForFunction(() => document.querySelector('.oa')?.dataset.film === 'ballon');
  await page.waitForFunction(() => document.querySelector('.oa-plaque[data-visible]'), null, { timeout: 8000 });
  assert.equal(await page.locator('.oa-nom').textContent(), 'Lina');
  assert.equal(await page.locator('.oa-phrase').textContent(), 'vient de s’abonner !');
  assert.equal(await page.locator('.oa-photo').evaluate((i) => i.style.visibility), 'visible');
  await p.capture();
  await suivre();
  await trames.attendre(/"type":"follow"/, 2);
  await page.waitForFunction(() => !document.querySelector('.oa')?.dataset.film, null, { timeout: 10000 });
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal(await page.evaluate(() => document.querySelector('.oa').dataset.films), '1', 'le même abonné une fois par vie de page');
});

b.test('entrée VIP : deux arrivées de test avec une carte jouent deux entrées, son intégré en direct, rien en aperçu', { horloge: false, largeur: 540, hauteur: 960 }, async (p) => {
  const { page, origine, serveur } = p;
  await compterAudio(page);
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-vip`);
  await trames.attendre(/"t":"etat"/);
  const vip = { pseudo: 'lina', nom: 'Lina', photo: '', entree: { mode: 'cinema', media: '', son: '', volume: 0 } };
  const user = { nick: 'Lina', unique: 'lina', id: 'u-lina' };
  for (let i = 0; i < 2; i++) assert.equal((await serveur.api('POST', '/api/simuler', { type: 'join', user, vip })).statut, 200);
  await page.waitForFunction(() => document.querySelector('.ev')?.dataset.vip === 'Lina');
  await new Promise((r) => setTimeout(r, 3300));
  await p.capture('film');
  await page.waitForFunction(() => document.querySelector('.ev').dataset.jouees === '2', null, { timeout: 15000 });
  assert.ok((await page.evaluate(() => window.__audio)) >= 1, 'le son intégré joue en direct');
  // L'entrée d'un VIP qui a son média : l'image sous /medias/.
  await serveur.api('POST', '/api/simuler', { type: 'chat', comment: 'coucou', user: { nick: 'Théo', unique: 'theo' }, vip: { pseudo: 'theo', nom: 'Théo', entree: { mode: 'media', media: '/medias/carre.svg', son: '', volume: 0 } } });
  await page.waitForFunction(() => document.querySelector('.ev-media')?.getAttribute('src') === '/medias/carre.svg', null, { timeout: 15000 });
  // Page muette de l'éditeur : l'entrée joue sans aucun son.
  await page.goto(`${origine}/essais/parente.html?src=${encodeURIComponent('/o/ov-vip/apercu')}`);
  const cadre = page.frameLocator('iframe');
  await cadre.locator('.ev').waitFor({ state: 'attached' });
  await attendre(async () => page.frames().find((f) => f.url().includes('/apercu')));
  const apercu = page.frames().find((f) => f.url().includes('/apercu'));
  await page.evaluate((d) => document.querySelector('iframe').contentWindow.postMessage({ kyv: 1, t: 'evt', d }, location.origin), { type: 'join', id: 'j1', test: true, user, vip });
  await apercu.waitForFunction(() => document.querySelector('.ev')?.dataset.vip === 'Lina');
  assert.equal(await apercu.evaluate(() => window.__audio), 0);
});

b.test('entrée VIP en vidéo : jouée jusqu’à sa fin à son volume en direct, coupée sur la page muette de l’éditeur', { horloge: false, largeur: 540, hauteur: 960 }, async (p) => {
  const { page, origine, serveur } = p;
  // Un de nos films sert de vidéo d'entrée, posé dans les médias de l'instance.
  const fs = await import('node:fs');
  fs.copyFileSync(new URL('../../web/overlay/anims/abonnes/fusee.webm', import.meta.url), `${serveur.donnees}/medias/entree.webm`);
  const vip = { pseudo: 'zoe', nom: 'Zoé', entree: { mode: 'media', media: '/medias/entree.webm', son: '', volume: 0, volumeMedia: 100 } };
  const user = { nick: 'Zoé', unique: 'zoe', id: 'u-zoe' };
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-vip`);
  await trames.attendre(/"t":"etat"/);
  await serveur.api('POST', '/api/simuler', { type: 'join', user, vip });
  await page.waitForFunction(() => document.querySelector('video.ev-media')?.currentTime > 0.5, null, { timeout: 15000 });
  // Sans geste de l'utilisateur ce Chromium refuse le son : la vidéo est
  // relancée muette et joue quand même ; son volume est (volumeMedia / 100)².
  assert.deepEqual(await page.locator('video.ev-media').evaluate((v) => [v.getAttribute('src'), v.volume]), ['/medias/entree.webm', 1]);
  await p.capture('video');
  await page.waitForFunction(() => !document.querySelector('.ev-media') && !document.querySelector('.ev').dataset.vip, null, { timeout: 15000 });
  await page.goto(`${origine}/essais/parente.html?src=${encodeURIComponent('/o/ov-vip/apercu')}`);
  await page.frameLocator('iframe').locator('.ev').waitFor({ state: 'attached' });
  const apercu = await attendre(async () => page.frames().find((f) => f.url().includes('/apercu')));
  await page.evaluate((d) => document.querySelector('iframe').contentWindow.postMessage({ kyv: 1, t: 'evt', d }, location.origin), { type: 'join', id: 'j2', test: true, user, vip });
  await apercu.waitForFunction(() => document.querySelector('video.ev-media'));
  assert.equal(await apercu.evaluate(() => document.querySelector('video.ev-media').muted), true);
});
