// Champ « carte » dans l'éditeur d'une collection de cartes, contre le vrai
// serveur : un compagnon choisi par rareté remplit l'étape ; une série à soi
// créée, deux images importées d'un coup (numérotées, nommées d'après le
// fichier), renommée, rareté changée, cherchée par numéro puis choisie.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';

// Un PNG de 1 × 1 : le serveur range ce qu'il reconnaît comme une image.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', 'base64');

const b = banc({
  fichier: 'champ-carte',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } },
    'overlays.json': [
      overlay('cc', 'collection-cartes', {
        nom: 'Mes cartes',
        config: {
          etapes: [
            { quoi: 'cadeau', objectif: 10, likes: 0, titre: '', rarete: 'auto' },
            { quoi: 'likes', objectif: 500, likes: 0, titre: 'Mon défi', rarete: 'auto' },
          ],
        },
      }),
    ],
  },
});

const etapes = async (serveur) => (await serveur.api('GET', '/api/overlays/cc')).json.config.etapes;

async function ouvrirEtape(page, origine, i) {
  await page.goto(`${origine}/#/overlay/cc`);
  await page.locator(`.tableau-ligne[data-index="${i}"] .tableau-tete`).click();
  await page.locator('.tableau-ligne.ouvert .champ-carte').waitFor();
}

b.test('compagnon : images servies, filtre « Légendaire », choix qui écrit image, rareté, numéro, nom et titre vide', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const svg = await fetch(`${origine}/cartes/compagnons/21.svg`);
  assert.equal(svg.status, 200);
  assert.match(svg.headers.get('content-type'), /^image\/svg\+xml/);

  await ouvrirEtape(page, origine, 0);
  await page.getByRole('button', { name: 'Choisir une carte' }).click();
  const fen = page.getByRole('dialog', { name: 'Album des cartes' });
  await fen.locator('.album-carte').nth(23).waitFor();
  assert.equal(await fen.locator('.album-carte').count(), 24);
  // Les images de la série sont bien dessinées (pas d'image cassée).
  await attendre(() => fen.locator('.album-carte img').evaluateAll((l) => l.every((i) => i.complete && i.naturalWidth > 0)));
  await capture('album');
  await fen.getByRole('button', { name: /Légendaire/ }).click();
  assert.deepEqual(await fen.locator('.album-carte').evaluateAll((l) => l.map((x) => x.dataset.n)), ['21', '22', '23', '24']);
  await fen.getByRole('button', { name: 'Choisir Aurore' }).click();
  await page.locator('.tableau-ligne.ouvert .carte-choisie', { hasText: 'Aurore' }).waitFor();
  // Le titre et la rareté de l'étape suivent à l'écran.
  assert.equal(await page.locator('.tableau-ligne.ouvert [data-cle="titre"] .saisie').inputValue(), 'Aurore');
  assert.match(await page.locator('.tableau-ligne.ouvert [data-cle="rarete"] .deroulant-tete').innerText(), /Légendaire/);
  await capture('choisie');
  await page.clock.runFor(400);
  await attendre(async () => (await etapes(serveur))?.[0]?.image === '/cartes/compagnons/21.svg');
  const [e0, e1] = await etapes(serveur);
  assert.deepEqual(
    { image: e0.image, rarete: e0.rarete, numeroCarte: e0.numeroCarte, _carteNom: e0._carteNom, titre: e0.titre },
    { image: '/cartes/compagnons/21.svg', rarete: 'legendaire', numeroCarte: 21, _carteNom: 'Aurore', titre: 'Aurore' },
  );
  assert.equal(e1.image, undefined, 'l’autre étape ne bouge pas');
});

b.test('ma série : deux images d’un coup numérotées 1 et 2, renommée, rareté qui tourne, cherchée par numéro et choisie (titre fait main gardé)', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  await ouvrirEtape(page, origine, 1);
  await page.getByRole('button', { name: 'Choisir une carte' }).click();
  const fen = page.getByRole('dialog', { name: 'Album des cartes' });
  await fen.getByRole('button', { name: 'Nouvelle série' }).click();
  await fen.getByText('Cette série est vide : importe des images pour la remplir.').waitFor();
  const series = async () => (await serveur.api('GET', '/api/reglages')).json.seriesCartes;
  await attendre(async () => (await series())?.length === 1);

  await fen.locator('input.album-fichiers').setInputFiles([
    { name: 'dragon-rouge_geant.png', mimeType: 'image/png', buffer: PNG },
    { name: 'mon_chat.png', mimeType: 'image/png', buffer: PNG },
  ]);
  await fen.locator('.album-carte').nth(1).waitFor();
  await attendre(async () => (await series())?.[0]?.cartes?.length === 2);
  const [s] = await series();
  assert.equal(s.nom, 'Ma série');
  assert.deepEqual(s.cartes.map((c) => [c.n, c.nom, c.rarete]), [[1, 'Dragon rouge geant', 'commune'], [2, 'Mon chat', 'commune']]);
  for (const c of s.cartes) assert.match(c.img, /^\/medias\//);

  const deux = fen.locator('.album-carte[data-n="2"]');
  await deux.getByRole('button', { name: 'Renommer la carte' }).click();
  const renommer = page.getByRole('dialog', { name: 'Renommer la carte' });
  await renommer.locator('input').fill('Minou');
  await renommer.getByRole('button', { name: 'Valider' }).click();
  await deux.getByText('Minou').waitFor();
  await deux.getByRole('button', { name: /changer la rareté/ }).click();
  await deux.getByRole('button', { name: /changer la rareté/ }).click();
  await attendre(async () => JSON.stringify((await series())[0].cartes[1]).includes('"legendaire"'));
  assert.deepEqual((await series())[0].cartes.map((c) => [c.n, c.nom, c.rarete]), [[1, 'Dragon rouge geant', 'commune'], [2, 'Minou', 'legendaire']]);

  await fen.locator('.album-filtres input[type="search"]').fill('2');
  await page.clock.runFor(200);
  assert.deepEqual(await fen.locator('.album-carte').evaluateAll((l) => l.map((x) => x.dataset.n)), ['2']);
  await capture('serie');
  const img = (await series())[0].cartes[1].img;
  await fen.getByRole('button', { name: 'Choisir Minou' }).click();
  await page.locator('.tableau-ligne.ouvert .carte-choisie', { hasText: 'Minou' }).waitFor();
  await page.clock.runFor(400);
  await attendre(async () => (await etapes(serveur))?.[1]?.image === img);
  const e1 = (await etapes(serveur))[1];
  assert.deepEqual({ rarete: e1.rarete, numeroCarte: e1.numeroCarte, _carteNom: e1._carteNom, titre: e1.titre }, { rarete: 'legendaire', numeroCarte: 2, _carteNom: 'Minou', titre: 'Mon défi' });

  // L'album rouvert montre la série de la carte choisie.
  await page.getByRole('button', { name: /Minou/ }).click();
  await fen.locator('.album-carte.actif[data-n="2"]').waitFor();
});

b.test('réglages illisibles : les compagnons se choisissent, mais aucune série ne se crée (elles seraient écrasées)', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur }) => {
  await ouvrirEtape(page, origine, 0);
  const ecritures = [];
  page.on('request', (r) => r.url().endsWith('/api/reglages') && r.method() === 'PUT' && ecritures.push(r.postDataJSON()));
  await page.route('**/api/reglages', (r) => (r.request().method() === 'GET' ? r.fulfill({ status: 500, contentType: 'application/json', body: '{"erreur":"panne"}' }) : r.fallback()));
  await page.getByRole('button', { name: /Choisir une carte|Aurore/ }).click();
  const fen = page.getByRole('dialog', { name: 'Album des cartes' });
  await fen.getByText('Tes séries ne se lisent pas pour l’instant.').waitFor();
  assert.equal(await fen.getByRole('button', { name: 'Nouvelle série' }).count(), 0);
  await fen.getByRole('button', { name: 'Choisir Pompon' }).click();
  await page.locator('.tableau-ligne.ouvert .carte-choisie', { hasText: 'Pompon' }).waitFor();
  await page.clock.runFor(400);
  await attendre(async () => (await etapes(serveur))?.[0]?.image === '/cartes/compagnons/01.svg');
  assert.deepEqual(ecritures, []);
});
