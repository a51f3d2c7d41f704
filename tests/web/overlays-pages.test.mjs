// Pages des overlays contre le vrai serveur : galerie (familles dans l'ordre,
// pas de planche), ajout puis éditeur qui renvoie `complete`, overlay dont le
// module manque, déplacement et copie vers une autre scène, réglage remis à
// son défaut, rangement par dossier une seule fois.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, avancerJusqua, banc } from './aides/navigateur.mjs';

const COMPLETE_FANTOME = { vieux: 'réglage', garde: true };

const b = banc({
  fichier: 'overlays-pages',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 }, sceneActive: 's1' },
    'overlays.json': [
      overlay('ov1', 'compteur-likes', { nom: 'Mes likes', scene: 's1' }),
      overlay('fant', 'widget-disparu', { nom: 'Fantôme', scene: 's1', config: { a: 1 }, complete: COMPLETE_FANTOME }),
      overlay('range', 'chat', { nom: 'À ranger', dossier: '  autre ' }),
      overlay('ch1', 'chat', { nom: 'Chat du live', scene: 's1' }),
      overlay('pl', 'planche-cadeaux', { nom: 'Défis du soir', scene: 's1', config: { format: 'portrait', blocs: [] } }),
    ],
    'scenes.json': [
      { id: 's1', nom: 'Essais', regles: [] },
      { id: 's2', nom: 'Autre', regles: [] },
    ],
  },
});

const lesOverlays = async (serveur) => (await serveur.api('GET', '/api/overlays')).json.overlays;

b.test('galerie : familles dans l’ordre, pas de planche ; ajouter poste le tout puis l’éditeur renvoie `complete`', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  await page.goto(`${origine}/#/galerie`);
  await page.locator('.famille-galerie').first().waitFor();
  const familles = await page.locator('.famille-galerie').evaluateAll((l) => l.map((x) => x.dataset.famille));
  const ordre = ['casse', 'battle', 'coeur-du-jour', 'engagement', 'classements', 'compteurs', 'interactif', 'media', 'utilitaires'];
  const connues = familles.filter((f) => ordre.includes(f));
  assert.deepEqual(connues, ordre.filter((f) => connues.includes(f)), 'ordre des familles');
  assert.ok(connues.length >= 5, familles.join());
  assert.equal(await page.locator('.carte-galerie[data-type="planche-cadeaux"]').count(), 0);
  await page.getByRole('button', { name: 'Créer une planche de cadeaux' }).waitFor();
  // Seuls les aperçus proches de la vue sont montés.
  await attendre(() => page.locator('.carte-galerie .apercu-vivant.monte').count());
  const montes = await page.locator('.carte-galerie .apercu-vivant.monte').count();
  assert.ok(montes < (await page.locator('.carte-galerie').count()), `${montes} montés`);
  await capture('galerie');

  const creation = page.waitForRequest((r) => r.url().endsWith('/api/overlays') && r.method() === 'POST');
  await page.locator('.carte-galerie[data-type="compteur-likes"]').getByRole('button', { name: 'Ajouter' }).click();
  const fen = page.getByRole('dialog', { name: /Ajouter/ });
  await fen.getByRole('button', { name: 'Ajouter' }).click();
  const corps = (await creation).postDataJSON();
  assert.equal(corps.type, 'compteur-likes');
  assert.equal(typeof corps.skin, 'string');
  assert.ok(corps.nom.length > 0 && corps.nom.length <= 60);
  assert.deepEqual(corps.config, {});
  assert.ok(Object.keys(corps.complete).length > 0);
  assert.equal(corps.scene, 's1');
  const renvoi = page.waitForRequest((r) => /\/api\/overlays\/[^/]+$/.test(r.url()) && r.method() === 'PUT');
  await page.waitForFunction(() => location.hash.startsWith('#/overlay/'));
  const put = (await renvoi).postDataJSON();
  assert.deepEqual(put.complete, corps.complete);
  await page.locator('.apercu-cadre').waitFor();
  await capture('editeur');
});

b.test('module manquant : carte sans aperçu, éditeur qui ne touche pas à `complete`, suppression', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur }) => {
  const puts = [];
  page.on('request', (r) => r.url().endsWith('/api/overlays/fant') && r.method() === 'PUT' && puts.push(r.postDataJSON()));
  await page.goto(`${origine}/#/overlay/fant`);
  await page.getByText('Widget introuvable').waitFor();
  await page.clock.runFor(1000);
  assert.deepEqual(puts, []);
  assert.deepEqual((await lesOverlays(serveur)).find((o) => o.id === 'fant').complete, COMPLETE_FANTOME);

  await page.goto(`${origine}/#/scene/s1/overlays`);
  const carte = page.locator('.carte-overlay[data-id="fant"]');
  await carte.locator('.sans-apercu').waitFor();
  await carte.getByRole('button', { name: 'Actions de l’overlay' }).click();
  await page.getByRole('menuitem', { name: 'Supprimer' }).click();
  await page.getByRole('dialog', { name: 'Supprimer cet overlay ?' }).getByRole('button', { name: 'Supprimer' }).click();
  await attendre(async () => !(await lesOverlays(serveur)).some((o) => o.id === 'fant'));
});

b.test('déplacer garde id et lien ; copier donne un nouvel id et le même nom ; rangement par dossier fait une fois', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur }) => {
  await page.goto(`${origine}/#/scene/s1/overlays`);
  const carte = page.locator('.carte-overlay[data-id="ov1"]');
  await carte.waitFor();
  // L'overlay rangé d'après son dossier « autre ».
  await attendre(async () => (await lesOverlays(serveur)).find((o) => o.id === 'range').scene === 's2');
  await attendre(async () => (await serveur.api('GET', '/api/reglages')).json.overlaysParScene === 1);

  const vers = async (item) => {
    await carte.getByRole('button', { name: 'Actions de l’overlay' }).click();
    await page.getByRole('menuitem', { name: item }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Valider' }).click();
    // La fenêtre s'efface à l'horloge de la page.
    await page.clock.runFor(300);
  };
  await vers('Copier vers une autre scène…');
  await attendre(async () => (await lesOverlays(serveur)).filter((o) => o.nom === 'Mes likes').length === 2);
  const copie = (await lesOverlays(serveur)).find((o) => o.nom === 'Mes likes' && o.id !== 'ov1');
  assert.equal(copie.scene, 's2');
  await vers('Déplacer vers une autre scène…');
  await attendre(async () => (await lesOverlays(serveur)).find((o) => o.id === 'ov1')?.scene === 's2');
  await page.locator('.carte-overlay[data-id="ov1"]').waitFor({ state: 'detached' });
});

b.test('éditeur : un réglage remis à son défaut quitte les réglages gardés, 350 ms après le dernier changement', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur }) => {
  const puts = [];
  page.on('request', (r) => r.url().endsWith('/api/overlays/ov1') && r.method() === 'PUT' && puts.push(r.postDataJSON()));
  await page.goto(`${origine}/#/overlay/ov1`);
  await page.locator('.formulaire').waitFor();
  await avancerJusqua(page, () => true);
  await attendre(() => puts.length === 1);
  const inter = page.locator('.formulaire .ligne-inter').first();
  await inter.locator('.inter').click();
  await page.clock.runFor(200);
  assert.equal(puts.length, 1, 'rien avant 350 ms');
  await page.clock.runFor(200);
  await attendre(() => puts.length === 2);
  assert.equal(Object.keys(puts[1].config).length, 1);
  await inter.locator('.inter').click();
  await page.clock.runFor(400);
  await attendre(() => puts.length >= 3);
  assert.deepEqual(puts.at(-1).config, {}, JSON.stringify(puts));
  // La requête est vue à son départ : le serveur l'écrit un peu après.
  await attendre(async () => Object.keys((await lesOverlays(serveur)).find((o) => o.id === 'ov1').config).length === 0);
});

b.test('planche d’une scène : « Exporter en PNG (sans fond) » ouvre l’export de cette planche', { largeur: 1300, hauteur: 900 }, async ({ page, origine, capture }) => {
  await page.goto(`${origine}/#/scene/s1/overlays`);
  const carte = page.locator('.carte-overlay[data-id="pl"]');
  await carte.getByRole('button', { name: 'Actions de l’overlay' }).click();
  await page.getByRole('menuitem', { name: 'Exporter en PNG (sans fond)' }).click();
  const fen = page.getByRole('dialog', { name: 'Exporter en PNG sans fond' });
  await fen.locator('.export-resume').getByText(/Défis du soir/).waitFor();
  await capture('export');
  // Pas d'export pour un overlay qui n'est pas une planche.
  await page.keyboard.press('Escape');
  await page.clock.runFor(300);
  await page.locator('.carte-overlay[data-id="ch1"]').getByRole('button', { name: 'Actions de l’overlay' }).click();
  await page.getByRole('menuitem', { name: 'Supprimer' }).waitFor();
  assert.equal(await page.getByRole('menuitem', { name: 'Exporter en PNG (sans fond)' }).count(), 0);
});
