// Pages de démonstration : /o/demo/<type>/<habit>[/vignette] sur le serveur,
// et le fragment #demo/... sur un simple serveur de fichiers.
import assert from 'node:assert/strict';

import { avancerJusqua, banc } from './aides/navigateur.mjs';
import { serveurStatique } from './aides/statique.mjs';

const b = banc({ fichier: 'overlay-demo' });

const evenements = (page) =>
  page.evaluate(() => window.__sonde.filter((n) => n.crochet === 'evenement').map((n) => n.d));

b.test('démo sur le serveur : faux événements et instantané, décor du thème', { largeur: 600, hauteur: 300 }, async (p) => {
  const { page, origine } = p;
  const demandes = [];
  page.on('request', (r) => demandes.push(new URL(r.url()).pathname));
  await page.goto(`${origine}/o/demo/sonde/jeu-starhop`);
  await page.waitForFunction(() => window.__sonde?.some((n) => n.crochet === 'creer'));
  const creer = await page.evaluate(() => window.__sonde[0]);
  assert.equal(creer.demo, true);
  assert.equal(creer.d.apercu, false);
  assert.deepEqual(creer.d.donnees.sort(), ['battle', 'classementTikTok', 'classements', 'derniers', 'live', 'panneau', 'records']);
  assert.equal(await page.locator('.kyv-decor-piece').count(), 4);
  await page.clock.runFor(3000);
  const evts = await evenements(page);
  const compte = (t) => evts.filter((e) => e.type === t).length;
  assert.deepEqual([compte('gift'), compte('like'), compte('chat')], [2, 2, 1]);
  assert.ok(evts.every((e) => e.test === true));
  // Les images des faux cadeaux viennent du catalogue ; rien d'autre n'est lu.
  const rose = await page.evaluate(() => window.__sondeCtxDemo.cadeau({ name: 'Rose' }));
  assert.equal(rose, '/img/cadeaux/rose.svg');
  assert.ok(demandes.includes('/cadeaux-tiktok.json'));
  assert.deepEqual(demandes.filter((d) => d.startsWith('/api/') || d.endsWith('/infos')), []);
  await p.capture('demo');
});

b.test('vignette de démo : aperçu, rythme 0,6', async ({ page, origine }) => {
  await page.goto(`${origine}/o/demo/sonde/base/vignette`);
  await page.waitForFunction(() => window.__sonde?.some((n) => n.crochet === 'creer'));
  assert.equal(await page.evaluate(() => window.__sonde[0].d.apercu), true);
  await page.clock.runFor(3000);
  const evts = await evenements(page);
  // 1,1 s / 0,6 : un seul like en 3 s.
  assert.equal(evts.filter((e) => e.type === 'like').length, 1);
});

b.test('#demo sans serveur : images prises telles quelles, aucune API', async ({ page, serveur }) => {
  const statique = await serveurStatique(serveur.web);
  try {
    await page.goto(`${statique.origine}/overlay/overlay.html#demo/sonde/jeu-starhop`);
    await page.waitForFunction(() => window.__sonde?.some((n) => n.crochet === 'creer'));
    const images = await page.evaluate(() => [
      window.__sondeCtxDemo.image('https://exemple.com/a.png'),
      window.__sondeCtxDemo.image('//exemple.com/a.png'),
    ]);
    assert.deepEqual(images, ['https://exemple.com/a.png', '']);
    await avancerJusqua(page, () => window.__sonde.some((n) => n.crochet === 'evenement'), { max: 1000 });
    assert.deepEqual(statique.demandes.filter((d) => d.startsWith('/api/') || d.startsWith('/o/')), []);
    assert.ok(statique.demandes.includes('/cadeaux-tiktok.json'));
  } finally {
    await statique.fermer();
  }
});
