// Compte QVN Studio dans la page, contre un faux service de comptes sur
// 127.0.0.1 (KYV_COMPTE_QVN) : la carte des réglages de l'invitation au compte
// relié sans rechargement, le bandeau qui part une fois relié, celui de la clé
// Euler Stream qui part une fois la clé rangée.
import assert from 'node:assert/strict';
import http from 'node:http';

import { attendre, banc } from './aides/navigateur.mjs';

// Le faux service : une liaison en attente tant que `accepte` est faux.
const faux = { accepte: false, appels: [] };
const service = http.createServer((req, res) => {
  let corps = '';
  req.on('data', (c) => (corps += c));
  req.on('end', () => {
    faux.appels.push([req.method, req.url.split('?')[0], req.headers['x-jeton'] || '']);
    const json = (statut, v) => {
      res.writeHead(statut, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(v));
    };
    const compte = { id: 'u7', nom: 'zoé', email: 'zoe@exemple.fr' };
    switch (req.url.split('?')[0]) {
      case '/api/appareil/debut':
        return json(200, { code: 'QVN-4821', adresse: faux.base + '/lier', etat: 'e1', secret: 's1', duree: 900 });
      case '/api/appareil/etat':
        return json(200, faux.accepte ? { jeton: 'jeton-bon', compte } : {});
      case '/api/moi':
        return json(200, { compte });
      case '/api/appareil/version':
        return json(200, { via: 'google' });
      case '/api/appareil/direct':
      case '/api/deconnexion':
        return json(200, {});
      default:
        return json(404, { erreur: 'inconnu' });
    }
  });
});
await new Promise((r) => service.listen(0, '127.0.0.1', r));
service.unref();
faux.base = `http://127.0.0.1:${service.address().port}`;

const b = banc({ fichier: 'compte-qvn', variables: { KYV_COMPTE_QVN: faux.base } });

async function ouvrirCompte(page, origine) {
  await page.goto(`${origine}/#/reglages/connexion`);
  await page.locator('.reglages-zone .chargement').waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Compte QVN Studio', exact: true }).click();
}

b.test('la carte : invitation, code à taper, puis « Connecté avec QVN Studio » sans rechargement ; le bandeau part', { largeur: 1300, hauteur: 900 }, async ({ page, origine, capture }) => {
  await ouvrirCompte(page, origine);
  const carte = page.locator('.compte-qvn-carte');
  const bandeau = page.locator('.bandeau-compte-qvn');
  await carte.getByRole('button', { name: 'Créer ou relier mon compte QVN' }).waitFor();
  assert.equal(await carte.getAttribute('data-compte'), 'libre');
  assert.match(await bandeau.textContent(), /Étape obligatoire[\s\S]*Crée ton compte QVN Studio pour profiter de SOLK[\s\S]*Gratuit, avec Google ou un email, en 1 minute/);
  assert.equal(await bandeau.getByRole('button', { name: 'Créer mon compte QVN (gratuit)' }).count(), 1);
  await capture('libre');

  await carte.getByRole('button', { name: 'Créer ou relier mon compte QVN' }).click();
  await carte.locator('.compte-qvn-code', { hasText: 'QVN-4821' }).waitFor();
  assert.match(await carte.innerText(), /Ton navigateur s’est ouvert : connecte-toi \(Google ou email\), puis accepte\./);
  assert.deepEqual(await carte.getByRole('button').allInnerTexts(), ['Rouvrir la page', 'Annuler']);
  // Le bandeau suit par le message du serveur.
  await bandeau.locator('.compte-qvn-code', { hasText: 'QVN-4821' }).waitFor();
  assert.match(await bandeau.innerText(), /Ton navigateur s’est ouvert : connecte-toi, puis accepte\. Code :/);
  await capture('code');

  // Le service accepte : le serveur le voit à son prochain passage (2 s) et prévient la page.
  faux.accepte = true;
  await carte.locator('strong', { hasText: 'Connecté avec QVN Studio' }).waitFor({ timeout: 15000 });
  assert.equal(await carte.locator('.compte-qvn-initiale').innerText(), 'Z');
  assert.equal(await carte.locator('.compte-qvn-qui small').innerText(), 'zoe@exemple.fr · avec Google');
  await bandeau.waitFor({ state: 'detached' });
  assert.ok(faux.appels.some(([m, p, j]) => m === 'GET' && p === '/api/moi' && j === 'jeton-bon'));
  await capture('relie');

  await carte.getByRole('button', { name: 'Se déconnecter' }).click();
  await page.locator('.bulle', { hasText: 'SOLK n’est plus relié' }).waitFor();
  await carte.getByRole('button', { name: 'Créer ou relier mon compte QVN' }).waitFor();
  await attendre(() => faux.appels.some(([, p]) => p === '/api/deconnexion'));
  faux.accepte = false;
});

b.test('une vue illisible : « Compte QVN indisponible pour l’instant. », sans bandeau ; une erreur de bouton en bulle', async ({ page, origine }) => {
  await page.route('**/api/compte-qvn', (r) => r.fulfill({ status: 500, json: { erreur: 'panne' } }));
  await ouvrirCompte(page, origine);
  await page.locator('.compte-qvn-carte', { hasText: 'Compte QVN indisponible pour l’instant.' }).waitFor();
  assert.equal(await page.locator('.bandeau-compte-qvn').count(), 0);

  await page.unroute('**/api/compte-qvn');
  await page.route('**/api/compte-qvn/connexion', (r) => r.fulfill({ status: 502, json: { erreur: 'Le compte QVN Studio ne répond pas. Vérifie ta connexion à internet.' } }));
  await page.reload();
  await page.locator('.compte-qvn-carte').getByRole('button', { name: 'Créer ou relier mon compte QVN' }).click();
  await page.locator('.bulle-erreur', { hasText: 'Le compte QVN Studio ne répond pas. Vérifie ta connexion à internet.' }).waitFor();
});

b.test('accueil : les deux bandeaux obligatoires ; celui de la clé part une fois la clé rangée', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  await page.goto(`${origine}/#/accueil`);
  const cle = page.locator('.bandeau-cle-euler');
  await cle.waitFor();
  assert.match(await cle.textContent(), /Obligatoire[\s\S]*Ajoute ta clé Euler Stream pour brancher ton live[\s\S]*Gratuite, en 1 minute sur le site d’Euler Stream[\s\S]*Sans elle, SOLK ne lit pas ton live/);
  await page.locator('.bandeau-compte-qvn').waitFor();
  await capture();
  await cle.getByRole('button', { name: 'Ajouter ma clé' }).click();
  await page.waitForFunction(() => location.hash === '#/reglages/connexion');

  assert.equal((await serveur.api('POST', '/api/connexion/cle', { cle: 'cle-de-test-0123456789' })).statut, 200);
  try {
    await page.goto(`${origine}/#/accueil`);
    await page.locator('.bandeau-cle-euler-zone[data-lu]').waitFor({ state: 'attached' });
    assert.equal(await page.locator('.bandeau-cle-euler').count(), 0);
    await page.locator('.bandeau-compte-qvn').waitFor();
  } finally {
    await serveur.api('DELETE', '/api/connexion/cle');
  }
});
