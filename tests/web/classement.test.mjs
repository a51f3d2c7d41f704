// « Top spectateurs » et « Statistiques » sur le vrai serveur : 150 spectateurs
// posés dans le dossier de données (podium, résumé, une seule page), la
// recherche, le tri changé pendant qu'une réponse est retenue, la fiche ; puis
// un live du faux Euler Stream pour la période « live » et ses rafales.
import assert from 'node:assert/strict';
import { after } from 'node:test';

import { brancher, cadeau, FauxEuler, utilisateur } from './aides/euler.mjs';
import { avancerJusqua, banc, T0 } from './aides/navigateur.mjs';

const JOUR = 86400000;
// Pièces décroissantes avec i ; likes croissants ; cadeaux au milieu.
const spectateurs = Array.from({ length: 150 }, (_, i) => ({
  id: String(1000 + i),
  u: i === 4 ? 'zoe_lune' : 'fan' + i,
  n: i === 4 ? 'Zoé Lune' : 'Fan ' + i,
  pts: 100000 - i * 100,
  cad: (i * 37) % 150,
  lk: i * 10,
  msg: 1,
  lives: 2,
  prem: T0 - 30 * JOUR,
  der: T0 - JOUR,
  vu: T0 - JOUR,
  ...(i === 0 ? { sub: true, fan: 12 } : {}),
  ...(i === 1 ? { src: 'tik360', t360: { pts: 0, cad: 5, lk: 7, msg: 3, lives: 1 } } : {}),
}));
const somme = spectateurs.reduce((s, x) => s + x.pts, 0);

const euler = await FauxEuler.lancer();
after(() => euler.arreter());
const b = banc({ fichier: 'classement', fichiers: { 'spectateurs.json': spectateurs, 'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } } }, variables: euler.variables() });

const attendreLignes = (page, n) => page.waitForFunction((n) => document.querySelectorAll('.cl-ligne').length === n, n);
const textes = (page, sel) => page.locator(sel).allInnerTexts();

b.test('statistiques sans live : « Pas encore de live »', async ({ page, origine }) => {
  await page.goto(`${origine}/#/analytics`);
  await page.getByText('Pas encore de live').waitFor();
  assert.match(await page.locator('.vide-bloc').innerText(), /Après ton premier live avec SOLK, tout apparaît ici\./);
});

b.test('podium 2e, 1er, 3e, résumé à la française, 150 lignes en une page ; la recherche ôte podium et médailles', { largeur: 1280, hauteur: 800 }, async ({ page, origine, capture }) => {
  const requetes = [];
  page.on('request', (r) => r.url().includes('/api/spectateurs?') && requetes.push(new URL(r.url()).searchParams));
  await page.goto(`${origine}/#/classement`);
  await attendreLignes(page, 150);
  assert.deepEqual(await page.locator('.cl-marche').evaluateAll((l) => l.map((x) => x.dataset.rang)), ['2', '1', '3']);
  assert.match(await page.locator('.cl-marche').nth(1).innerText(), /Fan 0[\s\S]*@fan0[\s\S]*100\u00a0000 pièces/);
  assert.equal(await page.locator('.cl-resume').innerText(), `150 spectateurs · ${somme.toLocaleString('fr-FR').replace(/\u202f/g, '\u00a0')} pièces depuis toujours`);
  assert.equal(await page.locator('.cl-total').innerText(), '150 au total');
  assert.equal(await page.getByRole('button', { name: 'Voir la suite' }).count(), 0);
  assert.equal(await page.locator('.cl-rang.medaille').count(), 3);
  const premiere = page.locator('.cl-ligne').first();
  assert.deepEqual(await premiere.locator('.cl-badge').evaluateAll((l) => l.map((x) => x.title)), ['Abonné', 'Club de fans']);
  assert.equal(await page.locator('.cl-ligne').nth(1).locator('.cl-badge').getAttribute('title'), 'Compté avant SOLK');
  // Tout au bas de la page : rien de plus n'est demandé.
  await page.locator('#zone-page').evaluate((z) => (z.scrollTop = z.scrollHeight));
  await page.clock.runFor(300);
  assert.equal(requetes.length, 1);
  assert.deepEqual(Object.fromEntries(requetes[0]), { periode: 'toujours', tri: 'points', sens: 'desc', q: '', debut: '0', n: '150' });
  await capture('podium');

  await page.locator('#zone-page').evaluate((z) => (z.scrollTop = 0));
  await page.getByPlaceholder('Rechercher un spectateur…').fill('zoe');
  await page.clock.runFor(200);
  await attendreLignes(page, 1);
  assert.equal(await page.locator('.cl-podium').isHidden(), true);
  assert.equal(await page.locator('.cl-rang.medaille').count(), 0);
  assert.equal(await page.locator('.cl-ligne .cl-rang').innerText(), '5', 'rang du classement entier');
  assert.match(await page.locator('.cl-resume').innerText(), /^1 spectateur · /);

  await page.getByPlaceholder('Rechercher un spectateur…').fill('personne-ici');
  await page.clock.runFor(200);
  await page.getByText('Personne avec ce nom').waitFor();
  assert.match(await page.locator('.cl-vide').innerText(), /Tes donateurs apparaîtront ici\./);
});

b.test('le tri changé pendant qu’une réponse est retenue : seules les lignes du nouveau tri', async ({ page, origine }) => {
  await page.goto(`${origine}/#/classement`);
  await attendreLignes(page, 150);
  let lacher;
  const retenue = new Promise((r) => (lacher = r));
  let vue = false;
  await page.route('**/api/spectateurs?*', async (route) => {
    if (new URL(route.request().url()).searchParams.get('tri') !== 'cadeaux') return route.fallback();
    vue = true;
    const reponse = await route.fetch();
    await retenue;
    await route.fulfill({ response: reponse });
  });
  await page.locator('th[data-tri="cadeaux"] button').click();
  await page.waitForFunction(() => document.querySelector('th[data-tri="cadeaux"]')?.classList.contains('actif'));
  assert.equal(vue, true);
  const likes = page.waitForResponse((r) => r.url().includes('tri=likes'));
  await page.locator('th[data-tri="likes"] button').click();
  await likes;
  await page.waitForFunction(() => document.querySelector('.cl-ligne')?.dataset.id === '1149');
  const fini = page.waitForResponse((r) => r.url().includes('tri=cadeaux'));
  lacher();
  await fini;
  await page.clock.runFor(100);
  assert.equal(await page.locator('.cl-ligne').count(), 150);
  assert.equal(await page.locator('.cl-ligne').first().getAttribute('data-id'), '1149', 'le plus de likes en tête');
  assert.equal(await page.locator('th.actif').innerText(), 'Likes ↓');
  // La même colonne inverse le sens.
  await page.locator('th[data-tri="likes"] button').click();
  await page.waitForFunction(() => document.querySelector('.cl-ligne')?.dataset.id === '1000');
  assert.equal(await page.locator('th.actif').innerText(), 'Likes ↑');
});

b.test('la fiche : chiffres avec la base importée, pièces ajoutées, note', async ({ page, origine, serveur, capture }) => {
  await page.goto(`${origine}/#/classement`);
  await attendreLignes(page, 150);
  await page.locator('.cl-ligne[data-id="1001"]').click();
  const fiche = page.locator('.fiche-spectateur');
  await fiche.waitFor();
  assert.deepEqual(await fiche.locator('.fiche-chiffre').allInnerTexts(), ['42\nCadeaux', '17\nLikes', '3\nLives', '4\nMessages']);
  assert.match(await fiche.innerText(), /Rang n° 2 depuis toujours/);
  await fiche.getByPlaceholder('ex. 500 ou -200').fill('500');
  await fiche.getByRole('button', { name: 'Appliquer' }).click();
  await page.getByText('+500 pièces pour Fan 1').waitFor();
  await page.clock.runFor(300);
  await page.locator('.fiche-spectateur').getByText('Déjà ajusté à la main : +500 pièces.').waitFor();
  await page.locator('.fiche-spectateur textarea').fill('modo du mardi');
  await page.locator('.fiche-spectateur').getByRole('button', { name: 'Enregistrer la note' }).click();
  await page.getByText('Note enregistrée').waitFor();
  const f = await serveur.api('GET', '/api/spectateurs/1001');
  assert.equal(f.json.spectateur.note, 'modo du mardi');
  assert.equal(f.json.spectateur.aj, 500);
});

b.test('période « live » : une rafale de cadeaux recharge une fois, 2,5 s après le dernier, pas quand on a défilé', { hauteur: 400 }, async ({ page, origine, serveur, capture }) => {
  await brancher(serveur, euler);
  // Vingt donateurs du live : assez de lignes pour défiler.
  for (let i = 0; i < 20; i++) euler.envoyer('WebcastGiftMessage', cadeau(utilisateur(String(500 + i), 'don' + i), { diamants: 10 + i }));
  const live = [];
  page.on('request', (r) => r.url().includes('/api/spectateurs?') && new URL(r.url()).searchParams.get('periode') === 'live' && live.push(r.url()));
  await page.goto(`${origine}/#/classement`);
  await attendreLignes(page, 150);
  await page.locator('.cl-entete .deroulant-tete').click();
  await page.locator('.deroulant-option', { hasText: 'Ce live' }).click();
  await page.waitForFunction(() => document.querySelectorAll('.cl-ligne').length === 20);
  assert.equal(live.length, 1);
  assert.match(await page.locator('.cl-resume').innerText(), /^20 spectateurs · .* pièces ce live$/);
  await page.evaluate(() => import('/js/api.js').then((m) => m.sur('evt', (e) => e.type === 'gift' && (window.__cadeaux = (window.__cadeaux || 0) + 1))));

  const rafale = async (n) => {
    const avant = await page.evaluate(() => window.__cadeaux || 0);
    for (let i = 0; i < n; i++) euler.envoyer('WebcastGiftMessage', cadeau(utilisateur('600', 'nouveau'), { diamants: 1 }));
    await page.waitForFunction((a) => (window.__cadeaux || 0) >= a, avant + n);
  };
  await rafale(3);
  await page.clock.runFor(1500);
  await rafale(2);
  await page.clock.runFor(2400);
  assert.equal(live.length, 1, 'pas avant 2,5 s après le dernier');
  await page.clock.runFor(200);
  await page.waitForFunction(() => document.querySelectorAll('.cl-ligne').length === 21);
  assert.equal(live.length, 2, 'une seule recharge');
  await page.clock.runFor(5000);
  assert.equal(live.length, 2);

  await page.locator('#zone-page').evaluate((z) => (z.scrollTop = 300));
  await rafale(1);
  await page.clock.runFor(3000);
  assert.equal(live.length, 2, 'défilé : pas de recharge');
  await capture();
});
