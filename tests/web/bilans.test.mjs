// Carte « Les tableaux de tes lives » sur le vrai serveur, des bilans posés
// dans le dossier de données : liste (le plus récent d'abord, hors live),
// tableau vu en image à la bonne taille, photo qui ne répond jamais dessinée
// en initiale, export dans Téléchargements et ouverture notée ; sans bilan.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { overlay } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';

const debut = new Date(2024, 11, 26, 21, 30).getTime();
const user = (id, nick, pic = '') => ({ id, unique: nick.toLowerCase(), nick, pic });
const etapes = [
  { nom: 'Vingt roses', objectif: 20, quoi: 'cadeau' },
  { nom: '', objectif: 500, quoi: 'likes' },
  { nom: 'Dix follows', objectif: 10, quoi: 'abonnes' },
];
const personne = (u, points) => ({ user: u, cadeaux: 1, points, likes: 0, abonne: false, partages: 0, premier: debut, dernier: debut });
const bilanLive = {
  cle: '20241226-2130',
  overlay: 'ov-ench',
  nomOverlay: 'Mes défis',
  live: '20241226-2130',
  pseudo: 'lina',
  debut,
  fin: debut + 3600000,
  maj: debut + 3600000,
  etapes,
  personnes: { 1: personne(user('1', 'Ana', 'http://photos.invalid/ana.png'), 30), 2: personne(user('2', 'Bob'), 5) },
  paliers: [
    { etape: 0, nom: 'Vingt roses', quoi: 'cadeau', user: user('1', 'Ana', 'http://photos.invalid/ana.png'), ts: debut + 600000, equipe: [user('2', 'Bob'), user('1', 'Ana')] },
    { etape: 1, quoi: 'likes', user: user('2', 'Bob'), ts: debut + 1200000 },
  ],
  likes: 900,
  points: 1234,
  cadeaux: 2,
  abonnes: 0,
  partages: 0,
};
const horsLive = { ...bilanLive, cle: 'hors-live-2024-12-27', live: undefined, pseudo: undefined, debut: debut + 86400000, fin: 0, paliers: null, personnes: {} };

const ouvertures = path.join(process.env.TMPDIR || '/tmp', `kyv-ouvertures-${process.pid}.txt`);
const b = banc({
  fichier: 'bilans',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } },
    'overlays.json': [overlay('ov-ench', 'enchainement-objectifs', { nom: 'Mes défis' }), overlay('ov-likes', 'compteur-likes')],
    'bilans-objectifs/ov-ench/20241226-2130.json': bilanLive,
    'bilans-objectifs/ov-ench/hors-live-2024-12-27.json': JSON.parse(JSON.stringify(horsLive)),
  },
  variables: { KYV_OUVERTURES: ouvertures },
});

async function ouvrir(page, origine, requete = '') {
  await page.goto(`${origine}/`);
  await page.goto(`${origine}/essais/bilans.html${requete}`);
}

b.test('la liste : le bilan hors live d’abord, puis le live avec « 2/3 objectifs atteints · 2 participants »', async ({ page, origine, capture }) => {
  await ouvrir(page, origine);
  await page.locator('.bilan-ligne').nth(1).waitFor();
  const lignes = await page.locator('.bilan-ligne .bilan-textes').allInnerTexts();
  assert.match(lignes[0], /^vendredi 27 décembre 2024 à 21h30 \(hors live\)\n0\/3 objectifs atteints · 0 participants$/);
  assert.match(lignes[1], /^jeudi 26 décembre 2024 à 21h30\n2\/3 objectifs atteints · 2 participants$/);
  await capture();
});

b.test('« Voir » : une image de 1200 × (250 + 2 × 132 + 90), la photo muette en initiale ; « Exporter » range le PNG et l’ouvre', async ({ page, origine, serveur, capture }) => {
  // Le proxy d'images ne répond jamais pour la photo d'Ana.
  await page.route('**/img?u=*', (r) => (r.request().url().includes('photos.invalid') ? new Promise(() => {}) : r.fallback()));
  await ouvrir(page, origine);
  const ligne = page.locator('.bilan-ligne[data-cle="20241226-2130"]');
  const photo = page.waitForRequest((r) => r.url().includes('photos.invalid'));
  await ligne.getByRole('button', { name: 'Voir' }).click();
  // La photo d'Ana attend ses 8 s (son minuteur part avec sa demande), puis le tableau sort.
  await photo;
  await page.clock.runFor(7900);
  assert.equal(await page.locator('.fenetre-bilan').count(), 0, 'pas avant 8 s');
  await page.clock.runFor(200);
  const image = page.locator('.fenetre-bilan img.bilan-image');
  await image.waitFor();
  assert.deepEqual(await image.evaluate((i) => [i.naturalWidth, i.naturalHeight]), [1200, 250 + 2 * 132 + 90]);
  assert.match(await page.locator('.fenetre-bilan .fenetre-tete h2').innerText(), /^Tableau du live · jeudi 26 décembre 2024 à 21h30$/);
  // La première photo de la première rangée : un disque de couleur, pas du noir.
  const pixel = await image.evaluate((i) => {
    const c = document.createElement('canvas');
    c.width = i.naturalWidth;
    c.height = i.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(i, 0, 0);
    return [...g.getImageData(578 + 20, 250 + 66, 1, 1).data];
  });
  assert.ok(pixel[0] + pixel[1] + pixel[2] > 200, `initiale attendue : ${pixel}`);
  await capture('tableau');

  await page.locator('.fenetre-bilan').getByRole('button', { name: 'Exporter en image' }).click();
  await page.getByText('Tableau exporté dans Téléchargements › SOLK.').waitFor();
  const fichier = path.join(serveur.base, 'maison/Downloads/SOLK/Mes défis/Tableau du live 2024-12-26 21h30.png');
  const png = fs.readFileSync(fichier);
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1200, 604]);
  for (let i = 0; i < 100 && !(fs.existsSync(ouvertures) && fs.readFileSync(ouvertures, 'utf8').includes('Mes défis')); i++) await new Promise((r) => setTimeout(r, 50));
  assert.match(fs.readFileSync(ouvertures, 'utf8'), /Downloads\/SOLK\/Mes défis/);
});

b.test('sans bilan : « Pas encore de tableau : il se remplit tout seul pendant ton prochain live. »', async ({ page, origine }) => {
  await ouvrir(page, origine, '?id=ov-vide');
  await page.getByText('Pas encore de tableau : il se remplit tout seul pendant ton prochain live.').waitFor();
  assert.equal(await page.locator('.bilan-ligne').count(), 0);
});

b.test('« Exporter » d’une ligne : « Je prépare l’image… », le tableau dessiné et rangé sans passer par « Voir »', async ({ page, origine, serveur }) => {
  // Les données du tableau retenues le temps de voir le bouton au travail.
  let lacher;
  const retenue = new Promise((r) => (lacher = r));
  await page.route('**/api/bilans-objectifs/ov-ench/hors-live-*', async (r) => {
    const reponse = await r.fetch();
    await retenue;
    await r.fulfill({ response: reponse });
  });
  await ouvrir(page, origine);
  const bouton = page.locator('.bilan-ligne[data-cle="hors-live-2024-12-27"] .btn').nth(1);
  await bouton.click();
  assert.equal(await bouton.innerText(), 'Je prépare l’image…');
  assert.equal(await bouton.isDisabled(), true);
  lacher();
  // Sans photo, rien n'attend l'horloge de la page : le temps réel suffit.
  await page.getByText('Tableau exporté dans Téléchargements › SOLK.').waitFor();
  const png = fs.readFileSync(path.join(serveur.base, 'maison/Downloads/SOLK/Mes défis/Tableau du live 2024-12-27 21h30.png'));
  // Aucun objectif atteint : une rangée pour le message.
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1200, 250 + 132 + 90]);
  assert.equal(await bouton.innerText(), 'Exporter');
});

b.test('la page d’un enchaînement montre ses tableaux, celle d’un compteur non', async ({ page, origine }) => {
  await page.goto(`${origine}/#/overlay/ov-ench`);
  await page.locator('.editeur-overlay').waitFor();
  await page.locator('.carte-bilans .bilan-ligne').nth(1).waitFor();
  assert.equal(await page.locator('.carte-bilans h3').innerText(), 'Les tableaux de tes lives');
  await page.goto(`${origine}/#/overlay/ov-likes`);
  // La carte de la page précédente part, et celle du compteur n'en a pas.
  await page.locator('.carte-bilans').waitFor({ state: 'detached' });
  await page.locator('.editeur-overlay').waitFor();
  await page.waitForTimeout(300);
  assert.equal(await page.locator('.carte-bilans').count(), 0);
});
