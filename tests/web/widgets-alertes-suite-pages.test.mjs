// Alertes d'abonné et de niveau, carte de membre et bandeau dans Chromium :
// chaque habit en démonstration et en vignette, puis contre le vrai serveur
// (événements de /api/simuler, commandes de page).
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';
import { suivreTrames } from './aides/sonde.mjs';

// Le type et l'élément qui porte `data-texte` quand quelque chose se voit.
const TYPES = [
  ['alerte-follow', '.al'],
  ['alerte-niveau', '.al'],
  ['carte-membre', '.mb'],
  ['bandeau-defilant', '.bd'],
];
const widget = async (type) => (await import(`../../web/overlay/widgets/${type}.js`)).default;

const b = banc({
  fichier: 'widgets-alertes-suite',
  fichiers: {
    'overlays.json': [
      overlay('ov-follow', 'alerte-follow', { config: { duree: 1 } }),
      overlay('ov-abonnement', 'alerte-follow', { config: { duree: 1, follow: { actif: false }, subscribe: { actif: true, titre: 'Merci {pseudo} !' } } }),
      overlay('ov-niveau', 'alerte-niveau', { config: { niveauMin: 10 } }),
      overlay('ov-membre', 'carte-membre', { config: { duree: 2 } }),
      overlay('ov-bandeau', 'bandeau-defilant', { config: { texteLibre: 'Bienvenue' } }),
    ],
  },
});

for (const [type, selecteur] of TYPES) {
  b.test(`${type} : chaque habit en démonstration et en vignette`, async (p) => {
    const { page, origine } = p;
    const erreurs = [];
    page.on('console', (m) => m.type() === 'error' && erreurs.push(m.text()));
    const w = await widget(type);
    await page.setViewportSize({ width: w.taille.l, height: w.taille.h });
    for (const skin of w.skins) {
      for (const vignette of [false, true]) {
        await page.goto(`${origine}/o/demo/${type}/${skin.id}${vignette ? '/vignette' : ''}`);
        await page.waitForFunction(() => document.querySelector('.kyv-cadre')?.childElementCount > 0);
        await page.clock.runFor(vignette ? 800 : 1500);
        assert.ok(await page.evaluate((s) => Boolean(document.querySelector(s)?.dataset.texte), selecteur), `${skin.id} : quelque chose se voit`);
        if (!vignette) {
          await page.evaluate(() => Promise.all(document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity && a.effect?.getTiming().duration < 3000).map((a) => a.finished.catch(() => {}))));
          await p.capture(skin.id);
        }
      }
    }
    assert.deepEqual(erreurs, [], 'erreurs de console');
  });
}

const lire = (page, s, cle = 'texte') => page.evaluate(([sel, k]) => document.querySelector(sel)?.dataset[k] ?? '', [s, cle]);
const simuler = (serveur, evt) => serveur.api('POST', '/api/simuler', evt).then((r) => assert.equal(r.statut, 200, r.texte));
const commande = (serveur, id, action, params = {}) => serveur.api('POST', `/api/overlays/${id}/commande`, { action, params }).then((r) => assert.equal(r.statut, 200, r.texte));
const ouvrir = async (page, adresse) => {
  const trames = suivreTrames(page);
  await page.goto(adresse);
  await trames.attendre(/"t":"etat"/);
  return trames;
};

b.test('alerte follow en direct : un désabonné qui revient n’a qu’une alerte par live, un nouveau live lui en redonne une', { horloge: false, largeur: 600, hauteur: 400 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = await ouvrir(page, `${origine}/o/ov-follow`);
  const lina = { nick: 'Lina', unique: 'lina', id: '77' };
  await simuler(serveur, { type: 'follow', user: lina });
  // L'alerte ne dure qu'une seconde : on lit ce qui reste d'elle (la dernière montrée).
  await page.waitForFunction(() => document.querySelector('.al')?.dataset.montrees === '1');
  assert.equal(await lire(page, '.al', 'dernier'), 'Nouvel abonné ! | Lina | merci pour le follow');
  assert.equal(await page.locator('.al-l1 svg').count(), 1);
  await page.waitForFunction(() => !document.querySelector('.al').dataset.texte);
  await simuler(serveur, { type: 'follow', user: lina });
  // Un partage (sorte coupée par défaut) ne montre rien non plus.
  await simuler(serveur, { type: 'share', user: lina });
  await trames.attendre(/"type":"share"/);
  await page.waitForTimeout(300);
  assert.equal(await lire(page, '.al', 'montrees'), '1');
  await simuler(serveur, { type: 'live', live: { etat: 'debut' } });
  await trames.attendre(/"type":"live"/);
  await simuler(serveur, { type: 'follow', user: lina });
  await page.waitForFunction(() => document.querySelector('.al').dataset.montrees === '2');
  // La commande montre le spectateur du test comme un abonné.
  await commande(serveur, 'ov-follow', 'afficher');
  await page.waitForFunction(() => document.querySelector('.al').dataset.montrees === '3');
  assert.equal(await lire(page, '.al', 'dernier'), 'Nouvel abonné ! | QVN Studio Test | merci pour le follow');
  await p.capture();
});

b.test('alerte follow en direct : chaque sorte suit son `actif` et ses propres textes', { horloge: false, largeur: 600, hauteur: 400 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = await ouvrir(page, `${origine}/o/ov-abonnement`);
  const zoe = { nick: 'Zoé', unique: 'zoe', id: '88' };
  // Abonné et super fan coupés : rien ; l'abonnement payant montre son titre à lui.
  await simuler(serveur, { type: 'follow', user: zoe });
  await simuler(serveur, { type: 'superfan', user: zoe });
  await simuler(serveur, { type: 'subscribe', user: zoe });
  await trames.attendre(/"type":"subscribe"/);
  await page.waitForFunction(() => document.querySelector('.al')?.dataset.montrees === '1');
  assert.equal(await lire(page, '.al', 'dernier'), 'Merci Zoé ! | Zoé | rejoint les abonnés du live');
  assert.equal(await page.evaluate(() => document.querySelector('.al').dataset.sorte), 'subscribe');
});

b.test('alerte niveau en direct : sous `niveauMin` rien, au-dessus « NOUVEAU NIVEAU », la commande prend le niveau du spectateur', { horloge: false, largeur: 600, hauteur: 400 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = await ouvrir(page, `${origine}/o/ov-niveau`);
  await simuler(serveur, { type: 'levelup', user: { nick: 'Théo', unique: 'theo' }, levelup: { avant: 4, apres: 5 } });
  await trames.attendre(/"type":"levelup"/);
  await page.waitForTimeout(300);
  assert.equal(await lire(page, '.al'), '');
  await simuler(serveur, { type: 'levelup', user: { nick: 'Théo', unique: 'theo' }, levelup: { avant: 19, apres: 20 } });
  await page.waitForFunction(() => document.querySelector('.al')?.dataset.montrees === '1');
  assert.equal(await lire(page, '.al', 'dernier'), 'NOUVEAU NIVEAU | Niveau 20 | Théo passe au niveau 20');
  await p.capture();
  await commande(serveur, 'ov-niveau', 'cacher');
  await page.waitForFunction(() => !document.querySelector('.al').dataset.texte);
  await commande(serveur, 'ov-niveau', 'afficher', { niveau: 0 });
  await page.waitForFunction(() => document.querySelector('.al').dataset.montrees === '2');
  assert.equal(await lire(page, '.al', 'dernier'), 'NOUVEAU NIVEAU | Niveau 12 | QVN Studio Test passe au niveau 12');
});

b.test('carte de membre en direct : « !carte » montre la carte une fois, pas deux de suite ; un pseudo en HTML reste du texte', { horloge: false, largeur: 420, hauteur: 560 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = await ouvrir(page, `${origine}/o/ov-membre`);
  await page.evaluate(() => (window.__pris = false));
  const piege = { nick: '<img src=x onerror="window.__pris=true">', unique: 'piege' };
  await simuler(serveur, { type: 'chat', comment: 'je veux ma !Carte', user: piege });
  await page.waitForFunction(() => document.querySelector('.mb')?.dataset.montrees === '1');
  assert.equal(await page.locator('.mb-nom').textContent(), '<img src=x onerro…');
  assert.equal(await page.locator('.mb img[src="x"]').count(), 0);
  await p.capture();
  await page.waitForFunction(() => !document.querySelector('.mb').dataset.texte);
  await simuler(serveur, { type: 'chat', comment: '!carte', user: piege });
  await trames.attendre(/"type":"chat"/, 2);
  await page.waitForTimeout(300);
  assert.equal(await lire(page, '.mb', 'montrees'), '1', 'une fois par minute');
  await commande(serveur, 'ov-membre', 'afficher');
  await page.waitForFunction(() => document.querySelector('.mb').dataset.montrees === '2');
  assert.ok((await lire(page, '.mb', 'dernier')).startsWith('QVN Studio Test'));
  assert.equal(await page.evaluate(() => window.__pris), false);
});

b.test('bandeau en direct : un cadeau simulé entre, `texte` remplace le texte libre, `ajouter` et `vider`', { horloge: false, largeur: 1280, hauteur: 90 }, async (p) => {
  const { page, origine, serveur } = p;
  await ouvrir(page, `${origine}/o/ov-bandeau`);
  assert.equal(await lire(page, '.bd'), 'Bienvenue');
  await simuler(serveur, { type: 'gift', user: { nick: 'Alice', unique: 'alice' }, gift: { name: 'Rose', coins: 1, count: 5 } });
  await page.waitForFunction(() => document.querySelector('.bd')?.dataset.items === '1');
  assert.equal(await lire(page, '.bd'), 'Alice offre 5 × Rose | Bienvenue');
  await commande(serveur, 'ov-bandeau', 'texte', { texte: 'Code promo KYV' });
  await page.waitForFunction(() => document.querySelector('.bd').dataset.texte === 'Alice offre 5 × Rose | Code promo KYV');
  await commande(serveur, 'ov-bandeau', 'ajouter', { texte: 'Merci à tous' });
  await page.waitForFunction(() => document.querySelector('.bd').dataset.items === '2');
  await commande(serveur, 'ov-bandeau', 'vider');
  await page.waitForFunction(() => document.querySelector('.bd').dataset.texte === 'Code promo KYV');
  await p.capture();
});
