// Règles pures du moteur des overlays, sous node --test.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  apresFermeture,
  configDe,
  delaiInfos,
  dureeTest,
  estObjet,
  filtreSansFlou,
  fusion,
  imageSure,
  imagesSansFlou,
  libellePoints,
  lireAdresse,
  reveilPar,
} from '../../web/overlay/lib/regles.js';

test('fusion : objets fusionnés, listes entières, rien de partagé', () => {
  const a = { couleurs: { fond: '#000', texte: '#fff' }, liste: [1, 2, 3], n: 1 };
  const b = { couleurs: { texte: '#f00' }, liste: [9], n: undefined, x: { y: { z: 1 } } };
  const r = fusion(a, null, 'texte', [1], b);
  assert.deepEqual(r, { couleurs: { fond: '#000', texte: '#f00' }, liste: [9], n: undefined, x: { y: { z: 1 } } });
  r.couleurs.fond = 'changé';
  r.liste.push(10);
  r.x.y.z = 2;
  assert.equal(a.couleurs.fond, '#000');
  assert.deepEqual(b.liste, [9]);
  assert.equal(b.x.y.z, 1);
  // Une liste dans une liste non plus n'est pas partagée.
  const profond = { l: [{ k: [1] }] };
  const c = fusion(profond);
  c.l[0].k.push(2);
  assert.deepEqual(profond.l[0].k, [1]);
  // Un objet remplace une liste et l'inverse.
  assert.deepEqual(fusion({ v: [1] }, { v: { a: 1 } }), { v: { a: 1 } });
  assert.deepEqual(fusion({ v: { a: 1 } }, { v: [1] }), { v: [1] });
  // Une clé __proto__ d'un paquet partagé ne touche pas aux prototypes.
  const piege = fusion(JSON.parse('{"__proto__": {"pollue": true}}'));
  assert.equal({}.pollue, undefined);
  assert.equal(piege.pollue, undefined);
});

test('configDe : défauts, habit (le premier si inconnu), réglages du streamer', () => {
  const widget = {
    defaut: { titre: 'Likes', couleurs: { fond: '#111', texte: '#fff' }, tailles: [1, 2] },
    skins: [
      { id: 'kyvite', nom: 'Kyvite', config: { couleurs: { fond: '#222' } } },
      { id: 'clair', nom: 'Clair', config: { couleurs: { fond: '#eee', texte: '#000' } } },
    ],
  };
  const perso = { titre: 'Mes likes', tailles: [3] };
  assert.deepEqual(configDe(widget, 'clair', perso), { titre: 'Mes likes', couleurs: { fond: '#eee', texte: '#000' }, tailles: [3] });
  for (const inconnu of ['nexiste-pas', '', undefined])
    assert.deepEqual(configDe(widget, inconnu, perso).couleurs, { fond: '#222', texte: '#fff' }, String(inconnu));
  assert.deepEqual(configDe({ defaut: { a: 1 } }, 'x', null), { a: 1 });
  assert.deepEqual(configDe(null, 'x', { a: 2 }), { a: 2 });
  assert.equal(estObjet([]), false);
  assert.equal(estObjet(null), false);
  assert.equal(estObjet({}), true);
});

test("règle des images : proxy pour l'extérieur, refus du reste", () => {
  const cas = [
    ['', ''],
    [null, ''],
    ['https://p16.exemple.com/a b.webp?x=1&y=2', '/img?u=' + encodeURIComponent('https://p16.exemple.com/a b.webp?x=1&y=2')],
    ['HTTP://exemple.com/a.png', '/img?u=' + encodeURIComponent('HTTP://exemple.com/a.png')],
    ['/medias/images/rose.png', '/medias/images/rose.png'],
    ['/img/cadeaux/rose.svg', '/img/cadeaux/rose.svg'],
    ['//exemple.com/a.png', ''],
    ['/\\exemple.com/a.png', ''],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['data:text/html,<script>', ''],
    ['blob:http://127.0.0.1:8850/1234', 'blob:http://127.0.0.1:8850/1234'],
    ['javascript:alert(1)', ''],
    ['ftp://exemple.com/a.png', ''],
    ['file:///etc/passwd', ''],
    ['rose.png', ''],
  ];
  for (const [entree, attendu] of cas) assert.equal(imageSure(entree), attendu, String(entree));
  // Page ouverte d'un fichier ou démo sans serveur : l'adresse passe telle quelle.
  assert.equal(imageSure('https://exemple.com/a.png', { direct: true }), 'https://exemple.com/a.png');
  assert.equal(imageSure('//exemple.com/a.png', { direct: true }), '');
});

test('libellé des points : jamais une monnaie', () => {
  const cas = [
    ['€', 'points'], ['euros', 'points'], ['USD', 'points'], ['  Euro  ', 'points'], ['$', 'points'],
    ['£', 'points'], ['Dollars', 'points'], ['EUR', 'points'], ['50 eur', 'points'], ['', 'points'],
    ['   ', 'points'], [undefined, 'points'], ['  pièces ', 'pièces'], ['diamants', 'diamants'],
    // « eur » au milieu d'un mot n'est pas une monnaie.
    ['fleurs', 'fleurs'],
  ];
  for (const [entree, attendu] of cas) assert.equal(libellePoints(entree), attendu, String(entree));
});

test("durée d'un test : 10 s sans durée ou à 0, sinon bornée à 3..60 s", () => {
  const cas = [[0, 10000], [1, 3000], [120, 60000], [undefined, 10000], [null, 10000], ['abc', 10000],
    [3, 3000], [60, 60000], [7.5, 7500], [-5, 3000], ['20', 20000]];
  for (const [s, ms] of cas) assert.equal(dureeTest(s), ms, String(s));
});

test('compte des échecs du flux : quatre fermetures muettes avec un serveur qui répond', () => {
  let echecs = 0;
  const delais = [];
  let sse = false;
  for (let i = 0; i < 4; i++) {
    const s = apresFermeture(echecs, false, true);
    ({ echecs, sse } = s);
    delais.push(s.delai);
    if (i < 3) assert.equal(sse, false, `fermeture ${i + 1}`);
  }
  assert.equal(sse, true);
  assert.deepEqual(delais, [1000, 2000, 3000, 4000]);
  // Programme arrêté : rien ne compte, reprise chaque seconde, jamais SSE.
  for (let i = 0; i < 20; i++) {
    const s = apresFermeture(2, false, false);
    assert.deepEqual(s, { echecs: 2, sse: false, delai: 2000 });
  }
  assert.deepEqual(apresFermeture(0, false, false), { echecs: 0, sse: false, delai: 1000 });
  // Un message reçu remet le compte à zéro ; la pause plafonne à 5 s.
  assert.deepEqual(apresFermeture(3, true, true), { echecs: 0, sse: false, delai: 1000 });
  assert.equal(apresFermeture(9, false, false).delai, 5000);
  assert.deepEqual([1, 2, 12, 13, 50].map(delaiInfos), [800, 1600, 9600, 10000, 10000]);
});

test('réveil : commandes, états et événements qui comptent', () => {
  const oui = [{ t: 'commande' }, { t: 'etat' }, { t: 'evt', d: { type: 'gift' } }, { t: 'evt', d: { type: 'follow' } }];
  const non = [{ t: 'donnees' }, { t: 'config' }, null,
    ...['like', 'chat', 'join', 'viewers', 'emote', 'social', 'roomUser'].map((type) => ({ t: 'evt', d: { type } }))];
  for (const m of oui) assert.equal(reveilPar(m), true, JSON.stringify(m));
  for (const m of non) assert.equal(reveilPar(m), false, JSON.stringify(m));
});

test("adresse de la page : démos, page en direct, aperçu", () => {
  const cas = [
    ['/o/abc', '', { id: 'abc', apercu: false }],
    ['/o/abc/apercu', '', { id: 'abc', apercu: true }],
    ['/o/a%20b', '', { id: 'a b', apercu: false }],
    ['/o/demo/compteur-likes/varda', '', { demo: true, type: 'compteur-likes', skin: 'varda', vignette: false, sansServeur: false }],
    ['/o/demo/compteur-likes/varda/vignette', '', { demo: true, type: 'compteur-likes', skin: 'varda', vignette: true, sansServeur: false }],
    ['/overlay/overlay.html', '#demo/minuteur/kyvite/vignette', { demo: true, type: 'minuteur', skin: 'kyvite', vignette: true, sansServeur: true }],
    ['/o/demo/../x', '', null],
    ['/o/demo/Majuscules/x', '', null],
    ['/o/abc/infos', '', null],
    ['/o', '', null],
    ['/o/%E0%A4%A', '', null],
  ];
  for (const [chemin, fragment, attendu] of cas) assert.deepEqual(lireAdresse(chemin, fragment), attendu, chemin + fragment);
});

test('animations sans flou ni ombre animés', () => {
  assert.equal(filtreSansFlou('blur(4px) brightness(1.2)'), 'brightness(1.2)');
  assert.equal(filtreSansFlou('drop-shadow(0 0 6px rgba(0, 0, 0, 0.5)) saturate(2)'), 'saturate(2)');
  assert.equal(filtreSansFlou('brightness(2)'), 'brightness(2)');
  // Tous les filtres deviennent vides : la propriété part, le reste reste.
  assert.deepEqual(
    imagesSansFlou([{ filter: 'blur(0px)', opacity: 0, transform: 'scale(0.5)' }, { filter: 'blur(8px)', opacity: 1 }]),
    [{ opacity: 0, transform: 'scale(0.5)' }, { opacity: 1 }],
  );
  assert.deepEqual(imagesSansFlou([{ filter: 'blur(2px) brightness(2)' }, { filter: 'blur(0)' }]), [
    { filter: 'brightness(2)' },
    { filter: 'none' },
  ]);
  assert.deepEqual(imagesSansFlou({ filter: ['drop-shadow(0 0 2px red)', 'drop-shadow(0 0 9px red)'], opacity: [0, 1] }), {
    opacity: [0, 1],
  });
  const sans = [{ opacity: 0 }, { opacity: 1 }];
  assert.equal(imagesSansFlou(sans), sans);
});
