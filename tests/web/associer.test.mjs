// Cadeaux associés à une action de jeu contre le vrai serveur : la scène du
// jeu est trouvée par son `jeu`, par les webhooks de ses règles, ou créée.
import assert from 'node:assert/strict';

import { attendre, banc } from './aides/navigateur.mjs';

const hook = (jeu, action) => ({ id: 'w' + jeu, type: 'webhook', methode: 'POST', url: `http://127.0.0.1:8098/hook/${jeu}/${action}?key=k` });
const b = banc({
  fichier: 'associer',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } },
    'scenes.json': [
      { id: 's1', nom: 'Libre', regles: [] },
      { id: 's2', nom: 'Mes volcans', regles: [{ id: 'r1', nom: 'x', actif: true, declencheur: { type: 'follow' }, conditions: [], reactions: [hook('volc', 'pluie')] }] },
    ],
  },
});

const VUE = { adresse: 'http://127.0.0.1:8098', cle: 'k', jeux: [{ id: 'volc', nom: 'Volcans', actions: [{ id: 'volcan', nom: '🌋 Volcan' }] }, { id: 'neige', nom: 'Neige', actions: [{ id: 'flocon', nom: 'Flocon' }] }] };
const scenes = async (serveur) => (await serveur.api('GET', '/api/scenes')).json.scenes;

b.test('associer des cadeaux : règle dans la scène des webhooks du jeu, sinon une scène neuve au nom du jeu', { largeur: 1300, hauteur: 800 }, async ({ page, origine, serveur }) => {
  await page.goto(`${origine}/#/scenes`);
  await page.locator('.liste-scenes').waitFor();
  const associer = (jeu) =>
    page.evaluate(
      async ([vue, j]) => {
        const { associerCadeaux } = await import('/js/associer.js');
        const jeu = vue.jeux.find((x) => x.id === j);
        window.__fait = associerCadeaux({ d: vue, jeu, action: jeu.actions[0], params: { n: 3 } });
      },
      [VUE, jeu],
    );
  const choisir = async (...noms) => {
    const f = page.getByRole('dialog', { name: 'Choisir des cadeaux' });
    for (const n of noms) await f.locator('.tuile-cadeau', { hasText: n }).first().click();
    await f.getByRole('button', { name: 'Valider' }).click();
    return page.evaluate(() => window.__fait);
  };

  await associer('volc');
  const r = await choisir('Rose', 'GG');
  assert.equal(r.sceneId, 's2', 'la scène dont les webhooks visent le jeu');
  const [regle] = (await serveur.api('GET', '/api/scenes/s2')).json.regles.slice(-1);
  assert.equal(regle.nom, 'Volcan');
  assert.deepEqual(regle.declencheur.cadeaux.map((c) => c.nom), ['Rose', 'GG']);
  assert.equal(regle.reactions[0].url, 'http://127.0.0.1:8098/hook/volc/volcan?key=k&n=3');
  await page.locator('.bulle', { hasText: 'Rose, GG → Volcan' }).waitFor();

  await page.clock.runFor(300);
  await associer('neige');
  const r2 = await choisir('Rose');
  const neuve = await attendre(async () => (await scenes(serveur)).find((s) => s.id === r2.sceneId));
  assert.deepEqual([neuve.nom, neuve.jeu, neuve.regles], ['Neige', 'neige', 1]);
});
