// Règles et actions de jeu contre le vrai serveur (liste des jeux servie par
// routage) : tuiles d'action de jeu et quantité dans l'atelier, compteur de la
// liste enregistré une fois 650 ms après le dernier clic ou en quittant la
// page, éditeur d'overlay nourri des actions du widget, moteur injoignable.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';

const hook = (action, q = '') => `http://127.0.0.1:8098/hook/volc/${action}?key=k${q}`;

const b = banc({
  fichier: 'regles-jeux',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 }, sceneActive: 's1' },
    'overlays.json': [overlay('ov1', 'compteur-likes', { nom: 'Mes likes', scene: 's1' })],
    'scenes.json': [
      {
        id: 's1',
        nom: 'Volcans',
        jeu: 'volc',
        regles: [
          { id: 'r1', nom: 'Volcan ×5', actif: true, declencheur: { type: 'gift', mode: 'specifique', cadeaux: [{ name: 'Rose', coins: 1 }], quantite: 'chaque' }, conditions: [], reactions: [{ id: 'a1', type: 'webhook', methode: 'POST', url: hook('volcan', '&nombre=5&pos=haut') }] },
          { id: 'r2', nom: 'Jeu', actif: true, declencheur: { type: 'follow' }, conditions: [], reactions: [{ id: 'a2', type: 'qvn', jeu: 'volc', action: 'volcan' }] },
        ],
      },
    ],
  },
});

const JEUX = {
  adresse: 'http://127.0.0.1:8098',
  cle: 'k',
  connecte: true,
  jeux: [
    {
      id: 'volc',
      nom: 'Volcans',
      actions: [
        { id: 'volcan', nom: '🌋 Volcan', groupe: '🔴 Malus', fields: { nombre: { type: 'number', min: 1, max: 50 }, pos: { type: 'select', label: 'Où', options: [['haut', 'En haut'], ['bas', 'En bas']] } } },
        { id: 'pluie', nom: '🌧️ Pluie', groupe: '🟢 Bonus' },
        { id: 'outil', nom: 'Vider', groupe: 'Outils' },
        { id: 'vitesse', nom: 'Vitesse', groupe: '⚙️ Réglages' },
      ],
    },
  ],
};

const regle = async (serveur, id) => (await serveur.api('GET', '/api/scenes/s1')).json.regles.find((x) => x.id === id);

async function ouvrir(page, origine) {
  await page.route('**/api/jeux', (r) => r.fulfill({ json: JEUX }));
  await page.goto(`${origine}/#/scene/s1`);
  await page.locator('.ligne-regle[data-id="r1"] .compteur-quantite').waitFor();
}

b.test('atelier : actions du jeu par groupe, la même tuile touchée deux fois donne « Volcan ×2 »', { largeur: 1400, hauteur: 900 }, async ({ page, origine, capture }) => {
  const envois = [];
  page.on('request', (r) => r.url().endsWith('/api/scenes/s1/regles') && envois.push(r.postDataJSON()));
  await ouvrir(page, origine);
  await page.getByRole('button', { name: 'Nouvelle règle' }).click();
  const atelier = page.getByRole('dialog', { name: 'Nouvelle règle' });
  const familles = atelier.locator('.atelier-actions .atelier-famille');
  await familles.first().waitFor();
  // « Outils » est laissé de côté, les réglages viennent après les autres groupes.
  assert.deepEqual(await familles.evaluateAll((l) => l.map((x) => x.dataset.famille)), ['Malus', 'Bonus', 'Réglages', 'Overlays', 'Sons et voix', 'Autres']);
  await atelier.locator('.tuile-cadeau[data-cadeau="Rose"]').click();
  const volcan = atelier.locator('.atelier-actions .tuile-action[data-action-jeu="volcan"]');
  await volcan.click();
  await volcan.click();
  assert.equal(await volcan.locator('.tuile-marque').innerText(), '×2');
  assert.equal(await atelier.locator('.carte-action').count(), 1);
  const carte = atelier.locator('.carte-action[data-action-jeu="volcan"]');
  assert.equal(await carte.locator('.compteur-valeur').innerText(), '2');
  assert.equal(await atelier.locator('.atelier-nom').getAttribute('placeholder'), 'Volcan ×2');
  assert.match(await carte.locator('.webhook-adresse').innerText(), /key=•••&nombre=2$/);
  await capture();
  // « Tester » envoie l'action et ses réglages au moteur par le serveur.
  await page.route('**/api/jeux/volc/tester', (r) => r.fulfill({ json: { ok: true } }));
  const essai = page.waitForRequest((q) => q.url().endsWith('/api/jeux/volc/tester'));
  await carte.getByRole('button', { name: 'Tester' }).click();
  assert.deepEqual((await essai).postDataJSON(), { action: 'volcan', params: { nombre: '2' } });
  await atelier.getByRole('button', { name: 'Créer la règle' }).click();
  await attendre(() => envois.length === 1);
  assert.equal(envois[0].nom, 'Volcan ×2');
  assert.equal(envois[0].reactions[0].url, hook('volcan', '&nombre=2'));
});

b.test('liste : cinq « + » enregistrent une fois, 650 ms après le dernier ; quitter la page enregistre aussitôt', { largeur: 1300, hauteur: 800 }, async ({ page, origine, serveur }) => {
  const ecritures = [];
  page.on('request', (r) => r.method() === 'PUT' && r.url().endsWith('/api/regles/r1') && ecritures.push(r.postDataJSON()));
  await ouvrir(page, origine);
  const ligne = page.locator('.ligne-regle[data-id="r1"]');
  assert.match(await ligne.locator('.ecriteau-webhook').innerText(), /hook\/volc\/volcan/);
  const plus = ligne.getByRole('button', { name: 'Un de plus' });
  for (let i = 0; i < 5; i++) {
    await plus.click();
    await page.clock.runFor(300);
  }
  assert.equal(await ligne.locator('.compteur-valeur').innerText(), '10');
  await page.clock.runFor(340);
  assert.equal(ecritures.length, 0, 'rien avant 650 ms');
  await page.clock.runFor(20);
  await attendre(() => ecritures.length === 1);
  await page.clock.runFor(2000);
  assert.equal(ecritures.length, 1);
  assert.equal(ecritures[0].nom, 'Volcan ×10');
  assert.equal(ecritures[0].reactions[0].url, hook('volcan', '&nombre=10&pos=haut'), 'seul le réglage change');
  await attendre(async () => (await regle(serveur, 'r1')).nom === 'Volcan ×10');

  await ligne.getByRole('button', { name: 'Un de moins' }).click();
  await page.evaluate(() => (location.hash = '#/scenes'));
  await attendre(() => ecritures.length === 2);
  assert.equal(ecritures[1].nom, 'Volcan ×9');
  await attendre(async () => (await regle(serveur, 'r1')).reactions[0].url === hook('volcan', '&nombre=9&pos=haut'));
});

b.test('éditeurs : l’overlay propose les actions déclarées par son widget ; moteur des jeux injoignable', { largeur: 1400, hauteur: 900 }, async ({ page, origine, capture }) => {
  await ouvrir(page, origine);
  await page.locator('.ligne-regle[data-id="r2"] .regle-corps').click();
  const atelier = page.getByRole('dialog', { name: 'Modifier la règle' });
  await atelier.locator('.editeur-qvn .message-cle', { hasText: "Le moteur des jeux n'est pas joignable" }).waitFor();
  await atelier.locator('.editeur-qvn').getByRole('button', { name: 'Réessayer' }).waitFor();
  await atelier.locator('.tuile-action[data-overlay="ov1"]').click();
  const carte = atelier.locator('.carte-action[data-type="overlay"]');
  await carte.getByRole('button', { name: 'Ajouter au compteur' }).click();
  await carte.locator('[data-cle="valeur"]').waitFor();
  // Touche du clavier : prise d'une pression, puis essai dans 3 secondes.
  await atelier.locator('.tuile-action[data-action="clavier"]').click();
  const clavier = atelier.locator('.carte-action[data-type="clavier"]');
  await clavier.getByRole('button', { name: 'Appuie sur la touche…' }).focus();
  await page.keyboard.press('Control+Shift+KeyA');
  assert.equal(await clavier.locator('[data-cle="touches"] input').inputValue(), 'ctrl+shift+a');
  await page.route('**/api/clavier/tester', (r) => r.fulfill({ json: { ok: true } }));
  const essai = page.waitForRequest((q) => q.url().endsWith('/api/clavier/tester'));
  await clavier.getByRole('button', { name: 'Tester dans 3 secondes' }).click();
  assert.deepEqual((await essai).postDataJSON(), { touches: 'ctrl+shift+a', maintien: 60, delai: 3 });
  await capture();
  const enregistree = page.waitForRequest((r) => r.method() === 'PUT' && r.url().endsWith('/api/regles/r2'));
  await atelier.getByRole('button', { name: 'Enregistrer' }).click();
  const a = (await enregistree).postDataJSON().reactions[1];
  assert.deepEqual({ type: a.type, overlay: a.overlay, action: a.action, op: a.op, cle: a.cle, nomAction: a.nomAction, nomOverlay: a.nomOverlay }, { type: 'overlay', overlay: 'ov1', action: 'ajouter', op: 'valeur.ajouter', cle: 'ajout', nomAction: 'Ajouter au compteur', nomOverlay: 'Mes likes' });
  assert.equal(typeof a.params.valeur, 'number');
});

b.test('en-tête de la scène : l’état du jeu sur ce PC, relu toutes les 6 s, et son bouton de lancement', { largeur: 1400, hauteur: 900 }, async ({ page, origine }) => {
  let etat = { jeu: { etat: 'off', bouton: { texte: 'Lancer le jeu', action: 'lancer-jeu' } } };
  const declenches = [];
  await page.route('**/api/jeux', (r) => r.fulfill({ json: { ...JEUX, jeux: [{ ...JEUX.jeux[0], etat }] } }));
  await page.route('**/api/jeux/volc/declencher', (r) => {
    declenches.push(r.request().postDataJSON());
    return r.fulfill({ json: { ok: true } });
  });
  await page.goto(`${origine}/#/scene/s1`);
  const entete = page.locator('.entete-scene');
  await entete.getByText(/Volcans · Fermé · \d+ règle/).waitFor();
  await entete.getByRole('button', { name: 'Lancer le jeu' }).click();
  await attendre(() => declenches.length === 1);
  assert.deepEqual(declenches[0], { action: 'lancer-jeu' });
  // Le jeu tourne maintenant : l'en-tête le montre à la relecture suivante.
  etat = { jeu: { etat: 'ok', bouton: { texte: 'Fermer le jeu', action: 'fermer-jeu' } } };
  for (let i = 0; i < 40 && !(await entete.getByText(/Volcans · En cours/).isVisible()); i++) await page.clock.runFor(1000);
  await entete.getByText(/Volcans · En cours/).waitFor();
  await entete.getByRole('button', { name: 'Fermer le jeu' }).waitFor();
});
