// « Statistiques » sur le vrai serveur avec des lives posés autour de l'heure
// des pages (T0) : chiffres d'aujourd'hui comparés à hier, live en cours
// clos au démarrage, période retenue, détail d'un live et sa courbe.
import assert from 'node:assert/strict';

import { banc, T0 } from './aides/navigateur.mjs';

const H = 3600000;
const MIN = 60000;
const live = (id, debut, fin, champs = {}) => ({ id, pseudo: 'lina', debut, fin, pts: 0, cadeaux: 0, follows: 0, likes: 0, messages: 0, specMax: 0, ...champs });
// La page vit à T0 + 1 s (horloge de Playwright) ; T0 est 18:00 UTC.
const hier = live('hier', T0 - 24 * H, T0 - 23 * H, { pts: 200, cadeaux: 10, follows: 4, specMax: 30 });
const matin = live('matin', T0 - 5 * H, T0 - 4 * H, { pts: 300, cadeaux: 10, follows: 4, specMax: 20, serie: [[T0 - 5 * H, 5, 100, 0, 1, 2, 3], [T0 - 5 * H + MIN, 9, 200, 0, 3, 1, 7]] });
const coupe = live('coupe', T0 - 30 * MIN, 0, { pts: 100, specMax: 45 });

const b = banc({
  fichier: 'statistiques',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } },
    'lives.json': [coupe, { ...matin, serie: undefined }, hier],
    'lives/matin.json': matin,
  },
  variables: { TZ: 'UTC' },
});

b.test('aujourd’hui contre hier : écarts ; la période est retenue', async ({ page, origine, capture }) => {
  await page.goto(`${origine}/#/analytics`);
  await page.locator('.st-chiffre').first().waitFor();
  const chiffre = async (cle) => (await page.locator(`.st-chiffre[data-chiffre="${cle}"]`).innerText()).split('\n');
  assert.deepEqual(await chiffre('lives'), ['Lives', '2', '+100 %']);
  // Un live laissé ouvert dans les fichiers est clos à son début par le serveur.
  assert.deepEqual(await chiffre('duree'), ['Temps en live', '1 h 00', '=']);
  assert.deepEqual(await chiffre('pts'), ['Pièces', '400', '+100 %']);
  assert.deepEqual(await chiffre('cadeaux'), ['Cadeaux', '10', '=']);
  assert.deepEqual(await chiffre('follows'), ['Nouveaux follows', '4', '=']);
  assert.deepEqual(await chiffre('pic'), ['Pic de spectateurs', '45', '+50 %']);
  assert.match(await page.locator('.st-periode-tete').innerText(), /Aujourd’hui · mercredi 11 juin 2025[\s\S]*Comparé à hier/);
  await capture();

  await page.locator('.st-periode-tete').getByRole('button', { name: 'Semaine dernière' }).click();
  await page.getByText('Pas de live sur cette période').waitFor();
  assert.match(await page.locator('.st-rien').innerText(), /Dès ton prochain live, tout apparaît ici\./);
  await page.reload();
  await page.getByText('Pas de live sur cette période').waitFor();
});

b.test('détail d’un live : en-tête, chiffres, minute par minute ; un id inconnu : « Live introuvable »', async ({ page, origine }) => {
  await page.goto(`${origine}/#/analytics`);
  await page.locator('.st-live[data-id="matin"]').click();
  await page.waitForFunction(() => location.hash === '#/live/matin');
  await page.getByRole('heading', { name: 'Live du 11 juin 13:00' }).waitFor();
  assert.match(await page.locator('.st-chiffre[data-chiffre="parHeure"]').innerText(), /Pièces par heure\n300/);
  assert.equal(await page.locator('svg.courbe path.courbe-ligne').count(), 1, 'spectateurs : une ligne');
  await page.locator('.st-carte-tete').getByRole('button', { name: 'Pièces' }).click();
  assert.equal(await page.locator('svg.courbe rect.courbe-barre').count(), 2, 'pièces : des barres');
  const svg = await page.locator('svg.courbe').boundingBox();
  await page.mouse.move(svg.x + svg.width * 0.9, svg.y + 50);
  assert.equal(await page.locator('.courbe-bulle').innerText(), '13:01 · 200');
  await page.goto(`${origine}/#/live/absent`);
  await page.getByText('Live introuvable').waitFor();
  assert.equal(await page.locator('.courbe-bulle').count(), 0, 'la bulle part avec la courbe');
});
