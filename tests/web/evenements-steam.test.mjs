// Notification d'un événement en bas à droite (marquée vue dès qu'elle
// s'affiche) et cloche de la veille Steam dans la barre : cachée hors mode
// administrateur, le compte et son infobulle, ✓ d'une ligne du panneau.
import assert from 'node:assert/strict';

import { banc, T0 } from './aides/navigateur.mjs';

const b = banc({ fichier: 'evenements-steam' });

const JOUR = 86400000;
const noel = {
  id: 'noel',
  jeu: 'cloudfort',
  nomJeu: 'Cloudfort',
  titre: 'Fête de Noël',
  sousTitre: '',
  texte: 'Des cadeaux partout.',
  debut: T0 - JOUR,
  fin: T0 + 10 * JOUR,
  image: '',
  ou: 'En live',
  couleur: '#ff5bd6',
  points: ['Neige'],
  phase: 'pendant',
  jours: 10,
};

b.test('un événement commencé : la carte en bas à droite, « C’est parti ! », vue tout de suite', { largeur: 1280, hauteur: 800 }, async ({ page, origine, capture }) => {
  const vus = [];
  await page.route(
    (u) => u.pathname.startsWith('/api/evenements'),
    (r) => {
      if (r.request().method() === 'POST') {
        vus.push([new URL(r.request().url()).pathname, r.request().postDataJSON()]);
        return r.fulfill({ json: { ok: true } });
      }
      return r.fulfill({
        json: { evenements: [noel], aMontrer: [{ id: 'noel', etape: 'debut', message: 'C’est parti ! Fête de Noël a commencé.', evenement: noel }], direct: false, maintenant: T0 },
      });
    },
  );
  await page.goto(`${origine}/`);
  await page.locator('#barre .logo').waitFor();
  assert.equal(await page.locator('.notif-evt').count(), 0);
  // La carte de l'événement sur le tableau de bord.
  const carte = page.locator('.zone-evenements .carte-evt');
  await carte.waitFor();
  assert.match(await carte.innerText(), /Événement · Cloudfort/);
  assert.match(await carte.innerText(), /En cours jusqu’au 21 juin/);
  assert.match(await carte.innerText(), /Du 10 juin au 21 juin 2025/);
  assert.equal(await carte.getByRole('button', { name: 'Voir le jeu' }).count(), 1);
  await page.clock.runFor(3000);
  const notif = page.locator('.notif-evt');
  await notif.waitFor();
  assert.match(await notif.innerText(), /C’est parti !/);
  assert.match(await notif.innerText(), /Fête de Noël a commencé\./);
  const boite = await notif.boundingBox();
  assert.ok(boite.x + boite.width > 1280 - 40 && boite.y + boite.height > 800 - 40, JSON.stringify(boite));
  await page.waitForFunction(() => true);
  for (let i = 0; i < 50 && !vus.length; i++) await page.waitForTimeout(20);
  assert.deepEqual(vus, [['/api/evenements/vu', { id: 'noel', etape: 'debut' }]]);
  await capture();
  await notif.getByRole('button', { name: 'Voir l’événement' }).click();
  await page.waitForFunction(() => location.hash === '#/jeux/cloudfort');
  assert.equal(await page.locator('.notif-evt').count(), 0);
});

b.test('hors mode administrateur, la cloche Steam reste cachée', async ({ page, origine }) => {
  await page.goto(`${origine}/`);
  await page.locator('#barre .logo').waitFor();
  await page.waitForResponse((r) => r.url().includes('/api/steam-maj')).catch(() => {});
  assert.equal(await page.locator('.cloche-steam').isHidden(), true);
});

b.test('la cloche : deux jeux à vérifier, infobulle, ✓ poste le jeu', { largeur: 1280, hauteur: 800 }, async ({ page, origine, capture }) => {
  const attente = [
    { jeu: 'rustique', nom: 'Rustique', appid: 252490, build: 12, quand: T0 - 3600000, surCePC: true, titre: 'Patch 1.2', lien: 'https://store.steampowered.com/news/app/252490' },
    { jeu: 'minebloc', nom: 'Minebloc', appid: 123456, build: 7, quand: T0 - 2 * JOUR, surCePC: false, titre: '', lien: '' },
  ];
  const postes = [];
  await page.route('**/api/steam-maj', (r) => {
    if (r.request().method() === 'POST') {
      const corps = r.request().postDataJSON();
      postes.push(corps);
      return r.fulfill({ json: { oska: true, attente: attente.filter((m) => m.jeu !== corps.jeu), suivis: 2 } });
    }
    return r.fulfill({ json: { oska: true, attente, suivis: 2 } });
  });
  await page.goto(`${origine}/`);
  const cloche = page.locator('.cloche-steam');
  await cloche.waitFor();
  assert.equal(await cloche.locator('.steam-badge').innerText(), '2');
  assert.equal(await cloche.getAttribute('title'), '2 jeux moddés mis à jour par Steam : à vérifier');
  // Entre la capsule et le bouton du tuto.
  assert.deepEqual(
    await page.evaluate(() => {
      const c = document.querySelector('.cloche-steam');
      return [c.previousElementSibling?.classList.contains('capsule'), c.nextElementSibling?.classList.contains('bouton-tuto')];
    }),
    [true, true],
  );
  await cloche.click();
  const panneau = page.getByRole('dialog', { name: 'Mises à jour Steam' });
  await panneau.waitFor();
  assert.match(await panneau.innerText(), /2 jeux mis à jour par Steam\./);
  assert.match(await panneau.locator('.steam-ligne').first().innerText(), /aujourd’hui à .* · installée · « Patch 1\.2 »/);
  assert.equal(await panneau.getByRole('button', { name: 'Tout est vérifié' }).count(), 1);
  await capture();
  await panneau.locator('.steam-ligne[data-jeu="minebloc"]').getByRole('button', { name: 'C’est vérifié : le mod marche' }).click();
  await page.locator('.bulle', { hasText: 'Noté : le jeu est vérifié' }).waitFor();
  assert.deepEqual(postes, [{ jeu: 'minebloc' }]);
  // Le panneau et la cloche suivent le nouvel état.
  assert.equal(await panneau.locator('.steam-ligne').count(), 1);
  assert.equal(await cloche.locator('.steam-badge').innerText(), '1');
  assert.equal(await cloche.getAttribute('title'), '1 jeu moddé mis à jour par Steam : à vérifier');
});
