// Bouton des canaux de publication dans la barre du haut : caché dans une
// instance de test ; /api/canal répondu par le test comme une construction en
// travail : pastille, classe de la racine, les deux cartes, le passage et sa
// relance, une erreur en bulle.
import assert from 'node:assert/strict';

import { banc, T0 } from './aides/navigateur.mjs';

const b = banc({ fichier: 'canal' });

const travail = {
  oska: true,
  canal: 'travail',
  version: '2.5.0',
  travail: { present: true, version: '2.5.0', code: 190, fabrique: T0 - 86400000 },
  publie: { version: '2.4.0', code: 180 },
};

// /api/canal répondu par le test ; chaque POST noté, répondu par `reponse`.
async function canalDuTest(page, reponse) {
  const postes = [];
  await page.route('**/api/canal', (r) => {
    if (r.request().method() !== 'POST') return r.fulfill({ json: travail });
    postes.push(r.request().postDataJSON());
    return r.fulfill(reponse);
  });
  return postes;
}

b.test('dans une instance de test, le bouton reste caché', async ({ page, origine }) => {
  const lu = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/canal');
  await page.goto(`${origine}/`);
  assert.equal((await (await lu).json()).oska, false);
  await page.locator('#barre .logo').waitFor();
  assert.equal(await page.locator('.canal-pastille').count(), 1);
  assert.equal(await page.locator('.canal-pastille').isHidden(), true);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('canal-travail')), false);
});

b.test('en travail : pastille, les deux cartes, « Passer sur celle-ci » puis la relance', { largeur: 1280, hauteur: 800 }, async ({ page, origine, capture }) => {
  const postes = await canalDuTest(page, { json: { ok: true, redemarre: true } });
  await page.goto(`${origine}/`);
  const pastille = page.locator('.canal-pastille');
  await pastille.waitFor();
  assert.equal(await pastille.textContent(), '🧪moi v2.5.0 · eux v2.4.0');
  assert.equal(await pastille.locator('.canal-emoji').textContent(), '🧪');
  assert.equal(await pastille.getAttribute('title'), 'Tu es sur ta version en travail — cliquer pour changer');
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('canal-travail')), true);
  // Dans la barre, avant l'alerte de la clé.
  assert.equal(await pastille.evaluate((e) => e.parentElement.id === 'barre' && e.nextElementSibling.classList.contains('alerte-cle')), true);
  await capture('pastille');

  await pastille.click();
  const fen = page.getByRole('dialog', { name: 'Quelle version de SOLK ?' });
  await fen.waitFor();
  const moi = fen.locator('.canal-carte[data-canal="travail"]');
  const eux = fen.locator('.canal-carte[data-canal="publie"]');
  assert.match(await moi.innerText(), /Ma version\s+v2\.5\.0\s+Fabriquée le 10 juin à \d\dh00\s+✓ Tu es dessus/);
  assert.match(await eux.innerText(), /Les utilisateurs\s+v2\.4\.0\s+Change quand tu dis « publie »\s+Passer sur celle-ci/);
  assert.equal(await moi.evaluate((e) => e.classList.contains('courante')), true);
  assert.match(await fen.innerText(), /Mêmes scènes et liens · SOLK se relance · pas pendant un live/);
  // Côte à côte.
  const [a, c] = [await moi.boundingBox(), await eux.boundingBox()];
  assert.ok(Math.abs(a.y - c.y) < 1 && c.x > a.x + a.width - 1, JSON.stringify([a, c]));
  await capture('choix');

  await eux.getByRole('button', { name: 'Passer sur celle-ci' }).click();
  await fen.getByText('SOLK se relance…').waitFor();
  assert.match(await fen.innerText(), /🔄\s+SOLK se relance…\s+Il revient tout seul dans quelques secondes\./);
  assert.deepEqual(postes, [{ canal: 'publie' }]);
  await capture('relance');
});

b.test('une erreur du passage en bulle d’erreur ; fenêtre étroite, les cartes l’une sous l’autre', { largeur: 600, hauteur: 800 }, async ({ page, origine, capture }) => {
  await canalDuTest(page, { status: 409, json: { erreur: 'Tu es en live : change de version après ton live.' } });
  await page.goto(`${origine}/`);
  await page.locator('.canal-pastille').click();
  const fen = page.getByRole('dialog', { name: 'Quelle version de SOLK ?' });
  const [a, c] = [await fen.locator('.canal-carte').nth(0).boundingBox(), await fen.locator('.canal-carte').nth(1).boundingBox()];
  assert.ok(c.y >= a.y + a.height - 1, JSON.stringify([a, c]));
  await fen.getByRole('button', { name: 'Passer sur celle-ci' }).click();
  await page.locator('.bulle-erreur', { hasText: 'Tu es en live : change de version après ton live.' }).waitFor();
  assert.equal(await fen.getByText('SOLK se relance…').count(), 0);
  await capture();
});
