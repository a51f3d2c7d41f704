// Page d'écran : toile mise à l'échelle et centrée, cadres cachés mais
// chargés, déplacements sans rechargement, écran supprimé vidé.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';

const elements = [
  { id: 'haut', overlay: 'ov-a', nom: 'Titre', x: 40, y: 60, l: 1000, h: 500 },
  { id: 'cache', overlay: 'ov-b', x: 40, y: 700, l: 1000, h: 400, visible: false },
  { id: 'bas', overlay: 'ov-c', x: 140, y: 1250, l: 800, h: 400, opacite: 0.8, z: 4 },
  { nom: 'sans overlay', x: 0, y: 0 },
];

const b = banc({
  fichier: 'ecran',
  fichiers: {
    'overlays.json': [
      overlay('ov-a', 'sonde', { config: { titre: 'En haut' } }),
      overlay('ov-b', 'sonde', { config: { titre: 'Caché' } }),
      overlay('ov-c', 'sonde', { skin: 'jeu-starhop', config: { titre: 'En bas' } }),
    ],
    'ecrans.json': [
      { id: 'ecran-1', nom: 'Mon écran', l: 1080, h: 1920, fond: '', elements, cree: 1, maj: 1 },
      { id: 'ecran-2', nom: 'À supprimer', l: 1080, h: 1920, fond: '#202040', elements: [{ overlay: 'ov-a' }], cree: 1, maj: 1 },
    ],
  },
});

// Chaque cadre a monté sa sonde ; rend les cadres par clé.
async function cadresMontes(page, n) {
  await page.waitForFunction((n) => document.querySelectorAll('.el').length === n, n);
  const r = {};
  for (const el of await page.locator('.el').all()) {
    const cle = await el.getAttribute('data-cle');
    const cadre = await (await el.locator('iframe').elementHandle()).contentFrame();
    await cadre.waitForFunction(() => window.__sonde?.some((x) => x.crochet === 'creer'));
    r[cle] = { el, cadre };
  }
  return r;
}

const boite = (loc) => loc.evaluate((e) => {
  const r = e.getBoundingClientRect();
  return { x: r.x, y: r.y, l: r.width, h: r.height };
});

b.test('1080 × 1920 dans une fenêtre de 540 × 960 : demi-échelle, centré', { largeur: 540, hauteur: 960 }, async (p) => {
  const { page, origine } = p;
  await page.goto(`${origine}/e/ecran-1`);
  const cadres = await cadresMontes(page, 3);
  assert.deepEqual(await boite(page.locator('#toile')), { x: 0, y: 0, l: 540, h: 960 });
  assert.deepEqual(await boite(cadres.haut.el), { x: 20, y: 30, l: 500, h: 250 });
  assert.deepEqual(await boite(cadres.bas.el), { x: 70, y: 625, l: 400, h: 200 });
  const styles = await page.evaluate(() =>
    [...document.querySelectorAll('.el')].map((e) => [e.dataset.cle, getComputedStyle(e).visibility, e.style.opacity, e.style.zIndex, e.querySelector('iframe').title]),
  );
  assert.deepEqual(styles, [
    ['haut', 'visible', '1', '1', 'Titre'],
    ['cache', 'hidden', '0', '2', 'overlay'],
    ['bas', 'visible', '0.8', '5', 'overlay'],
  ]);
  // Caché mais chargé : sa sonde a son état et sa taille.
  const creer = await cadres.cache.cadre.evaluate(() => window.__sonde[0].d);
  assert.equal(creer.config.titre, 'Caché');
  assert.deepEqual([creer.largeur, creer.hauteur], [1000, 400]);
  assert.equal(await cadres.cache.cadre.evaluate(() => location.pathname), '/o/ov-b');
  await p.capture('trois-cadres');

  // Fenêtre plus large : la toile reste à demi-échelle, centrée.
  await page.setViewportSize({ width: 640, height: 960 });
  assert.deepEqual(await boite(page.locator('#toile')), { x: 50, y: 0, l: 540, h: 960 });
});

b.test("?apercu : chaque cadre ouvre l'aperçu muet", { largeur: 540, hauteur: 960 }, async ({ page, origine }) => {
  await page.goto(`${origine}/e/ecran-1?apercu`);
  const cadres = await cadresMontes(page, 3);
  for (const { cadre } of Object.values(cadres)) assert.match(await cadre.evaluate(() => location.pathname), /^\/o\/ov-[abc]\/apercu$/);
});

b.test("un PUT qui déplace un élément ne recharge aucun cadre", { largeur: 540, hauteur: 960 }, async ({ page, origine, serveur }) => {
  await page.goto(`${origine}/e/ecran-1`);
  const cadres = await cadresMontes(page, 3);
  for (const { cadre } of Object.values(cadres)) await cadre.evaluate(() => (window.__marque = 'même document'));
  const deplaces = elements.map((e) => (e.id === 'bas' ? { ...e, x: 240, y: 1300 } : e));
  const r = await serveur.api('PUT', '/api/ecrans/ecran-1', { elements: deplaces });
  assert.equal(r.statut, 200, r.texte);
  await page.waitForFunction(() => document.querySelector('.el[data-cle="bas"]').style.left === '240px');
  assert.deepEqual(await boite(cadres.bas.el), { x: 120, y: 650, l: 400, h: 200 });
  for (const { cadre } of Object.values(cadres)) assert.equal(await cadre.evaluate(() => window.__marque), 'même document');
});

b.test('un écran supprimé se vide en 4 s', { largeur: 540, hauteur: 960 }, async ({ page, origine, serveur }) => {
  await page.goto(`${origine}/e/ecran-2`);
  await cadresMontes(page, 1);
  assert.equal(await page.locator('#toile').evaluate((t) => getComputedStyle(t).backgroundColor), 'rgb(32, 32, 64)');
  assert.equal((await serveur.api('DELETE', '/api/ecrans/ecran-2')).statut, 200);
  const lu = page.waitForResponse((r) => r.url().endsWith('/e/ecran-2/infos') && r.status() === 404);
  await page.clock.runFor(4000);
  await lu;
  await page.waitForFunction(() => document.querySelectorAll('.el').length === 0);
});
