// Éditeur de planches contre le vrai serveur : fond de la toile gardé, guide,
// réglages de la planche et du bloc de texte, textes et cadeaux faits main
// marqués pour la reconstruction de la planche automatique.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';

const rose = { id: 5655, name: 'Rose', nom: 'Rose', img: '', coins: 1 };
const tableau = (cases) => ({ id: 'b1', sorte: 'tableau', x: 40, y: 1400, l: 1000, colonnes: 6, lignes: 3, cases });

const b = banc({
  fichier: 'planche-editeur',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 }, overlaysParScene: 1 },
    'overlays.json': [
      overlay('p1', 'planche-cadeaux', { nom: 'Ma planche', config: { format: 'portrait', blocs: [tableau([{ sorte: 'gift', cadeau: rose, texte: 'A', place: 0 }])] } }),
    ],
  },
});

const config = async (serveur, id = 'p1') => (await serveur.api('GET', '/api/overlays/' + id)).json.config;

b.test('fond de la toile choisi, gardé au retour ; un fond inconnu redevient le damier ; guide en trois étapes', { largeur: 1400, hauteur: 900 }, async ({ page, origine, capture }) => {
  await page.goto(`${origine}/#/planche/p1`);
  await page.locator('.toile-planche').waitFor();
  assert.equal(await page.locator('.guide-planche li').count(), 3);
  assert.match(await page.locator('.boite-planche').getAttribute('class'), /fond-damier/);
  await page.locator('.fonds-planche button', { hasText: 'Clair' }).click();
  assert.match(await page.locator('.boite-planche').getAttribute('class'), /fond-clair/);
  assert.doesNotMatch(await page.locator('.boite-planche').getAttribute('class'), /fond-damier/);
  assert.equal(await page.evaluate(() => localStorage.getItem('kyv-planche-fond')), 'clair');
  await capture('clair');
  await page.reload();
  await page.locator('.toile-planche').waitFor();
  assert.match(await page.locator('.boite-planche').getAttribute('class'), /fond-clair/);
  assert.equal(await page.locator('.fonds-planche .choix-btn.actif').textContent(), 'Clair');
  await page.evaluate(() => localStorage.setItem('kyv-planche-fond', 'rouge"><b'));
  await page.reload();
  await page.locator('.toile-planche').waitFor();
  assert.match(await page.locator('.boite-planche').getAttribute('class'), /^boite-planche fond-damier$/);
  assert.equal(await page.locator('.fonds-planche .choix-btn.actif').textContent(), 'Damier');
});
