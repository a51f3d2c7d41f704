// Classements et records dans Chromium : chaque module dans chaque habit en
// démonstration et en vignette, une liste nourrie par l'aperçu de l'éditeur,
// « afficher » et « masquer », un nouveau record.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';

const TYPES = [
  'classement-points', 'classement-likes', 'classement-tiktok', 'classement-alterne', 'top-semaine', 'top-mois',
  'top-semaine-mois-alterne', 'records-campagne', 'top-cadeau', 'top-combo', 'top-alterne',
];
const widget = async (type) => (await import(`../../web/overlay/widgets/${type}.js`)).default;

const b = banc({
  fichier: 'widgets-classements',
  fichiers: { 'overlays.json': [overlay('ov-top', 'classement-points')] },
});

function suivreConsole(page) {
  const erreurs = [];
  page.on('console', (m) => m.type() === 'error' && erreurs.push(m.text()));
  return erreurs;
}

for (const type of TYPES) {
  b.test(`${type} : chaque habit en démonstration et en vignette`, async (p) => {
    const { page, origine } = p;
    const erreurs = suivreConsole(page);
    const w = await widget(type);
    await page.setViewportSize({ width: w.taille.l, height: w.taille.h });
    for (const skin of w.skins) {
      for (const vignette of [false, true]) {
        await page.goto(`${origine}/o/demo/${type}/${skin.id}${vignette ? '/vignette' : ''}`);
        await page.waitForFunction(() => document.querySelector('.kyv-cadre')?.childElementCount > 0);
        await page.clock.runFor(vignette ? 800 : 2500);
        assert.ok(await page.evaluate(() => document.querySelector('.kyv-cadre').innerText.trim().length > 0), `${skin.id} : du texte`);
        if (!vignette) await p.capture(skin.id);
      }
    }
    assert.deepEqual(erreurs, [], 'erreurs de console');
  });
}

const finAnimations = (page, dans = page) =>
  dans.evaluate(() =>
    Promise.all(document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished.catch(() => {}))),
  );
const rang = (nick, valeur) => ({ rang: 0, user: { id: `id-${nick}`, unique: nick.toLowerCase(), nick, pic: '' }, valeur, cadeaux: 1 });
const douze = ['Lina', 'Théo', 'Camille', 'Noah', 'Jade', 'Léo', 'Inès', 'Hugo', 'Zoé', 'Nathan', 'Manon', 'Enzo'].map((n, i) => rang(n, 12000 - i * 700));

b.test('un aperçu de Top donateurs nourri de 12 lignes en montre 5 ; une montée porte sa flèche', { largeur: 700, hauteur: 560 }, async (p) => {
  const { page, origine } = p;
  await page.goto(`${origine}/essais/parente.html?src=${encodeURIComponent('/o/ov-top/apercu')}`);
  const cadre = page.frameLocator('iframe');
  await cadre.locator('.cl').waitFor();
  const apercu = page.frames().find((f) => f.url().includes('/apercu'));
  const poster = (d) => page.evaluate((d) => document.querySelector('iframe').contentWindow.postMessage({ kyv: 1, t: 'donnees', d }, location.origin), d);
  await poster({ classements: { points: douze } });
  await apercu.waitForFunction(() => document.querySelector('.cl').dataset.lignes === '5');
  assert.deepEqual(await cadre.locator('.cl-pseudo').allTextContents(), ['Lina', 'Théo', 'Camille', 'Noah', 'Jade']);
  // Léo passe de la 6e à la 2e place.
  const apres = [douze[0], { ...douze[5], valeur: 11800 }, ...douze.slice(1, 5), ...douze.slice(6)];
  await poster({ classements: { points: apres } });
  await apercu.waitForFunction(() => document.querySelector('.cl-ligne[data-cle="id-Léo"]')?.dataset.fleche === '4');
  assert.equal(await cadre.locator('.cl-ligne[data-cle="id-Léo"]').getAttribute('data-rang'), '2');
  await page.clock.runFor(1500);
  await finAnimations(page, apercu);
  await p.capture();
});

async function monterIci(page, origine, type, options = {}, { largeur = 460, hauteur = 520 } = {}) {
  await page.setViewportSize({ width: largeur, height: hauteur });
  await page.goto(`${origine}/essais/widgets.html`);
  await page.evaluate(
    async ({ type, options }) => {
      const { monter } = await import('/overlay/runtime.js');
      window.__m = await monter(document.getElementById('racine'), type, options);
    },
    { type, options },
  );
}
const envoyer = (page, m) => page.evaluate((m) => window.__m.envoyer(m), m);
const commande = (action, params = {}, evt = null) => ({ t: 'commande', d: { action, params, evt, fois: 1 } });
const cache = (page) => page.evaluate(() => document.querySelector('.cl').classList.contains('cl-cache'));

b.test('« afficher » 10 s cache 10 s plus tard, 0 reste ; « masquer » ; la semaine et sa fin', async ({ page, origine }) => {
  await monterIci(page, origine, 'top-semaine', { donnees: { classements: { semaine: douze.slice(0, 3), finSemaine: 0 } } });
  assert.equal(await page.locator('.cl-sous').textContent(), 'fin dans —');
  await envoyer(page, commande('masquer'));
  assert.equal(await cache(page), true);
  await envoyer(page, commande('afficher', { secondes: 10 }));
  assert.equal(await cache(page), false);
  await page.clock.runFor(9900);
  assert.equal(await cache(page), false);
  await page.clock.runFor(200);
  assert.equal(await cache(page), true);
  await envoyer(page, commande('afficher', { secondes: 0 }));
  await page.clock.runFor(60000);
  assert.equal(await cache(page), false);
  // La fin de semaine dans 5 j 07 h (l'horloge de la page part de T0 + 1 s).
  const maintenant = await page.evaluate(() => Date.now());
  await envoyer(page, { t: 'donnees', d: { classements: { semaine: douze.slice(0, 3), finSemaine: maintenant + (5 * 86400 + 7 * 3600 + 30) * 1000 } } });
  assert.equal(await page.locator('.cl-sous').textContent(), 'fin dans 5 j 07 h');
  await envoyer(page, commande('mettre-en-avant', {}, { user: { id: 'id-Théo' } }));
  assert.equal(await page.locator('.cl-ligne[data-cle="id-Théo"]').getAttribute('data-brille'), '1');
});

b.test('classements en alternance : tour à tour après `duree`, et « suivant » tout de suite', async ({ page, origine }) => {
  const classements = { live: douze.slice(0, 4), liveLikes: douze.slice(4, 9) };
  await monterIci(page, origine, 'classement-alterne', { config: { duree: 10, transition: 'aucune' }, donnees: { classements } });
  const vu = () => page.evaluate(() => [document.querySelector('.cl').dataset.source, document.querySelector('.cl-titre').textContent]);
  assert.deepEqual(await vu(), ['live', 'Top donateurs du live']);
  assert.equal(await page.locator('.cl-ligne').count(), 4);
  await page.clock.runFor(10100);
  assert.deepEqual(await vu(), ['liveLikes', 'Top likes du live']);
  assert.equal(await page.locator('.cl-ligne').count(), 5);
  await envoyer(page, commande('suivant'));
  assert.deepEqual(await vu(), ['live', 'Top donateurs du live']);
});

b.test('records : en attente, puis un nouveau record annoncé', { largeur: 720, hauteur: 340 }, async (p) => {
  const { page, origine } = p;
  await monterIci(page, origine, 'records-campagne', { donnees: { records: { cadeau: null, combo: null } } }, { largeur: 720, hauteur: 340 });
  assert.deepEqual(await page.locator('.et-vide').allTextContents(), ['En attente du premier cadeau…', 'Aucune série pour l’instant…']);
  const cadeau = { user: { id: '1', nick: 'Lina' }, gift: { name: 'Galaxie', img: '/img/cadeaux/galaxie.svg', coins: 1000 }, valeur: 1000 };
  const combo = { user: { id: '2', nick: 'Théo' }, gift: { name: 'Rose', img: '/img/cadeaux/rose.svg', coins: 1 }, valeur: 99 };
  await envoyer(page, { t: 'donnees', d: { records: { cadeau, combo } } });
  assert.deepEqual(await page.locator('.et-valeur').allTextContents(), ['1\u00a0000 points', '×99']);
  assert.equal(await page.locator('[data-nouveau="1"]').count(), 2);
  await page.clock.runFor(4100);
  assert.equal(await page.locator('[data-nouveau="1"]').count(), 0);
  // Le même record renvoyé n'est pas nouveau ; une série plus longue l'est.
  await envoyer(page, { t: 'donnees', d: { records: { cadeau, combo: { ...combo, valeur: 120 } } } });
  assert.equal(await page.locator('.et-face[data-quoi="combo"][data-nouveau="1"]').count(), 1);
  assert.equal(await page.locator('.et-face[data-quoi="cadeau"][data-nouveau="1"]').count(), 0);
  await finAnimations(page);
  await p.capture();
});
