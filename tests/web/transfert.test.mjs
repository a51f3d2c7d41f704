// Fenêtres de transfert, de partage et de code depuis « Mes scènes », contre
// le vrai serveur pour le transfert ; le service de partage (hors machine)
// répond par routage.
import assert from 'node:assert/strict';

import { attendre, banc } from './aides/navigateur.mjs';

const regle = (id, nom, type = 'follow') => ({ id, nom, actif: true, declencheur: { type }, conditions: [], reactions: [{ id: 'a' + id, type: 'points', valeur: 1 }] });

const b = banc({
  fichier: 'transfert',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } },
    'scenes.json': [
      { id: 's1', nom: 'Départ', regles: [regle('r1', 'Un'), regle('r2', 'Deux', 'share')] },
      { id: 's2', nom: 'Arrivée', regles: [regle('r9', 'Un')] },
    ],
  },
});

const scenes = async (serveur) => (await serveur.api('GET', '/api/scenes')).json.scenes;

async function ouvrirScenes(page, origine) {
  await page.route('**/api/jeux', (r) => r.fulfill({ json: { jeux: [] } }));
  await page.goto(`${origine}/#/scenes`);
  await page.locator('.liste-scenes').waitFor();
}

b.test('transfert : un essai à chaque changement, les réponses anciennes ignorées, 220 ms pour le nom', { largeur: 1200, hauteur: 800 }, async ({ page, origine, serveur, capture }) => {
  const essais = [];
  let retenue = null;
  await page.route('**/api/scenes/s1/transferer', async (route) => {
    const corps = route.request().postDataJSON();
    if (!corps.essai) return route.fallback();
    essais.push(corps);
    const reponse = await route.fetch();
    // Le premier essai vers « Arrivée » répond après le suivant.
    if (corps.vers === 's2' && corps.mode === 'copier' && !retenue) {
      await new Promise((fin) => (retenue = () => route.fulfill({ response: reponse }).then(fin)));
      return;
    }
    await route.fulfill({ response: reponse });
  });
  await ouvrirScenes(page, origine);
  await page.locator('.ligne-scene[data-id="s1"]').getByRole('button', { name: /menu/i }).click();
  await page.getByRole('menuitem', { name: 'Transférer…' }).click();
  const f = page.getByRole('dialog', { name: 'Transférer vers une autre scène' });
  await f.locator('.deroulant-tete').first().click();
  await page.getByRole('option', { name: 'Arrivée' }).click();
  await attendre(() => retenue);
  await f.getByRole('button', { name: 'Déplacer' }).click();
  const resume = f.locator('.transfert-phrase');
  await resume.filter({ hasText: 'déplace' }).waitFor();
  retenue();
  await attendre(() => essais.length === 2);
  await page.waitForTimeout(200);
  assert.equal(await resume.innerText(), 'On déplace 2 règles vers « Arrivée ».', 'la réponse ancienne ne revient pas');
  assert.match(await f.locator('.transfert-doublons').innerText(), /1 règle existe déjà là-bas : « Un »/);
  await capture('essai');

  // Une nouvelle scène : le nom tapé attend 220 ms avant l'essai.
  await f.locator('.deroulant-tete').first().click();
  await page.getByRole('option', { name: '➕ Une nouvelle scène' }).click();
  await attendre(() => essais.length === 3);
  await f.locator('.transfert-nouvelle input').fill('Neuve');
  await page.clock.runFor(200);
  assert.equal(essais.length, 3);
  await page.clock.runFor(30);
  await attendre(() => essais.length === 4);
  assert.deepEqual(essais[3].nouvelle, { nom: 'Neuve', jeu: '' });
  await resume.filter({ hasText: 'une nouvelle scène « Neuve »' }).waitFor();
  await f.getByRole('button', { name: 'Valider' }).click();
  const fait = page.getByRole('dialog', { name: 'C’est fait' });
  assert.match(await fait.innerText(), /Déplacé vers « Neuve » : 2 règles\./);
  await attendre(async () => (await scenes(serveur)).some((s) => s.nom === 'Neuve' && s.regles === 2));
  assert.equal((await scenes(serveur)).find((s) => s.id === 's1').regles, 0);
  await capture('fait');
});

b.test('code : 7 caractères ne cherchent rien, 8 cherchent une fois 350 ms après ; recevoir prévient des actions à vérifier', { largeur: 1200, hauteur: 800 }, async ({ page, origine, capture }) => {
  const vus = [];
  await page.route('**/api/partage/voir', (r) => {
    vus.push(r.request().postDataJSON().code);
    return r.fulfill({ json: { quoi: 'scene', nom: 'Scène de Léa', regles: 3, overlays: 1, medias: 0, jeu: 'volc', jeuIci: false, version: '1.2.0', maVersion: '1.3.0' } });
  });
  await page.route('**/api/partage/recevoir', (r) => r.fulfill({ json: { ok: true, overlays: 1, aVerifier: 2, scene: { id: 'sx', nom: 'Scène de Léa', regles: 3 } } }));
  await ouvrirScenes(page, origine);
  await page.getByRole('button', { name: 'Entrer un code' }).click();
  const f = page.getByRole('dialog', { name: 'Entrer un code' });
  const entree = f.locator('.code-saisie');
  await entree.pressSequentially('abcd123');
  assert.equal(await entree.inputValue(), 'ABCD123');
  await page.clock.runFor(1000);
  assert.deepEqual(vus, []);
  await entree.press('4');
  await page.clock.runFor(340);
  assert.deepEqual(vus, []);
  await page.clock.runFor(20);
  await attendre(() => vus.length === 1);
  await page.clock.runFor(1000);
  assert.deepEqual(vus, ['ABCD1234']);
  await f.locator('.code-apercu', { hasText: 'Scène de Léa' }).waitFor();
  assert.match(await f.locator('.code-apercu').innerText(), /3 règles et 1 overlay[\s\S]*pas installé ici[\s\S]*SOLK 1\.2\.0/);
  await capture('apercu');
  await entree.press('Enter');
  const verifier = page.getByRole('dialog', { name: 'À vérifier' });
  assert.match(await verifier.innerText(), /2 actions sont arrivées éteintes/);
});

b.test('partage : le code est montré et copié aussitôt, fichiers laissés pour la taille', { largeur: 1200, hauteur: 800 }, async ({ page, origine, contexte }) => {
  await contexte.grantPermissions(['clipboard-read', 'clipboard-write']);
  let demande = null;
  await page.route('**/api/partage/creer', (r) => {
    demande = r.request().postDataJSON();
    return r.fulfill({ json: { code: 'KYV7-ABCD-EF', quoi: 'scene', nom: 'Départ', regles: 2, overlays: 0, medias: 1, manque: 2 } });
  });
  await ouvrirScenes(page, origine);
  await page.locator('.ligne-scene[data-id="s2"]').getByRole('button', { name: /menu/i }).click();
  await page.getByRole('menuitem', { name: 'Partager' }).click();
  const f = page.getByRole('dialog', { name: 'Partager « Arrivée »' });
  await f.locator('.code-partage').waitFor();
  assert.deepEqual(demande, { scene: 's2' });
  assert.equal(await f.locator('.code-partage').innerText(), 'KYV7-ABCD-EF');
  await attendre(async () => (await page.evaluate(() => navigator.clipboard.readText())) === 'KYV7-ABCD-EF');
  assert.match(await f.innerText(), /2 règles et 1 fichier[\s\S]*20 Mo au plus[\s\S]*90 jours/);
});
