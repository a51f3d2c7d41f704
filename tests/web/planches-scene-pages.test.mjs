// Planches automatiques contre le vrai serveur, à l'horloge de la page :
// création 2,5 s après le démarrage, renommage tant que la planche porte son
// nom donné, planche d'une scène supprimée retirée, et une liste des scènes
// illisible (routage des requêtes) qui ne supprime rien ; une carte glissée
// sur une scène y passe, pas la planche automatique.
import assert from 'node:assert/strict';

import { attendre, banc } from './aides/navigateur.mjs';

const rose = { name: 'Rose', nom: 'Rose', id: 5655, coins: 1 };
const regleRose = (id) => ({ id, nom: 'Rose', actif: true, declencheur: { type: 'gift', mode: 'specifique', cadeaux: [rose] }, conditions: [], reactions: [{ id: id + 'a', type: 'points', valeur: 1 }], description: '+1 point' });

const b = banc({
  fichier: 'planches-scene',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 }, sceneActive: 's1' },
    'scenes.json': [
      { id: 's1', nom: 'Essais', regles: [regleRose('r1')] },
      { id: 's2', nom: 'Autre', regles: [regleRose('r2')] },
    ],
  },
});

const planches = async (serveur) => (await serveur.api('GET', '/api/overlays')).json.overlays.filter((o) => o.type === 'planche-cadeaux');
const ecrit = (page, quoi) => page.evaluate((d) => window.dispatchEvent(new CustomEvent('kyv-ecrit', { detail: d })), quoi);

b.test('planche automatique : créée, renommée avec la scène, retirée avec elle ; liste illisible : rien supprimé', { largeur: 1000, hauteur: 700 }, async ({ page, origine, serveur }) => {
  await page.goto(`${origine}/#/journal`);
  await page.locator('.page').waitFor();
  await page.clock.runFor(2400);
  assert.equal((await planches(serveur)).length, 0, 'rien avant 2,5 s');
  await page.clock.runFor(200);
  const [p1] = await attendre(async () => {
    const l = await planches(serveur);
    return l.length === 2 ? l.filter((o) => o.scene === 's1') : null;
  });
  assert.equal(p1.nom, 'Essais');
  assert.equal(p1.config.scene, 's1');
  assert.equal(p1.config.blocs[0].cases[0].regle, 'r1');
  assert.equal(p1.config.blocs[0].cases[0].cadeau.name, 'Rose');

  // Renommée avec la scène, puis plus quand son nom a été choisi à la main.
  await serveur.api('PUT', '/api/scenes/s1', { nom: 'Soirée' });
  await ecrit(page, 'scenes/s1');
  await page.clock.runFor(1300);
  await attendre(async () => (await planches(serveur)).find((o) => o.id === p1.id).nom === 'Soirée');
  await serveur.api('PUT', '/api/overlays/' + p1.id, { nom: 'Mon tableau' });
  await serveur.api('PUT', '/api/scenes/s1', { nom: 'Soirée 2' });
  // La passe lit s2 en dernier : elle est finie avant qu'on supprime s2.
  let lecturesS2 = 0;
  page.on('requestfinished', (r) => r.url().endsWith('/api/scenes/s2') && lecturesS2++);
  await ecrit(page, 'scenes/s1');
  await page.clock.runFor(1300);
  await attendre(() => lecturesS2 > 0);
  await page.clock.runFor(500);
  assert.equal((await planches(serveur)).find((o) => o.id === p1.id).nom, 'Mon tableau');

  // Liste des scènes en échec : la passe s'arrête, rien n'est supprimé.
  await serveur.api('DELETE', '/api/scenes/s2');
  let lectures = 0;
  await page.route('**/api/scenes', (r) => (lectures++, r.fulfill({ status: 500, json: { erreur: 'panne' } })));
  await ecrit(page, 'scenes/s2');
  await page.clock.runFor(1300);
  await attendre(() => lectures > 0);
  await page.clock.runFor(500);
  assert.equal((await planches(serveur)).length, 2);

  await page.unroute('**/api/scenes');
  await ecrit(page, 'scenes/s2');
  await page.clock.runFor(1300);
  await attendre(async () => (await planches(serveur)).length === 1);
  assert.equal((await planches(serveur))[0].scene, 's1');
});

b.test('glisser une carte sur une scène l’y range, même id, et la scène se recompte ; la planche automatique ne se glisse pas', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const s3 = (await serveur.api('POST', '/api/scenes', { nom: 'Arrivée' })).json;
  const chat = (await serveur.api('POST', '/api/overlays', { type: 'chat', nom: 'Chat', scene: 's1', config: {} })).json;
  const auto = (await planches(serveur)).find((o) => o.scene === 's1' && o.config.scene === 's1');
  assert.ok(s3?.id && chat?.id && auto, 'préparation');
  await page.goto(`${origine}/#/scene/s1/overlays`);
  const cible = page.locator(`.scene-cible[data-scene="${s3.id}"]`);
  await cible.waitFor();
  await page.locator(`.carte-overlay[data-id="${auto.id}"] .carte-overlay-nom`).dragTo(cible);
  await page.locator(`.carte-overlay[data-id="${chat.id}"] .carte-overlay-nom`).dragTo(cible);
  const lus = await attendre(async () => {
    const l = (await serveur.api('GET', '/api/overlays')).json.overlays;
    return l.find((o) => o.id === chat.id)?.scene === s3.id ? l : null;
  });
  assert.equal(lus.find((o) => o.id === auto.id).scene, 's1', 'la planche automatique reste');
  await page.locator(`.carte-overlay[data-id="${chat.id}"]`).waitFor({ state: 'detached' });
  // L'onglet et l'en-tête de la scène comptent ce qui reste.
  await page.getByRole('link', { name: 'Overlays (1)' }).waitFor();
  assert.match(await page.locator('.entete-scene').innerText(), /· 1 overlay ·/);
  await capture();
});
