// Enchaînements d'objectifs, cartes, casse-structure et nexus dans Chromium :
// chaque module dans chaque habit en démonstration, puis contre le vrai
// serveur (cadeaux et likes simulés, état remplacé, commandes).
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';
import { suivreTrames } from './aides/sonde.mjs';

const TYPES = ['enchainement-objectifs', 'collection-cartes', 'casse-structure', 'nexus-lol'];
const widget = async (type) => (await import(`../../web/overlay/widgets/${type}.js`)).default;

const ROSE = { id: 0, name: 'Rose', nom: 'Rose', img: '/img/cadeaux/rose.svg', coins: 1 };
const LINA = { id: 'u-lina', unique: 'lina', nick: 'Lina' };
const THEO = { id: 'u-theo', unique: 'theo', nick: 'Théo' };
const CHAINE = {
  etapes: [
    { quoi: 'cadeau', cadeau: ROSE, objectif: 5, titre: 'Cinq roses' },
    { quoi: 'likes', objectif: 100 },
    { quoi: 'abonnes', objectif: 3 },
    { quoi: 'cadeau', cadeau: ROSE, objectif: 20, likes: 500, titre: 'Roses et likes' },
    { quoi: 'partages', objectif: 2 },
  ],
  cinemaDuree: 2,
  pause: 1,
  verso: false,
};
// Le serveur lit `complete`, que calcule l'éditeur : les tests le posent eux-mêmes.
const avec = (config) => ({ config, complete: config });

const b = banc({
  fichier: 'widgets-objectifs-jeux',
  fichiers: {
    'overlays.json': [
      overlay('ov-chaine', 'enchainement-objectifs', {
        ...avec(CHAINE),
        etat: {
          valeurs: { etape: 3, compte: 0, fetes: 3, dernierAtteint: 2 },
          minuteurs: {},
          paliers: [0, 1, 2].map((i) => ({ etape: i, nom: `Étape ${i + 1}`, quoi: 'cadeau', user: LINA, ts: 1 })),
        },
      }),
      overlay('ov-likes', 'enchainement-objectifs', avec({ ...CHAINE, etapes: [CHAINE.etapes[3], CHAINE.etapes[4]] })),
      overlay('ov-casse', 'casse-structure', avec({ solidite: 10, lot: 'Le coffre d’or', cinemaDuree: 3 })),
      overlay('ov-nexus', 'nexus-lol', {
        ...avec({ objectif: 3, nomBleu: 'Bleus', nomRouge: 'Rouges', champions: [{ champion: 'Jinx', equipe: 'rouge', cadeau: { name: 'Corgi' } }] }),
        etat: { valeurs: { scoreBleu: 2, scoreRouge: 1, manche: 3, degatsBleu: 250, degatsRouge: 600 }, minuteurs: {}, frappeurs: [{ user: THEO, coups: 600, equipe: 'rouge', champion: 'Jinx' }] },
      }),
    ],
  },
});

const texte = (page, s) => page.evaluate((s) => document.querySelector(s)?.textContent ?? null, s);
const donnee = (page, s, c) => page.evaluate(([s, c]) => document.querySelector(s)?.dataset[c], [s, c]);
// Les animations finies en cours vont à leur fin avant une capture : elles
// suivent le temps réel.
const finAnimations = (page) =>
  page.evaluate(() =>
    Promise.all(document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished.catch(() => {}))),
  );
const visible = (page, s) => page.evaluate((s) => {
  const e = document.querySelector(s);
  if (!e) return false;
  const r = e.getBoundingClientRect();
  const st = getComputedStyle(e);
  return r.width > 0 && r.height > 0 && st.display !== 'none' && st.visibility !== 'hidden';
}, s);

for (const type of TYPES) {
  b.test(`${type} : chaque habit en démonstration, sans erreur`, async (p) => {
    const { page, origine } = p;
    const erreurs = [];
    page.on('console', (m) => m.type() === 'error' && erreurs.push(m.text()));
    const w = await widget(type);
    await page.setViewportSize({ width: w.taille.l, height: w.taille.h });
    for (const skin of w.skins) {
      for (const vignette of [false, true]) {
        await page.goto(`${origine}/o/demo/${type}/${skin.id}${vignette ? '/vignette' : ''}`);
        await page.waitForFunction(() => document.querySelector('.kyv-cadre')?.childElementCount > 0);
        await page.clock.runFor(vignette ? 800 : 3000);
        const dedans = await page.evaluate(() => document.querySelector('.kyv-cadre').innerText.length);
        assert.ok(dedans > 0, `${skin.id} : quelque chose se voit`);
        if (!vignette) await p.capture(skin.id);
      }
    }
    assert.deepEqual(erreurs, [], 'erreurs de console');
  });
}

const commande = (serveur, id, corps) => serveur.api('POST', `/api/overlays/${id}/commande`, corps);
const simuler = (serveur, corps) => serveur.api('POST', '/api/simuler', corps);
const rose = (count, user = LINA) => ({ type: 'gift', user, gift: { name: 'Rose', coins: 1, count } });

b.test('enchaînement rechargé après trois objectifs : rien de rejoué, le quatrième fêté', { horloge: false, largeur: 680, hauteur: 260 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-chaine`);
  await trames.attendre(/"t":"etat"/);
  assert.equal(await texte(page, '.el-titre'), 'Roses et likes');
  assert.equal(await visible(page, '.el-ruban.el-vue'), false, 'pas de ruban au chargement');
  assert.equal(await page.locator('.el-cinema').count(), 0);
  await p.capture('recharge');
  // Le quatrième objectif atteint : l'état que pousse le serveur.
  const r = await serveur.api('POST', '/api/overlays/ov-chaine/etat', {
    valeurs: { etape: 4, compte: 0, fetes: 4, dernierAtteint: 3 },
    minuteurs: {},
    paliers: [
      { etape: 3, nom: 'Jauge', quoi: 'jauge-likes', user: LINA, ts: 2 },
      { etape: 3, nom: 'Roses et likes', quoi: 'cadeau', user: THEO, equipe: [THEO, LINA], ts: 3 },
    ],
  });
  assert.equal(r.statut, 200, r.texte);
  await page.waitForFunction(() => document.querySelector('.el-ruban.el-vue')?.textContent === 'OBJECTIF ATTEINT !');
  // L'étape fêtée reste montrée pleine pendant la fête.
  assert.equal(await donnee(page, '.el', 'fete'), '3');
  assert.equal(await texte(page, '.el-compte'), '20/20');
  await finAnimations(page);
  await p.capture('ruban');
  // Puis le film : l'équipe du palier, pas celui de la jauge de likes.
  await page.waitForFunction(() => document.querySelectorAll('.el-cinema figcaption').length === 2, null, { timeout: 5000 });
  assert.deepEqual(await page.locator('.el-cinema figcaption').allTextContents(), ['Théo', 'Lina']);
  assert.equal(await texte(page, '.el-cinema-texte'), 'Bravo à vous !');
  await finAnimations(page);
  await p.capture('film');
  // Et l'étape suivante.
  await page.waitForFunction(() => document.querySelector('.el-titre')?.textContent === 'Partages du jour', null, { timeout: 8000 });
  assert.equal(await texte(page, '.el-num'), '5/5');
});

b.test('une étape de 20 roses et 500 likes : 20/20 seulement avec les likes', { horloge: false, largeur: 680, hauteur: 260 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-likes`);
  await trames.attendre(/"t":"etat"/);
  assert.equal(await texte(page, '.el-compte'), '0/20');
  assert.equal(await texte(page, '.el-jauge-texte'), '❤ 0 / 500 likes');
  assert.equal((await simuler(serveur, rose(25))).statut, 200);
  await page.waitForFunction(() => document.querySelector('.el')?.dataset.compte === '19');
  assert.equal(await texte(page, '.el-compte'), '19/20');
  assert.equal(await visible(page, '.el-ruban.el-vue'), false);
  assert.equal((await simuler(serveur, { type: 'like', user: THEO, likes: { count: 499 } })).statut, 200);
  await page.waitForFunction(() => document.querySelector('.el-jauge-texte')?.textContent === '❤ 499 / 500 likes');
  assert.equal(await texte(page, '.el-compte'), '19/20');
  await p.capture('19');
  assert.equal((await simuler(serveur, { type: 'like', user: THEO, likes: { count: 1 } })).statut, 200);
  await page.waitForFunction(() => document.querySelector('.el-ruban.el-vue')?.textContent === 'OBJECTIF ATTEINT !');
  assert.equal(await texte(page, '.el-compte'), '20/20');
  await finAnimations(page);
  await p.capture('20');
  const o = (await serveur.api('GET', '/api/overlays/ov-likes')).json;
  assert.equal(o.etat.valeurs.etape, 1, 'le serveur est passé à l’étape suivante');
});

b.test('collection de cartes : cadenas, « CARTE OBTENUE ! », puis le dos des possesseurs', { horloge: false, largeur: 420, hauteur: 600 }, async (p) => {
  const { page, origine } = p;
  await page.goto(`${origine}/essais/widgets.html`);
  await page.evaluate(async (config) => {
    const { monter } = await import('/overlay/runtime.js');
    window.__m = await monter(document.getElementById('racine'), 'collection-cartes', {
      config,
      etat: { valeurs: { etape: 0, compte: 2, fetes: 0 }, minuteurs: {} },
    });
  }, { etapes: [{ quoi: 'cadeau', cadeau: { ...ROSE, coins: 5000 }, objectif: 5, titre: 'Rose d’or', rarete: 'auto' }, { quoi: 'likes', objectif: 100, rarete: 'commune' }], dosDuree: 2, pause: 0 });
  assert.equal(await texte(page, '.cc-nom'), 'Rose d’or');
  assert.equal(await donnee(page, '.cc', 'rarete'), 'brillante');
  assert.equal(await texte(page, '.cc-rar span'), 'Brillante ✦');
  assert.equal(await page.locator('.cc-face .cd').count(), 1, 'cadenas sur la carte en cours');
  assert.equal(await page.locator('.cc-mini.cc-ferme').count(), 2, 'un cadenas sur chaque carte pas encore obtenue');
  await p.capture('cadenas');
  await page.evaluate((gens) => window.__m.envoyer({
    t: 'etat',
    d: {
      valeurs: { etape: 1, compte: 0, fetes: 1, dernierAtteint: 0 },
      minuteurs: {},
      paliers: [{ etape: 0, nom: 'Rose d’or', quoi: 'cadeau', user: gens[0], equipe: gens, possesseurs: [{ nick: 'Ancien' }, ...gens], nbPossesseurs: 40 }],
    },
  }), [LINA, THEO]);
  await page.waitForFunction(() => document.querySelector('.cc-ruban.cc-vue')?.textContent === 'CARTE OBTENUE !');
  await page.waitForFunction(() => !document.querySelector('.cc-face .cd'), null, { timeout: 5000 });
  assert.equal(await texte(page, '.cc-dons-titre'), 'Ils l’ont débloquée');
  assert.equal(await page.locator('.cc-etincelle').count() > 0, true, 'une carte brillante scintille');
  await p.capture('obtenue');
  await page.waitForFunction(() => document.querySelector('.cc-carte.cc-retourne'), null, { timeout: 6000 });
  assert.equal(await texte(page, '.cc-dos-nb'), '40 possesseurs');
  assert.equal(await page.locator('.cc-dos-gens .cc-nouveau').count(), 2, 'les nouveaux marqués');
  await p.capture('dos');
  await page.waitForFunction(() => document.querySelector('.cc-nom')?.textContent === 'Likes du jour', null, { timeout: 8000 });
  assert.equal(await texte(page, '.cc-rar span'), 'Commune ●');
  assert.equal(await page.locator('.cc-mini.cc-ferme').count(), 1, 'la carte obtenue s’ouvre dans le rang');
  assert.equal(await page.locator('.cc-mini.cc-ici.cc-ferme').count(), 1);
});

b.test('casse-structure : les cadeaux simulés font avancer, la casse montre le gagnant et son lot', { horloge: false, largeur: 540, hauteur: 640 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-casse`);
  await trames.attendre(/"t":"etat"/);
  assert.equal(await donnee(page, '.cs', 'progres'), '0');
  // Les cadeaux des tests d'avant ont pu la casser déjà : tout overlay de casse les prend.
  const avant = Number(await donnee(page, '.cs', 'casses'));
  await simuler(serveur, { type: 'gift', user: THEO, gift: { name: 'Cœur avec les doigts', coins: 3, count: 2 } });
  await page.waitForFunction(() => document.querySelector('.cs').dataset.progres === '0.6');
  assert.equal(await texte(page, '.cs-chiffres'), '6 / 10');
  // Le coup montré est celui que le serveur ajoute : pièces × nombre.
  await page.waitForFunction(() => [...document.querySelectorAll('.cs-coup')].some((e) => e.textContent === '+6'));
  assert.ok((await page.locator('.cs-fissure.cs-vue').count()) > 0, 'des fissures');
  await p.capture('fissures');
  await simuler(serveur, { type: 'gift', user: LINA, gift: { name: 'Parfum', coins: 20, count: 1 } });
  await page.waitForFunction(() => document.querySelector('.cs-film.cs-vue'));
  assert.equal(await texte(page, '.cs-casse'), 'Cassé !');
  assert.equal(await texte(page, '.cs-gagnant'), 'Lina');
  assert.equal(await texte(page, '.cs-remporte'), 'remporte Le coffre d’or');
  assert.equal(await texte(page, '.cs-titre-gagnant'), 'Gagnant');
  assert.equal(await donnee(page, '.cs', 'casses'), String(avant + 1));
  await finAnimations(page);
  await p.capture('gagnant');
  // Une nouvelle structure arrive après le film.
  await page.waitForFunction(() => !document.querySelector('.cs-film.cs-vue'), null, { timeout: 6000 });
  assert.equal(await donnee(page, '.cs', 'progres'), '0');
});

b.test('nexus : les scores et la manche de l’état, l’attaque d’un champion, un point marqué annoncé', { horloge: false, largeur: 760, hauteur: 420 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-nexus`);
  await trames.attendre(/"t":"etat"/);
  assert.equal(await texte(page, '.nx-sb'), '2');
  assert.equal(await texte(page, '.nx-sr'), '1');
  assert.equal(await texte(page, '.nx-haut'), 'Manche 4 · en 3 points');
  assert.equal(await texte(page, '.nx-rouge .nx-pv'), '750 / 1\u00a0000');
  assert.equal(await texte(page, '.nx-bleu .nx-pv'), '400 / 1\u00a0000');
  assert.equal(await page.locator('.nx-rouge .nx-mvp img[src$="/overlay/lol/champions/Jinx.png"]').count(), 1, 'portrait du champion du MVP');
  assert.equal(await visible(page, '.nx-annonce.nx-vue'), false);
  await p.capture('etat');
  // Le cadeau d'un champion rouge : l'attaque part vers le nexus bleu, le serveur compte.
  await simuler(serveur, { type: 'gift', user: THEO, gift: { name: 'Corgi', coins: 299, count: 1 } });
  await page.waitForFunction(() => document.querySelector('.nx-attaque img')?.getAttribute('src') === '/overlay/lol/champions/Jinx.png');
  assert.equal(await texte(page, '.nx-attaque b'), '-299');
  await page.waitForFunction(() => document.querySelector('.nx-bleu .nx-pv')?.textContent === '101 / 1\u00a0000');
  assert.equal((await commande(serveur, 'ov-nexus', { action: 'point-rouge', op: 'nexus.detruire', cle: 'rouge' })).statut, 200);
  await page.waitForFunction(() => document.querySelector('.nx-annonce.nx-vue')?.textContent === 'Les Rouges marquent !');
  assert.equal(await texte(page, '.nx-sr'), '2');
  assert.equal(await texte(page, '.nx-haut'), 'Manche 5 · en 3 points');
  await commande(serveur, 'ov-nexus', { action: 'point-bleu', op: 'nexus.detruire', cle: 'bleu' });
  await page.waitForFunction(() => document.querySelector('.nx-annonce.nx-vue')?.textContent === 'Les Bleus gagnent !');
  // Le match gagné : la manche montrée reste la dernière jouée.
  assert.equal(await texte(page, '.nx-haut'), 'Manche 5 · en 3 points');
  assert.equal(await donnee(page, '.nx', 'fini'), '1');
  await finAnimations(page);
  await p.capture('match');
});

b.test('enchaînement : le verso des paliers à la main, « simuler » fête sur la page seule', { largeur: 680, hauteur: 260 }, async (p) => {
  const { page, origine, serveur } = p;
  await page.goto(`${origine}/essais/widgets.html`);
  const paliers = [
    { etape: 0, nom: 'Cinq roses', quoi: 'cadeau', user: LINA, ts: 1 },
    { etape: 1, nom: 'Jauge', quoi: 'jauge-likes', user: THEO, ts: 2 },
    { etape: 1, nom: 'Likes', quoi: 'likes', user: THEO, ts: 3 },
  ];
  await page.evaluate(async ({ config, paliers }) => {
    const { monter } = await import('/overlay/runtime.js');
    window.__m = await monter(document.getElementById('racine'), 'enchainement-objectifs', {
      config,
      etat: { valeurs: { etape: 2, compte: 1, fetes: 2, dernierAtteint: 1 }, minuteurs: {}, paliers },
    });
  }, { config: { ...CHAINE, versoDuree: 3 }, paliers });
  const avant = (await serveur.api('GET', '/api/overlays/ov-chaine')).json.etat;
  await page.evaluate(() => window.__m.envoyer({ t: 'commande', d: { action: 'retourner', params: {}, evt: null, fois: 1 } }));
  assert.equal(await page.locator('.el-carte.el-retourne').count(), 1);
  assert.equal(await texte(page, '.el-verso-titre'), 'Paliers débloqués');
  assert.deepEqual(await page.locator('.el-verso-nom').allTextContents(), ['Likes', 'Cinq roses'], 'les plus récents d’abord, sans la jauge');
  assert.deepEqual(await page.locator('.el-medaille').allTextContents(), ['2', '1']);
  assert.deepEqual(await page.locator('.el-verso-qui').allTextContents(), ['Théo', 'Lina']);
  await page.clock.runFor(1000);
  await p.capture('verso');
  await page.clock.runFor(2100);
  assert.equal(await page.locator('.el-carte.el-retourne').count(), 0, 'il revient seul');
  await page.evaluate(() => window.__m.envoyer({ t: 'commande', d: { action: 'simuler', params: {}, evt: null, fois: 1 } }));
  assert.equal(await texte(page, '.el-ruban.el-vue'), 'OBJECTIF ATTEINT !');
  assert.equal(await donnee(page, '.el', 'fete'), '2');
  await page.clock.runFor(1900);
  assert.equal(await page.locator('.el-cinema figcaption').count(), 5, 'de faux contributeurs');
  await page.clock.runFor(2500 + 1000 + 500);
  assert.equal(await donnee(page, '.el', 'fete'), undefined);
  assert.equal(await texte(page, '.el-compte'), '1/3', 'rien n’est compté');
  assert.deepEqual((await serveur.api('GET', '/api/overlays/ov-chaine')).json.etat, avant, 'rien n’est envoyé au serveur');
});
