// Ouverture de l'application : la fenêtre des conditions (revient tant
// qu'elle n'est pas acceptée), la cinématique une fois par fenêtre, le tuto.
import assert from 'node:assert/strict';

import { avancerJusqua, banc } from './aides/navigateur.mjs';

const b = banc({ fichier: 'ouverture' });

const conditions = (page) => page.getByRole('dialog', { name: 'Bienvenue dans SOLK' });

b.test('conditions : fermées sans accepter elles reviennent ; acceptées, plus jamais', { largeur: 1200, hauteur: 800 }, async ({ page, origine, serveur, capture }) => {
  await page.goto(`${origine}/`);
  await page.locator('.capsule-libelle').waitFor();
  assert.equal(await conditions(page).count(), 0, 'pas avant 600 ms');
  await avancerJusqua(page, () => !!document.querySelector('[aria-label="Bienvenue dans SOLK"]'));
  assert.match(await conditions(page).innerText(), /Avant de commencer, l’essentiel en quelques lignes :/);
  assert.equal(await conditions(page).locator('.regles-bref li').count(), 5);
  await capture('fenetre');
  await page.keyboard.press('Escape');
  await avancerJusqua(page, () => !document.querySelector('[aria-label="Bienvenue dans SOLK"]'));
  await avancerJusqua(page, () => !!document.querySelector('[aria-label="Bienvenue dans SOLK"]'), { max: 1000, pas: 50 });

  const ecriture = page.waitForRequest((r) => r.url().endsWith('/api/reglages') && r.method() === 'PUT');
  await conditions(page).getByRole('button', { name: 'J’accepte' }).click();
  const corps = (await ecriture).postDataJSON();
  assert.equal(corps.conditions.acceptees, '2026-10-30');
  assert.equal(typeof corps.conditions.quand, 'number');
  await avancerJusqua(page, () => !document.querySelector('[aria-label="Bienvenue dans SOLK"]'));
  assert.equal((await serveur.api('GET', '/api/reglages')).json.conditions.acceptees, '2026-10-30');
  await page.clock.runFor(2000);
  assert.equal(await conditions(page).count(), 0);

  await page.reload();
  await page.locator('.capsule-libelle').waitFor();
  await page.clock.runFor(2000);
  assert.equal(await conditions(page).count(), 0);
});

b.test('cinématique : une fois par fenêtre, jamais quand « kyv-intro » vaut « 0 »', { intro: true, largeur: 1000, hauteur: 600 }, async ({ page, origine, contexte, capture }) => {
  await page.goto(`${origine}/`);
  await page.locator('.intro').waitFor();
  await page.clock.runFor(300);
  await capture('intro');
  const duree = await avancerJusqua(page, () => !document.querySelector('.intro'), { pas: 50 });
  // 820 ms puis le fondu de 420 ms.
  assert.ok(duree >= 800 && duree <= 1400, String(duree));
  await page.reload();
  await page.locator('.capsule-libelle').waitFor();
  assert.equal(await page.locator('.intro').count(), 0, 'un rechargement ne la rejoue pas');

  // Nouvelle fenêtre : elle joue, et un clic l'arrête aussitôt.
  const autre = await contexte.newPage();
  await autre.goto(`${origine}/`);
  await autre.locator('.intro').click();
  await autre.clock.runFor(450);
  assert.equal(await autre.locator('.intro').count(), 0);

  // Coupée (le réglage lu plus tard dirait le contraire) : rien, même avant les réglages.
  await autre.evaluate(() => localStorage.setItem('kyv-intro', '0'));
  const troisieme = await contexte.newPage();
  await troisieme.route('**/api/reglages', (r) => r.fulfill({ json: { apparence: { intro: true } } }));
  await troisieme.goto(`${origine}/`);
  await troisieme.locator('.capsule-libelle').waitFor();
  assert.equal(await troisieme.locator('.intro').count(), 0);
  assert.equal(await troisieme.evaluate(() => localStorage.getItem('kyv-intro')), '1', 'le réglage recopié pour la prochaine ouverture');
});

b.test('tuto : le bouton de la barre ouvre la vidéo, la fermer la met en pause', async ({ page, origine, editeur }) => {
  await page.goto(`${origine}/`);
  await page.locator('.capsule-libelle').waitFor();
  await page.getByRole('button', { name: 'Le tuto en vidéo' }).click();
  const fen = page.getByRole('dialog', { name: 'Le tuto SOLK en vidéo' });
  await fen.waitFor();
  assert.match(await fen.innerText(), /Il faut être connecté à internet pour la regarder\./);
  assert.match(await fen.locator('video').getAttribute('src'), /^https:\/\/qvn-studio\.com\//);
  await fen.getByRole('button', { name: 'Fermer' }).click();
  assert.equal(await page.evaluate(() => document.querySelector('.tuto-video').paused), true);
  assert.ok(editeur.every((a) => a.startsWith('https://qvn-studio.com/')));
});
