// Classements et records dans Chromium : chaque module dans chaque habit en
// démonstration et en vignette, une liste nourrie par l'aperçu de l'éditeur,
// « afficher » et « masquer », un nouveau record.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';

const TYPES = [
  'classement-points', 'classement-likes', 'classement-tiktok', 'classement-alterne', 'top-semaine', 'top-mois',
  'top-semaine-mois-alterne', 'records-campagne', 'top-cadeau', 'top-combo', 'top-alterne', 'mon-classement',
  'classement-gaming', 'score-spectateur',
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

b.test('mon classement : « #7 Lina » quelques secondes, une fois par 45 s, sauf sur « montrer »', { largeur: 520, hauteur: 170 }, async (p) => {
  const { page, origine } = p;
  await monterIci(page, origine, 'mon-classement', { donnees: {} }, { largeur: 520, hauteur: 170 });
  const lina = { id: '1', nick: 'Lina', stats: { rang: 7, points: 1840, rangLive: 2, pointsLive: 30 } };
  const montre = () => page.evaluate(() => document.querySelector('.cc').dataset.montre ?? '');
  await envoyer(page, { t: 'evt', d: { type: 'chat', comment: 'salut', user: lina } });
  assert.equal(await montre(), '#7 Lina');
  await finAnimations(page);
  await p.capture();
  await page.clock.runFor(4100);
  assert.equal(await montre(), '');
  await envoyer(page, { t: 'evt', d: { type: 'gift', gift: { name: 'Rose', coins: 1, count: 1 }, user: lina } });
  assert.equal(await montre(), '', 'pas deux fois en 45 s');
  await envoyer(page, { t: 'evt', d: { type: 'like', likes: { count: 1 }, user: { id: '2', nick: 'Théo', stats: { rang: 3 } } } });
  assert.equal(await montre(), '', 'les likes ne déclenchent pas');
  await envoyer(page, commande('montrer', {}, { type: 'chat', user: lina }));
  assert.equal(await montre(), '#7 Lina');
});

b.test('score du spectateur : points, rang, écart avec celui de devant, rien pour le premier', { largeur: 620, hauteur: 210 }, async (p) => {
  const { page, origine } = p;
  const classements = { points: [rang('Alice', 5000), rang('Théo', 3000)].map((x, i) => ({ ...x, rang: i + 1 })) };
  await monterIci(page, origine, 'score-spectateur', { donnees: { classements } }, { largeur: 620, hauteur: 210 });
  const gift = { name: 'Rose', coins: 1, count: 5 };
  await envoyer(page, { t: 'evt', d: { type: 'gift', gift, user: { id: 'id-Théo', nick: 'Théo', stats: { points: 3000, rang: 2 } } } });
  assert.equal(await page.locator('.cc').getAttribute('data-ecart'), 'Encore 2\u00a0001 points pour dépasser Alice');
  await page.clock.runFor(1000);
  await finAnimations(page);
  assert.deepEqual(await page.locator('.cc-ligne').allTextContents(), ['#2', 'vient d’envoyer 5 × Rose', '3\u00a0000 points', 'Encore 2\u00a0001 points pour dépasser Alice']);
  await p.capture();
  await envoyer(page, commande('cacher'));
  await envoyer(page, { t: 'evt', d: { type: 'gift', gift, user: { id: 'id-Alice', nick: 'Alice', stats: { points: 5000, rang: 1 } } } });
  assert.equal(await page.locator('.cc').getAttribute('data-montre'), 'Alice');
  assert.equal(await page.locator('.cc').getAttribute('data-ecart'), '');
});

b.test('classement gaming : un cadeau de test fait « +100 » sans compter, un vrai compte, l’heure suivante repart', { largeur: 560, hauteur: 200 }, async (p) => {
  const { page, origine } = p;
  const tiktok = (points, finHeure, r = 12) => ({
    classementTikTok: { rangs: [{ type: '10', rang: r, texte: `Top ${r} Gaming`, fin: 0, maj: 1 }], pointsHeure: points, pointsJour: points, finHeure },
  });
  await monterIci(page, origine, 'classement-gaming', { donnees: tiktok(500, 0) }, { largeur: 560, hauteur: 200 });
  const fin = (await page.evaluate(() => Date.now())) + 754000;
  await envoyer(page, { t: 'donnees', d: tiktok(500, fin) });
  assert.equal(await page.locator('.cc-rang').textContent(), '#12');
  assert.equal(await page.locator('.cg-marque').textContent(), '');
  assert.match(await page.locator('.cc-ligne').first().textContent(), /^Nouveau classement dans 12:3[34]$/);
  const cadeau = (test) => ({ t: 'evt', d: { type: 'gift', test, gift: { name: 'Confettis', coins: 100, count: 1 }, user: { nick: 'Lina' } } });
  await envoyer(page, cadeau(true));
  assert.equal(await page.locator('.cc').getAttribute('data-bulle'), '+100');
  assert.equal(await page.locator('.cc').getAttribute('data-points'), '500');
  await envoyer(page, cadeau(false));
  assert.equal(await page.locator('.cc').getAttribute('data-points'), '600');
  await envoyer(page, { t: 'donnees', d: tiktok(550, fin, 8) });
  assert.equal(await page.locator('.cc').getAttribute('data-points'), '600');
  assert.equal(await page.locator('.cg-fleche').textContent(), '▲ 4');
  assert.equal(await page.locator('.cg-marque').textContent(), 'TOP 10');
  await finAnimations(page);
  await p.capture();
  await envoyer(page, { t: 'donnees', d: tiktok(20, fin + 3600000, 8) });
  assert.equal(await page.locator('.cc').getAttribute('data-points'), '20');
});
