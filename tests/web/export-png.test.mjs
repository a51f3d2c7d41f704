// Dialogue d'export PNG d'une planche sur le vrai serveur (HOME dans le
// dossier du test) : résumé, « Les deux » en ×2, fichiers écrits et leurs
// tailles, bloc vide sauté, bulle finale, ouverture du premier ; un échec.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { banc } from './aides/navigateur.mjs';

const b = banc({ fichier: 'export-png', fichiers: { 'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } } } });

// "/" pose le cookie du jeton ; la page d'essai s'en sert ensuite.
async function ouvrirEssai(page, origine, requete = '') {
  await page.goto(`${origine}/`);
  await page.goto(`${origine}/essais/export-png.html${requete}`);
}

// Largeur et hauteur d'un PNG (en-tête IHDR).
const taille = (f) => {
  const o = fs.readFileSync(f);
  return [o.readUInt32BE(16), o.readUInt32BE(20)];
};

// L'horloge de la page n'avance qu'à la main : sous charge, la préparation
// (polices, images) peut armer son délai après un premier pas ; on avance
// par petits pas jusqu'à voir le texte.
async function avancerJusqua(page, texte) {
  for (let i = 0; i < 100 && !(await texte.isVisible()); i++) await page.clock.runFor(100);
  await texte.waitFor();
}

b.test('« Les deux » en haute définition : la planche ×2, trois « Top » recadrés, le bloc vide sauté', async ({ page, origine, serveur, capture }) => {
  const ouvertures = [];
  await page.route('**/api/export-png/ouvrir', (r) => {
    ouvertures.push(r.request().postDataJSON());
    return r.fulfill({ json: { ok: true } });
  });
  await ouvrirEssai(page, origine);
  await page.locator('#ouvrir').click();
  const dialogue = page.locator('.fenetre.export-png');
  await dialogue.waitFor();
  assert.equal(await dialogue.locator('.export-resume').innerText(), '1 image PNG, fond transparent · la planche entière en 200 × 100. Rangées dans Téléchargements › SOLK › Défis.');
  await dialogue.getByRole('button', { name: 'Les deux' }).click();
  await dialogue.getByRole('button', { name: 'Haute définition (×2)' }).click();
  assert.equal(await dialogue.locator('.export-resume').innerText(), '5 images PNG, fond transparent · la planche entière en 400 × 200. Rangées dans Téléchargements › SOLK › Défis.');
  await capture('dialogue');
  await dialogue.getByRole('button', { name: 'Exporter' }).click();
  assert.equal(await dialogue.locator('.fenetre-bas .principal').innerText(), 'Je prépare les images…');
  assert.equal(await dialogue.locator('.fenetre-bas .principal').isDisabled(), true);
  await avancerJusqua(page, page.getByText('4 PNG enregistrés dans Téléchargements › SOLK'));
  const dossier = path.join(serveur.base, 'maison/Downloads/SOLK/Défis');
  assert.deepEqual(fs.readdirSync(dossier).sort(), ['Défis - Top 2.png', 'Défis - Top 3.png', 'Défis - Top.png', 'Défis - planche entière.png']);
  assert.deepEqual(taille(path.join(dossier, 'Défis - planche entière.png')), [400, 200]);
  // Bloc de 80 × 60 à (20, 20) en ×2, plus 12 px de chaque côté.
  assert.deepEqual(taille(path.join(dossier, 'Défis - Top.png')), [104, 84]);
  // Posé sur le bas de la planche : la marge du bas s'arrête au bord.
  assert.deepEqual(taille(path.join(dossier, 'Défis - Top 3.png')), [84, 32]);
  for (let i = 0; i < 50 && !ouvertures.length; i++) await new Promise((r) => setTimeout(r, 20));
  assert.equal(ouvertures.length, 1);
  assert.equal(ouvertures[0].chemin, path.join(dossier, 'Défis - planche entière.png'));
});

b.test('un envoi refusé : « L’export n’a pas marché : … » et « Exporter » de nouveau', async ({ page, origine }) => {
  await page.route('**/api/export-png', (r) => r.fulfill({ status: 500, json: { erreur: "Windows refuse d'écrire dans Téléchargements" } }));
  await ouvrirEssai(page, origine);
  await page.locator('#ouvrir').click();
  await page.locator('.fenetre.export-png').getByRole('button', { name: 'Exporter' }).click();
  await avancerJusqua(page, page.getByText("L’export n’a pas marché : Windows refuse d'écrire dans Téléchargements"));
  const b = page.locator('.fenetre.export-png .fenetre-bas .principal');
  assert.equal(await b.innerText(), 'Exporter');
  assert.equal(await b.isDisabled(), false);
});

b.test('la vraie bibliothèque des planches : planche ×2 et blocs nommés, le texte vide sauté', async ({ page, origine, serveur, capture }) => {
  await page.route('**/api/export-png/ouvrir', (r) => r.fulfill({ json: { ok: true } }));
  await ouvrirEssai(page, origine, '?vraie');
  await page.locator('#ouvrir').click();
  const dialogue = page.locator('.fenetre.export-png');
  await dialogue.getByRole('button', { name: 'Les deux' }).click();
  await dialogue.getByRole('button', { name: 'Haute définition (×2)' }).click();
  assert.match(await dialogue.locator('.export-resume').innerText(), /^5 images PNG, fond transparent · la planche entière en 2160 × 3840\./);
  await dialogue.getByRole('button', { name: 'Exporter' }).click();
  await page.clock.runFor(400);
  await page.getByText('4 PNG enregistrés dans Téléchargements › SOLK').waitFor({ timeout: 60000 });
  const dossier = path.join(serveur.base, 'maison/Downloads/SOLK/Défis');
  assert.deepEqual(fs.readdirSync(dossier).sort(), ['Défis - Top 2.png', 'Défis - Top 3.png', 'Défis - Top.png', 'Défis - planche entière.png']);
  assert.deepEqual(taille(path.join(dossier, 'Défis - planche entière.png')), [2160, 3840]);
  const [l, h] = taille(path.join(dossier, 'Défis - Top.png'));
  // Recadré sur ce qu'il dessine : au plus le bloc de 600 px en ×2 et ses marges.
  assert.ok(l > 24 && l <= 1200 + 24 && h > 24 && h < 3840, `${l} × ${h}`);
  await capture();
});
