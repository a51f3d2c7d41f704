// Widgets de l'administrateur sous node --test : les lancers du splash, la
// file commune, les films des abonnés et leur piste, la porte des entrées VIP,
// leur son et la graine du film.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';

import { DUREE_ENTREE, fnv1a, generateur, lireOptions, preparerEntree } from '../../web/overlay/lib/entree-vip-anim.js';
import { FileOska } from '../../web/overlay/lib/oska-commun.js';
import { cleAbonne, imageFilm, placePhoto, plaqueVisible, sonsEntre, THEMES_FILMS } from '../../web/overlay/widgets/oska-abonnes.js';
import { cleVIP, PorteVIP, sonEntree, volumeVideo } from '../../web/overlay/widgets/oska-entree-vip.js';
import { lancersSplash } from '../../web/overlay/widgets/oska-splash.js';
import { horlogeManuelle } from './aides/horloge.mjs';

const cadeau = (gift) => ({ type: 'gift', user: { id: 'u1', nick: 'Lina' }, gift: { name: 'Rose', coins: 1, ...gift } });

test('splash : les 9 événements d’une série de 10 sont ignorés, sa fin en lance 10 ; prix et plafond', () => {
  const cf = { minPieces: 0, maxPieces: 99, parCombo: 10 };
  // Une vraie série vue par la connexion : une unité de plus à chaque
  // message, puis la clôture qui n'en ajoute pas (count 0, end).
  const serie = Array.from({ length: 9 }, (_, i) => cadeau({ count: 1, total: i + 1, streak: true, end: false }));
  assert.deepEqual(serie.map((e) => lancersSplash(e, cf)), Array(9).fill(0));
  assert.equal(lancersSplash(cadeau({ count: 0, total: 10, streak: false, end: true }), cf), 10);
  assert.equal(lancersSplash(cadeau({ count: 1, total: 10, streak: false, end: true }), cf), 10, 'dernier message qui apporte l’unité');
  const cas = [
    [{ count: 1, total: 1, end: true }, cf, 1],
    [{ count: 30, total: 30, end: true }, cf, 10],
    [{ count: 5, total: 5, end: true }, { ...cf, parCombo: 3 }, 3],
    [{ coins: 100, count: 1, end: true }, cf, 0],
    [{ coins: 100, count: 1, end: true }, { ...cf, maxPieces: 0 }, 1],
    [{ coins: 5, count: 1, end: true }, { ...cf, minPieces: 10 }, 0],
    [{ coins: 10, count: 2, end: true }, { ...cf, minPieces: 10 }, 2],
  ];
  for (const [g, c, n] of cas) assert.equal(lancersSplash(cadeau(g), c), n, JSON.stringify([g, c]));
  assert.equal(lancersSplash({ type: 'chat' }, cf), 0);
});

test('file des effets : un à la fois, pause entre deux, fusion dans une attente de même clé, la plus ancienne tombe', async () => {
  const h = horlogeManuelle();
  const joues = [];
  let finir = null;
  const f = new FileOska({
    max: 2,
    pause: 400,
    horloge: h,
    fusion: (a, b) => a.cle === b.cle && ((a.n += b.n), true),
    jouer: (i) => {
      joues.push(`${i.cle}${i.n}`);
      return new Promise((r) => (finir = r));
    },
  });
  assert.equal(f.ajouter({ cle: 'a', n: 1 }), 'joue');
  assert.equal(f.ajouter({ cle: 'b', n: 1 }), 'attente');
  assert.equal(f.ajouter({ cle: 'b', n: 2 }), 'fusion');
  assert.equal(f.ajouter({ cle: 'c', n: 1 }), 'attente');
  assert.equal(f.ajouter({ cle: 'd', n: 1 }), 'attente');
  assert.deepEqual(f.attente.map((i) => i.cle), ['c', 'd'], 'b, la plus ancienne attente, tombe');
  finir();
  await Promise.resolve();
  h.avancer(399);
  assert.deepEqual(joues, ['a1']);
  h.avancer(1);
  assert.deepEqual(joues, ['a1', 'c1']);
  f.vider();
  finir();
  await Promise.resolve();
  h.avancer(1000);
  assert.deepEqual(joues, ['a1', 'c1']);
  assert.equal(f.occupe, false);
});

test('films des abonnés : image courante, photo placée et diamètre sur une petite piste ; plaque ; sons', () => {
  const piste = { fps: 30, images: 20, largeur: 1280, hauteur: 720, plaque: 0.8, arrivee: 5, depart: 15, piste: Array.from({ length: 20 }, (_, i) => [0.5, 0.25, 0.1, i * 10, i < 3 ? 0 : 1]) };
  assert.deepEqual([imageFilm(0, piste), imageFilm(0.1, piste), imageFilm(0.35, piste), imageFilm(5, piste), imageFilm(-1, piste)], [0, 3, 11, 19, 0]);
  // Cadre 640 × 720 : la vidéo 16:9 y tient en 640 × 360, centrée (180 px au-dessus).
  const p = placePhoto(piste, 4, 640, 720);
  assert.deepEqual([p.x, p.y, Math.round(p.d * 1000) / 1000, p.a, p.v, p.plaque], [320, 180 + 90, 70.92, 40, true, 180 + 288]);
  assert.equal(placePhoto(piste, 1, 640, 720).v, false);
  assert.equal(placePhoto({ ...piste, piste: [[0, 0, 0, 0, 1]] }, 0, 1280, 720).d, 2, 'au moins 2 px');
  assert.deepEqual([4, 5, 9, 14, 15].map((n) => plaqueVisible(piste, n)), [false, true, true, false, false], '10 images avant la fin');
  assert.deepEqual([sonsEntre('ballon', -1, 0), sonsEntre('ballon', 0, 86), sonsEntre('ballon', 86, 90), sonsEntre('canon', -1, 13)], [['swoosh'], [], ['pop', 'confettis'], []]);
  assert.deepEqual([cleAbonne({ type: 'follow', user: { id: 'x', unique: 'y' } }), cleAbonne({ type: 'share', user: { nick: 'Z' } }), cleAbonne({ type: 'follow', user: {} })], ['follow:x', 'share:Z', '']);
});

test('films des abonnés : les huit pistes suivent la forme attendue et leurs vidéos existent', () => {
  const dossier = new URL('../../web/overlay/anims/abonnes/', import.meta.url);
  for (const [theme] of THEMES_FILMS) {
    const j = JSON.parse(fs.readFileSync(new URL(`${theme}.json`, dossier), 'utf8'));
    assert.deepEqual([j.anim, j.fps, j.largeur, j.hauteur, j.piste.length], [theme, 30, 1280, 720, j.images], theme);
    assert.ok(j.arrivee < j.depart && j.depart <= j.images, theme);
    assert.ok(j.piste.every((e) => e.length === 5 && (e[4] === 0 || e[4] === 1) && e[2] > 0), theme);
    const video = fs.readFileSync(new URL(`${theme}.webm`, dossier));
    assert.equal(video.subarray(0, 4).toString('hex'), '1a45dfa3', `${theme} : WebM`);
    assert.ok(video.length < 400_000, `${theme} : ${video.length} octets`);
  }
  const son = fs.readFileSync(new URL('../../web/overlay/anims/entree-vip/son.mp3', import.meta.url));
  assert.ok(son.length > 1000 && son.length < 200_000);
});

const joinVIP = (unique, champs = {}) => ({ type: 'join', user: { id: `id-${unique}`, unique, nick: unique }, vip: { pseudo: unique, nom: unique, entree: { mode: 'cinema' } }, ...champs });

test('porte des entrées VIP : une fois par live, `attente` minutes, « rien », les tests passent sans rien noter', () => {
  const h = horlogeManuelle(1e9);
  const p = new PorteVIP(h);
  const cf = { arrivee: true, premierMessage: true, attente: 60 };
  const min = 60000;
  assert.equal(p.decider(joinVIP('Lina'), cf), 'lina');
  assert.equal(p.decider(joinVIP('lina'), cf), '', 'deuxième arrivée du même live');
  p.evenement({ type: 'live', live: { etat: 'debut' } });
  h.avancer(30 * min);
  assert.equal(p.decider(joinVIP('lina'), cf), '', 'live suivant, mais moins de 60 min');
  h.avancer(30 * min);
  assert.equal(p.decider(joinVIP('lina'), cf), 'lina', 'live suivant, 60 min passées');
  p.evenement({ type: 'live', live: { etat: 'fin' } });
  h.avancer(120 * min);
  assert.equal(p.decider(joinVIP('lina'), cf), '', 'une fin de live ne rouvre rien');
  // Les tests : toujours, même « rien », et ils ne retiennent pas la vraie arrivée.
  assert.equal(p.decider(joinVIP('theo', { test: true }), cf), 'theo');
  assert.equal(p.decider(joinVIP('theo', { test: true }), cf), 'theo');
  assert.equal(p.decider(joinVIP('theo'), cf), 'theo', 'la vraie arrivée après un essai');
  assert.equal(p.decider(joinVIP('noa', { vip: { pseudo: 'noa', entree: { mode: 'rien' } } }), cf), '');
  assert.equal(p.decider(joinVIP('noa', { test: true, vip: { pseudo: 'noa', entree: { mode: 'rien' } } }), cf), 'noa');
  // Sortes et réglages.
  const cas = [
    [{ ...joinVIP('a1'), type: 'chat' }, cf, 'a1'],
    [{ ...joinVIP('a2'), type: 'chat' }, { ...cf, premierMessage: false }, ''],
    [joinVIP('a3'), { ...cf, arrivee: false }, ''],
    [{ ...joinVIP('a4'), type: 'gift' }, cf, ''],
    [{ type: 'join', user: { unique: 'a5' } }, cf, ''],
    [{ type: 'join', user: { id: 'ID6' }, vip: {} }, cf, 'id6'],
    [{ type: 'join', user: {}, vip: {} }, cf, ''],
  ];
  for (const [e, c, attendu] of cas) assert.equal(p.decider(e, c), attendu, JSON.stringify(e));
  p.oublier();
  assert.equal(p.decider(joinVIP('lina'), cf), 'lina', 'oublier : tout le monde revient');
  assert.equal(p.decider(joinVIP('zoe'), { ...cf, attente: 0 }), 'zoe');
  p.evenement({ type: 'live', live: { etat: 'debut' } });
  assert.equal(p.decider(joinVIP('zoe'), { ...cf, attente: 0 }), 'zoe', 'attente 0 : le live suivant suffit');
  assert.deepEqual([cleVIP({ vip: { pseudo: ' AbC ' }, user: { unique: 'x' } }), cleVIP({ vip: {}, user: { unique: 'Xy', id: 'i' } })], ['abc', 'xy']);
});

test('son et volume d’une entrée VIP : l’ordre des sons, rien en vignette ni page muette', () => {
  const cf = { son: '/medias/mien.mp3', sonAuto: true, volume: 0.5 };
  const carte = (entree) => ({ entree });
  assert.deepEqual(sonEntree(carte({ son: '/medias/vip.mp3', volume: 40 }), cf), { adresse: '/medias/vip.mp3', volume: 0.4, integre: false });
  assert.deepEqual(sonEntree(carte({ son: '/medias/vip.mp3', volume: 0 }), cf), { adresse: '/medias/vip.mp3', volume: 0.5, integre: false });
  assert.deepEqual(sonEntree(carte({}), cf), { adresse: '/medias/mien.mp3', volume: 0.5, integre: false });
  assert.deepEqual(sonEntree(carte({}), { ...cf, son: '' }), { adresse: '', volume: 0.5, integre: true });
  assert.equal(sonEntree(carte({}), { ...cf, son: '', sonAuto: false }), null);
  assert.equal(sonEntree(carte({ son: '/medias/vip.mp3' }), cf, { muet: true }), null);
  assert.equal(sonEntree(carte({ son: '/medias/vip.mp3' }), cf, { apercu: true }), null);
  assert.deepEqual([volumeVideo({ volumeMedia: 50 }, cf), volumeVideo({ volumeMedia: 0 }, cf), volumeVideo({}, cf)], [0.25, 0, 0.5]);
});

test('film de l’entrée : graine FNV-1a du @, mêmes particules pour un même VIP ; options lues', () => {
  assert.deepEqual([fnv1a(''), fnv1a('a'), fnv1a('foobar')], [0x811c9dc5, 0xe40c292c, 0xbf9cf968]);
  const r = generateur(0);
  assert.equal(r(), 1013904223 / 4294967296);
  const a = preparerEntree({ pseudo: 'lina', nom: 'Lina' });
  const b = preparerEntree({ pseudo: 'lina', nom: 'Autre' });
  assert.deepEqual([a.etincelles.length, a.confettis.length, a.poussieres.length, a.glitchs.length], [110, 80, 60, 8]);
  assert.deepEqual(a.etincelles, b.etincelles);
  assert.notDeepEqual(a.etincelles, preparerEntree({ pseudo: 'theo' }).etincelles);
  assert.equal(preparerEntree({ nom: 'Lina' }).graine, fnv1a('Lina'));
  assert.equal(preparerEntree({}).graine, fnv1a('vip'));
  const o = lireOptions({ or: 'ff0000', alerte: '#12345', fond: 'voile', voile: 3 });
  assert.deepEqual([o.or, o.alerte, o.fond, o.voile, lireOptions({}).fond], ['#ff0000', '#ff2a3a', 'voile', 1, 'cinema']);
  assert.equal(DUREE_ENTREE, 5.2);
});
