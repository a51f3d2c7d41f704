// Carte « Les actions de la scène » dans l'éditeur d'une roue, contre le vrai
// serveur : tuiles des règles à action (pas celle qui fait tourner cette
// roue), cocher et décocher, « Tout mettre », « Garder seulement les actions »,
// « Tout enlever », avertissement sous deux parts ; scène sans action ; roue
// hors scène sans carte.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';

const rose = { id: 5655, name: 'Rose', nom: 'Rose', img: '/img/cadeaux/rose.svg', coins: 1 };
const regle = (id, champs) => ({ id, nom: id, actif: true, visible: true, declencheur: { type: 'chat' }, conditions: [], ...champs });
const MAIN = { texte: 'Faite main', couleur: '#ffffff', poids: 2, image: '', regle: '' };

const b = banc({
  fichier: 'carte-roue',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 }, sceneActive: 's1' },
    'scenes.json': [
      {
        id: 's1',
        nom: 'Essais',
        regles: [
          regle('pluie', { declencheur: { type: 'gift', mode: 'specifique', cadeaux: [rose] }, reactions: [{ id: 'a1', type: 'son', nom: 'Pluie de roses', url: '' }] }),
          regle('danse', { description: '💃 Danse de la victoire pour tous', reactions: [{ id: 'a2', type: 'tts', texte: 'Bravo' }] }),
          regle('eteinte', { actif: false, reactions: [{ id: 'a3', type: 'son', nom: 'Jamais' }] }),
          regle('lance', { reactions: [{ id: 'a4', type: 'overlay', overlay: 'ro', op: 'roue.tourner', nom: 'Tourne la roue' }] }),
          regle('bonus', { reactions: [{ id: 'a5', type: 'overlay', overlay: 'ro2', op: 'roue.tourner', nom: 'Roue du bonus' }] }),
        ],
      },
      { id: 's2', nom: 'Vide', regles: [regle('muette', { reactions: [{ id: 'a6', type: 'son', actif: false }] })] },
    ],
    'overlays.json': [
      overlay('ro', 'roue', { nom: 'Ma roue', scene: 's1', config: { parts: [MAIN] } }),
      overlay('ro-vide', 'roue', { nom: 'Roue vide', scene: 's2' }),
      overlay('ro-seule', 'roue', { nom: 'Roue seule' }),
    ],
  },
});

const partsServeur = async (serveur) => (await serveur.api('GET', '/api/overlays/ro')).json.config.parts;
const textes = (parts) => (parts || []).map((p) => p.texte);

b.test('tuiles, cocher puis décocher, tout mettre, garder seulement les actions, tout enlever ; avertissement sous deux parts', { largeur: 1300, hauteur: 1000 }, async ({ page, origine, serveur, capture }) => {
  await page.goto(`${origine}/#/overlay/ro`);
  const carte = page.locator('.carte-roue');
  await carte.locator('.roue-action').first().waitFor();
  assert.deepEqual(await carte.locator('.roue-action').evaluateAll((l) => l.map((x) => [x.dataset.regle, x.querySelector('.roue-action-texte').textContent, Boolean(x.querySelector('img'))])), [
    ['pluie', 'Pluie de roses', true],
    ['danse', 'Danse de la victoire pou', false],
    ['bonus', 'Roue du bonus', false],
  ]);
  const avert = carte.locator('.roue-avertissement');
  assert.equal(await avert.count(), 1);
  const enregistre = async (attendu) => {
    await page.clock.runFor(400);
    await attendre(async () => JSON.stringify(textes(await partsServeur(serveur))) === JSON.stringify(attendu));
  };

  await carte.locator('.roue-action[data-regle="pluie"] input').check();
  await enregistre(['Faite main', 'Pluie de roses']);
  const [, pluie] = await partsServeur(serveur);
  assert.deepEqual({ ...pluie, couleur: undefined }, { texte: 'Pluie de roses', image: '/img/cadeaux/rose.svg', regle: 'pluie', poids: 1, couleur: undefined });
  assert.match(pluie.couleur, /^#[0-9a-f]{6}$/);
  assert.equal(await avert.count(), 0);
  // La liste des parts du formulaire suit.
  await page.locator('.tableau-compte', { hasText: '2 éléments' }).waitFor();
  await capture('cochee');

  await carte.locator('.roue-action[data-regle="pluie"] input').uncheck();
  await enregistre(['Faite main']);
  await avert.waitFor();

  await carte.getByRole('button', { name: 'Tout mettre' }).click();
  await enregistre(['Faite main', 'Pluie de roses', 'Danse de la victoire pou', 'Roue du bonus']);
  assert.equal(await carte.locator('.roue-action input:checked').count(), 3);
  assert.deepEqual((await partsServeur(serveur))[0], MAIN, 'la part faite main reste telle quelle');

  await carte.getByRole('button', { name: 'Garder seulement les actions' }).click();
  await enregistre(['Pluie de roses', 'Danse de la victoire pou', 'Roue du bonus']);
  await capture('actions');

  await carte.getByRole('button', { name: 'Tout enlever' }).click();
  await enregistre([]);
  await avert.waitFor();
  assert.equal(await carte.locator('.roue-action input:checked').count(), 0);
});

b.test('scène sans règle à action : le message ; roue hors scène : pas de carte', { largeur: 1300, hauteur: 900 }, async ({ page, origine, capture }) => {
  await page.goto(`${origine}/#/overlay/ro-vide`);
  await page.locator('.carte-roue').getByText('Cette scène n’a pas encore de règle avec une action.').waitFor();
  await capture('vide');
  await page.goto(`${origine}/#/overlay/ro-seule`);
  await page.locator('.apercu-cadre').waitFor();
  await page.locator('.reglages-overlay .form-section').first().waitFor();
  assert.equal(await page.locator('.carte-roue').count(), 0);
});

b.test('la liste des parts titre chaque part par son texte', { largeur: 1300, hauteur: 1000 }, async ({ page, origine }) => {
  await page.goto(`${origine}/#/overlay/ro-seule`);
  await page.locator('.reglages-overlay .tableau-ligne').first().waitFor();
  const titres = await page.locator('.reglages-overlay .tableau-ligne .tableau-titre').allTextContents();
  assert.deepEqual(titres.slice(0, 3), ['x2 points', 'Un gage', 'Rien']);
});
