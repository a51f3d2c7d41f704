// Éditeur de planches contre le vrai serveur : fond de la toile gardé, guide,
// réglages de la planche et du bloc de texte, textes et cadeaux faits main
// marqués pour la reconstruction de la planche automatique ; case liée au
// second cadeau de sa règle, case déliée d'une règle disparue.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, banc } from './aides/navigateur.mjs';
import { gg, ouvrirPlanche, regle, rose, suivrePlanche, tableau } from './aides/planche.mjs';

const b = banc({
  fichier: 'planche-editeur',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 }, overlaysParScene: 1 },
    'overlays.json': [
      overlay('p1', 'planche-cadeaux', { nom: 'Ma planche', config: { format: 'portrait', blocs: [tableau([{ sorte: 'gift', cadeau: rose, texte: 'A', place: 0 }, { sorte: 'gift', cadeau: rose, texte: 'Lié', regle: 'r1', sorteRegle: 'gift', place: 1 }])] } }),
      overlay('p2', 'planche-cadeaux', { nom: 'Réglages', config: { format: 'portrait', theme: 'kyvite', blocs: [{ id: 't', sorte: 'texte', x: 100, y: 80, l: 880, texte: 'Bienvenue', taille: 96, style: 'net', alignement: 'centre' }, tableau([])] } }),
      overlay('p3', 'planche-cadeaux', { nom: 'De la scène', scene: 's1', config: { format: 'portrait', blocs: [tableau([{ sorte: 'gift', cadeau: rose, texte: 'Lié', regle: 'r1', sorteRegle: 'gift', place: 0 }])] } }),
      overlay('p5', 'planche-cadeaux', {
        nom: 'Deux cadeaux',
        scene: 's2',
        config: {
          format: 'portrait',
          blocs: [
            tableau([
              { sorte: 'gift', cadeau: gg, texte: 'GG', regle: 'r2', sorteRegle: 'gift', place: 0 },
              { sorte: 'gift', cadeau: rose, texte: 'Partie', regle: 'partie', sorteRegle: 'gift', regleAbsente: true, place: 1 },
            ]),
          ],
        },
      }),
    ],
    'scenes.json': [
      { id: 's1', nom: 'Essais', regles: [regle('r1', 'Rose', { type: 'gift', mode: 'specifique', cadeaux: [rose] })] },
      { id: 's2', nom: 'Deux', regles: [regle('r2', 'Rose ou GG', { type: 'gift', mode: 'specifique', cadeaux: [rose, gg] })] },
    ],
  },
});

const config = async (serveur, id = 'p1') => (await serveur.api('GET', '/api/overlays/' + id)).json.config;

b.test('fond de la toile choisi, gardé au retour ; un fond inconnu redevient le damier ; guide en trois étapes', { largeur: 1400, hauteur: 900 }, async ({ page, origine, capture }) => {
  await ouvrirPlanche(page, origine, 'p1');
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

b.test('réglages de la planche et du bloc de texte enregistrés ; le panneau reste en place sous le curseur et la frappe', { largeur: 1400, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const { enregistre } = suivrePlanche(page, 'p2');
  await ouvrirPlanche(page, origine, 'p2');
  const panneau = page.locator('.reglages-planche');
  await panneau.locator('.choix-btn', { hasText: 'Nuit' }).click();
  await enregistre((c) => c.theme === 'nuit');
  // Le curseur tenu : le même élément reçoit la suite.
  const glissiere = panneau.locator('.section-style .glissiere').last();
  const avant = await glissiere.elementHandle();
  await glissiere.fill('40');
  await enregistre((c) => c.espacement === 40);
  assert.equal(await avant.evaluate((e) => e.isConnected), true, 'panneau gardé sous le curseur');
  await panneau.locator('summary', { hasText: 'Couleurs' }).click();
  const texte = panneau.locator('.couleur-texte').first();
  await texte.fill('#ffd200');
  await texte.press('Tab');
  await enregistre((c) => c.couleurTexte === '#ffd200');
  await capture('planche');
  await panneau.getByRole('button', { name: 'Couleurs du thème' }).click();
  const sans = await enregistre((c) => !('couleurTexte' in c));
  assert.equal(sans.theme, 'nuit');
  assert.equal(sans.espacement, 40);

  // Le bloc de texte : son texte (tapé, la saisie garde la main), son style, son alignement.
  // La toile mesurée ici, après les changements du panneau.
  const box = await page.locator('.toile-planche').boundingBox();
  const k = box.width / 1080;
  await page.mouse.click(box.x + 540 * k, box.y + 140 * k);
  const zone = panneau.locator('textarea');
  await zone.waitFor();
  assert.equal(await panneau.locator('.champ-label', { hasText: /^Titre$/ }).count(), 0, 'un bloc de texte n’a pas de titre');
  await zone.fill('');
  await zone.pressSequentially('Salut');
  assert.equal(await zone.evaluate((e) => document.activeElement === e), true, 'la frappe garde la main');
  await panneau.locator('.choix-btn', { hasText: /^Or$/ }).click();
  await panneau.locator('.choix-btn', { hasText: 'Gauche' }).click();
  const c = await enregistre((x) => x.blocs[0].texte === 'Salut' && x.blocs[0].style === 'or' && x.blocs[0].alignement === 'gauche');
  assert.equal(c.blocs[0].taille, 96);
  await capture('texte');
  await attendre(async () => (await config(serveur, 'p2')).blocs[0].texte === 'Salut');
});

b.test('texte tapé dans une case liée marqué fait main, cadeau choisi à la main marqué', { largeur: 1400, hauteur: 900 }, async ({ page, origine }) => {
  const { enregistre } = suivrePlanche(page, 'p1');
  const { cliquer } = await ouvrirPlanche(page, origine, 'p1');
  await cliquer(1);
  const texte = page.locator('.reglages-planche input.saisie').first();
  await texte.fill('Mon texte');
  await texte.press('Tab');
  const c = await enregistre();
  assert.equal(c.blocs[0].cases[1].texteManuel, true);
  assert.equal('texteManuel' in c.blocs[0].cases[0], false);

  await cliquer(0);
  await page.locator('.reglages-planche button', { hasText: 'Rose' }).click();
  const fen = page.getByRole('dialog', { name: 'Choisir un cadeau' });
  await fen.locator('.tuile-cadeau', { has: page.locator('.tuile-nom', { hasText: /^GG$/ }) }).first().click();
  const d = await enregistre((x) => x.blocs[0].cases[0].cadeau?.name === 'GG');
  assert.equal(d.blocs[0].cases[0].cadeauManuel, true);
});

b.test('scène illisible : une case liée n’est pas montrée « Règle supprimée »', { largeur: 1400, hauteur: 900 }, async ({ page, origine }) => {
  await page.route('**/api/scenes/s1', (r) => r.fulfill({ status: 500, contentType: 'application/json', body: '{"erreur":"panne"}' }));
  await (await ouvrirPlanche(page, origine, 'p3')).cliquer(0);
  await page.getByText('La scène de cette planche ne se lit pas pour l’instant.').waitFor();
  assert.equal(await page.getByText('Règle supprimée').count(), 0);
});

b.test('image d’une case choisie par un bouton en français puis retirée ; couleur du texte de la case', { largeur: 1400, hauteur: 900 }, async ({ page, origine, capture }) => {
  const { puts, enregistre } = suivrePlanche(page, 'p1');
  await (await ouvrirPlanche(page, origine, 'p1')).cliquer(0);
  const panneau = page.locator('.reglages-planche');
  const png = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = c.height = 20;
    c.getContext('2d').fillRect(0, 0, 20, 20);
    return c.toDataURL('image/png').split(',')[1];
  });
  const [fenetre] = await Promise.all([page.waitForEvent('filechooser'), panneau.getByRole('button', { name: 'Choisir une image' }).click()]);
  await fenetre.setFiles({ name: 'moi.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
  const avec = await attendre(async () => {
    await page.clock.runFor(100);
    return puts.at(-1)?.blocs[0].cases[0].image && puts.at(-1);
  });
  assert.match(avec.blocs[0].cases[0].image, /^\/medias\//);
  await panneau.locator('.image-case-vue').waitFor();
  await capture('image');
  await panneau.getByRole('button', { name: 'Retirer' }).click();
  await panneau.locator('.choix-btn', { hasText: 'Malus' }).click();
  const sans = await enregistre((x) => x.blocs[0].cases[0].image === '');
  assert.equal(sans.blocs[0].cases[0].sens, 'moins');
  assert.equal(await panneau.getByRole('button', { name: 'Choisir une image' }).count(), 1);
});

b.test('case libre allumée par un abonnement ou des likes ; une case liée suit sa règle', { largeur: 1400, hauteur: 900 }, async ({ page, origine }) => {
  const { enregistre } = suivrePlanche(page, 'p1');
  const { cliquer, centre } = await ouvrirPlanche(page, origine, 'p1');
  const panneau = page.locator('.reglages-planche');
  await cliquer(1);
  await panneau.getByText('Règle liée').waitFor();
  assert.equal(await panneau.getByText('Ce qui l’allume').count(), 0);
  await cliquer(0);
  await panneau.locator('.choix-btn', { hasText: 'Des likes' }).click();
  assert.equal(await panneau.getByText('Cadeau', { exact: true }).count(), 0, 'pas de cadeau pour des likes');
  const nombre = panneau.locator('input[type=number]');
  await nombre.fill('100');
  await nombre.press('Tab');
  const c = await enregistre((x) => x.blocs[0].cases[0].likesNombre === '100');
  assert.equal(c.blocs[0].cases[0].sorte, 'like');
  await panneau.locator('.choix-btn', { hasText: 'Un abonnement' }).click();
  await enregistre((x) => x.blocs[0].cases[0].sorte === 'follow');
  // Le double clic change le cadeau d'une case à cadeau seulement.
  await page.mouse.dblclick(...centre(0));
  await page.clock.runFor(100);
  assert.equal(await page.getByRole('dialog', { name: 'Choisir un cadeau' }).count(), 0);
  await panneau.locator('.choix-btn', { hasText: 'Un cadeau' }).click();
  await page.mouse.dblclick(...centre(0));
  await page.getByRole('dialog', { name: 'Choisir un cadeau' }).waitFor();
});

b.test('case liée au second cadeau de sa règle : il reste ; délier une case à la règle disparue lui ôte la marque', { largeur: 1400, hauteur: 900 }, async ({ page, origine }) => {
  const { puts } = suivrePlanche(page, 'p5');
  const { cliquer } = await ouvrirPlanche(page, origine, 'p5');
  await cliquer(1);
  await page.getByText('Règle supprimée').waitFor();
  await page.locator('.regle-supprimee').getByRole('button', { name: 'Délier' }).click();
  await page.clock.runFor(500);
  const c = await attendre(() => puts.length && puts.at(-1));
  assert.equal(c.blocs[0].cases[0].cadeau.name, 'GG', 'un cadeau de la règle, même le second, n’est pas remplacé');
  assert.equal(c.blocs[0].cases[0].regle, 'r2');
  assert.equal('regle' in c.blocs[0].cases[1], false);
  assert.equal('regleAbsente' in c.blocs[0].cases[1], false, 'déliée, elle n’est plus dessinée en règle disparue');
});
