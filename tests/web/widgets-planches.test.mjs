// Planches de cadeaux et enchaînements sous node --test : format et mise en
// page (la même pour la page et l'éditeur), modèles, cases allumées, adresses
// des cadres et entrées d'un enchaînement.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import {
  adresseCadre,
  contextePage,
  entreesValides,
  idMontrable,
  Tour,
  tourPlanche,
} from '../../web/overlay/lib/enchainement-vue.js';
import {
  casesAllumees,
  dessinerPlanche,
  finirLigne,
  lignesTexte,
  miseEnPage,
  MODELES,
  modele,
  modeleTexte,
  nouveauBloc,
  placesCases,
  SORTES_BLOC,
  sousPoint,
  taillePlanche,
} from '../../web/overlay/lib/planche.js';
import { configDe } from '../../web/overlay/lib/regles.js';

const lireJson = (chemin) => JSON.parse(readFileSync(new URL(chemin, import.meta.url), 'utf8'));
const EXEMPLE = lireJson('../fixtures/planche-exemple.json');
const CATALOGUE = lireJson('../../web/cadeaux-tiktok.json').cadeaux;
const rect = (r) => [r.x, r.y, r.l, r.h].map((v) => Math.round(v * 100) / 100);

test('mise en page de la planche d’exemple : blocs, places des cases, zones', () => {
  const m = miseEnPage(EXEMPLE);
  assert.deepEqual([m.l, m.h], [1080, 1920]);
  assert.deepEqual(m.blocs.map((b) => [b.index, b.bloc.id]), [[0, 'bonus'], [1, 'tableau'], [2, 'wl'], [3, 'titre']], 'null sauté');
  const [bonus, tableau, wl, titre] = m.blocs;
  // Colonne : titre de 48, cases de 300 × 126, écart 20 ; la case « place 3 »
  // garde sa place, les autres prennent les premières libres.
  assert.deepEqual(rect(bonus), [40, 200, 300, 612]);
  assert.deepEqual(rect(bonus.titre), [40, 200, 300, 48]);
  assert.equal(bonus.emplacements.length, 4);
  assert.deepEqual(bonus.cases.map((c) => [c.index, c.place, ...rect(c)]), [
    [0, 0, 40, 248, 300, 126],
    [1, 1, 40, 394, 300, 126],
    [2, 3, 40, 686, 300, 126],
  ]);
  // Tableau 6 × 3 : une place prise deux fois ou hors grille va à la première libre.
  assert.deepEqual(rect(tableau), [40, 1200, 1000, 602.5]);
  assert.equal(tableau.emplacements.length, 18);
  assert.deepEqual(tableau.cases.map((c) => [c.place, c.x, c.y]), [[5, 890, 1200], [0, 40, 1200], [1, 210, 1200]]);
  // Placements : celui du bloc pour toutes ses cases, celui d'une case pour elle.
  const [c0, , c2] = tableau.cases;
  assert.deepEqual([c0.zones.texte.cx, c0.zones.texte.cy, c0.zones.texte.taille], [965, 1368.75, 37.5]);
  assert.deepEqual([c2.zones.texte.cx, c2.zones.texte.cy], [247.5, 1293.75]);
  assert.equal(c0.zones.cadeau.l, 108, 'images du bloc à 1,5');
  assert.ok(Math.abs(c2.zones.image.l - 118.8) < 1e-9, 'et l’image de la case à 2 en plus');
  // WIN / LOSE : deux cases de 390 × 234 sous un titre à 1,5.
  assert.deepEqual(rect(wl), [140, 900, 800, 306]);
  assert.deepEqual(wl.cases.map((c) => [c.cas.texte, ...rect(c)]), [['LOSE', 550, 972, 390, 234], ['WIN', 140, 972, 390, 234]]);
  assert.ok(Math.abs(wl.cases[0].zones.texte.taille - 105.3) < 1e-9);
  // Texte : deux lignes de 80 px.
  assert.deepEqual(rect(titre), [108, 60, 864, 200]);
  // Ce qui est sous un point : la case, sinon le bloc.
  assert.deepEqual(sousPoint(m, 45, 250), { bloc: 0, cas: 0 });
  assert.deepEqual(sousPoint(m, 45, 215), { bloc: 0, cas: -1 });
  assert.deepEqual(sousPoint(m, 900, 1210), { bloc: 1, cas: 0 });
  assert.equal(sousPoint(m, 1070, 10), null);
});

test('mise en page : formats, valeurs illisibles, grille qui s’allonge pour ses cases', () => {
  assert.deepEqual(taillePlanche({ format: 'paysage' }), { l: 1920, h: 1080 });
  for (const f of [undefined, 'portrait', 'carre', 3]) assert.deepEqual(taillePlanche({ format: f }), { l: 1080, h: 1920 });
  assert.deepEqual(miseEnPage({}).blocs, []);
  assert.deepEqual(miseEnPage({ blocs: 'non' }).blocs, []);
  const m = miseEnPage({ espacement: 'x', blocs: [{ sorte: 'colonne-droite', x: 'a', y: null, l: -5, cases: Array.from({ length: 6 }, () => ({})) }] });
  const b = m.blocs[0];
  assert.deepEqual([b.x, b.y, b.l], [0, 0, 40], 'défauts et largeur d’au moins 40');
  assert.equal(b.emplacements.length, 6, 'six cases dans une colonne de quatre : six rangées');
  assert.deepEqual(placesCases([{ place: 2 }, { place: 2 }, {}, { place: -1 }, { place: 1.5 }], 5), [2, 0, 1, 3, 4]);
  assert.deepEqual(lignesTexte('un deux trois quatre', 9, (t) => t.length), ['un deux', 'trois', 'quatre']);
  assert.deepEqual(lignesTexte('a b c d e', 1, (t) => t.length, 3), ['a', 'b', 'c d e'], 'au plus 3 lignes');
});

test('dernière ligne trop longue finie par « … » au mot près, jamais écrasée', () => {
  const long = (t) => [...t].length;
  for (const [ligne, largeur, attendu] of [
    ['qui déborde de la case', 22, 'qui déborde de la case'],
    ['qui déborde de la case', 15, 'qui déborde de…'],
    ['qui déborde de la case', 12, 'qui déborde…'],
    ['qui déborde', 6, 'qui…'],
    ['qui déborde', 3, 'qui déborde'],
    ['anticonstitutionnellement', 5, 'anticonstitutionnellement'],
  ])
    assert.equal(finirLigne(ligne, largeur, long), attendu, `${ligne} / ${largeur}`);
});

test('cases allumées : cadeau par l’identité des pages, abonnement, likes', () => {
  const cas = [
    [{ type: 'gift', gift: { id: 5655, name: 'Rose', coins: 1 } }, ['0:0', '2:1']],
    [{ type: 'gift', gift: { id: 1, name: 'EU Rose', coins: 1 } }, ['0:0', '2:1']],
    [{ type: 'gift', gift: { id: 1, name: 'EU Rose', coins: 5 } }, []],
    [{ type: 'gift', gift: { name: 'Heart Me', coins: 1 } }, ['1:0']],
    [{ type: 'gift', gift: { id: 9, name: 'cœur avec les doigts', coins: 5 } }, ['1:2']],
    [{ type: 'gift', gift: { id: 6064, name: 'GG' } }, ['1:1', '2:0']],
    [{ type: 'gift' }, []],
    [{ type: 'follow' }, ['0:1']],
    [{ type: 'like', likes: { count: 3 } }, ['0:2']],
    [{ type: 'share' }, []],
    [null, []],
  ];
  for (const [evt, attendu] of cas) assert.deepEqual(casesAllumees(EXEMPLE, evt).map((c) => `${c.bloc}:${c.cas}`), attendu, JSON.stringify(evt));
});

test('modèles : Bonus / Malus, Tableau 3 × 6, WIN / LOSE et Vide, dans la planche pour chaque format', () => {
  assert.deepEqual(MODELES.map((m) => m.nom), ['Bonus / Malus', 'Tableau 3 × 6', 'WIN / LOSE', 'Vide']);
  const avecImage = new Set(CATALOGUE.filter((c) => c.img).map((c) => c.img));
  for (const format of ['portrait', 'paysage']) {
    for (const { id } of MODELES) {
      const p = modele(id, { format, catalogue: CATALOGUE });
      assert.equal(p.format, format);
      const m = miseEnPage(p);
      for (const b of m.blocs) {
        assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.l <= m.l && b.y + b.h <= m.h, `${id} ${format} : ${b.bloc.id} dans la planche`);
        for (const c of b.cases) if (c.cas.cadeau) assert.ok(avecImage.has(c.cas.cadeau.img), 'seulement des cadeaux avec image');
      }
      // Les blocs ne se chevauchent pas.
      for (const a of m.blocs)
        for (const b of m.blocs)
          if (a !== b) assert.ok(a.x + a.l <= b.x || b.x + b.l <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y, `${id} ${format}`);
    }
  }
  const bm = modele('bonus-malus', { catalogue: CATALOGUE });
  assert.deepEqual(bm.blocs.map((b) => [b.sorte, b.titre, b.cases.length]), [['colonne-gauche', 'BONUS', 4], ['colonne-droite', 'MALUS', 4]]);
  assert.deepEqual(bm.blocs[0].cases[0].cadeau, { id: 5655, name: 'Rose', nom: 'Rose', img: '/img/cadeaux/rose.svg', coins: 1 });
  assert.ok(bm.blocs[1].cases.every((c) => c.sens === 'moins'));
  const t = modele('tableau', { catalogue: CATALOGUE }).blocs[0];
  assert.deepEqual([t.sorte, t.cases.length, t.cases.map((c) => c.place).join()], ['tableau', 18, [...Array(18).keys()].join()]);
  assert.equal(t.cases.filter((c) => c.cadeau).length, 11, 'les onze cadeaux dessinés, les autres cases à choisir');
  const wl = modele('winlose', { catalogue: CATALOGUE }).blocs[0];
  assert.deepEqual(wl.cases.map((c) => [c.texte, c.sens, c.cadeau.name]), [['WIN', 'plus', 'Rose'], ['LOSE', 'moins', 'GG']]);
  assert.deepEqual(modele('vide').blocs, []);
  assert.equal(modele('tableau').blocs[0].cases[0].cadeau, null, 'sans catalogue, aucun cadeau');
  for (const sorte of SORTES_BLOC) assert.equal(nouveauBloc(sorte, {}, 'x').sorte, sorte);
  const neon = modeleTexte('neon', { format: 'paysage' });
  assert.deepEqual([neon.nom, neon.config.format, neon.config.blocs.map((b) => [b.sorte, b.style, b.texte])], ['Texte Néon', 'paysage', [['texte', 'neon', 'Néon']]]);
  assert.equal(modeleTexte('inconnu').nom, 'Texte Net', 'un style inconnu : le premier');
  assert.equal(nouveauBloc('inconnu'), null);
});

test('dessin : chaque case remplie, ses textes écrits, l’éclat sur la case allumée', () => {
  // Un contexte 2D qui note ce qu'on lui demande.
  const notes = { remplissages: 0, textes: [], ombres: [] };
  const g = new Proxy({}, {
    get: (o, k) => {
      if (k === 'fill') return () => notes.remplissages++;
      if (k === 'fillText') return (t) => notes.textes.push(t);
      if (k === 'measureText') return (t) => ({ width: t.length * 8 });
      return k in o ? o[k] : () => {};
    },
    set: (o, k, v) => {
      if (k === 'shadowBlur' && v > 0) notes.ombres.push(v);
      o[k] = v;
      return true;
    },
  });
  dessinerPlanche(g, EXEMPLE, { lueur: (b, c) => (b === 2 && c === 1 ? 1 : 0) });
  assert.equal(notes.remplissages, 8, 'trois + trois + deux cases');
  for (const t of ['BONUS', 'WIN / LOSE', '+1 point', 'ABONNE-TOI', '100 likes', 'WIN', 'LOSE', 'Ce soir', 'les cadeaux', '?', '+', '♥'])
    assert.ok(notes.textes.includes(t), t);
  assert.deepEqual(notes.ombres, [40], 'une seule case brille');
});

test('enchaînements : lui-même et les englobants sautés, ids hostiles en un seul segment encodé', () => {
  const page = { soi: 'seq-a', apercu: false, dans: ['seq-z'] };
  const etapes = [
    { overlay: 'seq-a', secondes: 3 }, { overlay: '.' }, { overlay: '..' }, { overlay: '' }, { overlay: '  ' }, null, 'b', {},
    { overlay: 'seq-z' },
    { overlay: 'planche-1', secondes: 0.2 },
    { overlay: '../api/reglages', secondes: 'x' },
    { overlay: 'a/b?c=1#d' },
    { overlay: '%2e%2e' },
    { overlay: 'x,y' },
  ];
  const e = entreesValides(etapes, page, 7);
  assert.deepEqual(e.map((x) => [x.overlay, x.secondes]), [['planche-1', 1], ['../api/reglages', 7], ['a/b?c=1#d', 7], ['%2e%2e', 7], ['x,y', 7]]);
  for (const x of e) {
    const u = new URL(x.adresse, 'http://127.0.0.1:8800');
    const segments = u.pathname.split('/');
    assert.equal(segments.length, 3, x.adresse);
    assert.deepEqual([segments[1], decodeURIComponent(segments[2])], ['o', x.overlay]);
    assert.equal(u.hash, '');
    // Le cadre connaît ses englobants : la page puis ceux d'avant.
    assert.deepEqual(contextePage(u.pathname, u.search).dans, ['seq-z', 'seq-a']);
    assert.equal(contextePage(u.pathname, u.search).soi, x.overlay);
  }
  // La boucle A → B → A : la page B ouverte depuis A saute A.
  const depuisA = entreesValides([{ overlay: 'B' }], { soi: 'A' })[0].adresse;
  const u = new URL(depuisA, 'http://h');
  const pageB = contextePage(u.pathname, u.search);
  assert.deepEqual(pageB, { soi: 'B', apercu: false, seul: false, dans: ['A'] });
  assert.deepEqual(entreesValides([{ overlay: 'A' }, { overlay: 'C' }], pageB).map((x) => x.overlay), ['C']);
  // Aperçu : les cadres sur la page muette.
  assert.equal(entreesValides([{ overlay: 'p' }], { soi: 's', apercu: true })[0].adresse, '/o/p/apercu?dans=s');
  assert.equal(adresseCadre('p'), '/o/p');
  assert.equal(idMontrable(42), '42');
  assert.equal(adresseCadre({}), null);
});

test('planche enchaînée : ses suivantes chargées seules, jamais depuis une planche seule', () => {
  const page = { soi: 'p1', apercu: false, dans: [] };
  const e = { actif: true, secondes: 8, suivantes: [{ overlay: 'p2', secondes: 4 }, { overlay: 'p1' }, { overlay: '..' }, { overlay: 'p 3' }] };
  assert.deepEqual(tourPlanche(e, page).map((x) => [x.overlay, x.secondes, x.adresse]), [
    ['', 8, ''],
    ['p2', 4, '/o/p2?seul=1'],
    ['p 3', 8, '/o/p%203?seul=1'],
  ]);
  assert.deepEqual(tourPlanche(e, { ...page, seul: true }), [], 'seul=1 coupe son enchaînement');
  assert.deepEqual(tourPlanche({ ...e, actif: false }, page), []);
  assert.deepEqual(tourPlanche({ suivantes: [{ overlay: 'p1' }] }, page), [], 'sans suivante valide, pas de tour');
  assert.deepEqual(tourPlanche(undefined, page), []);
  assert.equal(tourPlanche(EXEMPLE.enchainement, { soi: 'x' })[1].adresse, '/o/planche-2?seul=1');
  assert.deepEqual(contextePage('/o/p2', '?seul=1'), { soi: 'p2', apercu: false, seul: true, dans: [] });
  assert.deepEqual(contextePage('/o/demo/planche-cadeaux/kyvite', ''), { soi: '', apercu: false, seul: false, dans: [] });

  const t = new Tour(3);
  assert.deepEqual([t.suivant(), t.suivant(), t.suivant(), t.precedent(), t.precedent()], [1, 2, 0, 2, 1]);
  t.taille(1);
  assert.deepEqual([t.courant, t.suivant(), t.precedent()], [0, 0, 0]);
});

test('planche et enchaînement : descriptions du catalogue', async () => {
  const planche = (await import('../../web/overlay/widgets/planche-cadeaux.js')).default;
  const suite = (await import('../../web/overlay/widgets/enchainement-overlays.js')).default;
  assert.deepEqual([planche.type, planche.nom, planche.categorie, planche.editeur], ['planche-cadeaux', 'Planche de cadeaux', 'utilitaires', true]);
  assert.deepEqual([suite.type, suite.nom, suite.categorie, suite.cache], ['enchainement-overlays', 'Enchaînement de planches', 'utilitaires', true]);
  assert.deepEqual(planche.actions, []);
  assert.deepEqual(suite.actions.map((a) => [a.id, a.op]), [['suivant', undefined], ['precedent', undefined]]);
  // Les blocs d'une planche remplacent ceux du modèle par défaut, jamais mêlés.
  assert.deepEqual(configDe(planche, 'kyvite', { blocs: [] }).blocs, []);
  assert.equal(configDe(planche, 'classique-clair', {}).theme, 'clair');
  assert.equal(configDe(suite, 'kyvite', {}).secondesDefaut, 5);
});
