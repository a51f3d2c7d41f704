// Panneaux de l'éditeur de planches contre le vrai serveur, à l'horloge de la
// page : en-tête (sauvegarder nom et scène, PNG, partage, dupliquer,
// supprimer), section de la scène d'une planche automatique, enchaînement,
// planche qui revient vers celle-ci, export PNG depuis la carte d'une planche.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';
import { gg, ouvrirPlanche, rose, suivrePlanche } from './aides/planche.mjs';
import { construirePlanche, elementsScene } from '../../web/js/planches-scene.js';

const regle = (id, cadeau, description) => ({ id, nom: description, actif: true, description, declencheur: { type: 'gift', mode: 'specifique', cadeaux: [cadeau] }, conditions: [], reactions: [{ id: id + 'a', type: 'points', valeur: 1 }] });
const scene = { id: 's1', nom: 'Essais', regles: [regle('r1', rose, '+1 point'), regle('r2', gg, '-1 point')] };
// Construite comme la synchronisation la ferait : elle n'a rien à y récrire.
const auto = construirePlanche(elementsScene(scene), { theme: 'neon', auto: { nomAuto: 'Essais' } }, 's1');
auto.blocs[0].cases[0].image = '/medias/moi.png';
const vers = (...ids) => ({ actif: true, secondes: 5, suivantes: ids.map((o) => ({ overlay: o, secondes: 5 })), transition: 'fondu', dureeTransition: 0.6 });
const vide = (champs) => ({ format: 'portrait', blocs: [], ...champs });

const b = banc({
  fichier: 'planche-panneaux',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 }, overlaysParScene: 1, sceneActive: 's1' },
    'scenes.json': [scene, { id: 's2', nom: 'Autre', regles: [] }],
    'overlays.json': [
      overlay('auto', 'planche-cadeaux', { nom: 'Essais', scene: 's1', config: auto }),
      overlay('p1', 'planche-cadeaux', { nom: 'Zèbre', scene: 's1', config: vide() }),
      overlay('p2', 'planche-cadeaux', { nom: 'Bonus', scene: 's1', config: vide() }),
      overlay('p3', 'planche-cadeaux', { nom: 'Astuces', config: vide() }),
      overlay('p4', 'planche-cadeaux', { nom: 'Retour', scene: 's2', config: vide({ enchainement: vers('p1') }) }),
      overlay('lib', 'planche-cadeaux', { nom: 'Libre', config: vide() }),
    ],
  },
});

const lire = async (serveur, id) => (await serveur.api('GET', '/api/overlays/' + id)).json;

b.test('en-tête : sauvegarder nom et scène, PNG sans fond, partage, dupliquer, supprimer', { largeur: 1400, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const exports = [];
  await page.route('**/api/export-png', (r) => (exports.push(r.request().postDataJSON()), r.fulfill({ json: { chemin: 'C:\\SOLK\\Libre\\x.png' } })));
  await page.route('**/api/export-png/ouvrir', (r) => r.fulfill({ json: { ok: true } }));
  const partages = [];
  await page.route('**/api/partage/creer', (r) => (partages.push(r.request().postDataJSON()), r.fulfill({ json: { code: 'ABCD-1234', overlays: 1 } })));
  await ouvrirPlanche(page, origine, 'lib');

  // Nom vidé : le nom par défaut ; la scène choisie part avec.
  await page.getByRole('button', { name: 'Sauvegarder' }).click();
  const fen = page.getByRole('dialog', { name: 'Sauvegarder la planche' });
  await fen.locator('input').fill('');
  await fen.locator('.deroulant-tete').click();
  await page.getByRole('option', { name: 'Essais' }).click();
  await capture('sauvegarder');
  await fen.getByRole('button', { name: 'Sauvegarder' }).click();
  await attendre(async () => (await lire(serveur, 'lib')).scene === 's1');
  assert.equal((await lire(serveur, 'lib')).nom, 'Ma planche de cadeaux');
  await page.locator('.entete-planche h1', { hasText: 'Ma planche de cadeaux' }).waitFor();

  await page.getByRole('button', { name: 'PNG' }).click();
  const dlg = page.getByRole('dialog', { name: 'Exporter en PNG sans fond' });
  await dlg.getByRole('button', { name: 'Exporter' }).click();
  await attendre(async () => {
    await page.clock.runFor(200);
    return exports.length > 0;
  });
  assert.match(exports[0].png, /^data:image\/png;base64,/);

  await page.getByRole('button', { name: 'Plus d’actions' }).click();
  await capture('menu');
  await page.getByRole('menuitem', { name: 'Partager (avec un code)' }).click();
  await page.getByRole('dialog', { name: /Partager/ }).getByText('ABCD-1234').waitFor();
  assert.deepEqual(partages, [{ overlay: 'lib' }]);
  await page.getByRole('dialog', { name: /Partager/ }).getByRole('button', { name: 'Fermer', exact: true }).first().click();

  await page.getByRole('button', { name: 'Plus d’actions' }).click();
  await page.getByRole('menuitem', { name: 'Dupliquer la planche' }).click();
  await page.waitForFunction(() => /^#\/planche\/(?!lib$)/.test(location.hash));
  const copieId = decodeURIComponent(await page.evaluate(() => location.hash.slice('#/planche/'.length)));
  const copie = await lire(serveur, copieId);
  assert.equal(copie.type, 'planche-cadeaux');
  assert.equal(copie.scene, 's1');

  await page.locator('.toile-planche').waitFor();
  await page.getByRole('button', { name: 'Plus d’actions' }).click();
  await page.getByRole('menuitem', { name: 'Supprimer la planche' }).click();
  await page.getByRole('dialog', { name: 'Supprimer la planche ?' }).getByRole('button', { name: 'Supprimer' }).click();
  await attendre(async () => (await serveur.api('GET', '/api/overlays/' + copieId)).statut === 404);
  // Les planches des tests suivants sans celle-ci.
  await serveur.api('DELETE', '/api/overlays/lib');
});

b.test('planche automatique : disposition, cases par rangée, ce qui apparaît, tout remettre comme la scène', { largeur: 1400, hauteur: 1000 }, async ({ page, origine, serveur, capture }) => {
  const { puts } = suivrePlanche(page, 'auto');
  await ouvrirPlanche(page, origine, 'auto');
  const section = page.locator('.section-scene');
  await section.getByRole('checkbox', { name: '-1 point' }).waitFor();
  await capture('scene');
  // Une case ôtée : la planche refaite tout de suite, enregistrée 450 ms après.
  await section.getByRole('checkbox', { name: '-1 point' }).uncheck();
  await page.clock.runFor(500);
  await attendre(() => puts.length === 1);
  assert.deepEqual(puts[0].auto.cachees, ['r2']);
  assert.deepEqual(puts[0].blocs[0].cases.map((c) => c.regle), ['r1']);
  assert.equal(puts[0].blocs[0].cases[0].image, '/medias/moi.png', 'le fait main reste');

  await section.getByRole('button', { name: 'Gauche et droite', exact: true }).click();
  assert.equal(await section.getByText('Cases par rangée').count(), 0, 'pas pour gauche et droite');
  await page.clock.runFor(500);
  await attendre(() => puts.length === 2);
  assert.deepEqual(puts[1].blocs.map((b2) => b2.id), ['auto-gauche', 'auto-droite']);
  await section.getByRole('button', { name: 'Tableau du bas', exact: true }).click();
  await section.getByRole('button', { name: '7', exact: true }).click();
  await page.clock.runFor(500);
  await attendre(() => puts.length === 3);
  assert.equal(puts[2].blocs[0].colonnes, 7);
  assert.equal(puts[2].auto.colonnes, 7);

  await section.getByRole('button', { name: 'Tout remettre comme la scène' }).click();
  await page.getByRole('dialog', { name: 'Tout remettre comme la scène ?' }).getByRole('button', { name: 'Tout remettre' }).click();
  await page.clock.runFor(500);
  await attendre(() => puts.length === 4);
  const c = puts[3];
  assert.deepEqual(c.blocs[0].cases.map((k) => k.regle), ['r1', 'r2']);
  assert.equal(c.blocs[0].cases[0].image, undefined);
  assert.equal(c.theme, 'neon');
  assert.equal(c.scene, 's1');
  assert.equal(c.auto.nomAuto, 'Essais');
  assert.equal(await section.getByRole('checkbox', { name: '-1 point' }).isChecked(), true);
  await capture('remise');
});

b.test('planche automatique dont la scène n’a pas pu être lue : rien à changer qui la viderait', { largeur: 1400, hauteur: 900 }, async ({ page, origine, serveur }) => {
  await page.route('**/api/scenes/s1', (r) => r.fulfill({ status: 500, json: { erreur: 'panne' } }));
  await ouvrirPlanche(page, origine, 'auto');
  const section = page.locator('.section-scene');
  await section.getByText('La scène de cette planche n’a pas pu être lue', { exact: false }).waitFor();
  assert.equal(await section.getByRole('button').count(), 0);
  assert.equal(await section.getByRole('checkbox').count(), 0);
  assert.equal((await lire(serveur, 'auto')).config.blocs[0].cases.length > 0, true);
});

b.test('une touche pendant l’ouverture, avant l’en-tête, ne casse pas la page', { largeur: 1400, hauteur: 900 }, async ({ page, origine }) => {
  let lacher;
  const retenue = new Promise((r) => (lacher = r));
  let demandee = false;
  await page.route('**/api/adresses', async (r) => {
    demandee = true;
    await retenue;
    await r.continue();
  });
  await page.goto(`${origine}/#/planche/p1`);
  await attendre(() => demandee);
  await page.keyboard.press('Escape');
  lacher();
  await page.locator('.section-enchainement').waitFor();
});

b.test('enchaînement : candidates de la scène d’abord, actif dès qu’une planche suit, planche qui revient coupée', { largeur: 1400, hauteur: 1000 }, async ({ page, origine, serveur, capture }) => {
  await ouvrirPlanche(page, origine, 'p1');
  const section = page.locator('.section-enchainement');
  assert.equal(await page.locator('.section-scene').count(), 0, 'pas une planche automatique');
  await section.locator('.deroulant-tete').click();
  assert.deepEqual(await page.getByRole('option').allInnerTexts(), ['Bonus · Essais', 'Essais · Essais', 'Astuces', 'Retour · Autre']);
  await page.getByRole('option', { name: 'Bonus · Essais' }).click();
  await page.clock.runFor(500);
  await attendre(async () => (await lire(serveur, 'p1')).config.enchainement?.actif === true);
  assert.deepEqual((await lire(serveur, 'p1')).config.enchainement, { actif: true, secondes: 5, suivantes: [{ overlay: 'p2', secondes: 5 }], transition: 'fondu', dureeTransition: 0.6 });

  // La durée de cette planche : les durées offertes ; puis 8 s.
  const duree = section.locator('select.duree-enchainement').first();
  assert.deepEqual(await duree.locator('option').allInnerTexts(), ['3 s', '5 s', '8 s', '10 s', '15 s', '30 s']);
  await duree.selectOption('8');
  await section.getByRole('button', { name: 'Zoom', exact: true }).click();

  // « Retour » enchaîne sur celle-ci : l'avertissement coupe le sien.
  const alerte = section.locator('.alerte-enchainement');
  await alerte.getByText('« Retour » enchaîne déjà sur cette planche', { exact: false }).waitFor();
  await capture('retour');
  await alerte.getByRole('button', { name: 'Couper son enchaînement' }).click();
  await attendre(async () => (await lire(serveur, 'p4')).config.enchainement?.actif === false);
  assert.deepEqual((await lire(serveur, 'p4')).config.enchainement.suivantes, []);
  await alerte.waitFor({ state: 'detached' });
  await page.clock.runFor(500);
  await attendre(async () => (await lire(serveur, 'p1')).config.enchainement.transition === 'zoom');
  assert.equal((await lire(serveur, 'p1')).config.enchainement.secondes, 8);

  // Une deuxième, montée devant la première ; puis toutes retirées : éteint.
  await section.locator('.deroulant-tete').click();
  await page.getByRole('option', { name: 'Astuces' }).click();
  await section.locator('.suivante-planche[data-overlay="p3"]').getByRole('button', { name: 'Monter' }).click();
  await page.clock.runFor(500);
  await attendre(async () => (await lire(serveur, 'p1')).config.enchainement.suivantes.map((s) => s.overlay).join() === 'p3,p2');
  await section.locator('.suivante-planche').first().getByRole('button', { name: 'Retirer' }).click();
  assert.equal(await section.locator('.suivante-planche').getByRole('button', { name: 'Monter' }).count(), 0);
  await section.locator('.suivante-planche').getByRole('button', { name: 'Retirer' }).click();
  await page.clock.runFor(500);
  await attendre(async () => (await lire(serveur, 'p1')).config.enchainement.actif === false);
  assert.deepEqual((await lire(serveur, 'p1')).config.enchainement.suivantes, []);
});

b.test('carte d’une planche dans les overlays de la scène : exportée en PNG sans fond', { largeur: 1400, hauteur: 900 }, async ({ page, origine, capture }) => {
  const exports = [];
  await page.route('**/api/export-png', (r) => (exports.push(r.request().postDataJSON()), r.fulfill({ json: { chemin: '' } })));
  await page.goto(`${origine}/#/scene/s1/overlays`);
  const carte = page.locator('.carte-overlay[data-id="p2"]');
  await carte.getByRole('button', { name: 'Actions de l’overlay' }).click();
  await page.getByRole('menuitem', { name: 'Exporter en PNG (sans fond)' }).click();
  await capture('dialogue');
  await page.getByRole('dialog', { name: 'Exporter en PNG sans fond' }).getByRole('button', { name: 'Exporter' }).click();
  await attendre(async () => {
    await page.clock.runFor(200);
    return exports.length > 0;
  });
  assert.equal(exports[0].dossier, 'Bonus');
  assert.match(exports[0].png, /^data:image\/png;base64,/);
});
