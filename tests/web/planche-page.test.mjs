// Éditeur de planches contre le vrai serveur, à l'horloge de la page : autre
// type renvoyé vers l'éditeur d'overlay, annuler une case supprimée la rend
// et enregistre 300 ms après, case liée à une règle supprimée, cadeau d'une
// case liée qui réécrit la règle.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';
import { HC, LC, gg, lion, ouvrirPlanche, regle, rose, suivrePlanche, tableau } from './aides/planche.mjs';

const cas = (texte, champs = {}) => ({ sorte: 'gift', cadeau: rose, texte, ...champs });

const b = banc({
  fichier: 'planche-page',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 }, overlaysParScene: 1 },
    'overlays.json': [
      overlay('p1', 'planche-cadeaux', { nom: 'Ma planche', scene: 's1', config: { format: 'portrait', blocs: [tableau([cas('A'), cas('B', { regle: 'r1', sorteRegle: 'gift' }), cas('C', { regle: 'disparue', sorteRegle: 'gift', cadeau: gg })])] } }),
      overlay('ch', 'chat', { nom: 'Chat' }),
      overlay('p2', 'planche-cadeaux', { nom: 'Autre planche', config: { format: 'portrait', blocs: [] } }),
      overlay('enc', 'enchainement-overlays', { nom: 'Suite', scene: 's1' }),
      overlay('p4', 'planche-cadeaux', { nom: 'Liens aux règles', scene: 's1', config: { format: 'portrait', blocs: [{ ...tableau([cas('', { cadeau: gg, place: 0 }), cas('Mon texte', { cadeau: lion, place: 1 })]), y: 1200 }] } }),
      overlay('p3', 'planche-cadeaux', { nom: 'Planche pointeur', config: { format: 'portrait', blocs: [{ ...tableau([cas('A', { place: 0 }), cas('B', { place: 1 })]), y: 1200 }] } }),
    ],
    'scenes.json': [
      {
        id: 's1',
        nom: 'Essais',
        regles: [
          regle('g1', 'Gage', { type: 'gift', mode: '', cadeau: gg }, { description: 'Un gage' }),
          regle('ro', 'Rose ici', { type: 'gift', mode: 'specifique', cadeaux: [rose] }),
          regle('l1', 'Lion', { type: 'gift', mode: 'specifique', cadeaux: [lion] }, { description: 'Rugir' }),
          regle('r1', 'Rose', { type: 'gift', mode: 'specifique', cadeaux: [rose] }),
        ],
      },
    ],
  },
});

const config = async (serveur) => (await serveur.api('GET', '/api/overlays/p1')).json.config;

b.test('autre type → éditeur d’overlay ; annuler une case supprimée la rend, enregistrée 300 ms après', { largeur: 1400, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  await page.goto(`${origine}/#/planche/ch`);
  await page.waitForFunction(() => location.hash === '#/overlay/ch');

  // Les corps entiers des PUT, pas seulement leur config.
  const puts = [];
  page.on('request', (r) => r.url().endsWith('/api/overlays/p1') && r.method() === 'PUT' && puts.push(r.postDataJSON()));
  // La première case, cliquée au centre de sa place.
  await (await ouvrirPlanche(page, origine, 'p1')).cliquer(0);
  await page.getByRole('button', { name: 'Supprimer la case' }).waitFor();
  await page.keyboard.press('Delete');
  await page.clock.runFor(500);
  await attendre(() => puts.length === 1);
  assert.deepEqual(puts[0].config.blocs[0].cases.map((c) => c.texte), ['B', 'C']);
  await page.keyboard.press('Control+z');
  await page.clock.runFor(250);
  assert.equal(puts.length, 1, 'rien avant 300 ms');
  await page.clock.runFor(100);
  await attendre(() => puts.length === 2);
  assert.deepEqual(puts[1].config.blocs[0].cases.map((c) => c.texte), ['A', 'B', 'C']);
  // La requête est vue à son départ : le serveur l'écrit un peu après.
  await attendre(async () => (await config(serveur)).blocs[0].cases.map((c) => c.texte).join() === 'A,B,C');
  await capture('rendue');
});

b.test('case liée à une règle supprimée : « Règle supprimée », cadeau gardé ; cadeau d’une case liée réécrit la règle', { largeur: 1400, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const { cliquer } = await ouvrirPlanche(page, origine, 'p1');
  await cliquer(2);
  await page.getByText('Règle supprimée').waitFor();
  await page.getByText('Cette case ne déclenche plus rien').waitFor();
  assert.equal((await config(serveur)).blocs[0].cases[2].cadeau.name, 'GG');

  await cliquer(1);
  await capture('liee');
  await page.getByText('Règle liée').waitFor();
  const ecritures = [];
  page.on('request', (r) => r.url().endsWith('/api/regles/r1') && r.method() === 'PUT' && ecritures.push(r.postDataJSON()));
  await page.locator('.reglages-planche button', { hasText: 'Rose' }).click();
  const fen = page.getByRole('dialog', { name: 'Choisir un cadeau' });
  await fen.locator('.tuile-cadeau').first().waitFor();
  await capture('cadeaux');
  await fen.locator('.tuile-cadeau', { has: page.locator('.tuile-nom', { hasText: /^GG$/ }) }).first().click();
  const [corps] = await attendre(() => ecritures.length && ecritures);
  assert.equal(corps.declencheur.type, 'gift');
  assert.equal(corps.declencheur.mode, 'specifique');
  assert.equal(corps.declencheur.cadeaux[0].name, 'GG');
  assert.equal('cadeau' in corps.declencheur, false);
});

b.test('image d’une case : bord transparent de 3 px coupé, 2000 × 1000 rangée en 1200 × 600 PNG ; autre type refusé', { largeur: 1400, hauteur: 900 }, async ({ page, origine, serveur }) => {
  const envois = [];
  page.on('request', (r) => r.url().endsWith('/api/medias') && r.method() === 'POST' && envois.push(r.postDataJSON()));
  await (await ouvrirPlanche(page, origine, 'p1')).cliquer(0);
  // 2006 × 1006 : un rectangle opaque de 2000 × 1000 et 3 px transparents autour.
  const base64 = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 2006;
    c.height = 1006;
    const g = c.getContext('2d');
    g.fillStyle = '#ff0000';
    g.fillRect(3, 3, 2000, 1000);
    return c.toDataURL('image/png').split(',')[1];
  });
  const champ = page.locator('.fichier-case');
  await champ.setInputFiles({ name: 'texte.txt', mimeType: 'text/plain', buffer: Buffer.from('x') });
  await page.locator('.bulle', { hasText: 'Choisis une image (PNG de préférence).' }).waitFor();
  await champ.setInputFiles({ name: 'grand.webp', mimeType: 'image/png', buffer: Buffer.from(base64, 'base64') });
  const [envoi] = await attendre(() => envois.length && envois);
  assert.equal(envoi.nom, 'grand.png');
  const taille = await page.evaluate(
    (src) => new Promise((r) => {
      const i = new Image();
      i.onload = () => r([i.naturalWidth, i.naturalHeight]);
      i.src = src;
    }),
    envoi.donnees,
  );
  assert.deepEqual(taille, [1200, 600]);
  // La réponse du rangement arrive en temps réel, l'enregistrement suit à l'horloge de la page.
  await attendre(async () => {
    await page.clock.runFor(100);
    return /^\/medias\//.test((await config(serveur)).blocs[0].cases[0].image || '');
  });
});

b.test('champ « planches » : les planches par scène, la sienne d’abord, ajoutée à 5 s et enregistrée', { largeur: 1400, hauteur: 900 }, async ({ page, origine, serveur }) => {
  await page.goto(`${origine}/#/overlay/enc`);
  await page.getByRole('button', { name: 'Ajouter une planche' }).first().click();
  const fen = page.getByRole('dialog', { name: 'Ajouter une planche' });
  await fen.locator('.groupe-planches').first().waitFor();
  assert.deepEqual(await fen.locator('.groupe-planches h4').allInnerTexts(), ['Essais', 'Sans scène']);
  await fen.getByRole('button', { name: 'Ma planche' }).click();
  await page.clock.runFor(400);
  await attendre(async () => {
    const c = (await serveur.api('GET', '/api/overlays/enc')).json.config;
    return JSON.stringify(Object.values(c).find(Array.isArray) || c.etapes) === JSON.stringify([{ overlay: 'p1', secondes: 5 }]);
  });
});

b.test('pointeur : flèche devant la case voisine, place vide, molette et sa bulle, élément glissé, poignée', { largeur: 1400, hauteur: 900 }, async ({ page, origine, capture }) => {
  const { suivant } = suivrePlanche(page, 'p3');
  const enregistre = async () => (await suivant()).blocs[0];
  const { ecran, milieu, cliquer } = await ouvrirPlanche(page, origine, 'p3', { y: 1200 });

  // La flèche droite de A, à cheval sur son bord, déborde sur B : elle passe avant la case.
  await cliquer(0);
  await page.mouse.click(...ecran(40 + LC + 16 + 3, milieu(0)[1]));
  let b = await enregistre();
  assert.deepEqual(b.cases.map((c) => `${c.texte}${c.place}`), ['A1', 'B0']);
  await capture('fleche');

  // Une place vide : une case neuve à cette place, choisie.
  await cliquer(6);
  b = await enregistre();
  assert.equal(b.cases.length, 3);
  assert.equal(b.cases[2].place, 6);
  await page.getByRole('button', { name: 'Supprimer la case' }).waitFor();

  // Molette sur une case hors texte : images du bloc ; avec Maj, l'image de la case.
  await page.mouse.move(...ecran(50, 1210));
  await page.mouse.wheel(0, -100);
  const bulle = page.locator('.bulle-molette');
  await bulle.filter({ hasText: '× 1,05' }).waitFor();
  await capture('molette');
  b = await enregistre();
  assert.equal(b.echelleImages, 1.05);
  await page.clock.runFor(600);
  assert.equal(await bulle.isVisible(), false, 'bulle partie après 1 s');
  await page.keyboard.down('Shift');
  await page.mouse.wheel(0, 100);
  await page.keyboard.up('Shift');
  b = await enregistre();
  assert.equal(b.cases[1].echelleImage, 0.952);
  assert.equal(b.echelleImages, 1.05);

  // Le cadeau de la case choisie glissé de 30 px : pour tout le bloc.
  await page.mouse.click(...ecran(50, 1210));
  const [gx, gy] = [40 + LC / 2, 1200 + 0.32 * HC];
  await page.mouse.move(...ecran(gx, gy));
  await page.mouse.down();
  await page.mouse.move(...ecran(gx + 15, gy), { steps: 3 });
  await page.mouse.move(...ecran(gx + 30, gy), { steps: 3 });
  await page.mouse.up();
  b = await enregistre();
  assert.ok(Math.abs(b.placements.cadeau.x - (LC / 2 + 30) / LC) < 0.02, JSON.stringify(b.placements));
  assert.equal(b.cases[1].placement, undefined);
  assert.equal(b.x, 40, 'le bloc n’a pas bougé');

  // La poignée ronde (coin bas droit du bloc) : la largeur suit.
  const [px, py] = [1040, 1200 + 3 * HC + 32];
  await page.mouse.move(...ecran(px, py));
  await page.mouse.down();
  await page.mouse.move(...ecran(px - 50, py), { steps: 3 });
  await page.mouse.move(...ecran(px - 100, py), { steps: 3 });
  await page.mouse.up();
  b = await enregistre();
  assert.ok(Math.abs(b.l - 900) <= 3, String(b.l));
  await capture('poignee');
});

b.test('création : « Texte » + le nom du style, ou copie d’une de mes planches dans la scène visée', { largeur: 1400, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const posts = [];
  page.on('request', (r) => r.method() === 'POST' && /\/api\/overlays(\/[^/]+\/dupliquer)?$/.test(new URL(r.url()).pathname) && posts.push([new URL(r.url()).pathname, r.postDataJSON()]));
  await page.goto(`${origine}/#/planche/nouvelle`);
  const fen = page.getByRole('dialog', { name: 'Créer une planche de cadeaux' });
  await fen.getByRole('button', { name: 'Autre planche' }).waitFor();
  assert.deepEqual((await fen.locator('.tuile-modele').allInnerTexts()).slice(0, 5), ['Bonus / Malus', 'Tableau 3 × 6', 'WIN / LOSE', 'Vide', 'Texte Net']);
  await capture('dialogue');
  await fen.locator('.tuile-modele', { hasText: 'Texte Néon' }).click();
  await page.waitForFunction(() => /^#\/planche\/(?!nouvelle)/.test(location.hash));
  const [chemin, corps] = posts.at(-1);
  assert.equal(chemin, '/api/overlays');
  assert.equal(corps.nom, 'Texte Néon');
  assert.equal(corps.type, 'planche-cadeaux');
  assert.deepEqual(corps.config.blocs.map((x) => [x.sorte, x.style]), [['texte', 'neon']]);

  // La scène visée (s1) reçoit la copie de « Autre planche », qui n'en a pas.
  await page.evaluate(() => sessionStorage.setItem('kyv-scene-cible', 's1'));
  await page.clock.runFor(300);
  await page.goto(`${origine}/#/planche/nouvelle`);
  await fen.getByRole('button', { name: 'Autre planche' }).click();
  await page.waitForFunction(() => /^#\/planche\/(?!nouvelle|p2$)/.test(location.hash));
  assert.deepEqual(posts.at(-1), ['/api/overlays/p2/dupliquer', { scene: 's1' }]);
  const id = decodeURIComponent((await page.evaluate(() => location.hash)).split('/')[2]);
  const copie = (await serveur.api('GET', `/api/overlays/${id}`)).json;
  assert.equal(copie.scene, 's1');
  assert.equal(copie.type, 'planche-cadeaux');
});

b.test('lien aux règles : même cadeau en un clic (texte pris de la description), liste rangée, texte écrit dans la règle', { largeur: 1400, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const { suivant } = suivrePlanche(page, 'p4');
  const enregistre = async () => (await suivant()).blocs[0];
  const { ecran } = await ouvrirPlanche(page, origine, 'p4', { y: 1200 });
  const cliquer = (i) => page.mouse.click(...ecran(40 + i * (LC + 16) + 8, 1200 + 8));
  const panneau = page.locator('.reglages-planche');

  // GG : la règle « Gage » (déclenchée par son seul `cadeau`) en un clic.
  await cliquer(0);
  await panneau.getByRole('button', { name: 'Lier à « Gage »' }).click();
  let b = await enregistre();
  assert.deepEqual([b.cases[0].regle, b.cases[0].sorteRegle, b.cases[0].texte, b.cases[0].cadeau.name], ['g1', 'gift', 'Un gage', 'GG']);

  // Lion : même cadeau d'abord, celle déjà sur la planche en dernier ; le texte fait main reste.
  await cliquer(1);
  await panneau.getByRole('button', { name: 'Lier à « Lion »' }).waitFor();
  await panneau.locator('.deroulant-tete').click();
  const options = page.locator('.deroulant-option');
  await options.first().waitFor();
  assert.deepEqual(await options.allInnerTexts(), ['Lion', 'Rose ici', 'Rose', 'Gage (déjà sur la planche)']);
  await capture('liste');
  await options.filter({ hasText: 'Rose ici' }).click();
  b = await enregistre();
  assert.deepEqual([b.cases[1].regle, b.cases[1].texte, b.cases[1].cadeau.name], ['ro', 'Mon texte', 'Rose']);

  const ecrire = panneau.getByRole('button', { name: 'Écrire ce texte dans la règle' });
  await ecrire.click();
  await ecrire.waitFor({ state: 'detached' });
  await attendre(async () => (await serveur.api('GET', '/api/scenes/s1')).json.regles.find((r) => r.id === 'ro').description === 'Mon texte');
  await capture('ecrit');
});
