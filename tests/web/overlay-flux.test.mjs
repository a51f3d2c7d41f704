// Client de flux de la page d'overlay : WebSocket d'abord, SSE pour de bon
// après quatre fermetures muettes alors que infos répond, reprises toutes les
// 1 à 5 s quand le programme ne répond pas, taille signalée au serveur.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, avancerJusqua, banc, nouvellePage } from './aides/navigateur.mjs';
import { ouvrir } from './aides/sonde.mjs';

const b = banc({
  fichier: 'overlay-flux',
  fichiers: { 'overlays.json': [overlay('ov-flux', 'sonde'), overlay('ov-taille', 'sonde')] },
});

const vuEtat = () => window.__sonde?.some((n) => n.crochet === 'etat');

async function chargee(page, adresse) {
  const ping = page.waitForResponse((r) => r.url().endsWith('/api/ping'));
  await page.goto(adresse);
  await ping;
}

b.test('quatre fermetures sans message alors que infos répond : /flux pour de bon', async ({ page, origine }) => {
  let ouvertures = 0;
  await page.routeWebSocket(/\/o\/ov-flux\/ws/, (ws) => {
    ouvertures++;
    ws.close();
  });
  const flux = [];
  const infos = [];
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (u.pathname === '/o/ov-flux/flux') flux.push(u.search);
    if (u.pathname === '/o/ov-flux/infos') infos.push(u.pathname);
  });
  await chargee(page, `${origine}/o/ov-flux`);
  // Le premier « etat » arrive par le flux SSE.
  const ecoule = await avancerJusqua(page, vuEtat, { pas: 100, max: 30000 });
  assert.equal(ouvertures, 4);
  assert.deepEqual(flux, ['?t=960x540']);
  // infos : la lecture du départ, puis une par fermeture.
  assert.equal(infos.length, 5);
  // Reprises après 1, 2, 3 et 4 s.
  assert.ok(ecoule >= 10000, `${ecoule} ms`);
});

b.test('infos ne répond plus : le WebSocket est repris toutes les 1 à 5 s, jamais /flux', async ({ page, origine }) => {
  let premier = null;
  let tentatives = 0;
  await page.routeWebSocket(/\/o\/ov-flux\/ws/, (ws) => {
    tentatives++;
    if (premier) return ws.close();
    premier = ws;
    ws.connectToServer();
  });
  let infosRepond = true;
  await page.route('**/o/ov-flux/infos', (r) => (infosRepond ? r.fallback() : r.abort('connectionrefused')));
  const flux = [];
  page.on('request', (r) => r.url().includes('/o/ov-flux/flux') && flux.push(r.url()));
  await chargee(page, `${origine}/o/ov-flux`);
  await avancerJusqua(page, vuEtat, { pas: 50, max: 1000 });
  // Le programme « s'arrête » : la connexion tombe, infos ne répond plus.
  infosRepond = false;
  premier.close();
  const avant = tentatives;
  for (let i = 0; i < 200; i++) await page.clock.runFor(100);
  const reprises = tentatives - avant;
  assert.ok(reprises >= 4 && reprises <= 21, `${reprises} reprises en 20 s`);
  assert.deepEqual(flux, []);
});

b.test('GET /api/overlays : la taille de la page dans tailles, un aperçu compté dans ouverts seulement', { largeur: 640, hauteur: 360 }, async ({ page, origine, serveur, t }) => {
  const liste = async () => (await serveur.api('GET', '/api/overlays')).json;
  await chargee(page, `${origine}/o/ov-taille`);
  await avancerJusqua(page, vuEtat, { pas: 50, max: 1000 });
  await attendre(async () => (await liste()).ouverts?.['ov-taille'] === 1);
  assert.deepEqual((await liste()).tailles['ov-taille'], ['640x360']);

  const apercu = await nouvellePage(b.navigateur, t, { largeur: 300, hauteur: 150, fichier: 'overlay-flux' });
  try {
    await chargee(apercu.page, `${origine}/o/ov-taille/apercu`);
    await avancerJusqua(apercu.page, vuEtat, { pas: 50, max: 1000 });
    await attendre(async () => (await liste()).ouverts?.['ov-taille'] === 2);
    assert.deepEqual((await liste()).tailles['ov-taille'], ['640x360']);
  } finally {
    await apercu.contexte.close();
  }
  assert.deepEqual(apercu.erreurs, []);

  // Nouvelle taille : 2,5 s après, le flux est rouvert pour la signaler.
  await page.setViewportSize({ width: 800, height: 450 });
  await page.clock.runFor(2400);
  assert.deepEqual((await liste()).tailles['ov-taille'], ['640x360']);
  await page.clock.runFor(200);
  // La fermeture de l'ancien flux arrive en temps réel : l'horloge de la page
  // avance encore un peu à chaque essai, pour la minuterie qui le rouvre.
  await attendre(async () => {
    await page.clock.runFor(50);
    return JSON.stringify((await liste()).tailles['ov-taille']) === '["800x450"]';
  });
});

b.test("après une coupure, une autre version recharge la page ; un ping refusé ne recharge jamais", async ({ page, origine }) => {
  let version = '2.3.13';
  let refuse = false;
  await page.route('**/api/ping', (r) =>
    refuse
      ? r.fulfill({ status: 403, contentType: 'application/json', body: '{"erreur":"refusé"}' })
      : r.fulfill({ json: { app: 'kyv', version, code: '177' } }),
  );
  let courant = null;
  await page.routeWebSocket(/\/o\/ov-flux\/ws/, (ws) => {
    courant = ws;
    ws.connectToServer();
  });
  await ouvrir(page, `${origine}/o/ov-flux`);
  await page.evaluate(() => (window.__marque = 'ancien'));

  // Même version après la coupure : rien.
  courant.close();
  let ping = page.waitForResponse((r) => r.url().endsWith('/api/ping'));
  await avancerJusqua(page, (n) => window.__sonde.filter((x) => x.crochet === 'etat').length >= n, { arg: 2, max: 2000 });
  await ping;
  await page.clock.runFor(2000);
  assert.equal(await page.evaluate(() => window.__marque), 'ancien');

  // Nouvelle version : rechargée dans les 1,8 s qui suivent le premier message.
  version = '2.4.0';
  courant.close();
  ping = page.waitForResponse((r) => r.url().endsWith('/api/ping'));
  await avancerJusqua(page, (n) => window.__sonde.filter((x) => x.crochet === 'etat').length >= n, { arg: 3, max: 2000 });
  await ping;
  const recharge = page.waitForEvent('load');
  await page.clock.runFor(1800);
  await recharge;
  assert.equal(await page.evaluate(() => window.__marque), undefined);

  // Page dont le ping est refusé (hôte générique, ancien port) : version
  // inconnue, pas de rechargement même si un ping répond plus tard.
  refuse = true;
  await ouvrir(page, `${origine}/o/ov-flux`);
  await page.evaluate(() => (window.__marque = 'sans version'));
  refuse = false;
  version = '9.9.9';
  courant.close();
  await avancerJusqua(page, (n) => window.__sonde.filter((x) => x.crochet === 'etat').length >= n, { arg: 2, max: 2000 });
  await page.clock.runFor(5000);
  assert.equal(await page.evaluate(() => window.__marque), 'sans version');
});
