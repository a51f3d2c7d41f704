// Pages de la fenêtre épinglée sur le vrai serveur, dans un navigateur
// ordinaire (aucune fonction de fenêtre) puis avec des fonctions de fenêtre
// posées par le test : « Mon live » sans live, fond et aspect transparent,
// verrou et toujours au-dessus, glisser ; tableau de la casse (étape, chiffres
// cachés, bouton confirmé, onglets, épingle d'une autre casse).
import assert from 'node:assert/strict';

import { after } from 'node:test';

import { brancher, cadeau, FauxEuler, utilisateur } from './aides/euler.mjs';
import { overlay } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';

const casse = (id, nom, degats) =>
  overlay(id, 'casse-structure', {
    nom,
    config: { solidite: 5000, lot: 'Un t-shirt' },
    etat: {
      valeurs: { degats, coups: 12, casses: 1 },
      minuteurs: {},
      frappeurs: [
        { user: { id: '1', unique: 'ana', nick: 'Ana' }, coups: 9 },
        { user: { id: '2', unique: 'bob', nick: 'Bob' }, coups: 3 },
      ],
      paliers: [{ quoi: 'casse', user: { nick: 'Cé' }, nom: 'Un t-shirt', ts: 1 }],
    },
  });

const euler = await FauxEuler.lancer();
after(() => euler.arreter());
const b = banc({
  fichier: 'epingle',
  variables: euler.variables(),
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 }, epingles: { casse: { id: 'c1' } } },
    'overlays.json': [
      casse('c1', 'Grande casse', 4500),
      casse('c2', '', 100),
      overlay('n1', 'nexus-arene', {
        nom: 'Arène',
        config: { pv: 1000, objectif: 3, nomRouge: 'Feu', pvTourelle: 500 },
        etat: {
          valeurs: { degatsBleu: 250, degatsRouge: 1000, scoreBleu: 1, scoreRouge: 2, manche: 1, tour1Rouge: 500 },
          minuteurs: {},
          frappeurs: [{ user: { nick: 'Ana' }, coups: 40, equipe: 'bleu' }],
          paliers: [{ quoi: 'nexus', nom: 'rouge', user: { nick: 'Bob' }, ts: 1 }],
        },
      }),
    ],
  },
});

b.test('« Mon live » sans live : « Pas en live », « — », « Pas de live en cours. » dans les deux fils', async ({ page, origine, capture }) => {
  await page.goto(`${origine}/?epingle=1`);
  await page.locator('.ep-etat', { hasText: 'Pas en live' }).waitFor();
  assert.equal(await page.locator('.ep-grand').innerText(), '—');
  assert.match(await page.locator('.ep-points').innerText(), /Les chiffres arrivent avec ton live/);
  assert.deepEqual(await page.locator('.ep-tuile strong').allInnerTexts(), ['—', '—', '—']);
  assert.deepEqual(await page.locator('.ep-zone .fil-vide').allInnerTexts(), ['Pas de live en cours.', 'Pas de live en cours.']);
  assert.equal(await page.locator('#app').count(), 0, 'pas l’application');
  await capture();
});

b.test('fond : 0,5 met l’aspect transparent, 0,6 l’ôte et se range ; un choix masque son bloc', async ({ page, origine, serveur }) => {
  await page.goto(`${origine}/?epingle=1`);
  await page.locator('.ep-etat').waitFor();
  await page.getByRole('button', { name: 'Réglages de la fenêtre' }).click();
  const fond = page.locator('input[data-reglage="fond"]');
  const regler = (v) => fond.evaluate((g, v) => ((g.value = String(v)), g.dispatchEvent(new Event('input'))), v);
  const transparent = () => page.evaluate(() => document.documentElement.classList.contains('ep-transparent'));
  await regler(0.5);
  assert.equal(await transparent(), true);
  assert.equal(await page.locator('.ep-curseur .ep-valeur').first().innerText(), '50 %');
  await regler(0.6);
  assert.equal(await transparent(), false);
  assert.equal(await page.locator('.ep-cadre').evaluate((c) => getComputedStyle(c).backgroundColor), 'rgba(13, 20, 38, 0.6)');
  const range = page.waitForRequest((r) => r.url().endsWith('/api/reglages') && r.method() === 'PUT');
  await fond.evaluate((g) => g.dispatchEvent(new Event('change')));
  assert.deepEqual((await range).postDataJSON().monlive.epingle.fond, 0.6);
  await regler(0);
  assert.equal(await page.locator('.ep-curseur .ep-valeur').first().innerText(), 'transparent');

  await page.locator('.ep-choix', { hasText: 'Fil du chat' }).locator('.inter').click();
  assert.equal(await page.locator('.ep-zone[data-zone="chat"]').isHidden(), true);
  await page.waitForFunction(() => true);
  const lu = await serveur.api('GET', '/api/reglages');
  assert.equal(lu.json.monlive.epingle.chat, false);
  // Remis pour les tests suivants (même serveur).
  const remis = page.waitForResponse((r) => r.url().endsWith('/api/reglages') && r.request().method() === 'PUT');
  await page.locator('.ep-choix', { hasText: 'Fil du chat' }).locator('.inter').click();
  await remis;
});

b.test('navigateur ordinaire : verrou et toujours au-dessus changent d’aspect', async ({ page, origine }) => {
  await page.goto(`${origine}/?epingle=1`);
  await page.locator('.ep-etat').waitFor();
  const verrou = page.locator('.ep-verrou');
  assert.equal(await verrou.getAttribute('title'), 'Verrouiller : la fenêtre ne bouge plus');
  await verrou.click();
  assert.equal(await verrou.getAttribute('title'), 'Fenêtre verrouillée : clique pour pouvoir la déplacer');
  assert.equal(await page.locator('.ep-coin').isHidden(), true);
  assert.equal(await page.locator('.ep-tete').getAttribute('title'), 'Fenêtre verrouillée');
  const dessus = page.getByRole('button', { name: 'Toujours au-dessus des autres fenêtres' });
  assert.equal(await dessus.getAttribute('aria-pressed'), 'true');
  await dessus.click();
  assert.equal(await dessus.getAttribute('aria-pressed'), 'false');
});

b.test('fonctions de la fenêtre : état de départ, réponses montrées, glisser cumulé par image', async ({ page, origine }) => {
  await page.addInitScript(() => {
    window.__appels = [];
    const f = (nom, r) => (window[nom] = (...a) => (window.__appels.push([nom, ...a]), Promise.resolve(typeof r === 'function' ? r(...a) : r)));
    f('kyvEstDessus', false);
    f('kyvEstVerrou', false);
    f('kyvDessus', true);
    f('kyvVerrou', false); // la fenêtre refuse le verrou
    f('kyvBouger', null);
    f('kyvRetenir', null);
  });
  await page.goto(`${origine}/?epingle=1`);
  await page.locator('.ep-etat').waitFor();
  const dessus = page.getByRole('button', { name: 'Toujours au-dessus des autres fenêtres' });
  await page.waitForFunction(() => document.querySelector('.ep-dessus').getAttribute('aria-pressed') === 'false');
  await dessus.click();
  await page.waitForFunction(() => document.querySelector('.ep-dessus').getAttribute('aria-pressed') === 'true');
  await page.locator('.ep-verrou').click();
  assert.equal(await page.locator('.ep-verrou').getAttribute('title'), 'Verrouiller : la fenêtre ne bouge plus', 'la réponse fait foi');

  const tete = await page.locator('.ep-libelle').boundingBox();
  await page.mouse.move(tete.x + 5, tete.y + 5);
  await page.mouse.down();
  await page.mouse.move(tete.x + 8, tete.y + 6);
  await page.mouse.move(tete.x + 15, tete.y + 9);
  await page.clock.runFor(20);
  await page.mouse.move(tete.x + 25, tete.y + 4);
  await page.mouse.up();
  const appels = await page.evaluate(() => window.__appels.filter((a) => a[0] === 'kyvBouger' || a[0] === 'kyvRetenir'));
  assert.deepEqual(appels, [['kyvBouger', 10, 4], ['kyvBouger', 10, -5], ['kyvRetenir']]);
  assert.deepEqual(await page.evaluate(() => window.__appels.filter((a) => a[0] === 'kyvDessus' || a[0] === 'kyvVerrou')), [['kyvDessus', true], ['kyvVerrou', true]]);
});

b.test('casse à 90 % : « Presque… », puis « Chiffres cachés » ; onglets ; bouton confirmé à 2 s et à 4 s', { hauteur: 720 }, async ({ page, origine, capture }) => {
  const commandes = [];
  await page.route('**/api/overlays/*/commande', (r) => {
    commandes.push(r.request().postDataJSON());
    return r.fulfill({ json: { ok: true } });
  });
  await page.goto(`${origine}/?epingle=1&vue=casse`);
  await page.locator('.ep-mot', { hasText: 'Presque…' }).waitFor();
  assert.equal(await page.locator('.ep-tableau').evaluate((z) => z.classList.contains('etape-rouge')), true);
  assert.match(await page.locator('.ep-carte-casse').innerText(), /90 %[\s\S]*4\u00a0500 \/ 5\u00a0000 pièces · Il reste 500/);
  assert.deepEqual(await page.locator('.ep-onglet').allInnerTexts(), ['Grande casse', 'Casse']);
  assert.match(await page.locator('.ep-rangee.premier').innerText(), /Ana[\s\S]*9 · 75 %/);
  await capture('chiffres');

  const casser = page.locator('.ep-action', { hasText: /La casser maintenant|Sûr \? Re-clique/ });
  await casser.click();
  assert.equal(await casser.innerText(), 'Sûr ? Re-clique');
  assert.deepEqual(commandes, []);
  await page.clock.runFor(2000);
  await page.locator('.ep-action[data-op="casse.casser"]').click();
  await page.waitForFunction(() => true);
  for (let i = 0; i < 50 && !commandes.length; i++) await new Promise((r) => setTimeout(r, 20));
  assert.deepEqual(commandes, [{ action: 'casser', op: 'casse.casser', cle: '', params: {} }]);
  await page.locator('.ep-action[data-op="casse.casser"]').click();
  await page.clock.runFor(4000);
  assert.equal(await page.locator('.ep-action[data-op="casse.casser"]').innerText(), 'La casser maintenant', 'désarmé après 3 s');
  await page.locator('.ep-action[data-op="casse.casser"]').click();
  assert.equal(await page.locator('.ep-action[data-op="casse.casser"]').innerText(), 'Sûr ? Re-clique');
  assert.equal(commandes.length, 1);

  await page.getByRole('button', { name: 'Réglages de la fenêtre' }).click();
  await page.locator('.ep-choix', { hasText: 'Vrais chiffres' }).locator('.inter').click();
  await page.locator('.ep-tableau p', { hasText: 'Chiffres cachés' }).waitFor();
  assert.equal(await page.locator('.ep-carte-casse').innerText().then((t) => t.includes('4\u00a0500')), false);
});

b.test('une autre casse épinglée dans les réglages : le tableau passe sur elle en 6 s', async ({ page, origine, serveur }) => {
  await page.goto(`${origine}/?epingle=1&vue=casse`);
  await page.locator('.ep-onglet.actif', { hasText: 'Grande casse' }).waitFor();
  assert.equal((await serveur.api('PUT', '/api/reglages', { epingles: { casse: { id: 'c2' } } })).statut, 200);
  await page.clock.runFor(6000);
  await page.waitForFunction(() => document.querySelector('.ep-onglet.actif')?.dataset.id === 'c2');
  await page.locator('.ep-mot', { hasText: 'Ça craque…' }).waitFor();
  assert.equal((await serveur.api('PUT', '/api/reglages', { epingles: { casse: { id: 'c1' } } })).statut, 200);
});

b.test('« Mon live » en direct : un combo fait une ligne qui grandit, un message, un cadeau de test pâli qui ne compte pas', async ({ page, origine, serveur, capture }) => {
  await brancher(serveur, euler);
  await page.goto(`${origine}/?epingle=1`);
  await page.locator('.ep-etat.en-direct').waitFor();
  await page.evaluate(() => import('/js/api.js').then((m) => m.sur('evt', (e) => (window.__recus = (window.__recus || 0) + (e.type === 'viewers' ? 0 : 1)))));
  const recus = (n) => page.waitForFunction((n) => (window.__recus || 0) >= n, n);
  const bob = utilisateur('12', 'bob', 'Bob');
  for (let i = 1; i <= 5; i++) euler.envoyer('WebcastGiftMessage', cadeau(bob, { compte: i, groupe: 'g7', serie: true, diamants: 10 }));
  euler.envoyer('WebcastChatMessage', { user: utilisateur('11', 'ana', 'Ana'), comment: 'coucou' });
  await recus(6);
  const cadeaux = page.locator('.ep-zone[data-zone="cadeaux"] .ep-ligne');
  assert.equal(await cadeaux.count(), 1);
  assert.match(await cadeaux.innerText(), /Bob\n5 × Rose\n50/);
  assert.equal(await page.locator('.ep-grand').innerText(), '50');
  assert.match(await page.locator('.ep-zone[data-zone="chat"] .ep-ligne').last().innerText(), /Ana\ncoucou/);
  assert.equal((await serveur.api('POST', '/api/simuler', { type: 'gift', gift: { name: 'Lion', coins: 100, count: 1 } })).statut, 200);
  await recus(7);
  assert.equal(await cadeaux.last().evaluate((l) => l.classList.contains('test')), true);
  assert.equal(await page.locator('.ep-grand').innerText(), '50', 'un test ne compte pas');
  await capture();
});

b.test('Nexus : en-tête de manche, équipes, tourelles, MVP ; « Point aux bleus » confirmé envoie la clé bleu', async ({ page, origine, capture }) => {
  const commandes = [];
  await page.route('**/api/overlays/*/commande', (r) => {
    commandes.push(r.request().postDataJSON());
    return r.fulfill({ json: { ok: true } });
  });
  await page.goto(`${origine}/?epingle=1&vue=nexus`);
  await page.locator('.ep-entete-nexus').waitFor();
  assert.equal(await page.locator('.ep-etat').innerText(), '⚔️ Nexus');
  assert.deepEqual(await page.locator('.ep-entete-nexus span').allInnerTexts(), ['Manche 2', 'En 3 points']);
  const [bleu, rouge] = await page.locator('.ep-equipe').allInnerTexts();
  assert.match(bleu, /^Bleus\n1\n[\s\S]*Nexus 750 \/ 1\u00a0000 · 75 %[\s\S]*Tourelle 1 : 500 · Tourelle 2 : 500[\s\S]*Ana[\s\S]*MVP · 40 dégâts/);
  assert.match(rouge, /^Feu\n2\n[\s\S]*Nexus 0 \/ 1\u00a0000 · 0 %[\s\S]*Tourelle 1 : détruite[\s\S]*Personne n’attaque encore\./);
  assert.match(await page.locator('.ep-tableau').innerText(), /Les rouges marquent[\s\S]*Dernier coup : Bob/);
  assert.equal(await page.locator('.ep-onglet').count(), 0, 'un seul Nexus : pas d’onglets');
  await capture();
  await page.locator('.ep-action[data-op="nexus.detruire"][data-cle="bleu"]').click();
  await page.clock.runFor(1000);
  await page.locator('.ep-action[data-op="nexus.detruire"][data-cle="bleu"]').click();
  for (let i = 0; i < 50 && !commandes.length; i++) await new Promise((r) => setTimeout(r, 20));
  assert.deepEqual(commandes, [{ action: 'detruire', op: 'nexus.detruire', cle: 'bleu', params: {} }]);
});
