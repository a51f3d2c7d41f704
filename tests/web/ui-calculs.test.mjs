// Calculs de la boîte à outils, sous node : mise en forme, chemins de valeurs,
// visibilité des champs, pastilles, cadeaux, curseur, couleurs, noms de fichiers.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  bornerCurseur,
  cadeauDe,
  cadeauxMontres,
  cleCadeau,
  ecrireCle,
  ecrireCouleur,
  estVisible,
  fmt,
  groupesDeDix,
  initiale,
  lireCle,
  lireCouleur,
  nomLisible,
  nouvelElement,
  paireLettre,
  PAIRES_LETTRE,
} from '../../web/js/ui-calculs.js';

const NB = '\u00a0';

test('court, nombre et duree', () => {
  for (const [v, attendu] of [
    [12345, `12,3${NB}k`],
    [999, '999'],
    [2500000, `2,5${NB}M`],
    [-2500000, `-2,5${NB}M`],
    [9999, `9${NB}999`],
    [10000, `10,0${NB}k`],
    [0, '0'],
    ['abc', '0'],
  ])
    assert.equal(fmt.court(v), attendu, String(v));
  assert.equal(fmt.nombre(1234567.6), `1${NB}234${NB}568`);
  assert.equal(fmt.nombre(-1500), `-1${NB}500`);
  for (const [s, attendu] of [
    [42, '42 s'],
    [60, '1 min'],
    [3599, '59 min'],
    [3600, '1 h 00'],
    [7325, '2 h 02'],
  ])
    assert.equal(fmt.duree(s), attendu, String(s));
  assert.equal(fmt.date(0), '—');
  assert.equal(fmt.dateHeure(0), '—');
});

test('relatif', () => {
  const t = Date.UTC(2025, 5, 11, 18, 0, 0);
  for (const [ecart, attendu] of [
    [30e3, "à l'instant"],
    [44e3, "à l'instant"],
    [50e3, 'il y a 1 min'],
    [5 * 60e3, 'il y a 5 min'],
    [2 * 3600e3, 'il y a 2 h'],
    [3 * 86400e3, 'il y a 3 j'],
  ])
    assert.equal(fmt.relatif(t - ecart, t), attendu, String(ecart));
  assert.equal(fmt.relatif(t - 40 * 86400e3, t), fmt.date(t - 40 * 86400e3));
});

test('lireCle et ecrireCle', () => {
  const o = { a: { b: { c: 3 } }, l: [1, 2] };
  assert.equal(lireCle(o, 'a.b.c'), 3);
  assert.equal(lireCle(o, 'a.x.c'), undefined);
  assert.equal(lireCle(o, 'l.1'), 2);
  // Un nombre sur le chemin est remplacé par un objet.
  assert.deepEqual(ecrireCle({ a: 5 }, 'a.b', 'v'), { a: { b: 'v' } });
  // Une liste aussi.
  assert.deepEqual(ecrireCle({ a: [1] }, 'a.b', 1), { a: { b: 1 } });
  assert.deepEqual(ecrireCle({}, 'x.y.z', true), { x: { y: { z: true } } });
  assert.deepEqual(ecrireCle({ a: { garde: 1 } }, 'a.b', 2), { a: { garde: 1, b: 2 } });
});

test('si : chemin, egal (valeur ou liste), pas, cle seule', () => {
  const si = { cle: 'mode', egal: ['a', 'b'] };
  for (const [mode, vu] of [
    ['a', true],
    ['b', true],
    ['c', false],
    [undefined, false],
  ])
    assert.equal(estVisible(si, { mode }), vu, String(mode));
  assert.equal(estVisible({ cle: 'mode', egal: 'a' }, { mode: 'a' }), true);
  assert.equal(estVisible({ cle: 'mode', pas: 'a' }, { mode: 'a' }), false);
  assert.equal(estVisible({ cle: 'mode', pas: 'a' }, { mode: 'b' }), true);
  assert.equal(estVisible({ cle: 'x.y' }, { x: { y: 0 } }), false);
  assert.equal(estVisible('x.y', { x: { y: 'oui' } }), true);
  assert.equal(estVisible('x.y', {}), false);
  assert.equal(estVisible(undefined, {}), true);
});

test('pastille de lettre : initiale et paire par le hash du nom', () => {
  assert.equal(initiale('léa'), 'L');
  assert.equal(initiale('<&"zoé'), 'Z');
  assert.equal(initiale(''), '?');
  // h = h × 31 + code, non signé sur 32 bits : "a" = 97 → 97 mod 5 = 2.
  assert.deepEqual(paireLettre('a'), PAIRES_LETTRE[2]);
  // "ab" = 97 × 31 + 98 = 3105 → 0.
  assert.deepEqual(paireLettre('ab'), PAIRES_LETTRE[0]);
  // Un nom long déborde les 32 bits : le calcul reste non signé.
  let h = 0;
  const long = 'Un pseudo assez long pour déborder 🎉';
  for (const c of long) h = Number((BigInt(h) * 31n + BigInt(c.codePointAt(0))) % 2n ** 32n);
  assert.deepEqual(paireLettre(long), PAIRES_LETTRE[h % 5]);
});

test('valeur de cadeau et sa clé', () => {
  const rose = { slug: 'rose', nom: 'Rose', en: 'Rose', coins: 1, img: '/img/cadeaux/rose.svg', ids: [5655] };
  assert.deepEqual(cadeauDe(rose), { id: 0, name: 'Rose', nom: 'Rose', img: '/img/cadeaux/rose.svg', coins: 1, ids: [5655] });
  assert.deepEqual(cadeauDe({ id: 7934, nom: 'Cœur', en: 'Heart Me', coins: 1 }), { id: 7934, name: 'Heart Me', nom: 'Cœur', img: '', coins: 1 });
  assert.equal(cleCadeau({ id: 7934, name: 'Heart Me' }), 'id7934');
  assert.equal(cleCadeau({ id: 0, name: 'Heart Me' }), 'nheart me');
  assert.equal(cleCadeau({ nom: 'Rose' }), 'nrose');
});

test('choix des cadeaux : recherche « 10 », prix, ordres', () => {
  const l = [
    { nom: 'Rose', en: 'Rose', coins: 1, recu: 5 },
    { nom: 'Beignet', en: 'Doughnut', coins: 30 },
    { nom: 'Pack 10', en: 'Pack 10', coins: 99, recu: 9 },
    { nom: 'Glace', en: 'Ice Cream Cone', coins: 10 },
    { nom: 'Lion', en: 'Lion', coins: 29999 },
    { nom: 'Perle', en: 'Pearl', coins: 100 },
  ];
  const noms = (x) => x.map((c) => c.nom);
  assert.deepEqual(noms(cadeauxMontres(l, { recherche: '10', ordre: 'moins' })), ['Glace', 'Pack 10']);
  assert.deepEqual(noms(cadeauxMontres(l, { recherche: 'CREAM', ordre: 'moins' })), ['Glace']);
  assert.deepEqual(noms(cadeauxMontres(l, { recherche: 'beignét' })), ['Beignet']);
  for (const [prix, attendu] of [
    ['1', ['Rose']],
    ['10', ['Glace']],
    ['11-99', ['Beignet', 'Pack 10']],
    ['100-999', ['Perle']],
    ['1000+', ['Lion']],
    ['tous', ['Rose', 'Glace', 'Beignet', 'Pack 10', 'Perle', 'Lion']],
  ])
    assert.deepEqual(noms(cadeauxMontres(l, { prix, ordre: 'moins' })), attendu, prix);
  // Déjà reçus : dernier reçu d'abord, puis les moins chers.
  assert.deepEqual(noms(cadeauxMontres(l, { ordre: 'recus' })), ['Pack 10', 'Rose', 'Glace', 'Beignet', 'Perle', 'Lion']);
  assert.deepEqual(noms(cadeauxMontres(l, { ordre: 'plus' })).slice(0, 2), ['Lion', 'Perle']);
  const beaucoup = Array.from({ length: 2000 }, (_, i) => ({ nom: 'c' + i, coins: i }));
  assert.equal(cadeauxMontres(beaucoup).length, 1500);
});

test('case du curseur : de min à dix fois max', () => {
  for (const [v, attendu] of [
    [5000, 1000],
    [1000, 1000],
    [250, 250],
    [-3, 0],
    ['abc', 0],
  ])
    assert.equal(bornerCurseur(v, 0, 100), attendu, String(v));
  assert.equal(bornerCurseur(0, 1, 200), 1);
});

test('couleurs : lecture et écriture avec opacité', () => {
  assert.deepEqual(lireCouleur('#ABC'), { hex: '#aabbcc', alpha: 1 });
  assert.deepEqual(lireCouleur('rgba(255, 0, 16, 0.5)'), { hex: '#ff0010', alpha: 0.5 });
  assert.equal(lireCouleur('bleu'), null);
  assert.equal(ecrireCouleur('#ff0010', 0.5), 'rgba(255,0,16,0.5)');
  assert.equal(ecrireCouleur('#ff0010', 1), '#ff0010');
});

test('nomLisible, nouvel élément et groupes de dix', () => {
  assert.equal(nomLisible('/medias/0123456789-mon%20son.mp3'), 'mon son.mp3');
  assert.equal(nomLisible('/medias/abcdef0123-x.png?v=2'), 'x.png');
  assert.equal(nomLisible('https://h/a/ABCDEF012-x.png'), 'ABCDEF012-x.png');
  assert.equal(nomLisible('/medias/%E2%9C%93%ZZ.mp3'), '%E2%9C%93%ZZ.mp3');
  const champs = [
    { cle: 'n', type: 'nombre', min: 3 },
    { cle: 'z', type: 'nombre' },
    { cle: 'c', type: 'couleur' },
    { cle: 't', type: 'texte' },
    { cle: 'o.l', type: 'liste', defaut: ['a'] },
  ];
  const e = nouvelElement(champs);
  assert.deepEqual(e, { n: 3, z: 0, c: '#7a5cff', t: '', o: { l: ['a'] } });
  e.o.l.push('b');
  assert.deepEqual(champs[4].defaut, ['a'], 'défaut copié en profondeur');
  assert.deepEqual(groupesDeDix(23), [
    { debut: 1, fin: 10 },
    { debut: 11, fin: 20 },
    { debut: 21, fin: 23 },
  ]);
});
