// Pointeur de l'éditeur de planches sous node : ordre du toucher (flèches,
// poignée, éléments de la case choisie, cases, places vides, textes qui
// débordent, titres, blocs à 16 px d'écran près), déplacement d'une case,
// place d'un élément, molette et ses bornes.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { miseEnPage } from '../../web/overlay/lib/planche.js';
import { cibleMolette, cransMolette, deplacerCase, flechesCase, placementDans, redimensionner, texteMolette, toucher, valeurMolette } from '../../web/js/planche-pointeur.js';

// Mesure sans toile : un demi-corps par caractère.
const g = {
  font: '',
  measureText(t) {
    return { width: t.length * Number(/(\d+)px/.exec(this.font)[1]) * 0.5 };
  },
};

// Tableau 6 × 3 à (40, 1000), largeur 1000, titre : cases de 153,3 × 191,7,
// rangées à 1048, 1255,7 et 1463,3 ; colonnes tous les 169,3 px.
const planche = {
  format: 'portrait',
  blocs: [
    {
      id: 't',
      sorte: 'tableau',
      x: 40,
      y: 1000,
      l: 1000,
      colonnes: 6,
      lignes: 3,
      titre: 'Titre',
      cases: [
        { texte: 'A', place: 0 },
        { texte: 'un texte assez long pour trois lignes', image: '/medias/moi.png', place: 1, placement: { texte: { x: 0.5, y: 1.3 } } },
        { texte: 'C', place: 11 },
      ],
    },
  ],
};
const mise = miseEnPage(planche);

test('toucher : chaque chose à sa place dans l’ordre, selon la sélection (échelle 0,5)', () => {
  const cas = [
    // [nom, point, choix, attendu]
    ['flèche droite de la case choisie, au-dessus de la case voisine', [212, 1144], { bloc: 0, cas: 0 }, { sorte: 'fleche', dir: 'droite', place: 1 }],
    ['flèche du bas : une rangée plus bas', [116, 1258], { bloc: 0, cas: 0 }, { sorte: 'fleche', dir: 'bas', place: 6 }],
    ['sans sélection, la même flèche est une place vide', [116, 1258], null, { sorte: 'place', place: 6 }],
    ['poignée ronde du bloc choisi, avant sa dernière place vide', [1035, 1650], { bloc: 0, cas: -1 }, { sorte: 'poignee' }],
    ['poignée aussi quand une case du bloc est choisie', [1035, 1650], { bloc: 0, cas: 0 }, { sorte: 'poignee' }],
    ['même point sans sélection : place vide', [1035, 1650], null, { sorte: 'place', place: 17 }],
    ['cadeau de la case choisie', [116, 1109], { bloc: 0, cas: 0 }, { sorte: 'element', quoi: 'cadeau', cas: 0 }],
    ['texte de la case choisie', [116, 1197], { bloc: 0, cas: 0 }, { sorte: 'element', quoi: 'texte', texte: true }],
    ['image de la case choisie', [332, 1073], { bloc: 0, cas: 1 }, { sorte: 'element', quoi: 'image' }],
    ['la même image, case pas choisie : la case', [332, 1073], { bloc: 0, cas: 0 }, { sorte: 'case', cas: 1, texte: false }],
    ['case choisie hors de ses éléments : la case', [45, 1052], { bloc: 0, cas: 0 }, { sorte: 'case', cas: 0 }],
    ['texte d’une case pas choisie : la case, sur un texte', [116, 1197], null, { sorte: 'case', cas: 0, texte: true }],
    ['texte qui déborde entre deux rangées', [286, 1247], null, { sorte: 'debord', cas: 1, texte: true }],
    ['titre du bloc', [540, 1020], null, { sorte: 'titre', cas: -1, texte: true }],
    ['à 10 px de planche du bloc (20 px d’écran près)', [30, 1100], null, { sorte: 'bloc', texte: false }],
    ['à 40 px de planche : rien', [0, 1100], null, null],
  ];
  for (const [nom, [x, y], choix, attendu] of cas) {
    const t = toucher(planche, mise, x, y, { choix, echelle: 0.5, g });
    if (attendu === null) assert.equal(t, null, nom);
    else for (const [k, v] of Object.entries(attendu)) assert.equal(t?.[k], v, `${nom} : ${k} (${JSON.stringify(t)})`);
  }
});

test('flèches : gauche et droite restent sur la rangée, haut et bas dans la grille', () => {
  const b = mise.blocs[0];
  const dirs = (b, k) => flechesCase(b, k).map((f) => `${f.dir}:${f.place}`);
  assert.deepEqual(dirs(b, b.cases[0]), ['droite:1', 'bas:6']);
  assert.deepEqual(dirs(b, b.cases[2]), ['gauche:10', 'haut:5', 'bas:17']);
  const col = miseEnPage({ blocs: [{ sorte: 'colonne-gauche', x: 0, y: 0, l: 300, cases: [{}, {}] }] }).blocs[0];
  assert.deepEqual(dirs(col, col.cases[0]), ['bas:1']);
  assert.deepEqual(dirs(col, col.cases[1]), ['haut:0', 'bas:2']);
});

test('une case menée d’une place : échangée avec sa voisine, les autres figées ; hors grille refusé', () => {
  const bloc = () => ({ sorte: 'tableau', colonnes: 6, lignes: 3, cases: [{ t: 'a' }, { t: 'b' }, { t: 'c' }] });
  const places = (b) => b.cases.map((c) => `${c.t}${c.place}`).join(' ');
  const cas = [
    [2, 0, true, 'a2 b1 c0'],
    [0, 10, true, 'a10 b1 c2'],
    [1, 18, false, null],
    [1, -1, false, null],
    [1, 1, false, null],
  ];
  for (const [i, place, bouge, attendu] of cas) {
    const b = bloc();
    assert.equal(deplacerCase(b, i, place), bouge, `case ${i} vers ${place}`);
    if (attendu) assert.equal(places(b), attendu);
  }
});

test('élément posé : fractions de la case, une demi-case de débord au plus', () => {
  const k = { x: 100, y: 200, l: 200, h: 100 };
  assert.deepEqual(placementDans(k, 150, 275), { x: 0.25, y: 0.75 });
  assert.deepEqual(placementDans(k, -500, 1000), { x: -0.5, y: 1.5 });
});

test('molette : ce qu’elle change, × 1,05 par cran, bornes, crans', () => {
  const texte = { sorte: 'texte' };
  const tab = { sorte: 'tableau' };
  const surCase = { sorte: 'case', cas: 2, texte: false };
  const cas = [
    // [bloc, touché, Maj, valeur, crans, clé, attendu]
    [texte, { sorte: 'bloc', cas: -1 }, false, 96, 1, 'taille', 101],
    [texte, { sorte: 'bloc', cas: -1 }, true, 399, 3, 'taille', 400],
    [texte, { sorte: 'bloc', cas: -1 }, false, 12, -1, 'taille', 12],
    [texte, { sorte: 'bloc', cas: -1 }, false, undefined, 0, 'taille', 72],
    [tab, { sorte: 'case', cas: 0, texte: true }, true, 1, 1, 'echelleTextes', 1.05],
    [tab, { sorte: 'titre', cas: -1, texte: true }, false, 2.9, 3, 'echelleTextes', 3],
    [tab, { sorte: 'debord', cas: 1, texte: true }, false, 0.31, -2, 'echelleTextes', 0.3],
    [tab, surCase, true, 3.9, 1, 'echelleImage', 4],
    [tab, surCase, true, 0.2, -1, 'echelleImage', 0.2],
    [tab, surCase, false, 2.9, 1, 'echelleImages', 3],
    [tab, { sorte: 'bloc', cas: -1 }, true, 'abc', -1, 'echelleImages', 0.952],
    [tab, { sorte: 'bloc', cas: -1 }, false, 0.2, -1, 'echelleImages', 0.2],
  ];
  for (const [bloc, t, maj, valeur, crans, cle, attendu] of cas) {
    const c = cibleMolette(t, bloc, maj);
    assert.equal(c.cle, cle, JSON.stringify(t));
    assert.equal(valeurMolette(c, valeur, crans), attendu, `${cle} ${valeur} ${crans}`);
  }
  assert.equal(cibleMolette(surCase, tab, true).ou, 'cas');
  assert.equal(cibleMolette(null, tab), null);
  assert.deepEqual([[100, 0], [-250, 0], [4, 0], [3, 1], [-1, 2], [0, 0]].map(([d, m]) => cransMolette(d, m)), [-1, 3, -1, -1, 1, 0]);
  assert.equal(texteMolette({ cle: 'taille' }, 101), '101 px');
  assert.equal(texteMolette({ cle: 'echelleImages' }, 1.1025), '× 1,10');
});

test('poignée : la largeur suit, 40 px au moins ; un texte grandit d’autant, 400 au plus', () => {
  assert.deepEqual(redimensionner({ sorte: 'tableau', l: 1000 }, -120.4), { l: 880 });
  assert.deepEqual(redimensionner({ sorte: 'tableau', l: 100 }, -500), { l: 40 });
  assert.deepEqual(redimensionner({ sorte: 'texte', l: 800, taille: 96 }, 400), { l: 1200, taille: 144 });
  assert.deepEqual(redimensionner({ sorte: 'texte', l: 800, taille: 300 }, 800), { l: 1600, taille: 400 });
});
