// Page d'overlay en direct contre le vrai serveur : montage depuis infos,
// messages du serveur, modifications, suppression, rechargement, veille des
// animations, messages d'aperçu, son et images du contexte.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { avancerJusqua, banc } from './aides/navigateur.mjs';
import { cadeau, notes, ouvrir, suivreTrames } from './aides/sonde.mjs';

const b = banc({
  fichier: 'overlay-page',
  fichiers: {
    'overlays.json': [
      overlay('ov-sonde', 'sonde', {
        nom: 'Sonde',
        skin: 'jeu-starhop',
        config: { titre: 'Ma sonde', liste: [7] },
        etat: { valeurs: { score: 7 }, minuteurs: {} },
      }),
      overlay('ov-edit', 'sonde'),
      overlay('ov-type', 'sonde'),
      overlay('ov-suppr', 'sonde'),
      overlay('ov-veille', 'sonde', { skin: 'jeu-starhop' }),
      overlay('ov-casse-creer', 'sonde', { config: { lancer: 'creer' } }),
      overlay('ov-casse-crochets', 'sonde', { config: { lancer: 'crochets' } }),
    ],
    // Lu tel quel du fichier : la page doit encore refuser une monnaie.
    'reglages.json': { points: { libelle: 'euros' } },
  },
});

b.test("un overlay inconnu reste vide et n'ouvre aucun flux", async ({ page, origine }) => {
  const flux = [];
  page.on('websocket', (ws) => flux.push(ws.url()));
  page.on('request', (r) => /\/(flux|ws)\b/.test(r.url()) && flux.push(r.url()));
  const infos = page.waitForResponse((r) => r.url().endsWith('/o/nexiste-pas/infos'));
  await page.goto(`${origine}/o/nexiste-pas`);
  assert.equal((await infos).status(), 404);
  await page.clock.runFor(15000);
  assert.equal(await page.locator('#racine').evaluate((r) => r.childElementCount), 0);
  assert.deepEqual(flux, []);
});

b.test("la sonde se monte avec l'état d'infos, puis reçoit les messages", { largeur: 600, hauteur: 300 }, async (p) => {
  const { page, origine, serveur } = p;
  await ouvrir(page, `${origine}/o/ov-sonde`);
  const [creer] = await notes(page, 'creer');
  assert.deepEqual(creer.d, {
    config: { titre: 'Ma sonde', couleur: '#ffe45c', decorJeu: 'starhop', liste: [7] },
    etat: { valeurs: { score: 7 }, minuteurs: {} },
    donnees: await page.evaluate(() => Object.keys(window.__sondeCtx.donnees)),
    points: 'points',
    largeur: 600,
    hauteur: 300,
    apercu: false,
  });
  assert.ok(creer.d.donnees.includes('live'), 'instantané du serveur');
  // Cadre et décor, seuls enfants de la racine ; unités CSS posées.
  const cadre = await page.evaluate(() => {
    const r = document.getElementById('racine');
    const c = r.querySelector('.kyv-cadre.kyv-widget');
    return {
      enfants: [...r.children].map((e) => e.className),
      u: c.style.getPropertyValue('--u'),
      uw: c.style.getPropertyValue('--uw'),
      pieces: r.querySelectorAll('.kyv-decor .kyv-decor-piece').length,
    };
  });
  assert.deepEqual(cadre, { enfants: ['kyv-cadre kyv-widget', 'kyv-decor'], u: '3px', uw: '6px', pieces: 4 });
  await p.capture('montee');

  await serveur.api('POST', '/api/simuler', cadeau());
  await page.waitForFunction(() => window.__sonde.some((n) => n.crochet === 'evenement'));
  const [evt] = await notes(page, 'evenement');
  assert.equal(evt.d.type, 'gift');
  assert.equal(evt.d.gift.name, 'Rose');

  const r = await serveur.api('POST', '/api/overlays/ov-sonde/commande', {
    action: 'ajouter',
    op: 'valeur.ajouter',
    cle: 'score',
    params: { valeur: 5 },
  });
  assert.equal(r.statut, 200, r.texte);
  await page.waitForFunction(() => window.__sonde.some((n) => n.crochet === 'commande'));
  await page.waitForFunction(() => window.__sonde.filter((n) => n.crochet === 'etat').length >= 2);
  const [commande] = await notes(page, 'commande');
  assert.equal(commande.d.action, 'ajouter');
  assert.equal(commande.d.params.valeur, 5);
  const etats = await notes(page, 'etat');
  assert.equal(etats.at(-1).d.valeurs.score, 12);
  assert.equal(await page.evaluate(() => window.__sondeCtx.etat.valeurs.score), 12);
});

b.test('une modification des réglages refusionne sans recharger ; un autre type recharge', async ({ page, origine, serveur }) => {
  await ouvrir(page, `${origine}/o/ov-edit`);
  await page.evaluate(() => (window.__marque = 'même document'));
  const r = await serveur.api('PUT', '/api/overlays/ov-edit', { config: { titre: 'Nouveau titre' }, skin: 'jeu-starhop' });
  assert.equal(r.statut, 200, r.texte);
  await page.waitForFunction(() => window.__sonde.some((n) => n.crochet === 'config'));
  const [config] = await notes(page, 'config');
  assert.deepEqual(config.d, { titre: 'Nouveau titre', couleur: '#ffe45c', decorJeu: 'starhop', liste: [1, 2] });
  assert.equal(await page.evaluate(() => window.__marque), 'même document');
  assert.equal(await page.locator('.sonde-titre').textContent(), 'Nouveau titre');
  assert.equal(await page.locator('.kyv-decor-piece').count(), 4);

  // Le type change : la page se recharge aussitôt (le nouveau type n'a pas de
  // module, elle reste donc vide).
  await ouvrir(page, `${origine}/o/ov-type`);
  await page.evaluate(() => (window.__marque = 'ancien document'));
  const recharge = page.waitForEvent('load');
  assert.equal((await serveur.api('PUT', '/api/overlays/ov-type', { type: 'autre-type' })).statut, 200);
  await recharge;
  assert.equal(await page.evaluate(() => window.__marque), undefined);
});

b.test('une suppression vide la page', async ({ page, origine, serveur }) => {
  await ouvrir(page, `${origine}/o/ov-suppr`);
  assert.equal((await serveur.api('DELETE', '/api/overlays/ov-suppr')).statut, 200);
  await page.waitForFunction(() => document.getElementById('racine').childElementCount === 0);
  assert.deepEqual((await notes(page)).map((n) => n.crochet).filter((c) => ['detruire', 'surFin'].includes(c)), ['detruire', 'surFin']);
  // Plus rien n'arrive au widget démonté.
  await serveur.api('POST', '/api/simuler', cadeau());
  await page.clock.runFor(1000);
  assert.equal((await notes(page, 'evenement')).length, 0);
});

b.test('« recharger » recharge la page en 1,5 s au plus', async ({ page, origine, serveur }) => {
  const trames = suivreTrames(page);
  await ouvrir(page, `${origine}/o/ov-sonde`);
  await page.evaluate(() => (window.__marque = 'ancien'));
  // Un changement des réglages des overlays envoie « recharger » à toutes les pages.
  assert.equal((await serveur.api('PUT', '/api/reglages', { overlays: { reposSecondes: 6 } })).statut, 200);
  await trames.attendre(/"t":"recharger"/);
  const recharge = page.waitForEvent('load');
  await page.clock.runFor(1500);
  await recharge;
  assert.equal(await page.evaluate(() => window.__marque), undefined);
});

async function etatsAnimations(page) {
  return page.evaluate(() => {
    const nom = (a) => a.animationName || 'script';
    const r = {};
    for (const a of document.getAnimations()) r[nom(a)] = a.playState;
    return r;
  });
}

b.test('veille « jamais » : les boucles décoratives dorment en 1,2 s, jamais « cr-defile »', async ({ page, origine, serveur }) => {
  assert.equal((await serveur.api('PUT', '/api/reglages', { overlays: { animationsRepos: 'jamais' } })).statut, 200);
  await ouvrir(page, `${origine}/o/ov-veille`);
  assert.deepEqual(await etatsAnimations(page), {
    'sonde-tourne': 'running',
    'cr-defile': 'running',
    'kyv-flotte': 'running',
    script: 'running',
  });
  await page.clock.runFor(1200);
  assert.deepEqual(await etatsAnimations(page), {
    'sonde-tourne': 'paused',
    'cr-defile': 'running',
    'kyv-flotte': 'paused',
    script: 'running',
  });
  // Un cadeau ne les réveille pas dans ce mode.
  await serveur.api('POST', '/api/simuler', cadeau());
  await page.waitForFunction(() => window.__sonde.some((n) => n.crochet === 'evenement'));
  await page.clock.runFor(1200);
  assert.equal((await etatsAnimations(page))['sonde-tourne'], 'paused');
  assert.equal(await page.evaluate(() => typeof window.__kyvRepos?.reveiller), 'function');
});

b.test('veille « pause » de 8 s : un cadeau réveille, un like ou un message non', async ({ page, origine, serveur }) => {
  const r = await serveur.api('PUT', '/api/reglages', { overlays: { animationsRepos: 'pause', reposSecondes: 8 } });
  assert.equal(r.statut, 200);
  await ouvrir(page, `${origine}/o/ov-veille`);
  await page.clock.runFor(7000);
  assert.equal((await etatsAnimations(page))['sonde-tourne'], 'running');
  await page.clock.runFor(2400);
  assert.equal((await etatsAnimations(page))['sonde-tourne'], 'paused');
  let vus = 0;
  for (const evt of [{ type: 'like' }, { type: 'chat', comment: 'salut' }]) {
    await serveur.api('POST', '/api/simuler', evt);
    vus++;
    await page.waitForFunction((n) => window.__sonde.filter((x) => x.crochet === 'evenement').length >= n, vus);
    await page.clock.runFor(100);
    assert.equal((await etatsAnimations(page))['sonde-tourne'], 'paused', evt.type);
  }
  await serveur.api('POST', '/api/simuler', cadeau());
  await page.waitForFunction(() => window.__sonde.some((x) => x.crochet === 'evenement' && x.d.type === 'gift'));
  assert.deepEqual(await etatsAnimations(page), {
    'sonde-tourne': 'running',
    'cr-defile': 'running',
    'kyv-flotte': 'running',
    script: 'running',
  });
  // Réveillées, elles se rendorment 8 s plus tard.
  await page.clock.runFor(6000);
  assert.equal((await etatsAnimations(page))['sonde-tourne'], 'running');
  await page.clock.runFor(3600);
  assert.equal((await etatsAnimations(page))['sonde-tourne'], 'paused');
});

// Une page parente (page des tests de l'arbre temporaire) qui encadre l'aperçu.
async function parente(page, origineParente, origine, id) {
  const ping = page.waitForResponse((r) => r.url().endsWith('/api/ping'));
  await page.goto(`${origineParente}/essais/parente.html?src=${encodeURIComponent(`${origine}/o/${id}/apercu`)}`);
  const cadre = await (await page.locator('iframe').elementHandle()).contentFrame();
  await ping;
  await avancerJusqua(page, () => window.__sonde?.some((n) => n.crochet === 'etat'), { pas: 50, max: 1000, dans: cadre });
  return cadre;
}

const envoyerApercu = (page, message) =>
  page.evaluate((m) => document.querySelector('iframe').contentWindow.postMessage(m, '*'), message);

b.test("messages d'aperçu : du parent de même origine seulement", async ({ page, origine }) => {
  const cadre = await parente(page, origine, origine, 'ov-sonde');
  assert.equal((await notes(cadre, 'creer'))[0].d.apercu, false);
  await envoyerApercu(page, { kyv: 1, t: 'commande', d: { action: 'ping' } });
  await cadre.waitForFunction(() => window.__sonde.some((n) => n.crochet === 'commande'));
  await envoyerApercu(page, { kyv: 1, t: 'config', d: { titre: 'Aperçu' }, skin: 'base' });
  await cadre.waitForFunction(() => window.__sonde.some((n) => n.crochet === 'config'));
  assert.deepEqual((await notes(cadre, 'config'))[0].d, { titre: 'Aperçu', couleur: '#ff5bd6', liste: [1, 2] });
  assert.equal(await cadre.locator('.kyv-decor-piece').count(), 0);
  // Mauvaise marque, ou message de la page elle-même : ignorés (les messages
  // arrivent dans l'ordre, « dernier » passe donc après eux).
  await envoyerApercu(page, { kyv: 2, t: 'commande', d: { action: 'ignore' } });
  await cadre.evaluate(() => window.postMessage({ kyv: 1, t: 'commande', d: { action: 'soi-meme' } }, '*'));
  await envoyerApercu(page, { kyv: 1, t: 'commande', d: { action: 'dernier' } });
  await cadre.waitForFunction(() => window.__sonde.filter((n) => n.crochet === 'commande').length >= 2);
  assert.deepEqual((await notes(cadre, 'commande')).map((n) => n.d.action), ['ping', 'dernier']);
});

b.test("messages d'aperçu : un parent d'une autre origine est ignoré", async ({ page, origine, serveur }) => {
  const autre = `http://localhost:${serveur.port}`;
  const cadre = await parente(page, autre, origine, 'ov-sonde');
  await envoyerApercu(page, { kyv: 1, t: 'commande', d: { action: 'ailleurs' } });
  await envoyerApercu(page, { kyv: 1, t: 'config', d: { titre: 'Ailleurs' } });
  // Un événement du serveur passe après : les messages refusés l'auraient précédé.
  await serveur.api('POST', '/api/simuler', cadeau());
  await cadre.waitForFunction(() => window.__sonde.some((n) => n.crochet === 'evenement'));
  assert.equal((await notes(cadre, 'commande')).length, 0);
  assert.equal((await notes(cadre, 'config')).length, 0);
});

b.test("contexte : son sous /medias/ et en https seulement, muet sur l'aperçu ; règle des images", async ({ page, origine }) => {
  await ouvrir(page, `${origine}/o/ov-sonde`);
  // Un faux lecteur : aucune lecture réelle, seulement ce qui est demandé.
  const sons = await page.evaluate(() => {
    const joues = [];
    window.Audio = class {
      constructor(src) {
        this.src = src;
      }
      play() {
        joues.push([this.src, this.volume]);
        return Promise.resolve();
      }
    };
    const c = window.__sondeCtx;
    c.son('/medias/sons/ding.mp3', 3);
    c.son('https://exemple.com/ding.mp3', 0.4);
    c.son('http://exemple.com/ding.mp3');
    c.son('/medias/../api/quitter');
    return joues;
  });
  assert.deepEqual(sons, [
    ['/medias/sons/ding.mp3', 1],
    ['https://exemple.com/ding.mp3', 0.4],
  ]);
  const images = await page.evaluate(() => {
    const c = window.__sondeCtx;
    return [
      c.image('https://p16.exemple.com/a.webp'),
      c.image('/medias/images/a.png'),
      c.image('//exemple.com/a.png'),
      c.image('ftp://exemple.com/a.png'),
      c.photo({ nick: 'Lina' }).slice(0, 19),
      c.cadeau({ name: 'Rose', img: '' }),
    ];
  });
  assert.deepEqual(images, [
    '/img?u=' + encodeURIComponent('https://p16.exemple.com/a.webp'),
    '/medias/images/a.png',
    '',
    '',
    'data:image/svg+xml;',
    images[5],
  ]);
  assert.match(images[5], /^data:image\/svg\+xml/);

  await page.goto(`${origine}/o/ov-sonde/apercu`);
  await page.waitForFunction(() => window.__sondeCtx);
  const muet = await page.evaluate(() => {
    let joue = 0;
    window.Audio = class {
      play() {
        joue++;
        return Promise.resolve();
      }
    };
    window.__sondeCtx.son('/medias/sons/ding.mp3');
    return joue;
  });
  assert.equal(muet, 0);
  // La politique de la page refuse un script en ligne.
  const enLigne = await page.evaluate(() => {
    const s = document.createElement('script');
    s.textContent = 'window.__enLigne = 1';
    document.body.appendChild(s);
    return window.__enLigne;
  });
  assert.equal(enLigne, undefined);
});

b.test('un widget qui lève à la création ou dans un crochet est noté, la page continue', async ({ page, origine, serveur }) => {
  const journal = [];
  page.on('console', (m) => m.type() === 'error' && journal.push(m.text()));
  // À la création : instance vide, le flux s'ouvre quand même.
  let flux = false;
  page.on('websocket', () => (flux = true));
  const ping = page.waitForResponse((r) => r.url().endsWith('/api/ping'));
  await page.goto(`${origine}/o/ov-casse-creer`);
  await ping;
  for (let i = 0; i < 40 && !flux; i++) await page.clock.runFor(50);
  assert.ok(flux, 'flux ouvert');
  assert.ok(journal.some((t) => t.includes('création de « sonde »')), journal.join('\n'));
  // Dans les crochets : chaque appel lève, les suivants arrivent encore.
  await ouvrir(page, `${origine}/o/ov-casse-crochets`);
  await serveur.api('POST', '/api/simuler', cadeau());
  await serveur.api('POST', '/api/simuler', cadeau('GG'));
  await page.waitForFunction(() => window.__sonde.filter((n) => n.crochet === 'evenement').length === 2);
  assert.ok(journal.some((t) => t.includes('sonde.evenement')), journal.join('\n'));
});
