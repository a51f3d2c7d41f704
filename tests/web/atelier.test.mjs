// Page d'une scène et atelier des règles contre le vrai serveur : refus sans
// cadeau, Rose puis « Jouer un son », « Changer », interrupteur, duplication,
// lien de déclenchement d'une règle manuelle.
import assert from 'node:assert/strict';

import { attendre, banc } from './aides/navigateur.mjs';

const b = banc({
  fichier: 'atelier',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 }, sceneActive: 's1' },
    'scenes.json': [
      {
        id: 's1',
        nom: 'Essais',
        regles: [
          { id: 'r1', nom: 'Bouton', actif: true, declencheur: { type: 'manuel' }, conditions: [], reactions: [{ id: 'a1', type: 'points', valeur: 5 }] },
          { id: 'r2', nom: 'Follow', actif: true, declencheur: { type: 'follow' }, conditions: [], reactions: [{ id: 'a2', type: 'attente', secondes: 1 }] },
        ],
      },
    ],
  },
});

const regles = async (serveur) => (await serveur.api('GET', '/api/scenes/s1')).json.regles;

b.test('atelier : sans cadeau rien ne part ; Rose puis « Jouer un son » crée la règle', { largeur: 1400, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const envois = [];
  page.on('request', (r) => r.url().endsWith('/api/scenes/s1/regles') && envois.push(r.postDataJSON()));
  await page.goto(`${origine}/#/scene/s1`);
  await page.locator('.ligne-regle').first().waitFor();
  await page.getByRole('button', { name: 'Nouvelle règle' }).click();
  const atelier = page.getByRole('dialog', { name: 'Nouvelle règle' });
  await atelier.getByRole('button', { name: 'Créer la règle' }).click();
  assert.equal(await atelier.locator('.atelier-message').innerText(), 'Choisis d’abord le cadeau (à gauche), ou un événement.');
  assert.deepEqual(envois, []);
  await atelier.locator('.tuile-cadeau[data-cadeau="Rose"]').click();
  await atelier.locator('.tuile-action[data-action="son"]').click();
  await atelier.locator('.tuile-action[data-action="points"]').click();
  // « Changer » : la nouvelle action prend la place et le délai de l'ancienne.
  const points = atelier.locator('.carte-action[data-type="points"]');
  await points.locator('summary', { hasText: 'Plus de réglages' }).click();
  const delai = points.locator('[data-cle="delai"] input[type=number]');
  await delai.fill('4');
  await delai.press('Tab');
  await points.getByRole('button', { name: 'Changer' }).click();
  await atelier.locator('.tuile-action[data-action="attente"]').click();
  assert.deepEqual(await atelier.locator('.carte-action').evaluateAll((l) => l.map((x) => x.dataset.type)), ['son', 'attente']);
  await capture();
  await atelier.getByRole('button', { name: 'Créer la règle' }).click();
  await attendre(() => envois.length === 1);
  const [corps] = envois;
  assert.equal(corps.declencheur.type, 'gift');
  assert.equal(corps.declencheur.mode, 'specifique');
  assert.equal(corps.declencheur.quantite, 'chaque');
  assert.deepEqual(corps.declencheur.cadeaux.map((c) => c.name), ['Rose']);
  assert.equal(corps.reactions[0].type, 'son');
  assert.equal(corps.reactions[0].volume, 100);
  assert.match(corps.reactions[0].id, /^n[0-9a-z]{7}$/);
  assert.equal(corps.reactions[1].delai, 4);
  const r = await attendre(async () => (await regles(serveur)).find((x) => x.declencheur?.type === 'gift'));
  assert.equal(r.reactions[0].id, corps.reactions[0].id, 'le serveur garde l’id donné');
  await page.locator('.ligne-regle', { hasText: 'Rose' }).waitFor();
});

b.test('liste : l’interrupteur enregistre aussitôt, « Dupliquer » place la copie après, lien d’une règle manuelle', { largeur: 1300, hauteur: 800 }, async ({ page, origine, serveur, contexte }) => {
  await contexte.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.goto(`${origine}/#/scene/s1`);
  const follow = page.locator('.ligne-regle[data-id="r2"]');
  await follow.waitFor();
  await follow.locator('.inter').click();
  await attendre(async () => (await regles(serveur)).find((x) => x.id === 'r2').actif === false);

  await page.locator('.ligne-regle[data-id="r1"]').getByRole('button', { name: 'Menu de la règle' }).click();
  await page.getByRole('menuitem', { name: 'Dupliquer' }).click();
  // Ajoutée, puis rangée juste après la règle copiée.
  await attendre(async () => {
    const noms = (await regles(serveur)).map((x) => x.nom);
    return noms[noms.indexOf('Bouton') + 1] === 'Bouton (copie)';
  });

  // Glisser dans la famille « Autres » : toute la liste de la scène part dans le nouvel ordre.
  // La liste redessinée avec la copie, avant de glisser.
  await page.locator('.famille-regles[data-famille="autres"] .ligne-regle').nth(2).waitFor();
  const ordre = (await regles(serveur)).map((x) => x.id);
  const poignee = await page.locator('.ligne-regle[data-id="r2"] .poignee').boundingBox();
  const haut = await page.locator('.famille-regles[data-famille="autres"] .ligne-regle').first().boundingBox();
  const ecriture = page.waitForRequest((q) => q.url().endsWith('/api/scenes/s1') && q.method() === 'PUT');
  await page.mouse.move(poignee.x + 5, poignee.y + 5);
  await page.mouse.down();
  await page.mouse.move(poignee.x + 5, haut.y + 4, { steps: 8 });
  await page.mouse.up();
  const attendu = ['r2', ...ordre.filter((x) => x !== 'r2')];
  assert.deepEqual((await ecriture).postDataJSON().regles.map((x) => x.id), attendu);
  assert.equal(await page.locator('.section-famille summary', { hasText: 'Autres' }).innerText(), 'Autres\n3');

  await page.locator('.ligne-regle[data-id="r1"]').getByRole('button', { name: 'Menu de la règle' }).click();
  await page.getByRole('menuitem', { name: 'Copier le lien de déclenchement' }).click();
  await page.locator('.bulle', { hasText: 'Lien copié' }).waitFor();
  const lien = await page.evaluate(() => navigator.clipboard.readText());
  const { jeton } = (await serveur.api('GET', '/api/jeton')).json;
  assert.equal(lien, `${origine}/declencher/r1/${jeton}`);
  const avant = ((await serveur.api('GET', '/api/journal')).json || []).length;
  assert.equal((await fetch(lien)).status, 200);
  await attendre(async () => ((await serveur.api('GET', '/api/journal')).json || []).length > avant);
});
