// Onglet des VIP sous node : nom d'un son, média d'entrée, @ cherchable, VIP à reprendre.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { lireOuverts, mediaVip, nomDuSon, pseudoCherchable, vipsAReprendre } from '../../web/js/vip-calculs.js';

test('nomDuSon : dernier segment sans la requête, décodé, sans préfixe hexadécimal ni extension', () => {
  const cas = [
    ['/medias/0123456789-Ma%20musique.mp3?v=2', 'Ma musique'],
    ['https://x.y/a/abcdef-Tambour.ogg', 'Tambour'],
    ['/medias/abcde-court.mp3', 'abcde-court'],
    ['/medias/Bien%ZZ.mp3', 'Bien%ZZ'],
    ['/medias/deadbeef-.mp3', 'son'],
    ['', 'son'],
    ['/medias/a.b.c.wav#x', 'a.b.c'],
  ];
  for (const [a, n] of cas) assert.equal(nomDuSon(a), n, a);
});

test('média d’entrée : vidéo par extension avant la requête, attente d’un média sans fichier', () => {
  const cas = [
    [{}, { media: '', attente: false, video: false }],
    [{ entreeMode: 'media' }, { media: '', attente: true, video: false }],
    [{ entreeMode: 'media', entreeMedia: '/medias/a.MP4?v=1' }, { media: '/medias/a.MP4?v=1', attente: false, video: true }],
    [{ entreeMode: 'media', entreeMedia: '/medias/a.png' }, { media: '/medias/a.png', attente: false, video: false }],
    [{ entreeMode: '', entreeMedia: '/medias/a.webm' }, { media: '', attente: false, video: false }],
  ];
  for (const [v, r] of cas) assert.deepEqual(mediaVip(v), r, JSON.stringify(v));
});

test('@ cherchable : nettoyé, en minuscules, refusé avec une espace ou une seule lettre', () => {
  const cas = [
    [' @Luna.Star ', 'luna.star'],
    ['ab', 'ab'],
    ['a', ''],
    ['luna star', ''],
    ['x'.repeat(31), ''],
    ['été', ''],
  ];
  for (const [t, p] of cas) assert.equal(pseudoCherchable(t), p, t);
});

test('VIP à reprendre : un par @ (casse ignorée), ni ceux de ce jeu ni ceux déjà VIP ici', () => {
  const tous = [
    { id: '1', jeu: 'a', pseudo: 'luna' },
    { id: '2', jeu: 'b', pseudo: 'Luna' },
    { id: '3', jeu: 'b', pseudo: 'max' },
    { id: '4', jeu: 'ici', pseudo: 'zoe' },
    { id: '5', jeu: 'a', pseudo: 'zoe' },
  ];
  assert.deepEqual(vipsAReprendre(tous, 'ici', [{ pseudo: 'zoe' }]).map((v) => v.id), ['1', '3']);
  assert.deepEqual(lireOuverts('["a",2]'), ['a', '2']);
  assert.deepEqual(lireOuverts('{'), []);
});
