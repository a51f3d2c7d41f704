// Page de l'application sur une instance neuve, comme un nouvel utilisateur la
// découvre : panneau du direct selon la largeur, alerte de la clé, capsule,
// testeur, palette, politique de contenu, fenêtre des nouveautés.
import assert from 'node:assert/strict';

import { avancerJusqua, banc } from './aides/navigateur.mjs';

const b = banc({ fichier: 'application' });

async function ouvrirApp(page, origine) {
  await page.goto(`${origine}/`);
  await page.locator('.capsule-libelle').waitFor();
}

const panneauVisible = (page) => page.locator('#panneau-direct').isVisible();

b.test('« Le direct » ouvert à 1400 px, fermé à 1200 px jusqu’à D', { largeur: 1400, hauteur: 800 }, async ({ page, origine, contexte, capture }) => {
  await ouvrirApp(page, origine);
  assert.equal(await panneauVisible(page), true);
  assert.equal(await page.getByRole('heading', { name: 'Le direct' }).isVisible(), true);
  await capture('large');

  const etroite = await contexte.newPage();
  await etroite.setViewportSize({ width: 1200, height: 800 });
  await ouvrirApp(etroite, origine);
  assert.equal(await panneauVisible(etroite), false);
  await etroite.keyboard.press('d');
  assert.equal(await panneauVisible(etroite), true);
  await etroite.keyboard.press('d');
  assert.equal(await panneauVisible(etroite), false);
});

b.test('sans clé : alerte vers la connexion ; capsule « Hors ligne » et « Créer une scène »', { largeur: 1200, hauteur: 700 }, async ({ page, origine, capture }) => {
  await ouvrirApp(page, origine);
  const alerte = page.getByRole('link', { name: 'Ajoute ta clé Euler Stream' });
  await alerte.waitFor();
  assert.equal(await alerte.getAttribute('title'), 'Ta clé Euler Stream est obligatoire pour lire ton live');
  assert.equal(await page.locator('.capsule-libelle').innerText(), 'Hors ligne');
  assert.equal(await page.locator('.capsule-scene').innerText(), 'Créer une scène');
  assert.equal(await page.locator('.capsule-jouer').count(), 1);
  await capture('accueil');
  await alerte.click();
  await page.waitForFunction(() => location.hash === '#/reglages/connexion');
  await page.getByRole('heading', { name: 'Connexion au live' }).waitFor();
  assert.equal(await page.locator('.lien-page.actif').innerText(), 'Connexion au live');
});

b.test('testeur à ×5 : likes et rose envoyés, ligne de test, compteurs inchangés', { largeur: 1400, hauteur: 900 }, async ({ page, origine, capture }) => {
  await ouvrirApp(page, origine);
  await page.getByRole('tab', { name: 'Tester' }).click();
  await page.locator('[data-mult="5"]').click();
  const envoi = async (action) => {
    const requete = page.waitForRequest((r) => r.url().endsWith('/api/simuler') && r.method() === 'POST');
    await action();
    const r = await requete;
    assert.equal((await r.response()).status(), 200);
    return r.postDataJSON();
  };
  assert.deepEqual(await envoi(() => page.getByRole('button', { name: 'Likes' }).click()), { type: 'like', likes: { count: 75, total: 1000 } });
  const rose = page.locator('.testeur-cadeau[data-cadeau="Rose"]');
  await rose.waitFor();
  await capture('testeur');
  const corps = await envoi(() => rose.click());
  assert.deepEqual(corps, { type: 'gift', gift: { id: 0, name: 'Rose', img: '/img/cadeaux/rose.svg', coins: 1, count: 5 } });

  await page.getByRole('tab', { name: 'Le live' }).click();
  const ligne = page.locator('.direct-flux[data-flux="live"] .ligne-evt.test').first();
  await ligne.waitFor();
  assert.match(await ligne.innerText(), /a envoyé 5 × Rose/);
  assert.match(await ligne.innerText(), /test/);
  assert.equal(await page.locator('.direct-flux[data-flux="live"] .ligne-evt').count(), 2);
  // Pas de live en cours et des événements de test : les tirets restent.
  assert.deepEqual(await page.locator('.compteur-valeur').allInnerTexts(), ['—', '—', '—', '—']);
  await capture('flux');
});

b.test('palette : Ctrl+K « mes scenes » trouve « Mes scènes », « zzz » ne trouve rien', async ({ page, origine, capture }) => {
  await ouvrirApp(page, origine);
  await page.keyboard.press('Control+k');
  const saisie = page.locator('.palette-saisie');
  await saisie.waitFor();
  await saisie.fill('mes scenes');
  const premiere = page.locator('.palette-entree').first();
  assert.equal(await premiere.locator('.palette-titre').innerText(), 'Mes scènes');
  assert.equal(await page.locator('.palette-entree.actif .palette-titre').innerText(), 'Mes scènes');
  await capture('trouve');
  await saisie.press('Enter');
  await page.waitForFunction(() => location.hash === '#/scenes');
  assert.equal(await page.locator('.palette').count(), 0);

  await page.keyboard.press('Control+k');
  await page.locator('.palette-saisie').fill('zzz');
  assert.equal(await page.locator('.palette-rien').innerText(), 'Rien trouvé');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.palette').count(), 0);
});

b.test("un script en ligne ajouté à la page ne s'exécute pas", async ({ page, origine }) => {
  await ouvrirApp(page, origine);
  const resultat = await page.evaluate(() => {
    const s = document.createElement('script');
    s.textContent = 'window.__enLigne = 1';
    document.body.append(s);
    const d = document.createElement('div');
    d.setAttribute('onclick', 'window.__attribut = 1');
    document.body.append(d);
    d.click();
    return [window.__enLigne, window.__attribut, typeof window.KYV];
  });
  assert.deepEqual(resultat, [undefined, undefined, 'object']);
});

b.test('« SOLK est à jour » : cinq notes, « Super » ferme et poste maj/vu', async ({ page, origine, capture }) => {
  const vus = [];
  await page.route('**/api/maj', (r) => r.fulfill({ json: { version: '2.4.0', code: 240, notesMaj: ['Un', 'Deux', 'Trois', 'Quatre', 'Cinq', 'Six'] } }));
  await page.route('**/api/maj/vu', (r) => {
    vus.push(r.request().method());
    return r.fulfill({ json: { ok: true } });
  });
  await ouvrirApp(page, origine);
  const fen = page.getByRole('dialog', { name: 'SOLK est à jour' });
  await fen.waitFor();
  assert.match(await fen.innerText(), /Mis à jour en version 2\.4\.0\. Ce qui change :/);
  assert.deepEqual(await fen.locator('li').allInnerTexts(), ['Un', 'Deux', 'Trois', 'Quatre', 'Cinq']);
  await capture('notes');
  await fen.getByRole('button', { name: 'Super' }).click();
  await avancerJusqua(page, () => !document.querySelector('[aria-label="SOLK est à jour"]'));
  assert.deepEqual(vus, ['POST']);
});
