// Calculs de « Mon live » sous node : événement en ligne de journal, texte des
// followers, combos de cadeaux, ensemble des viewers qui suivent, moments
// forts et fil du topo, filtres de « Mes lives ».
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { chrono, filtrerLives, fusionnerCombo, momentsForts, nomLigne, parHeure, Suivis, texteFollows, texteNonLus, timeline, versLigne } from '../../web/js/monlive-calculs.js';

test('versLigne : cadeau, message, champs absents', () => {
  const user = { id: '7', unique: 'ana', nick: 'Ana', pic: 'a.png' };
  assert.deepEqual(versLigne({ type: 'gift', ts: 5, user, test: true, gift: { name: 'Rose', img: 'r.png', coins: 5, count: 3, groupe: 'c1' } }), {
    t: 5,
    ty: 'gift',
    i: '7',
    u: 'ana',
    n: 'Ana',
    p: 'a.png',
    test: true,
    g: 'Rose',
    gi: 'r.png',
    c: 3,
    v: 15,
    k: 'c1',
  });
  const sansCompte = versLigne({ type: 'gift', user, gift: { name: 'Lion', coins: 29999 } }, 42);
  assert.equal(sansCompte.t, 42, 'maintenant sans ts');
  assert.equal(sansCompte.c, 1);
  assert.equal(sansCompte.v, 29999);
  assert.equal(sansCompte.k, '');
  assert.equal(versLigne({ type: 'chat', user, comment: 'salut' }).m, 'salut');
  assert.equal(nomLigne(versLigne({ type: 'chat', user: { unique: 'bob' } })), 'bob');
  assert.equal(nomLigne(versLigne({ type: 'chat' })), 'Quelqu’un');
});

test('texteFollows', () => {
  assert.equal(texteFollows({ follows: 44, unfollows: 12 }), '+56 / \u221212');
  assert.equal(texteFollows({ follows: 3 }), '+3');
  assert.equal(texteFollows(null), '+0');
});

test('combos : trois événements d’une clé font une ligne sommée en bas ; sans clé, deux lignes', () => {
  const g = (k, c, v, t) => ({ ty: 'gift', k, c, v, t, g: 'Rose' });
  let lignes = [];
  const remplacees = [];
  for (const l of [g('s1', 1, 1, 1), g('', 1, 5, 2), g('s1', 2, 2, 3), g('s1', 3, 3, 4), g('', 1, 5, 5)]) {
    const r = fusionnerCombo(lignes, l);
    lignes = r.lignes;
    remplacees.push(r.remplacee);
  }
  assert.deepEqual(
    lignes.map((l) => [l.k, l.c, l.v, l.t]),
    [
      ['', 1, 5, 2],
      ['s1', 6, 6, 4],
      ['', 1, 5, 5],
    ],
  );
  assert.deepEqual(remplacees, [-1, -1, 0, 1, -1]);
});

test('ensemble des suivis : follow, follow, unfollow, follow', () => {
  const s = new Suivis([
    { ty: 'follow', i: '1' },
    { ty: 'follow', u: 'bob' },
    { ty: 'unfollow', i: '1' },
  ]);
  assert.equal(s.a({ i: '1' }), false, 'refait depuis la liste : parti');
  assert.equal(s.a({ u: 'bob' }), true);
  const ana = { i: '9', u: 'ana' };
  assert.deepEqual([s.suivre(ana), s.suivre(ana)], [true, false]);
  s.quitter({ i: '9', u: 'ana' });
  assert.equal(s.suivre(ana), true, 'revient après un désabonnement');
});

test('chronomètre, bouton des non-lus, diamants par heure', () => {
  assert.equal(chrono(0, 3723000), '1:02:03');
  assert.equal(chrono(10, 0), '0:00:00');
  assert.equal(texteNonLus(1), '1 nouveau ↓');
  assert.equal(texteNonLus(5), '5 nouveaux ↓');
  assert.equal(parHeure(100, 540), null, '9 minutes');
  assert.equal(parHeure(100, 1800), 200);
});

test('moments forts triés par heure, premier des ex æquo', () => {
  const t = {
    live: {
      serie: [
        [1000, 5, 0],
        [2000, 9, 40],
        [3000, 9, 40],
      ],
    },
    gros: [{ t: 500, c: 2, g: 'Lion', n: 'Ana', v: 600 }],
    follows: [{ t: 2500, u: 'bob' }],
    donateurs: [{ nick: 'Ana', pts: 700, premier: 400 }],
  };
  assert.deepEqual(
    momentsForts(t).map((m) => [m.t, m.texte]),
    [
      [400, 'Meilleur donateur : Ana avec 700 diamants'],
      [500, 'Le plus gros cadeau : 2 × Lion de Ana (600 diamants)'],
      [2000, 'Pic de 9 spectateurs'],
      [2000, 'La minute la plus généreuse : 40 diamants'],
      [2500, 'Premier nouveau follower : bob'],
    ],
  );
  assert.deepEqual(momentsForts({ live: { serie: [[1, 0, 0]] } }), []);
});

test('fil du topo : tri, filtre, recherche, 600 dernières', () => {
  const topo = {
    messages: [
      { t: 3, ty: 'chat', n: 'Ana', m: 'Bonjour' },
      { t: 1, ty: 'chat', n: 'Bob', m: 'yo' },
    ],
    cadeauxListe: [{ t: 2, ty: 'gift', n: 'Cé', g: 'Rose' }],
    unfollows: [{ t: 4, ty: 'unfollow', u: 'dan' }],
    partages: null,
  };
  assert.deepEqual(
    timeline(topo).lignes.map((l) => l.t),
    [1, 2, 3, 4],
  );
  assert.deepEqual(
    timeline(topo, { filtre: 'followers' }).lignes.map((l) => l.t),
    [4],
  );
  assert.deepEqual(
    timeline(topo, { q: 'ROSE' }).lignes.map((l) => l.t),
    [2],
  );
  const beaucoup = { messages: Array.from({ length: 700 }, (_, i) => ({ t: i, ty: 'chat', m: 'x' })) };
  const r = timeline(beaucoup);
  assert.equal(r.total, 700);
  assert.equal(r.lignes.length, 600);
  assert.equal(r.lignes[0].t, 100);
});

test('Mes lives : période et recherche dans la date longue', () => {
  const maintenant = new Date(2025, 10, 12, 20); // mercredi 12 novembre 2025
  const lives = [
    { id: 'a', debut: +new Date(2025, 10, 11, 21) }, // mardi
    { id: 'b', debut: +new Date(2025, 10, 3, 21) }, // lundi de la semaine d'avant
    { id: 'c', debut: +new Date(2025, 0, 5, 21) },
    { id: 'd', debut: +new Date(2024, 11, 30, 21) }, // lundi
  ];
  const ids = (o) => filtrerLives(lives, o, maintenant).map((l) => l.id);
  assert.deepEqual(ids({ periode: 'semaine' }), ['a']);
  assert.deepEqual(ids({ periode: 'mois' }), ['a', 'b']);
  assert.deepEqual(ids({ periode: 'annee' }), ['a', 'b', 'c']);
  assert.deepEqual(ids({ periode: 'tout', q: 'Mardi' }), ['a']);
  assert.deepEqual(ids({ q: '11 novembre' }), ['a']);
});
