// Page des réglages contre le vrai serveur (Euler Stream injoignable) :
// clé vide, clé rangée vérifiée puis supprimée, rubrique retenue, site
// d'Euler Stream ouvert, thème, prénom, page « À propos ».
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { portLibre } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';

const ouvertures = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kyv-ouvertures-')), 'ouvertures.txt');
const b = banc({
  fichier: 'reglages',
  variables: { KYV_EULER_API_URL: `http://127.0.0.1:${await portLibre()}`, KYV_OUVERTURES: ouvertures },
  // Conditions déjà acceptées : leur fenêtre ne couvre pas la page.
  fichiers: { 'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } } },
});

async function ouvrir(page, origine, onglet) {
  const adresse = `${origine}/#/reglages/${onglet}`;
  // La même adresse, hash compris, ne recharge pas la page : reload le fait.
  if (page.url() === adresse) await page.reload();
  else await page.goto(adresse);
  await page.locator(`.reglages-zone[data-onglet="${onglet}"]`).waitFor();
  await page.locator('.reglages-zone .chargement').waitFor({ state: 'detached' });
}

b.test('clé : vide refusée sans envoi ; rangée, vérifiée aussitôt ; supprimée, le formulaire et l’alerte reviennent', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const envois = [];
  page.on('request', (r) => r.url().endsWith('/api/connexion/cle') && envois.push(r.method()));
  await ouvrir(page, origine, 'connexion');
  await page.getByRole('button', { name: 'Clé Euler Stream', exact: true }).click();
  await page.getByRole('button', { name: 'Vérifier et enregistrer' }).click();
  assert.equal(await page.locator('.message-cle').innerText(), 'Colle d’abord ta clé.');
  await page.locator('input[type=password]').press('Enter');
  assert.deepEqual(envois, []);
  await capture('vide');

  // Rangée pendant qu'Euler Stream ne répond pas : gardée, vérifiée dès l'ouverture.
  assert.equal((await serveur.api('POST', '/api/connexion/cle', { cle: 'cle-de-test-0123456789' })).statut, 200);
  const verification = page.waitForRequest((r) => r.url().endsWith('/api/connexion/cle') && r.method() === 'GET');
  await ouvrir(page, origine, 'connexion');
  await verification;
  await page.locator('.carte-cle .badge-cle', { hasText: 'Pas vérifiée' }).waitFor();
  await page.locator('.carte-cle .message-cle.rouge').waitFor();
  assert.equal(await page.locator('.alerte-cle').isVisible(), false);
  assert.equal(await page.locator('input[type=password]').count(), 0, 'la clé n’est jamais montrée');
  await capture('rangee');

  await page.locator('.carte-cle').getByRole('button', { name: 'Supprimer' }).click();
  const fen = page.getByRole('dialog', { name: 'Supprimer ta clé ?' });
  await fen.getByRole('button', { name: 'Supprimer' }).click();
  await page.locator('input[type=password]').waitFor();
  await page.locator('.alerte-cle').waitFor();
  assert.equal(await page.locator('.alerte-cle').innerText(), 'Ajoute ta clé Euler Stream');
  assert.ok(envois.includes('DELETE'));
  assert.equal((await serveur.api('GET', '/api/connexion/cle')).json.enregistree, false);

  // La rubrique choisie revient après un rechargement.
  await page.reload();
  await page.locator('.reglages-zone .chargement').waitFor({ state: 'detached' });
  assert.equal(await page.locator('.rail-item.actif').innerText(), 'Clé Euler Stream');
  assert.equal(await page.locator('[data-rubrique="live"].rubrique').isVisible(), false);

  await page.getByRole('button', { name: "Ouvrir le site d'Euler Stream" }).click();
  const lignes = await attendre(() => fs.existsSync(ouvertures) && fs.readFileSync(ouvertures, 'utf8').trim().split('\n'));
  assert.equal(lignes.length, 1);
  assert.match(lignes[0], /^https:\/\/[a-z.]*eulerstream\.com\//);
});

b.test('thème Lagon et prénom : écrits, appliqués, montrés à l’accueil', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  await ouvrir(page, origine, 'apparence');
  await page.locator('.carte-theme[data-theme="lagon"]').click();
  await page.waitForFunction(() => document.documentElement.classList.contains('theme-lagon'));
  assert.equal((await serveur.api('GET', '/api/reglages')).json.apparence.theme, 'lagon');
  assert.match(await page.locator('.carte-theme.choisi').innerText(), /Lagon[\s\S]*Choisi/);
  await capture('theme');

  await ouvrir(page, origine, 'general');
  const prenom = page.locator('.champ', { hasText: 'Ton prénom' }).locator('input');
  await prenom.fill(' Léa ');
  await prenom.press('Tab');
  await page.locator('.bulle', { hasText: "C'est noté" }).waitFor();
  assert.equal((await serveur.api('GET', '/api/reglages')).json.prenom, 'Léa');
  // Le moteur des jeux (allumé par défaut) : l'interrupteur l'arrête.
  const moteur = [];
  await page.route('**/api/jeux/moteur', (r) => {
    moteur.push(r.request().postDataJSON());
    return r.fulfill({ json: { ok: true } });
  });
  await page.locator('.ligne-inter', { hasText: 'Il fait tourner tes jeux' }).locator('.inter').click();
  await page.locator('.bulle', { hasText: 'Moteur des jeux éteint' }).waitFor();
  assert.deepEqual(moteur, [{ action: 'arreter' }]);
  // Le réglage fusionné du serveur : 6 s de repos par défaut.
  assert.equal(await page.locator('.champ', { hasText: 'Elles s’endorment après' }).locator('input[type=number]').inputValue(), '6');
  await capture('general');
  await page.goto(`${origine}/#/accueil`);
  await page.locator('.acc-entete h1').waitFor();
  assert.match(await page.locator('.acc-entete h1').innerText(), /, Léa$/);
});

b.test('À propos : version de /api/ping, texte de licence, « Texte introuvable. »', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const { version } = (await serveur.api('GET', '/api/ping')).json;
  await ouvrir(page, origine, 'apropos');
  assert.equal(await page.locator('.apropos-version').innerText(), 'Version ' + version);
  const ofl = page.locator('details[data-licence="ofl"]');
  await ofl.locator('summary').click();
  assert.match(await ofl.innerText(), /Inter/);
  await ofl.getByRole('button', { name: 'Lire le texte de la licence' }).click();
  const fen = page.getByRole('dialog', { name: 'SIL Open Font License 1.1' });
  await fen.locator('pre').waitFor();
  assert.match(await fen.locator('pre').innerText(), /Open Font License/);
  await capture('licence');
  await fen.getByRole('button', { name: 'Fermer' }).first().click();
  await page.clock.runFor(300);

  await page.route('**/licences/apache-2.0.txt', (r) => r.fulfill({ status: 404, body: '' }));
  const apache = page.locator('details[data-licence="apache"]');
  await apache.locator('summary').click();
  await apache.getByRole('button', { name: 'Lire le texte de la licence' }).click();
  await page.getByRole('dialog', { name: 'Apache License 2.0' }).getByText('Texte introuvable.').waitFor();

  // Chaque bibliothèque a son texte servi.
  const fichiers = await page.evaluate(async () => (await import('/js/licences-donnees.js')).BIBLIOTHEQUES.map((x) => x.l));
  assert.ok(fichiers.length >= 5);
  for (const f of fichiers) assert.equal((await fetch(`${origine}/licences/${f}`)).status, 200, f);
});
