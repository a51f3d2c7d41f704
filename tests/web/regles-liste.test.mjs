// Liste des règles et options de l'atelier contre le vrai serveur : filtres,
// tri par prix, barre de sélection, musique, panneau des cadeaux, onglet des
// overlays ; « Plus d’options » (combien de fois, combo, conditions) et
// l'attente d'une règle de chat.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';

const cadeau = (name, coins) => ({ type: 'gift', mode: 'specifique', cadeaux: [{ name, nom: name, coins }], quantite: 'chaque' });
const points = (id) => [{ id, type: 'points', valeur: 5 }];

const b = banc({
  fichier: 'regles-liste',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 }, sceneActive: 's1' },
    'overlays.json': [overlay('ov1', 'compteur-likes', { nom: 'Mes likes', scene: 's1' }), overlay('ov2', 'chat', { nom: 'Ailleurs', scene: 's2' })],
    'scenes.json': [
      {
        id: 's1',
        nom: 'Essais',
        regles: [
          { id: 'r1', nom: 'Rose', actif: true, declencheur: cadeau('Rose', 1), conditions: [], reactions: points('a1') },
          { id: 'r2', nom: 'Lion', actif: false, declencheur: cadeau('Lion', 29999), conditions: [], reactions: points('a2') },
          { id: 'r3', nom: 'Galaxie', actif: true, declencheur: cadeau('Galaxy', 1000), conditions: [], reactions: [...points('a3'), { id: 's3', type: 'son', url: '/medias/0123456789-boum.mp3', volume: 80 }] },
          { id: 'r4', nom: 'Bonjour', actif: true, declencheur: { type: 'follow' }, conditions: [], reactions: points('a4') },
        ],
      },
      { id: 's2', nom: 'Autre', regles: [] },
    ],
  },
});

const regles = async (serveur) => (await serveur.api('GET', '/api/scenes/s1')).json.regles;
const ids = (page) => page.locator('.ligne-regle').evaluateAll((l) => l.map((x) => x.dataset.id));

b.test('liste : filtres, tri par prix, sélection éteinte en une fois, musique enlevée, panneau des cadeaux', { largeur: 1300, hauteur: 800 }, async ({ page, origine, serveur, capture }) => {
  await page.goto(`${origine}/#/scene/s1`);
  await page.locator('.ligne-regle').first().waitFor();
  assert.deepEqual(await ids(page), ['r1', 'r2', 'r3', 'r4']);
  await page.locator('[data-filtre="eteintes"]').click();
  assert.deepEqual(await ids(page), ['r2']);
  await page.locator('[data-filtre="allumees"]').click();
  assert.deepEqual(await ids(page), ['r1', 'r3', 'r4']);
  await page.locator('[data-filtre="toutes"]').click();
  await page.getByRole('button', { name: 'Trier et outils' }).click();
  await page.getByRole('menuitem', { name: 'Par prix du cadeau' }).click();
  assert.deepEqual(await ids(page), ['r2', 'r3', 'r1', 'r4']);

  // Deux règles choisies, éteintes : toute la liste part en une écriture.
  await page.locator('.ligne-regle[data-id="r1"] .choix-regle').check();
  await page.locator('.ligne-regle[data-id="r4"] .choix-regle').check();
  assert.equal(await page.locator('.barre-selection strong').innerText(), '2 règles choisies');
  const ecriture = page.waitForRequest((q) => q.method() === 'PUT' && q.url().endsWith('/api/scenes/s1'));
  await page.locator('.barre-selection').getByRole('button', { name: 'Éteindre' }).click();
  assert.deepEqual((await ecriture).postDataJSON().regles.map((r) => [r.id, r.actif]), [['r1', false], ['r2', false], ['r3', true], ['r4', false]]);
  await capture('selection');

  await page.locator('.ligne-regle[data-id="r3"] .note-musique').click();
  const musique = page.getByRole('dialog', { name: 'Musique de « Galaxie »' });
  await musique.getByRole('button', { name: 'Enlever la musique' }).click();
  await attendre(async () => (await regles(serveur)).find((r) => r.id === 'r3').reactions.length === 1);
  // Le voile d'une fenêtre fermée part au temps de la page.
  await page.clock.runFor(300);

  await page.getByRole('button', { name: 'Trier et outils' }).click();
  await page.getByRole('menuitem', { name: 'Panneau des cadeaux (ce qu’il affiche)' }).click();
  const panneau = page.getByRole('dialog', { name: 'Panneau des cadeaux (ce qu’il affiche)' });
  await panneau.locator('.ligne-panneau').first().waitFor();
  assert.equal(await panneau.locator('.ligne-panneau').count(), 3, 'les règles de cadeau seulement');
  const lion = panneau.locator('.ligne-panneau[data-id="r2"]');
  await lion.locator('input.saisie').fill('Le lion rugit');
  await lion.locator('input.saisie').press('Tab');
  await attendre(async () => (await regles(serveur)).find((r) => r.id === 'r2').description === 'Le lion rugit');
  await lion.locator('.inter').click();
  await attendre(async () => (await regles(serveur)).find((r) => r.id === 'r2').visible === false);
  await capture('panneau');
});

b.test('onglet Overlays : ceux de la scène seulement, gardé dans l’adresse', { largeur: 1200, hauteur: 700 }, async ({ page, origine }) => {
  await page.goto(`${origine}/#/scene/s1`);
  await page.locator('.onglets-scene a', { hasText: 'Overlays (1)' }).click();
  await page.waitForFunction(() => location.hash === '#/scene/s1/overlays');
  await page.locator('.ligne-overlay[data-id="ov1"]').waitFor();
  assert.equal(await page.locator('.ligne-overlay').count(), 1);
  assert.match(await page.locator('.onglets-scene a.actif').innerText(), /^Overlays/);
});

b.test('atelier : « Plus d’options » (tous les N cadeaux, combo, hasard) et l’attente d’une règle de chat', { largeur: 1400, hauteur: 900 }, async ({ page, origine, capture }) => {
  const envois = [];
  page.on('request', (r) => r.url().endsWith('/api/scenes/s1/regles') && envois.push(r.postDataJSON()));
  await page.goto(`${origine}/#/scene/s1`);
  await page.locator('.ligne-regle').first().waitFor();
  await page.getByRole('button', { name: 'Nouvelle règle' }).click();
  const atelier = page.getByRole('dialog', { name: 'Nouvelle règle' });
  // « Déjà utilisés » : les cadeaux des règles, ceux de la scène marqués d'un point.
  await atelier.locator('[data-onglet="deja"]').click();
  await atelier.locator('.tuile-cadeau[data-cadeau="Galaxy"]').waitFor();
  assert.deepEqual(await atelier.locator('.atelier-cadeaux .tuile-cadeau').evaluateAll((l) => l.map((x) => [x.dataset.cadeau, Boolean(x.querySelector('.point-recu'))])), [['Rose', true], ['Lion', true], ['Galaxy', true]]);
  await atelier.locator('[data-onglet="prix"]').click();
  assert.equal(await atelier.locator('.atelier-cadeaux .bande-prix').first().innerText(), '1 POINT');
  await atelier.locator('.tuile-cadeau[data-cadeau="Rose"]').click();
  await atelier.locator('.tuile-action[data-action="points"]').click();
  await atelier.getByRole('button', { name: 'Plus d’options' }).click();
  const options = atelier.locator('.atelier-options');
  assert.equal(await options.locator('.editeur-conditions .champ-aide').innerText(), 'Aucune condition : la règle marche pour tout le monde, à chaque fois.');
  await options.getByRole('button', { name: 'Tous les N cadeaux' }).click();
  assert.equal(await options.locator('[data-cle="quantite"] .champ-aide').innerText(), 'Le compte est gardé pendant le live.');
  await options.locator('[data-cle="comboMin"] input').fill('5');
  await options.locator('[data-cle="comboMin"] input').press('Tab');
  await options.getByRole('button', { name: 'Ajouter une condition' }).click();
  await page.getByRole('menuitem', { name: 'Au hasard (pourcentage)' }).click();
  await options.locator('.carte-condition[data-type="hasard"]').waitFor();
  assert.match(await atelier.getByRole('button', { name: /Plus d’options/ }).innerText(), /\(3\)/);
  // Échap ferme d'abord les options, l'atelier reste.
  await page.keyboard.press('Escape');
  assert.equal(await options.isHidden(), true);
  assert.equal(await atelier.isVisible(), true);
  await atelier.getByRole('button', { name: 'Créer la règle' }).click();
  await attendre(() => envois.length === 1);
  const [r] = envois;
  assert.deepEqual([r.declencheur.quantite, r.declencheur.palier, r.declencheur.comboMin], ['palier', 10, 5]);
  assert.deepEqual(r.conditions, [{ type: 'hasard', pourcent: 50 }]);
  // L'atelier se ferme à la réponse du serveur, puis s'efface à l'horloge de la page.
  for (let i = 0; i < 50 && (await atelier.count()) > 0; i++) await page.clock.runFor(100);
  assert.equal(await atelier.count(), 0);

  await page.getByRole('button', { name: 'Nouvelle règle' }).click();
  const chat = page.getByRole('dialog', { name: 'Nouvelle règle' });
  await chat.locator('[data-onglet="evenements"]').click();
  await chat.locator('.tuile-evenement[data-evenement="chat"]').click();
  await chat.locator('[data-cle="mode"] [data-valeur="commence"]').click();
  await chat.locator('[data-cle="texte"] input').fill('!saut, !pluie');
  await chat.locator('.bloc-attente select').selectOption('autre');
  assert.equal(await chat.locator('.bloc-attente input[type=number]').inputValue(), '15');
  await chat.getByRole('button', { name: 'Tout le monde attend' }).click();
  assert.equal(await chat.locator('.bloc-attente .champ-aide').innerText(), 'Pour « !saut », la règle joue au plus une fois toutes les 15 min pour tout le monde.');
  await capture('chat');
  await chat.locator('.tuile-action[data-action="points"]').click();
  await chat.getByRole('button', { name: 'Créer la règle' }).click();
  await attendre(() => envois.length === 2);
  assert.deepEqual([envois[1].declencheur.attente, envois[1].declencheur.attentePortee, envois[1].declencheur.mode], [900, 'tous', 'commence']);
});
