// Roue, battle, sondage et panneau des actions dans Chromium : chaque module
// dans chaque habit en démonstration, puis contre le vrai serveur (commande
// de la roue, battle par /api/battle, cadeaux simulés).
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { avancerJusqua, banc } from './aides/navigateur.mjs';
import { cadeau, suivreTrames } from './aides/sonde.mjs';

const TYPES = ['roue', 'battle', 'sondage', 'panneau-actions'];
const widget = async (type) => (await import(`../../web/overlay/widgets/${type}.js`)).default;

const b = banc({
  fichier: 'widgets-interactifs',
  fichiers: {
    'overlays.json': [
      overlay('ov-roue', 'roue', {
        config: {
          duree: 2,
          parts: [
            { texte: 'Un', poids: 0, couleur: '#ff5bd6' },
            { texte: 'Deux', poids: 0, couleur: '#7a5cff' },
            { texte: 'Trois', poids: 0, couleur: '#3ee6ff' },
            { texte: 'Quatrième part', poids: 5, couleur: '#ffd200' },
          ],
        },
      }),
      overlay('ov-battle', 'battle'),
      overlay('ov-sondage', 'sondage', { config: { demarrage: 'commande', duree: 0 } }),
    ],
  },
});

function suivreConsole(page) {
  const erreurs = [];
  page.on('console', (m) => m.type() === 'error' && erreurs.push(m.text()));
  return erreurs;
}
const texte = (page, selecteur) => page.evaluate((s) => document.querySelector(s)?.textContent, selecteur);
const donnee = (page, selecteur, cle) => page.evaluate(([s, c]) => document.querySelector(s)?.dataset[c], [selecteur, cle]);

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
        await page.clock.runFor(vignette ? 800 : 4000);
        const dedans = await page.evaluate(() => document.querySelector('.kyv-cadre').innerText.length + document.querySelectorAll('.kyv-cadre svg, .kyv-cadre img, .kyv-cadre canvas, .kyv-cadre iframe').length);
        assert.ok(dedans > 0, `${skin.id} : quelque chose se voit`);
        if (!vignette) await p.capture(skin.id);
      }
    }
    assert.deepEqual(erreurs, [], 'erreurs de console');
  });
}

const commande = (serveur, id, corps) => serveur.api('POST', `/api/overlays/${id}/commande`, corps);

b.test('roue : des poids 0, 0, 0, 5 et une commande « tourner » l’arrêtent sur la quatrième part', { horloge: false, largeur: 700, hauteur: 700 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-roue`);
  await trames.attendre(/"t":"etat"/);
  assert.equal(await donnee(page, '.ro', 'parts'), '4');
  for (let i = 0; i < 2; i++) {
    const r = await commande(serveur, 'ov-roue', { action: 'tourner', op: 'roue.tourner' });
    assert.equal(r.statut, 200, r.texte);
  }
  await trames.attendre(/"gagnant":3/, 2);
  await page.waitForFunction(() => document.querySelector('.ro').dataset.tourne === '1' && document.querySelector('.ro').dataset.file === '1');
  assert.equal(await texte(page, '.ro-file'), '+1 en attente');
  await page.waitForFunction(() => document.querySelector('.ro').dataset.gagnant === '3', null, { timeout: 8000 });
  assert.equal(await texte(page, '.ro-res-texte'), 'Quatrième part');
  // La roue dessinée : sous le pointeur du haut, l'angle de la roue tombe dans
  // la quatrième part (270° à 360°), à 30 % au plus de son centre (315°).
  const rotation = await page.evaluate(() => Number(/rotate\(([-0-9.e]+)deg\)/.exec(document.querySelector('.ro-roue').style.transform)[1]));
  const sous = (((0 - rotation) % 360) + 360) % 360;
  assert.ok(sous >= 315 - 27 && sous <= 315 + 27, `angle ${sous}`);
  assert.equal(await page.locator('.ro-ombre path').count(), 1, 'projecteur sur la part');
  await p.capture('arret');
  // Le second lancer part après le résultat (4 s), et finit au même endroit.
  await page.waitForFunction(() => document.querySelector('.ro').dataset.tourne === '1', null, { timeout: 8000 });
  assert.equal(await donnee(page, '.ro', 'file'), '0');
  await page.waitForFunction(() => document.querySelector('.ro').dataset.gagnant === '3', null, { timeout: 8000 });
});

b.test('roue : le lanceur pendant la course, son nom coupé à 18 dans le résultat, vider la file', { largeur: 700, hauteur: 700 }, async (p) => {
  const { page, origine } = p;
  await page.goto(`${origine}/essais/widgets.html`);
  await page.setViewportSize({ width: 700, height: 700 });
  await page.evaluate(async () => {
    const { monter } = await import('/overlay/runtime.js');
    window.__m = await monter(document.getElementById('racine'), 'roue', { config: { duree: 3, pointeur: 'droite', sens: 'antihoraire' } });
  });
  const evt = { type: 'manual', user: { id: 'u1', nick: 'Une pseudo beaucoup trop longue', pic: '' } };
  for (let i = 0; i < 3; i++) await page.evaluate((m) => window.__m.envoyer(m), { t: 'commande', d: { action: 'tourner', params: {}, evt, fois: 1, gagnant: 1 } });
  assert.equal(await texte(page, '.ro-file'), '+2 en attente');
  assert.equal(await texte(page, '.ro-lanceur span'), 'Une pseudo beauco…');
  await page.evaluate(() => window.__m.envoyer({ t: 'commande', d: { action: 'vider', params: {}, evt: null, fois: 1 } }));
  assert.equal(await page.locator('.ro-file').isVisible(), false);
  await avancerJusqua(page, () => document.querySelector('.ro').dataset.gagnant === '1', { max: 5000 });
  assert.equal(await texte(page, '.ro-res-texte'), 'Un gage');
  assert.equal(await texte(page, '.ro-res-qui'), 'Une pseudo beauco… a gagné');
  await p.capture('resultat');
  await page.clock.runFor(4200);
  assert.equal(await page.locator('.ro-resultat').isVisible(), false);
  assert.equal(await donnee(page, '.ro', 'tourne'), undefined, 'la file vidée ne relance rien');
  // Sans part, comme le serveur : rien ne tourne.
  await page.evaluate(() => window.__m.majConfig({ parts: [] }));
  await page.evaluate((m) => window.__m.envoyer(m), { t: 'commande', d: { action: 'tourner', params: {}, evt, fois: 1 } });
  await page.clock.runFor(500);
  assert.deepEqual([await donnee(page, '.ro', 'parts'), await donnee(page, '.ro', 'tourne')], ['0', undefined]);
  assert.equal(await texte(page, '.ro-part-texte'), 'Ajoute des parts');
});

b.test('battle : lancée par /api/battle, ses équipes, le temps restant, les points d’un cadeau ; une battle TikTok ne compte pas', { horloge: false, largeur: 900, hauteur: 420 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-battle`);
  await trames.attendre(/"t":"etat"/);
  assert.equal(await texte(page, '.bt-attente'), 'La battle va commencer');
  const r = await serveur.api('POST', '/api/battle', { action: 'lancer', secondes: 120 });
  assert.equal(r.statut, 200, r.texte);
  await page.waitForFunction(() => document.querySelector('.bt').dataset.etat === 'en-cours');
  assert.deepEqual(await page.$$eval('.bt-nom', (l) => l.map((n) => n.textContent)), ['Équipe Bleue', 'Équipe Rose']);
  // La fin vient avec l'instantané, qui peut suivre l'événement de départ.
  await page.waitForFunction(() => /^(2:00|1:5\d)$/.test(document.querySelector('.bt-temps').textContent));
  assert.ok(await page.locator('.bt-temps').isVisible());
  assert.equal(await page.locator('.bt-attente').isVisible(), false);
  // Le spectateur de test rejoint les bleus par le chat, puis offre 3 × 5 pièces.
  await serveur.api('POST', '/api/simuler', { type: 'chat', comment: 'bleu' });
  await serveur.api('POST', '/api/simuler', { type: 'gift', gift: { name: 'Cœur avec les doigts', coins: 5, count: 3 } });
  await page.waitForFunction(() => document.querySelector('.bt-eq[data-id="bleu"] .bt-points')?.textContent === '15');
  assert.equal(await texte(page, '.bt-eq[data-id="rose"] .bt-points'), '0');
  await page.waitForFunction(() => document.querySelector('.bt-mvp')?.textContent.includes('MVP'));
  await serveur.api('POST', '/api/battle', { action: 'multiplicateur', valeur: 3, secondes: 60 });
  await page.waitForFunction(() => document.querySelector('.bt-multi')?.textContent === '×3');
  assert.ok(await page.locator('.bt-multi').isVisible());
  await p.capture('en-cours');
  // Une battle du live TikTok (sans source SOLK) ne touche ni aux scores ni à l'état.
  await serveur.api('POST', '/api/simuler', { type: 'battle', battle: { etat: 'fin', equipes: [{ id: '1', nom: 'Équipe Rose', points: 900, gagnant: true }] } });
  await trames.attendre(/"type":"battle"/, 2);
  assert.equal(await texte(page, '.bt-eq[data-id="rose"] .bt-points'), '0');
  assert.equal(await donnee(page, '.bt', 'etat'), 'en-cours');
  assert.equal(await page.locator('.bt-annonce').isVisible(), false);
  // L'arrêt : les bleus gagnent, annoncés tout seuls.
  await serveur.api('POST', '/api/battle', { action: 'arreter' });
  await page.waitForFunction(() => document.querySelector('.bt').dataset.annonce === 'bleu');
  assert.equal(await donnee(page, '.bt', 'etat'), 'fini');
  assert.match(await texte(page, '.bt-annonce'), /^VictoireÉquipe Bleue$/);
  assert.equal(await page.locator('.bt-eq[data-id="bleu"][data-gagnant]').count(), 1);
  await p.capture('victoire');
});

b.test('sondage : lancé par commande, les votes du chat simulés, un vote par spectateur, le résultat à l’arrêt', { horloge: false, largeur: 640, hauteur: 480 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await page.goto(`${origine}/o/ov-sondage`);
  await trames.attendre(/"t":"etat"/);
  assert.equal(await donnee(page, '.sd', 'etat'), 'attente');
  assert.equal(await texte(page, '.sd-bas'), 'Le sondage va commencer');
  assert.equal((await commande(serveur, 'ov-sondage', { action: 'lancer', params: { duree: 0 } })).statut, 200);
  await page.waitForFunction(() => document.querySelector('.sd').dataset.etat === 'ouvert');
  const chat = (id, comment) => serveur.api('POST', '/api/simuler', { type: 'chat', comment, user: { id, unique: id, nick: id } });
  await chat('v1', '2 et plus');
  await chat('v2', '!2');
  await chat('v3', 'Discussion');
  await chat('v3', '3');
  await chat('v1', '1');
  await trames.attendre(/"type":"chat"/, 5);
  await page.waitForFunction(() => [...document.querySelectorAll('.sd-opt')].map((o) => o.dataset.votes).join() === '0,2,1');
  await commande(serveur, 'ov-sondage', { action: 'arreter' });
  await page.waitForFunction(() => document.querySelector('.sd').dataset.etat === 'fini');
  assert.equal(await texte(page, '.sd-bas'), 'Résultat : Un autre jeu');
  assert.deepEqual(await page.$$eval('.sd-pct', (l) => l.map((n) => n.textContent)), ['0 %', '67 %', '33 %']);
  await p.capture('fini');
  await commande(serveur, 'ov-sondage', { action: 'remettre' });
  await page.waitForFunction(() => document.querySelector('.sd').dataset.etat === 'attente');
});

b.test('panneau des actions : « EU Rose » allume Rose au même prix, pas à un autre ; les pages quand tout ne tient pas', { largeur: 520, hauteur: 620 }, async (p) => {
  const { page, origine } = p;
  await page.goto(`${origine}/essais/widgets.html`);
  const ligne = (name, coins, nom, couleur) => ({ gift: { name, coins, img: '' }, nom, description: `Pour ${nom.toLowerCase()}`, couleur });
  const panneau = [
    ligne('Rose', 1, 'Applaudir', '#ff5bd6'), ligne('GG', 1, 'Danse', '#3ee6ff'), ligne('Cœur', 1, 'Question', '#ffd200'),
    ligne('Parfum', 20, 'Défi', '#38ef7d'), ligne('Corgi', 299, 'Chanson', '#7a5cff'), ligne('Galaxie', 1000, 'Jackpot', '#ff7a45'),
  ];
  await page.evaluate(async (panneau) => {
    const { monter } = await import('/overlay/runtime.js');
    window.__m = await monter(document.getElementById('racine'), 'panneau-actions', { donnees: { panneau }, config: { parPage: 4 } });
  }, panneau);
  const allumees = () => page.$$eval('.pa-ligne[data-allume] .pa-nom', (l) => l.map((n) => n.textContent));
  const envoyer = (gift) => page.evaluate((gift) => window.__m.envoyer({ t: 'evt', d: { type: 'gift', gift } }), gift);
  assert.equal(await donnee(page, '.pa', 'deborde'), '1');
  assert.equal(await page.locator('.pa-ligne').count(), 4);
  await envoyer({ id: 1, name: 'EU Rose', coins: 5, count: 1 });
  assert.deepEqual(await allumees(), []);
  await envoyer({ id: 1, name: 'EU Rose', coins: 1, count: 1 });
  assert.deepEqual(await allumees(), ['Applaudir']);
  await p.capture('rose');
  // Une ligne de la seconde page s'allume : sa page se montre.
  await envoyer({ name: 'galaxie', coins: 1000, count: 1 });
  assert.equal(await donnee(page, '.pa', 'page'), '1');
  assert.deepEqual(await allumees(), ['Jackpot']);
  await page.clock.runFor(2600);
  assert.deepEqual(await allumees(), []);
  await page.clock.runFor(5000);
  assert.equal(await donnee(page, '.pa', 'page'), '0', 'les pages tournent');
  // Défilement continu : deux copies des lignes.
  await page.evaluate(() => window.__m.majConfig({ defilement: 'continu' }));
  assert.equal(await page.locator('.pa-ligne').count(), 12);
  await page.evaluate(() => window.__m.envoyer({ t: 'donnees', d: { panneau: [] } }));
  assert.equal(await texte(page, '.pa-vide'), 'Aucune action pour l’instant');
});

b.test('battle : quatre équipes, une fin de SOLK par place, « annoncer » une égalité pendant 6 s', { largeur: 900, hauteur: 420 }, async (p) => {
  const { page, origine } = p;
  await page.goto(`${origine}/essais/widgets.html`);
  const equipe = (id, nom, couleur, points) => ({ id, nom, couleur, image: '', motCle: id, points, membres: 2 });
  const battle = {
    etat: 'en-cours', fin: Date.UTC(2025, 5, 11, 18, 3, 0), multiplicateur: 1, multiFin: 0, mvp: null, gagnant: '',
    equipes: [equipe('a', 'Rouges', '#ff4d6d', 10), equipe('b', 'Verts', '#38ef7d', 20), equipe('c', 'Jaunes', '#ffd200', 30), equipe('d', 'Bleus', '#3ee6ff', 40)],
  };
  await page.evaluate(async (battle) => {
    const { monter } = await import('/overlay/runtime.js');
    window.__m = await monter(document.getElementById('racine'), 'battle', { donnees: { battle }, config: { annonce: { auto: false } } });
  }, battle);
  assert.deepEqual(await page.$$eval('.bt-nom', (l) => l.map((n) => n.textContent)), ['Rouges', 'Verts', 'Jaunes', 'Bleus']);
  assert.equal(await texte(page, '.bt-temps'), '2:59');
  // Des noms inconnus : par place ; égalité des deux premières.
  const fin = { type: 'battle', battle: { etat: 'fin', source: 'kyv', gagnant: 'egalite', equipes: [{ nom: 'X', points: 50 }, { nom: 'Y', points: 50 }, { nom: 'Z', points: 5 }, { nom: 'W', points: 1 }] } };
  await page.evaluate((d) => window.__m.envoyer({ t: 'evt', d }), fin);
  assert.deepEqual(await page.$$eval('.bt-points', (l) => l.map((n) => n.textContent)), ['50', '50', '5', '1']);
  assert.equal(await donnee(page, '.bt', 'etat'), 'fini');
  assert.equal(await page.locator('.bt-annonce').isVisible(), false, 'sans annonce automatique');
  await page.evaluate(() => window.__m.envoyer({ t: 'commande', d: { action: 'annoncer', params: {}, evt: null, fois: 1 } }));
  assert.equal(await texte(page, '.bt-annonce'), 'Égalité !');
  await p.capture('egalite');
  await page.clock.runFor(5900);
  assert.ok(await page.locator('.bt-annonce').isVisible());
  await page.clock.runFor(200);
  assert.equal(await page.locator('.bt-annonce').isVisible(), false);
});
