// Compteurs, objectifs et minuteurs dans Chromium : chaque module dans chaque
// habit en démonstration et en vignette, des instantanés passés par monter et
// envoyer dans une page de l'origine du serveur, puis le minuteur et l'objectif
// d'un cadeau contre le vrai serveur.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { avancerJusqua, banc, T0 } from './aides/navigateur.mjs';
import { cadeau, suivreTrames } from './aides/sonde.mjs';

const TYPES = [
  'compteur-likes', 'compteur-followers', 'compteur-partages', 'compteur-spectateurs', 'barre-objectif',
  'objectif-cadeau', 'compteur-win', 'minuteur', 'minuteur-classement', 'bocal-cadeaux', 'coeur-du-jour',
];
const widget = async (type) => (await import(`../../web/overlay/widgets/${type}.js`)).default;

const ROSE = { id: 0, name: 'Rose', nom: 'Rose', img: '/img/cadeaux/rose.svg', coins: 1 };

const b = banc({
  fichier: 'widgets-compteurs',
  fichiers: {
    'overlays.json': [
      // Le serveur lit `complete`, que calcule l'éditeur : le test le pose lui-même.
      overlay('ov-minuteur', 'minuteur', { complete: { depart: 300 } }),
      overlay('ov-varda', 'compteur-likes', { skin: 'varda' }),
      overlay('ov-objectif', 'objectif-cadeau', {
        config: { cadeau: ROSE },
        etat: { valeurs: { compte: 10 }, minuteurs: {} },
      }),
    ],
  },
});

// Erreurs de la console (un crochet qui lève, une image introuvable).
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
        const dedans = await page.evaluate(() => document.querySelector('.kyv-cadre').innerText.length + document.querySelectorAll('.kyv-cadre svg, .kyv-cadre img').length);
        assert.ok(dedans > 0, `${skin.id} : quelque chose se voit`);
        if (!vignette) await p.capture(skin.id);
      }
    }
    assert.deepEqual(erreurs, [], 'erreurs de console');
  });
}

// --- Instantanés par monter et envoyer ------------------------------------

async function monterIci(page, origine, type, options = {}, { largeur = 600, hauteur = 240 } = {}) {
  await page.setViewportSize({ width: largeur, height: hauteur });
  await page.goto(`${origine}/essais/widgets.html`);
  await page.evaluate(
    async ({ type, options }) => {
      const { monter } = await import('/overlay/runtime.js');
      window.__m?.detruire();
      window.__m = await monter(document.getElementById('racine'), type, options);
    },
    { type, options },
  );
}
const envoyer = (page, m) => page.evaluate((m) => window.__m.envoyer(m), m);
const majConfig = (page, perso) => page.evaluate((perso) => window.__m.majConfig(perso), perso);
const donnee = (page, selecteur, cle) => page.evaluate(([s, c]) => document.querySelector(s)?.dataset[c], [selecteur, cle]);
// Les animations finies en cours (entrées, nombres qui roulent) vont à leur
// fin avant une capture : elles suivent le temps réel, pas l'horloge du test.
const finAnimations = (page) =>
  page.evaluate(() =>
    Promise.all(document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished.catch(() => {}))),
  );
const texte = (page, selecteur) => page.evaluate((s) => document.querySelector(s)?.textContent, selecteur);

b.test('compteurs : un instantané en retard ne fait pas baisser, le départ et le bonus s’ajoutent', async (p) => {
  const { page, origine } = p;
  const erreurs = suivreConsole(page);
  await monterIci(page, origine, 'compteur-likes', { donnees: { live: { likes: 15000, debut: T0 - 60000 } } });
  assert.equal(await donnee(page, '.cpt', 'valeur'), '15000');
  await envoyer(page, { t: 'donnees', d: { live: { likes: 14990, debut: T0 - 60000 } } });
  assert.equal(await donnee(page, '.cpt', 'valeur'), '15000');
  await envoyer(page, { t: 'evt', d: { type: 'like', likes: { count: 5, total: 15020 } } });
  assert.equal(await donnee(page, '.cpt', 'valeur'), '15020');
  // Un nouveau live : son propre chiffre, même plus bas.
  await envoyer(page, { t: 'donnees', d: { live: { likes: 14990, debut: T0 } } });
  assert.equal(await donnee(page, '.cpt', 'valeur'), '14990');
  await majConfig(page, { depart: 100 });
  await envoyer(page, { t: 'etat', d: { valeurs: { ajout: 5 }, minuteurs: {} } });
  assert.equal(await donnee(page, '.cpt', 'valeur'), '15095');
  await page.clock.runFor(1000);
  assert.equal(await donnee(page, '.cpt-nombre', 'valeur'), '15\u00a0095');
  await finAnimations(page);
  await p.capture('likes');

  await monterIci(page, origine, 'compteur-spectateurs', { donnees: { live: { spectateurs: 356 } } });
  await envoyer(page, { t: 'donnees', d: { live: { spectateurs: 200 } } });
  assert.equal(await donnee(page, '.cpt', 'valeur'), '200');
  await envoyer(page, { t: 'evt', d: { type: 'viewers', viewers: 180 } });
  assert.equal(await donnee(page, '.cpt', 'valeur'), '180');

  // Abonnés : le total du compte au choix, et le nom du dernier venu 5 s.
  await monterIci(page, origine, 'compteur-followers', { config: { source: 'total' }, donnees: { live: { followers: 4, abonnesTotal: 1200 } } });
  assert.equal(await donnee(page, '.cpt', 'valeur'), '1200');
  await envoyer(page, { t: 'evt', d: { type: 'follow', user: { nick: 'Une très longue pseudo de test' } } });
  assert.equal(await donnee(page, '.cpt', 'valeur'), '1201');
  assert.equal(await texte(page, '.cpt-extra'), 'Merci Une très longue p… !');
  await page.clock.runFor(5100);
  assert.equal(await page.locator('.cpt-extra.cpt-vu').count(), 0);
  assert.deepEqual(erreurs, []);
});

b.test('barre d’objectif : les paliers suivants, et la boucle', async (p) => {
  const { page, origine } = p;
  await monterIci(page, origine, 'barre-objectif', {
    config: { objectif: 1000, suivant: 'ajouter', pas: 500 },
    donnees: { live: { likes: 1700 } },
  }, { largeur: 800, hauteur: 160 });
  assert.equal(await donnee(page, '.bo', 'objectif'), '2000');
  assert.equal(await texte(page, '.bo-texte'), '1\u00a0700 / 2\u00a0000');
  await majConfig(page, { objectif: 1000, suivant: 'doubler' });
  assert.equal(await donnee(page, '.bo', 'objectif'), '2000');
  await majConfig(page, { objectif: 1000, suivant: 'boucle' });
  assert.equal(await texte(page, '.bo-texte'), '700 / 1\u00a0000');
  await majConfig(page, { objectif: 1000, suivant: 'rester', texteAtteint: 'Bravo !' });
  assert.equal(await texte(page, '.bo-texte'), 'Bravo !');
  // L'objectif du serveur passe devant le réglage ; la valeur manuelle s'ajoute.
  await majConfig(page, { objectif: 1000, suivant: 'ajouter', pas: 500, texte: '{valeur}/{objectif} · {reste} · {pourcent} %' });
  await envoyer(page, { t: 'etat', d: { valeurs: { objectif: 3000, valeur: 100 }, minuteurs: {} } });
  assert.equal(await texte(page, '.bo-texte'), '1\u00a0800/3\u00a0000 · 1\u00a0200 · 60 %');
  await finAnimations(page);
  await p.capture();
});

b.test('objectif d’un cadeau : une remise à zéro gagne, que la commande arrive avant ou après l’état', async (p) => {
  const { page, origine } = p;
  const coeur = { type: 'gift', gift: { id: 0, name: 'Heart Me', coins: 1, count: 1 } };
  await monterIci(page, origine, 'objectif-cadeau', { etat: { valeurs: { compte: 10 }, minuteurs: {} } }, { largeur: 620, hauteur: 200 });
  for (let i = 0; i < 3; i++) await envoyer(page, { t: 'evt', d: coeur });
  await envoyer(page, { t: 'evt', d: { type: 'gift', gift: { name: 'Rose', coins: 1, count: 5 } } });
  assert.equal(await donnee(page, '.oc', 'compte'), '13');
  assert.equal(await texte(page, '.oc-compte'), '13/20');
  assert.equal(await texte(page, '.oc-titre'), 'Cœur du jour');
  await envoyer(page, { t: 'commande', d: { action: 'remettre', params: {}, evt: null, fois: 1 } });
  await envoyer(page, { t: 'etat', d: { valeurs: { compte: 0 }, minuteurs: {} } });
  assert.equal(await donnee(page, '.oc', 'compte'), '0');
  for (let i = 0; i < 2; i++) await envoyer(page, { t: 'evt', d: coeur });
  await envoyer(page, { t: 'etat', d: { valeurs: { compte: 0 }, minuteurs: {} } });
  await envoyer(page, { t: 'commande', d: { action: 'remettre', params: {}, evt: null, fois: 1 } });
  assert.equal(await donnee(page, '.oc', 'compte'), '0');
  // « Par les règles » : seule la valeur du serveur compte.
  await majConfig(page, { comptage: 'regles', nomAffiche: 'Petit cœur' });
  await envoyer(page, { t: 'etat', d: { valeurs: { compte: 4 }, minuteurs: {} } });
  await envoyer(page, { t: 'evt', d: coeur });
  assert.equal(await donnee(page, '.oc', 'compte'), '4');
  assert.equal(await texte(page, '.oc-titre'), 'Petit cœur du jour');
});

b.test('victoires : couleur du signe, objectif et badge du multiplicateur', async (p) => {
  const { page, origine } = p;
  await monterIci(page, origine, 'compteur-win', { etat: { valeurs: { wins: -3 }, minuteurs: {} } }, { largeur: 480, hauteur: 300 });
  assert.equal(await donnee(page, '.cw', 'signe'), 'moins');
  assert.equal(await texte(page, '.cw-titre'), 'LOSE');
  await majConfig(page, { objectif: { afficher: true, valeur: 10 } });
  await envoyer(page, {
    t: 'etat',
    d: { valeurs: { wins: 7, multi: 3 }, minuteurs: { multi: { marche: true, fin: T0 + 1000 + 25000, restant: 0 } } },
  });
  assert.equal(await donnee(page, '.cw', 'signe'), 'plus');
  assert.equal(await texte(page, '.cw-sur'), '/ 10');
  assert.equal(await texte(page, '.cw-multi'), '×3 · 0:25');
  await finAnimations(page);
  await p.capture();
  await page.clock.runFor(25500);
  assert.equal(await page.locator('.cw-multi').isVisible(), false);
});

b.test('minuteur + classement : à zéro, personne sous le minimum, puis un vainqueur annoncé', async (p) => {
  const { page, origine } = p;
  const ligne = (nick, valeur) => ({ rang: 1, user: { id: nick, nick, pic: '' }, valeur, cadeaux: 1 });
  await monterIci(page, origine, 'minuteur-classement', {
    etat: { valeurs: {}, minuteurs: { temps: { marche: true, fin: T0 + 1000 + 2000, restant: 0 } } },
    donnees: { classements: { live: [ligne('Lina', 80), ligne('Théo', 30)] } },
  }, { largeur: 460, hauteur: 620 });
  assert.equal(await texte(page, '.mt-temps'), '0:02');
  assert.equal(await page.locator('.mc-ligne.mc-sous').count(), 2);
  await page.clock.runFor(2500);
  assert.equal(await donnee(page, '.mc', 'annonce'), "Personne n'a atteint le minimum");
  assert.ok(await page.locator('.mc-gagnant').isVisible());
  await finAnimations(page);
  await p.capture('personne');
  // Un état de plus à zéro n'annonce pas deux fois.
  await page.clock.runFor(8500);
  await envoyer(page, { t: 'etat', d: { valeurs: {}, minuteurs: { temps: { marche: false, fin: 0, restant: 0 } } } });
  assert.equal(await page.locator('.mc-gagnant').isVisible(), false);

  await envoyer(page, { t: 'donnees', d: { classements: { live: [ligne('Lina', 80), ligne('Zoé', 150)] } } });
  await majConfig(page, { sousMinimum: 'cacher' });
  assert.equal(await page.locator('.mc-ligne').count(), 1);
  await envoyer(page, { t: 'commande', d: { action: 'annoncer', params: {}, evt: null, fois: 1 } });
  assert.equal(await donnee(page, '.mc', 'annonce'), 'Zoé');
  assert.equal(await texte(page, '.mc-g-valeur'), '150 points');
  await finAnimations(page);
  await p.capture('vainqueur');
});

b.test('bocal : 12 pièces par cadeau, le plafond du bocal, vider', async (p) => {
  const { page, origine } = p;
  await monterIci(page, origine, 'bocal-cadeaux', { donnees: {} }, { largeur: 360, hauteur: 520 });
  await envoyer(page, { t: 'evt', d: { type: 'gift', gift: { name: 'Rose', coins: 1, count: 30 } } });
  assert.equal(await donnee(page, '.bc', 'pieces'), '12');
  assert.equal(await donnee(page, '.bc', 'total'), '30');
  await majConfig(page, { maxObjets: 5 });
  await envoyer(page, { t: 'evt', d: { type: 'gift', gift: { name: 'Corgi', coins: 299, count: 1 } } });
  assert.equal(await donnee(page, '.bc', 'pieces'), '5');
  assert.equal(await texte(page, '.bc-total'), '329 points');
  await page.clock.runFor(3000);
  await finAnimations(page);
  await p.capture();
  await envoyer(page, { t: 'commande', d: { action: 'vider', params: {}, evt: null, fois: 1 } });
  assert.equal(await page.locator('.bc-piece').count(), 0);
  assert.equal(await donnee(page, '.bc', 'total'), '0');
});

// --- Contre le vrai serveur -------------------------------------------------

const commande = (serveur, id, corps) => serveur.api('POST', `/api/overlays/${id}/commande`, corps);

b.test('minuteur : 5:00 avant toute commande, bulle de 30 s, « TEMPS ÉCOULÉ ! » à la fin', { horloge: false, largeur: 560, hauteur: 280 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-minuteur`);
  await trames.attendre(/"t":"etat"/);
  assert.equal(await texte(page, '.mt-temps'), '5:00');
  await finAnimations(page);
  await p.capture('depart');
  assert.equal((await commande(serveur, 'ov-minuteur', { action: 'lancer', op: 'minuteur.lancer', cle: 'temps' })).statut, 200);
  await page.waitForFunction(() => /^4:5\d$|^5:00$/.test(document.querySelector('.mt-temps').textContent));
  const r = await commande(serveur, 'ov-minuteur', { action: 'ajouter', op: 'minuteur.ajouter', cle: 'temps', params: { secondes: 30 } });
  assert.equal(r.statut, 200, r.texte);
  await page.waitForFunction(() => document.querySelector('.mn').dataset.bulle === '+30 s');
  assert.match(await texte(page, '.mt-temps'), /^5:[23]\d$/);
  await p.capture('bulle');
  await commande(serveur, 'ov-minuteur', { action: 'definir', op: 'minuteur.definir', cle: 'temps', params: { secondes: 1 } });
  await page.waitForFunction(() => document.querySelector('.mt-fin')?.textContent === 'TEMPS ÉCOULÉ !', null, { timeout: 5000 });
  assert.equal(await texte(page, '.mt-temps'), '0:00');
  // Le serveur l'a arrêté de son côté : son événement « minuteur » arrive.
  await trames.attendre(/"type":"minuteur"/);
  assert.equal(await texte(page, '.mt-fin'), 'TEMPS ÉCOULÉ !');
  await finAnimations(page);
  await p.capture('fin');
});

b.test('objectif d’un cadeau « auto » : 10 au serveur et 3 cadeaux font 13, puis 0 après « remettre »', { horloge: false, largeur: 620, hauteur: 200 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-objectif`);
  await trames.attendre(/"t":"etat"/);
  assert.equal(await donnee(page, '.oc', 'compte'), '10');
  await serveur.api('POST', '/api/simuler', cadeau('GG'));
  for (let i = 0; i < 3; i++) await serveur.api('POST', '/api/simuler', cadeau('Rose'));
  await trames.attendre(/"t":"evt"/, 4);
  await page.waitForFunction(() => document.querySelector('.oc').dataset.compte === '13');
  assert.equal(await texte(page, '.oc-compte'), '13/20');
  await finAnimations(page);
  await p.capture('13');
  const r = await commande(serveur, 'ov-objectif', { action: 'remettre', op: 'valeur.remettre', cle: 'compte' });
  assert.equal(r.statut, 200, r.texte);
  await page.waitForFunction(() => document.querySelector('.oc').dataset.compte === '0');
  assert.equal(await texte(page, '.oc-compte'), '0/20');
});

// Dernier du fichier : il change la veille des animations du serveur.
b.test('flammes de Varda : endormies avec la veille des animations, réveillées avec elle', { largeur: 520, hauteur: 180 }, async (p) => {
  const { page, origine, serveur } = p;
  assert.equal((await serveur.api('PUT', '/api/reglages', { overlays: { animationsRepos: 'pause', reposSecondes: 3 } })).statut, 200);
  const ping = page.waitForResponse((r) => r.url().endsWith('/api/ping'));
  await page.goto(`${origine}/o/ov-varda`);
  await ping;
  await avancerJusqua(page, () => Boolean(document.querySelector('.kyv-flammes') && window.__kyvRepos));
  const image = () => page.evaluate(() => document.querySelector('.kyv-flammes').toDataURL());
  const a = await image();
  await page.clock.runFor(300);
  assert.notEqual(await image(), a, 'les flammes bougent');
  await avancerJusqua(page, () => window.__kyvRepos.endormi, { max: 6000 });
  await page.clock.runFor(100);
  const b1 = await image();
  await page.clock.runFor(1000);
  assert.equal(await image(), b1, 'endormies avec la veille');
  await page.evaluate(() => window.__kyvRepos.reveiller());
  await page.clock.runFor(1200);
  assert.notEqual(await image(), b1, 'réveillées');
  await p.capture();
});
