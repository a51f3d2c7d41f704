// « Mon live » sur le vrai serveur : sans live (bandeau, tuiles, fils vides),
// « Mes lives » et les topos de deux lives posés dans le dossier de données
// (l'un sans journal, l'autre exporté), puis un live du faux Euler Stream :
// combo de dix cadeaux, messages lus plus haut, événement de test, 1 000 messages.
import assert from 'node:assert/strict';
import { after } from 'node:test';

import { brancher, cadeau, FauxEuler, utilisateur } from './aides/euler.mjs';
import { banc, T0 } from './aides/navigateur.mjs';

const H = 3600000;
const ancien = {
  id: '20250601-2000',
  pseudo: 'lina',
  debut: T0 - 10 * 24 * H,
  fin: T0 - 10 * 24 * H + 2 * H,
  src: 'tik360',
  pts: 1234,
  cadeaux: 40,
  follows: 9,
  likes: 25000,
  messages: 80,
  specMax: 55,
  donateurs: 3,
  top: [
    { rang: 1, user: { id: '1', unique: 'ana', nick: 'Ana', pic: '' }, valeur: 900, cadeaux: 10 },
    { rang: 2, user: { id: '2', unique: 'bob', nick: '', pic: '' }, valeur: 300, cadeaux: 4 },
  ],
  populaires: [{ nom: 'Lion', img: '', count: 2, pts: 1000 }],
};
const exporte = {
  id: '20250610-2100',
  pseudo: 'lina',
  debut: T0 - 21 * H,
  fin: T0 - 21 * H + 65 * 60000,
  pts: 25,
  cadeaux: 7,
  messages: 1,
  likes: 40,
  partages: 1,
  specMax: 12,
  serie: [
    [T0 - 21 * H, 10, 5, 40, 1, 1, 2],
    [T0 - 21 * H + 60000, 12, 20, 0, 0, 0, 5],
  ],
};
const ligne = (dt, champs) => JSON.stringify({ t: exporte.debut + dt, ...champs });
const journal =
  [
    ligne(1000, { ty: 'follow', i: '1', u: 'anne', n: 'Anne' }),
    ligne(2000, { ty: 'gift', i: '1', u: 'anne', n: 'Anne', g: 'Rose', c: 2, v: 2, k: 's1' }),
    ligne(4000, { ty: 'chat', i: '2', u: 'bob', n: 'Bob', m: 'oui' }),
    ligne(5000, { ty: 'gift', i: '2', u: 'bob', n: 'Bob', g: 'Lion', c: 5, v: 23 }),
    ligne(7000, { ty: 'unfollow', i: '1', u: 'anne', n: 'Anne' }),
  ].join('\n') + '\n';

const euler = await FauxEuler.lancer();
after(() => euler.arreter());
const b = banc({
  fichier: 'monlive',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } },
    'lives.json': [ancien, { ...exporte, serie: undefined }],
    [`lives/${ancien.id}.json`]: ancien,
    [`lives/${exporte.id}.json`]: exporte,
    [`lives/${exporte.id}.journal.jsonl`]: journal,
  },
  variables: euler.variables(),
});

const tuiles = (page) => page.locator('.ml-tuile .ml-valeur').allInnerTexts();
const fil = (page, nom) => page.locator(`.ml-colonne[data-fil="${nom}"] .ml-ligne`);

b.test('sans live : « Pas en live », tuiles « — », fils « Pas de live en cours. », dernier live dans le bandeau', { largeur: 1280, hauteur: 900 }, async ({ page, origine, capture }) => {
  await page.goto(`${origine}/#/monlive`);
  await page.locator('.ml-banniere').getByText('Pas en live').waitFor();
  assert.match(await page.locator('.ml-banniere').innerText(), /Ton dernier live : .* · 25 diamants reçus/);
  assert.deepEqual(await tuiles(page), Array(9).fill('—'));
  await page.locator('details[data-section="fils"] > summary').click();
  assert.deepEqual(await page.locator('.ml-colonne .fil-vide').allInnerTexts(), Array(3).fill('Pas de live en cours.'));
  assert.equal(await page.locator('details[data-section="courbe"]').isHidden(), true);
  await capture();
  await page.getByRole('button', { name: 'Voir son topo' }).click();
  await page.waitForFunction((id) => location.hash === '#/topo/' + id, exporte.id);
});

b.test('Mes lives : deux lives par mois, résumé, recherche d’un jour', async ({ page, origine }) => {
  await page.goto(`${origine}/#/meslives`);
  await page.locator('.ml-live').first().waitFor();
  assert.equal(await page.locator('.ml-live').count(), 2);
  assert.match(await page.locator('.ml-resume').innerText(), /^2 lives · 3 h 05 en live · 1\u00a0259 diamants reçus · \+9 followers$/);
  assert.match(await page.locator(`.ml-live[data-id="${ancien.id}"]`).innerText(), /· avant SOLK/);
  await page.getByPlaceholder('Chercher un jour (ex. « mardi », « 11 novembre »)').fill('1 juin');
  await page.clock.runFor(200);
  await page.waitForFunction(() => document.querySelectorAll('.ml-live').length === 1);
  assert.equal(await page.locator('.ml-live').getAttribute('data-id'), ancien.id);
});

b.test('topo sans journal : la note, les donateurs du record et ses cadeaux, sans fil', async ({ page, origine }) => {
  await page.goto(`${origine}/#/topo/${ancien.id}`);
  await page.locator('.ml-note').waitFor();
  assert.match(await page.locator('.ml-note').innerText(), /^Ce live date d’avant « Mon live » : SOLK n’avait gardé que ses chiffres/);
  assert.match(await page.locator('.entete-page p').innerText(), /· 2 h 00 · @lina · avant SOLK$/);
  const donateurs = page.locator('[data-carte="donateurs"]');
  assert.match(await donateurs.locator('h3').innerText(), /^Donateurs \(2\)$/);
  assert.deepEqual(await donateurs.locator('.ml-nom').allInnerTexts(), ['Ana', 'bob']);
  assert.match(await page.locator('[data-carte="cadeaux"]').innerText(), /Cadeaux reçus \(40\)[\s\S]*Lion[\s\S]*×2[\s\S]*1\u00a0000 diamants/);
  for (const c of ['suivis', 'chatteurs', 'tout']) assert.equal(await page.locator(`[data-carte="${c}"]`).count(), 0, c);
});

b.test('topo avec journal : tuiles, fil complet ; « Exporter les résultats » puis ouverture du résumé', async ({ page, origine, capture }) => {
  const ouvertures = [];
  await page.route('**/api/export-png/ouvrir', (r) => {
    ouvertures.push(r.request().postDataJSON());
    return r.fulfill({ json: { ok: true } });
  });
  await page.goto(`${origine}/#/topo/${exporte.id}`);
  await page.locator('[data-carte="tout"]').waitFor();
  const t = await page.locator('.ml-tuile').allInnerTexts();
  assert.match(t[3], /^Nouveaux followers\n\+1 \/ \u22121\n1 s’est désabonné pendant le live$/);
  assert.match(t[8], /^Diamants par heure\n23$/);
  assert.equal(await page.locator('[data-carte="tout"] .ml-ligne').count(), 5);
  await page.locator('[data-carte="tout"]').getByRole('button', { name: 'Cadeaux' }).click();
  assert.equal(await page.locator('[data-carte="tout"] .ml-ligne').count(), 2);
  await capture();
  const exportee = page.waitForResponse((r) => r.url().endsWith('/exporter'));
  await page.getByRole('button', { name: 'Exporter les résultats' }).click();
  const { dossier } = await (await exportee).json();
  await page.getByText('Exporté dans Téléchargements › SOLK › Mes lives').waitFor();
  await page.waitForFunction(() => true);
  for (let i = 0; i < 50 && !ouvertures.length; i++) await new Promise((r) => setTimeout(r, 20));
  assert.deepEqual(ouvertures, [{ chemin: dossier + '/1 - Résumé.csv' }]);
  assert.match(dossier, /\/Mes lives\/Live du /);
});

b.test('en direct : combo de dix cadeaux, messages lus plus haut, événement de test, 1 000 messages', { largeur: 1280, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  await brancher(serveur, euler);
  await page.goto(`${origine}/#/monlive`);
  await page.locator('.ml-banniere').getByText('EN DIRECT').waitFor();
  await page.locator('details[data-section="fils"] > summary').click();
  await page.evaluate(() =>
    import('/js/api.js').then((m) =>
      m.sur('evt', (e) => {
        window.__recus = window.__recus || {};
        window.__recus[e.type] = (window.__recus[e.type] || 0) + 1;
      }),
    ),
  );
  const recus = (type, n) => page.waitForFunction(([t, n]) => (window.__recus?.[t] || 0) >= n, [type, n], { timeout: 30000 });
  // Lueurs posées sur les lignes de cadeaux ajoutées.
  await page.evaluate(() => {
    window.__lueurs = 0;
    new MutationObserver((ms) => {
      for (const m of ms) for (const n of m.addedNodes) if (n.classList?.contains('fil-lueur')) window.__lueurs++;
    }).observe(document.querySelector('.ml-colonne[data-fil="cadeaux"] .fil-liste'), { childList: true });
  });

  const bob = utilisateur('12', 'bob', 'Bob');
  for (let i = 1; i <= 10; i++) euler.envoyer('WebcastGiftMessage', cadeau(bob, { compte: i, groupe: 'g1', serie: true, diamants: 5 }));
  await recus('gift', 10);
  assert.equal(await fil(page, 'cadeaux').count(), 1);
  assert.match(await fil(page, 'cadeaux').innerText(), /Bob\n10 × Rose\n50\n/);
  assert.equal(await page.evaluate(() => window.__lueurs), 1, 'une seule lueur');
  const valeurs = await tuiles(page);
  assert.deepEqual([valeurs[0], valeurs[1]], ['50', '10']);

  // Événement de test : ligne pâlie, aucune tuile ne bouge.
  assert.equal((await serveur.api('POST', '/api/simuler', { type: 'gift', gift: { name: 'Lion', coins: 100, count: 1 } })).statut, 200);
  await recus('gift', 11);
  assert.equal(await fil(page, 'cadeaux').last().evaluate((l) => l.classList.contains('test') && getComputedStyle(l).opacity), '0.6');
  assert.deepEqual(await tuiles(page), valeurs);

  // Lus plus haut : cinq messages font « 5 nouveaux ↓ » sans bouger la lecture.
  const ana = utilisateur('11', 'ana', 'Ana');
  for (let i = 0; i < 30; i++) euler.envoyer('WebcastChatMessage', { user: ana, comment: 'message ' + i });
  await recus('chat', 30);
  const liste = page.locator('.ml-colonne[data-fil="messages"] .fil-liste');
  await liste.evaluate((l) => (l.scrollTop = 40));
  for (let i = 0; i < 5; i++) euler.envoyer('WebcastChatMessage', { user: ana, comment: 'plus bas ' + i });
  await recus('chat', 35);
  const bouton = page.locator('.ml-colonne[data-fil="messages"] .fil-nouveaux');
  assert.equal(await bouton.innerText(), '5 nouveaux ↓');
  assert.equal(await liste.evaluate((l) => l.scrollTop), 40);
  await capture('lecture');
  await bouton.click();
  assert.equal(await bouton.isHidden(), true);

  // Suivi en bas : 1 000 messages, le fil en garde 150.
  await liste.evaluate((l) => (l.scrollTop = l.scrollHeight));
  for (let i = 0; i < 1000; i++) euler.envoyer('WebcastChatMessage', { user: ana, comment: 'flot ' + i });
  await recus('chat', 1035);
  assert.equal(await fil(page, 'messages').count(), 150);
  assert.equal(await fil(page, 'messages').last().locator('.ml-message').innerText(), 'flot 999');
  assert.equal(await bouton.isHidden(), true);
});
