// Onglet « ★ VIP » de la scène d'un jeu contre le vrai serveur (photo TikTok
// servie par routage) : ajout par le @, recherche de photo retenue, VIP
// repris une fois par @, interrupteur, entrée visible seulement avec son
// overlay, carte gardée ouverte, média, musique et son de la vidéo, test.
import assert from 'node:assert/strict';

import { attendre, banc } from './aides/navigateur.mjs';

const scene = (id, jeu) => ({ id, nom: 'Scène ' + jeu, jeu, regles: [] });

const b = banc({
  fichier: 'vip',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } },
    'scenes.json': [scene('s1', 'g1'), scene('s2', 'g2'), scene('s3', 'g3'), scene('s4', 'g4')],
  },
});

const JEUX = { adresse: 'http://127.0.0.1:8098', cle: 'k', connecte: true, jeux: ['g1', 'g2', 'g3', 'g4'].map((id) => ({ id, nom: 'Jeu ' + id.slice(1), actions: [] })) };
const PHOTO = 'https://p16.tiktokcdn.com/luna.jpg';

// La vue des jeux et la photo TikTok servies ; les recherches de photo comptées.
async function ouvrir(page, origine, id) {
  const profils = [];
  await page.route(/\/api\/jeux(\?forcer=1)?$/, (r) => r.fulfill({ json: JEUX }));
  await page.route(/\/api\/vip\/profil\?/, (r) => {
    const p = new URL(r.request().url()).searchParams.get('pseudo');
    profils.push(p);
    return r.fulfill({ json: p === 'luna.star' ? { photo: PHOTO, nom: 'Luna' } : {} });
  });
  await page.goto(`${origine}/#/scene/${id}/vip`);
  await page.locator('.vip-onglet').waitFor();
  return profils;
}

const vip = (serveur, jeu, pseudo, champs = {}) => serveur.api('POST', '/api/vip', { jeu, pseudo, nom: '', photo: '', actif: true, choix: true, win: '', lose: '', ...champs });

b.test('ajout par le @ : pas de recherche pour une espace ou une lettre, photo trouvée, carte ouverte', { largeur: 1200, hauteur: 850 }, async ({ page, origine, serveur, capture }) => {
  const profils = await ouvrir(page, origine, 's1');
  await page.getByText('Pas encore de VIP. « Ajouter un VIP » : tape juste son @ TikTok, sa photo arrive toute seule.').waitFor();
  assert.equal(await page.locator('.onglets-scene a', { hasText: 'VIP' }).innerText(), '★ VIP (0)');
  await page.getByRole('button', { name: 'Ajouter un VIP' }).click();
  const f = page.getByRole('dialog', { name: 'Ajouter un VIP' });
  const pseudo = f.locator('input[placeholder="son @ TikTok"]');
  for (const t of ['@l', 'luna star']) {
    await pseudo.fill(t);
    await page.clock.runFor(1000);
  }
  assert.deepEqual(profils, [], 'aucune recherche de photo');
  await pseudo.fill('@Luna.Star');
  await page.clock.runFor(850);
  assert.deepEqual(profils, []);
  await page.clock.runFor(60);
  await f.getByText('✅ Photo TikTok trouvée').waitFor();
  assert.deepEqual(profils, ['luna.star']);
  assert.equal(await f.locator('input[placeholder="son nom affiché (facultatif)"]').inputValue(), 'Luna');
  await capture('fenetre');
  const cree = page.waitForResponse((r) => r.url().endsWith('/api/vip') && r.request().method() === 'POST');
  await f.getByRole('button', { name: 'Ajouter ce VIP' }).click();
  const corps = (await cree).request().postDataJSON();
  assert.deepEqual(corps, { jeu: 'g1', pseudo: 'Luna.Star', nom: 'Luna', photo: PHOTO, actif: true, choix: true, win: '', lose: '' });
  assert.equal(profils.length, 1, 'photo déjà connue pour ce @ : pas de seconde recherche');
  const carte = page.locator('.vip-carte[data-pseudo]');
  await carte.locator('.vip-corps').waitFor();
  assert.match(await carte.locator('.vip-noms').innerText(), /Luna\n@/);
  await page.locator('.onglets-scene a', { hasText: '★ VIP (1)' }).waitFor();

  // Un @ à espace s'enregistre quand même, sans recherche.
  await page.clock.runFor(300);
  await page.getByRole('button', { name: 'Ajouter un VIP' }).click();
  await f.locator('input[placeholder="son @ TikTok"]').fill('max du 93');
  await f.getByRole('button', { name: 'Ajouter ce VIP' }).click();
  await page.locator('.vip-carte', { hasText: '@max du 93' }).waitFor();
  assert.equal(profils.length, 1);
  await capture();
});

b.test('interrupteur d’un VIP : `actif` envoyé, carte grisée ; « Reprendre mes VIP » liste un @ une fois', { largeur: 1200, hauteur: 850 }, async ({ page, origine, serveur }) => {
  await vip(serveur, 'g3', 'zoe', { nom: 'Zoé' });
  await vip(serveur, 'g3', 'rio');
  await vip(serveur, 'g4', 'Rio');
  await vip(serveur, 'g4', 'zoe');
  await vip(serveur, 'g2', 'eli');
  await ouvrir(page, origine, 's2');
  const carte = page.locator('.vip-carte', { hasText: '@eli' });
  const envoi = page.waitForRequest((r) => r.method() === 'PUT' && /\/api\/vip\/[^/]+$/.test(r.url()));
  await carte.getByRole('switch').click();
  assert.deepEqual((await envoi).postDataJSON(), { actif: false });
  await page.locator('.vip-carte.eteint', { hasText: '@eli' }).waitFor();
  assert.equal(await carte.locator('.vip-inter small').innerText(), 'Éteint');

  // Les VIP des autres tests de ce fichier comptent aussi : seuls ceux-ci sont regardés.
  const reprendre = page.getByRole('button', { name: /^Reprendre mes VIP \(\d+\)$/ });
  const n = Number(/\((\d+)\)/.exec(await reprendre.innerText())[1]);
  await reprendre.click();
  const c = page.getByRole('dialog', { name: `Reprendre ${n} VIP ?` });
  const texte = await c.locator('p').innerText();
  assert.match(texte, / deviennent aussi VIP dans Jeu 2, avec leur photo et leur entrée\.$/);
  const noms = texte.replace(/ deviennent.*$/, '').split(', ');
  assert.equal(noms.length, n);
  assert.deepEqual([noms.filter((x) => x === 'Zoé').length, noms.filter((x) => /^rio$/i.test(x)).length, noms.filter((x) => x === 'eli').length], [1, 1, 0]);
  assert.ok(noms.includes('rio'), 'le premier rencontré');
  await c.getByRole('button', { name: 'Reprendre' }).click();
  await page.locator('.bulle', { hasText: `${n} VIP repris dans Jeu 2` }).waitFor();
  await page.locator('.vip-carte', { hasText: '@zoe' }).waitFor();
  const repris = (await serveur.api('GET', '/api/vip?jeu=g2')).json.vips.find((v) => v.pseudo === 'zoe');
  assert.deepEqual([repris.entreeMode || '', repris.entreeMedia || '', repris.entreeSon || ''], ['', '', '']);
});

b.test('entrée : absente sans son overlay, là avec lui ; carte restée ouverte, média, musique, son de la vidéo, « Tester »', { largeur: 1200, hauteur: 1000 }, async ({ page, origine, serveur, capture }) => {
  const v = (await vip(serveur, 'g4', 'nina', { nom: 'Nina' })).json;
  await ouvrir(page, origine, 's4');
  const carte = page.locator(`.vip-carte[data-id="${v.id}"]`);
  assert.equal(await carte.locator('.vip-puce').count(), 0, 'pas de puce « 🎬 Entrée »');
  await carte.locator('.vip-noms').click();
  await carte.getByText('L’Entrée des VIP arrive avec la carte « Entrée des VIP ».').waitFor();
  assert.equal(await page.locator('.vip-entree-barre').count(), 0);

  const o = await serveur.api('POST', '/api/overlays', { type: 'oska-entree-vip', nom: 'Entrée des VIP', scene: 's4', config: {} });
  assert.ok(o.json?.id, o.texte);
  await page.reload();
  await carte.locator('.vip-entree').waitFor();
  await carte.locator('.vip-puce', { hasText: '🎬 Entrée' }).waitFor();
  await page.locator('.vip-entree-barre', { hasText: '🎬 Entrée des VIP' }).waitFor();

  // « Son média à lui » sans fichier : reste choisi, le choix du média s'ouvre.
  const envoi = page.waitForRequest((r) => r.method() === 'PUT' && r.url().endsWith('/api/vip/' + v.id));
  await carte.getByRole('button', { name: 'Son média à lui' }).click();
  assert.deepEqual((await envoi).postDataJSON(), { entreeMode: 'media' });
  await carte.locator('.choix-btn.actif', { hasText: 'Son média à lui' }).waitFor();
  await carte.locator('.choix-media').waitFor();

  // Vidéo et musique : le son de la vidéo se cache, puis revient sans la musique.
  await serveur.api('PUT', '/api/vip/' + v.id, { entreeMode: 'media', entreeMedia: '/medias/abcdef-entree.MP4?v=3', entreeSon: '/medias/0123456789-Ma%20musique.mp3' });
  await page.reload();
  await carte.locator('.son-principal', { hasText: '🔊 Ma musique' }).waitFor();
  assert.equal(await carte.locator('.vip-volume-video').count(), 0);
  assert.equal(await carte.locator('.vip-etat-son').innerText(), 'remplace le son');
  await carte.getByRole('button', { name: 'Enlever le son' }).click();
  await carte.locator('.vip-volume-video').waitFor();
  await page.locator('.bulle', { hasText: 'On garde le son de sa vidéo' }).waitFor();
  assert.equal(await carte.locator('.vip-volume-valeur').innerText(), '80 %');
  assert.equal(await carte.locator('.vip-etat-son').innerText(), 'on garde le son de sa vidéo');
  await capture();

  const test = page.waitForResponse((r) => r.url().endsWith(`/api/vip/${v.id}/tester`));
  await carte.locator('.vip-entree').getByRole('button', { name: 'Tester' }).click();
  const rep = await test;
  assert.deepEqual(rep.request().postDataJSON(), { quoi: 'entree' });
  const message = (await rep.json()).message || (await rep.json()).erreur;
  assert.ok(message);
  await page.locator('.bulle', { hasText: message }).waitFor();
});
