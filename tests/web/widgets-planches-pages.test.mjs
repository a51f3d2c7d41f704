// Planches de cadeaux et enchaînements dans Chromium, contre le vrai serveur :
// la toile dessine les cases, un cadeau simulé les allume, une planche
// enchaînée se charge seule (`seul=1`), un enchaînement ne cadre que ses
// entrées valides et coupe les boucles.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { overlay } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';

const EXEMPLE = JSON.parse(readFileSync(new URL('../fixtures/planche-exemple.json', import.meta.url), 'utf8'));
delete EXEMPLE._note;
const widget = async (type) => (await import(`../../web/overlay/widgets/${type}.js`)).default;
const { modele } = await import('../../web/overlay/lib/planche.js');
const CATALOGUE = JSON.parse(readFileSync(new URL('../../web/cadeaux-tiktok.json', import.meta.url), 'utf8')).cadeaux;

const b = banc({
  fichier: 'widgets-planches',
  fichiers: {
    'overlays.json': [
      overlay('pl-1', 'planche-cadeaux', { config: { ...EXEMPLE, enchainement: { ...EXEMPLE.enchainement, suivantes: [{ overlay: 'pl-2', secondes: 4 }] } } }),
      // Elle enchaîne pl-1 à son tour : chargée seule, elle ne le fait pas.
      overlay('pl-2', 'planche-cadeaux', {
        config: { ...modele('winlose', { catalogue: CATALOGUE }), theme: 'neon', enchainement: { actif: true, suivantes: [{ overlay: 'pl-1' }] } },
      }),
      overlay('seq', 'enchainement-overlays', {
        config: {
          secondesDefaut: 2,
          etapes: [{ overlay: 'seq' }, { overlay: '..' }, { overlay: '' }, { overlay: 'pl-2', secondes: 2 }, { overlay: '../api/reglages' }, { overlay: 'seq-b' }],
        },
      }),
      overlay('seq-b', 'enchainement-overlays', { config: { etapes: [{ overlay: 'seq' }, { overlay: 'pl-1' }] } }),
      overlay('seq-1', 'enchainement-overlays', { config: { secondesDefaut: 1, etapes: [{ overlay: 'seq-1' }, { overlay: 'pl-2' }] } }),
    ],
  },
});

function suivreConsole(page) {
  const erreurs = [];
  page.on('console', (m) => m.type() === 'error' && erreurs.push(m.text()));
  return erreurs;
}
const donnee = (cible, selecteur, cle) => cible.evaluate(([s, c]) => document.querySelector(s)?.dataset[c], [selecteur, cle]);
// Une case est-elle peinte ? Le pixel au centre d'un rectangle de planche.
const peint = (cible, x, y) =>
  cible.evaluate(([x, y]) => document.querySelector('.pc-toile').getContext('2d').getImageData(x, y, 1, 1).data[3], [x, y]);

for (const type of ['planche-cadeaux', 'enchainement-overlays']) {
  b.test(`${type} : chaque habit en démonstration et en vignette`, { largeur: 540, hauteur: 960 }, async (p) => {
    const { page, origine } = p;
    const erreurs = suivreConsole(page);
    const w = await widget(type);
    for (const skin of w.skins) {
      for (const vignette of [false, true]) {
        await page.goto(`${origine}/o/demo/${type}/${skin.id}${vignette ? '/vignette' : ''}`);
        await page.waitForFunction(() => document.querySelector('.kyv-cadre')?.childElementCount > 0);
        await page.clock.runFor(vignette ? 800 : 3000);
        const dedans = await page.evaluate(() => document.querySelector('.kyv-cadre').innerText.length + document.querySelectorAll('.kyv-cadre canvas, .kyv-cadre .eo-demo').length);
        assert.ok(dedans > 0, `${skin.id} : quelque chose se voit`);
        if (!vignette) await p.capture(skin.id);
      }
    }
    assert.deepEqual(erreurs, [], 'erreurs de console');
  });
}

b.test('planche : ses cases dessinées, allumées par un cadeau simulé ; la planche enchaînée chargée seule', { horloge: false, largeur: 540, hauteur: 960 }, async (p) => {
  const { page, origine, serveur } = p;
  await page.goto(`${origine}/o/pl-1`);
  await page.waitForFunction(() => document.querySelector('.pc')?.dataset.cases === '8');
  assert.equal(await donnee(page, '.pc', 'format'), 'portrait');
  assert.deepEqual(await page.evaluate(() => [document.querySelector('.pc-toile').width, document.querySelector('.pc-toile').height]), [1080, 1920]);
  // Les cases de la colonne (40, 248, 300 × 126) et de WIN / LOSE sont peintes, pas le vide entre elles.
  assert.ok((await peint(page, 190, 311)) > 0);
  assert.ok((await peint(page, 335, 1089)) > 0);
  assert.equal(await peint(page, 700, 600), 0);
  // L'enchaînement : la planche d'abord, puis pl-2 dans un cadre, seule.
  const cadres = await page.$$eval('.ev-el iframe', (l) => l.map((f) => f.getAttribute('src')));
  assert.deepEqual(cadres, ['/o/pl-2?seul=1']);
  assert.equal(await donnee(page, '.ev-vue', 'courant'), '0');
  const cadre = page.frameLocator('.ev-el iframe');
  await cadre.locator('.pc[data-cases="2"]').waitFor();
  assert.equal(await cadre.locator('.pc').getAttribute('data-tour'), '0', 'pas d’enchaînement dans la planche chargée seule');
  assert.equal(await cadre.locator('.ev-vue').count(), 0);
  // Un cadeau « Rose » allume ses deux cases, un « GG » à 5 pièces aucune.
  await serveur.api('POST', '/api/simuler', { type: 'gift', gift: { name: 'GG', coins: 5, count: 1 } });
  await serveur.api('POST', '/api/simuler', { type: 'gift', gift: { id: 5655, name: 'Rose', coins: 1, count: 1 } });
  await page.waitForFunction(() => document.querySelector('.pc').dataset.allumees === '0:0 2:1');
  await p.capture('allumee');
  // Après ses 8 s, la planche laisse la place à la suivante.
  await attendre(() => donnee(page, '.ev-vue', 'courant').then((c) => c === '1'), { max: 12000 });
  await p.capture('suivante');
});

b.test('enchaînement : lui-même et les vides sautés, ids hostiles encodés, la boucle coupée, une seule entrée sans changer', { horloge: false, largeur: 540, hauteur: 960 }, async (p) => {
  const { page, origine } = p;
  await page.goto(`${origine}/o/seq`);
  await page.waitForFunction(() => document.querySelector('.eo')?.dataset.entrees === '3');
  const cadres = await page.$$eval('.ev-el iframe', (l) => l.map((f) => f.getAttribute('src')));
  assert.deepEqual(cadres, ['/o/pl-2?dans=seq', '/o/..%2Fapi%2Freglages?dans=seq', '/o/seq-b?dans=seq']);
  // seq-b liste seq : dans le cadre ouvert par seq, seq est sauté.
  const b2 = page.frameLocator('iframe[src="/o/seq-b?dans=seq"]');
  await b2.locator('.eo[data-entrees="1"]').waitFor();
  assert.deepEqual(await b2.locator('.ev-el iframe').evaluateAll((l) => l.map((f) => f.getAttribute('src'))), ['/o/pl-1?dans=seq,seq-b']);
  assert.equal(await b2.locator('.ev-pastilles').isVisible(), false);
  // La page de l'id hostile n'est qu'un overlay inconnu : vide.
  assert.equal(await page.frameLocator('iframe[src^="/o/..%2F"]').locator('.kyv-cadre').count(), 0);
  await page.frameLocator('iframe[src="/o/pl-2?dans=seq"]').locator('.pc[data-cases="2"]').waitFor();
  // Horloge réelle : sous charge, les cadres ont pu mettre plus que les 2 s d'une entrée
  // à venir ; on vérifie que la vue tourne, depuis l'entrée où elle est.
  const depart = await donnee(page, '.ev-vue', 'courant');
  await attendre(() => donnee(page, '.ev-vue', 'courant').then((c) => c !== depart), { max: 5000 });
  await p.capture();

  await page.goto(`${origine}/o/seq-1`);
  await page.waitForFunction(() => document.querySelector('.eo')?.dataset.entrees === '1');
  await page.frameLocator('.ev-el iframe').locator('.pc[data-cases="2"]').waitFor();
  assert.equal(await page.locator('.ev-el[data-vu]').count(), 1);
});

b.test('enchaînement : une seule entrée valide se montre sans jamais changer ; à deux, le tour et les commandes', { largeur: 540, hauteur: 960 }, async (p) => {
  const { page, origine } = p;
  await page.goto(`${origine}/essais/widgets.html`);
  const monter = (config) =>
    page.evaluate(async (config) => {
      const { monter } = await import('/overlay/runtime.js');
      window.__m?.detruire();
      window.__m = await monter(document.getElementById('racine'), 'enchainement-overlays', { config });
    }, config);
  const courant = () => donnee(page, '.ev-vue', 'courant');
  await monter({ secondesDefaut: 1, etapes: [{ overlay: '..' }, { overlay: 'pl-2' }, { overlay: ' ' }] });
  assert.equal(await donnee(page, '.eo', 'entrees'), '1');
  await page.clock.runFor(5000);
  assert.equal(await courant(), '0');
  assert.equal(await page.locator('.ev-pastilles').isVisible(), false);
  await page.evaluate(() => window.__m.envoyer({ t: 'commande', d: { action: 'suivant', params: {}, evt: null, fois: 1 } }));
  assert.equal(await courant(), '0', 'une seule entrée : « suivant » ne change rien');

  await monter({ secondesDefaut: 1, transition: 'glisse', etapes: [{ overlay: 'pl-1', secondes: 3 }, { overlay: 'pl-2' }] });
  assert.equal(await courant(), '0');
  await page.clock.runFor(2900);
  assert.equal(await courant(), '0');
  await page.clock.runFor(200);
  assert.equal(await courant(), '1', 'après les 3 s de la première');
  await page.clock.runFor(1000);
  assert.equal(await courant(), '0', 'en boucle, après la seconde de la deuxième');
  await page.evaluate(() => window.__m.envoyer({ t: 'commande', d: { action: 'precedent', params: {}, evt: null, fois: 1 } }));
  assert.equal(await courant(), '1');
  assert.ok(await page.locator('.ev-pastilles').isVisible());
  assert.equal(await page.locator('.ev-pastilles i[data-vu]').count(), 1);
});

b.test('planche : des likes allument leur case au plus toutes les 1,5 s, rien avec « animer » éteint', { largeur: 540, hauteur: 960 }, async (p) => {
  const { page, origine } = p;
  await page.goto(`${origine}/essais/widgets.html`);
  await page.evaluate(async (config) => {
    const { monter } = await import('/overlay/runtime.js');
    window.__m = await monter(document.getElementById('racine'), 'planche-cadeaux', { config });
  }, EXEMPLE);
  const allumees = () => donnee(page, '.pc', 'allumees');
  const like = () => page.evaluate(() => window.__m.envoyer({ t: 'evt', d: { type: 'like', likes: { count: 5, total: 100 } } }));
  await like();
  assert.equal(await allumees(), '0:2');
  await page.clock.runFor(1450);
  assert.equal(await allumees(), '', 'l’éclat s’éteint en 1,4 s');
  await like();
  assert.equal(await allumees(), '', '1,45 s après le premier : ignoré');
  await page.clock.runFor(100);
  await like();
  assert.equal(await allumees(), '0:2');
  await page.evaluate(() => window.__m.envoyer({ t: 'evt', d: { type: 'follow', user: { nick: 'Zoé' } } }));
  assert.equal(await allumees(), '0:2 0:1');
  await page.clock.runFor(1500);
  await page.evaluate((config) => window.__m.majConfig({ ...config, animer: false }), EXEMPLE);
  await page.evaluate(() => window.__m.envoyer({ t: 'evt', d: { type: 'follow', user: { nick: 'Zoé' } } }));
  assert.equal(await allumees(), '');
});
