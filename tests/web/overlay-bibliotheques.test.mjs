// Bibliothèques des overlays (fmt, sur, anim, demo, thèmes, placement) sous node --test.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import * as fmt from '../../web/overlay/lib/fmt.js';
import * as sur from '../../web/overlay/lib/sur.js';
import { File, Ressort, courbes } from '../../web/overlay/lib/anim.js';
import * as demo from '../../web/overlay/lib/demo.js';
import { lireDecor, piecesDecor, THEMES_JEUX } from '../../web/overlay/lib/themes-jeux.js';
import { cadres, cleElement, echelle, empreinteEcran, tailleToile } from '../../web/overlay/lib/placement.js';

const NB = '\u00a0';

test('fmt.nombre et fmt.court', () => {
  const nombres = [[15368, `15${NB}368`], [0, '0'], [999, '999'], [1234567, `1${NB}234${NB}567`], [-15368, `-15${NB}368`],
    [12.5, '12,5'], [3.14159, '3,14'], ['abc', '0'], [NaN, '0'], [-0.001, '0']];
  for (const [n, t] of nombres) assert.equal(fmt.nombre(n), t, String(n));
  const courts = [[9999, `9${NB}999`], [15368, `15,4${NB}k`], [10000, `10${NB}k`], [150000, `150${NB}k`],
    [999960, `1${NB}M`], [2500000, `2,5${NB}M`], [123456789, `123${NB}M`], [1e9, `1${NB}Md`], [4.56e9, `4,6${NB}Md`],
    [-25000, `-25${NB}k`], [999, '999']];
  for (const [n, t] of courts) assert.equal(fmt.court(n), t, String(n));
});

test('fmt.duree', () => {
  const cas = [[59, '0:59'], [3599, '59:59'], [3600, '1:00:00'], [0, '0:00'], [61.9, '1:01'], [-3, '0:00'],
    [90061, '25:01:01'], [undefined, '0:00']];
  for (const [s, t] of cas) assert.equal(fmt.duree(s), t, String(s));
});

test('fmt.pseudo : points de code, émojis entiers, repli', () => {
  assert.equal(fmt.pseudo({ nick: 'ABCDEFGHIJKLMNOPQ' }), 'ABCDEFGHIJKLMNO…'); // 17 → 15 + …
  assert.equal(fmt.pseudo({ nick: 'ABCDEFGHIJKLMNOP' }), 'ABCDEFGHIJKLMNOP'); // 16 : entier
  // Émojis hors du plan de base : jamais coupés en deux.
  const e = fmt.pseudo({ nick: '🔥🔥🔥🔥🔥🔥🔥🔥🔥🔥🔥🔥🔥🔥🔥🔥🔥' });
  assert.equal(e, '🔥'.repeat(15) + '…');
  assert.ok(!/[\ud800-\udbff](?![\udc00-\udfff])/.test(e));
  assert.equal(fmt.pseudo({ nick: 'Lina🌙✨ la grande' }, 8), 'Lina🌙✨ …');
  assert.equal(fmt.pseudo({ nick: '   ', unique: ' lina.mp3 ' }), 'lina.mp3');
  for (const u of [null, undefined, {}, { nick: '  ' }, { nick: 42 }]) assert.equal(fmt.pseudo(u), 'Spectateur');
});

test('fmt.gabarit, couleurs et pastilles', () => {
  const evt = {
    type: 'gift', comment: '', user: { nick: 'Lina', unique: 'lina.mp3', niveau: 12 },
    gift: { name: 'Rose', count: 5, total: 15, coins: 1 },
  };
  assert.equal(fmt.gabarit('Merci {pseudo} (@{identifiant}) pour {nombre} {cadeau}, {total} en tout, {points} {unite} !', evt, { unite: 'pts' }),
    'Merci Lina (@lina.mp3) pour 5 Rose, 15 en tout, 5 pts !');
  assert.equal(fmt.gabarit('{inconnu} {niveau}', evt), '{inconnu} 12');
  assert.equal(fmt.gabarit('{message}', { comment: 'salut <b>' }), 'salut <b>');
  assert.equal(fmt.libellePoints('€'), 'points');
  assert.deepEqual(fmt.couleurDe('Lina'), fmt.couleurDe('Lina'));
  const paires = new Set(['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'].map((n) => fmt.couleurDe(n).join()));
  assert.ok(paires.size > 2);
  const p = fmt.pastilleLettre('élodie');
  assert.ok(p.startsWith('data:image/svg+xml'));
  assert.match(decodeURIComponent(p), />É<\/text>/);
  assert.match(decodeURIComponent(fmt.pastilleLettre('<script>')), />&lt;<\/text>/);
  assert.match(decodeURIComponent(fmt.pastilleLettre('')), />\?<\/text>/);
});

test('sur : couleurs, valeurs CSS, polices', () => {
  const couleurs = [['#fff', '#fff'], ['#ffff', '#ffff'], ['#12ab34', '#12ab34'], ['#12ab34cc', '#12ab34cc'], ['#12345', ''],
    ['rgba(255, 0, 0, 0.5)', 'rgba(255, 0, 0, 0.5)'], ['hsl(200 50% 40% / 0.3)', 'hsl(200 50% 40% / 0.3)'],
    ['red', 'red'], ['var(--accent)', 'var(--accent)'], ['rgb(var(--x))', ''], ['red;background:url(x)', ''],
    ['expression(alert(1))', ''], ['url(https://x/a.png)', ''], [42, '']];
  for (const [v, r] of couleurs) assert.equal(sur.couleurSure(v), r, String(v));
  assert.equal(sur.couleurSure('url(x)', '#000'), '#000');
  assert.equal(sur.couleurSure('url(x)', 'url(y)'), '');
  const css = [['12px', '12px'], ['calc(100% - 4px)', 'calc(100% - 4px)'], ['linear-gradient(90deg, #fff, #000)', 'linear-gradient(90deg, #fff, #000)'],
    ['url(https://x/a.png)', ''], ['URL (x)', ''], ['expression(alert(1))', ''], ['image-set("a.png" 1x)', ''],
    ['-webkit-image-set(a 1x)', ''], ['image(a.png)', ''], ['element(#a)', ''], ['1px;color:red', ''], ['a\\62 c', ''], [3, '3']];
  for (const [v, r] of css) assert.equal(sur.valeurCssSure(v), r, String(v));
  assert.equal(sur.nomPoliceSur('Bebas Neue'), 'Bebas Neue');
  assert.equal(sur.nomPoliceSur('Inter", sans-serif; x'), '');
  assert.equal(sur.nomPoliceSur('x;', 'Inter'), 'Inter');
  assert.equal(sur.echap(`<a href="x" title='y'>&</a>`), '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;');
  assert.equal(sur.nombreSur('12', 0, 0, 10), 10);
  assert.equal(sur.nombreSur('', 5), 5);
  assert.equal(sur.nombreSur('x', 5), 5);
  assert.equal(sur.nombreSur(-3, 0, 0), 0);
});

test('sur : adresses d’images, d’url CSS et de médias', () => {
  const refusees = ['/medias/../api/reglages', '/medias/%2e%2e/api/reglages', '/a/./b', '//exemple.com/a.png', '/\\exemple.com/a.png',
    'javascript:alert(1)', 'JaVaScRiPt:alert(1)', ' javascript:alert(1)', 'data:text/html,x', 'data:image/x-icon,x', '', null, 'vbscript:x',
    '/medias//a.png'];
  for (const a of refusees) {
    assert.equal(sur.urlImageSure(a), '', `image ${a}`);
    assert.equal(sur.cssUrlSure(a), 'none', `css ${a}`);
    assert.equal(sur.urlMediaSure(a), '', `média ${a}`);
  }
  assert.equal(sur.urlImageSure('/medias/images/a.png'), '/medias/images/a.png');
  assert.equal(sur.urlImageSure('https://exemple.com/a.png'), 'https://exemple.com/a.png');
  assert.equal(sur.urlImageSure('http://exemple.com/a.png'), '');
  assert.equal(sur.urlImageSure('data:image/svg+xml;base64,AA'), 'data:image/svg+xml;base64,AA');
  assert.equal(sur.cssUrlSure('http://exemple.com/a.png'), 'url("http://exemple.com/a.png")');
  assert.equal(sur.cssUrlSure('blob:http://127.0.0.1/1'), 'url("blob:http://127.0.0.1/1")');
  // Guillemets, contre-obliques et caractères de contrôle ne ferment pas l'url.
  assert.equal(sur.cssUrlSure('https://x.fr/a"b\'c\\d\u0001.png'), 'url("https://x.fr/a%22b%27c%5Cd%01.png")');
  assert.equal(sur.urlMediaSure('/medias/sons/ding.mp3'), '/medias/sons/ding.mp3');
  assert.equal(sur.urlMediaSure('https://exemple.com/ding.mp3'), 'https://exemple.com/ding.mp3');
  assert.equal(sur.urlMediaSure('/img/ding.mp3'), '');
  assert.equal(sur.urlMediaSure('http://exemple.com/ding.mp3'), '');
});

test('anim : file bornée, un élément à la fois ; ressort qui se pose', async () => {
  const traites = [];
  let enCours = 0;
  let maxEnCours = 0;
  let liberer;
  const f = new File(async (x) => {
    enCours++;
    maxEnCours = Math.max(maxEnCours, enCours);
    traites.push(x);
    if (x === 0) await new Promise((r) => (liberer = r));
    enCours--;
  }, 3);
  for (let i = 0; i < 6; i++) f.ajouter(i);
  // 0 en cours ; 1 et 2 tombés, les 3 derniers attendent.
  assert.equal(f.taille, 3);
  liberer();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(traites, [0, 3, 4, 5]);
  assert.equal(maxEnCours, 1);

  const r = new Ressort(0);
  r.cible = 100;
  let pas = 0;
  while (!r.pas(1 / 60) && pas < 1000) pas++;
  assert.ok(pas < 200, `posé en ${pas} pas`);
  assert.equal(r.valeur, 100);
  for (const [nom, c] of Object.entries(courbes)) {
    assert.ok(Math.abs(c(0)) < 1e-9, nom);
    assert.ok(Math.abs(c(1) - 1) < 1e-9, nom);
  }
});

function horlogeManuelle() {
  let t = 0;
  let n = 0;
  const taches = new Map();
  return {
    maintenant: () => t,
    planifier: (f, ms) => (taches.set(++n, { f, quand: t + ms }), n),
    annuler: (id) => taches.delete(id),
    avancer(ms) {
      const fin = t + ms;
      for (;;) {
        const [id, p] = [...taches].sort((a, b) => a[1].quand - b[1].quand)[0] || [];
        if (!p || p.quand > fin) break;
        taches.delete(id);
        t = p.quand;
        p.f();
      }
      t = fin;
    },
    get restantes() {
      return taches.size;
    },
  };
}

test('demo : rythme de chaque sorte, premier cadeau à 0,4 s, arrêt', () => {
  const h = horlogeManuelle();
  const recus = [];
  const arreter = demo.demarrer((e) => recus.push([h.maintenant(), e]), 2, h);
  h.avancer(400);
  assert.deepEqual(recus.map(([t, e]) => [t, e.type]), [[400, 'gift']]);
  h.avancer(29000 - 400);
  const compte = (type) => recus.filter(([, e]) => e.type === type).length;
  // 29 s au rythme 2 : 2,6 s → 1,3 s.
  assert.equal(compte('gift'), 1 + Math.floor(29000 / 1300));
  assert.equal(compte('like'), Math.floor(29000 / 550));
  assert.equal(compte('superfan'), 2);
  assert.equal(compte('levelup'), 2);
  for (const [, e] of recus) {
    assert.equal(e.test, true);
    if (e.type !== 'viewers') assert.match(e.user.id, /^demo-/);
  }
  const avant = recus.length;
  arreter();
  h.avancer(60000);
  assert.equal(recus.length, avant);
  assert.equal(h.restantes, 0);
});

test('demo : faux cadeaux avec les images du catalogue, instantané complet', () => {
  demo.definirCatalogue([{ nom: 'Rose', en: 'Rose', img: '/img/cadeaux/rose.svg' }, { nom: 'Galaxie', en: 'Galaxy', img: '/img/cadeaux/galaxie.svg' }]);
  assert.equal(demo.imageCadeau('galaxy'), '/img/cadeaux/galaxie.svg');
  assert.equal(demo.imageCadeau('Galaxie'), '/img/cadeaux/galaxie.svg');
  assert.equal(demo.imageCadeau('Inconnu'), '');
  assert.equal(demo.SPECTATEURS.length, 25);
  assert.equal(new Set(demo.SPECTATEURS.map((u) => u.id)).size, 25);
  const types = ['gift', 'chat', 'like', 'follow', 'share', 'join', 'subscribe', 'superfan', 'levelup', 'viewers'];
  for (const t of types) {
    const e = demo.fauxEvenement(t);
    assert.equal(e.type, t);
    assert.equal(e.test, true);
  }
  for (let i = 0; i < 50; i++) {
    const g = demo.fauxEvenement('gift').gift;
    assert.ok(g.coins > 0 && g.count >= 1, JSON.stringify(g));
    if (g.name === 'Rose') assert.equal(g.img, '/img/cadeaux/rose.svg');
  }
  const d = demo.fausseDonnees(Date.UTC(2025, 5, 11, 12));
  for (const k of ['live', 'classements', 'records', 'derniers', 'panneau', 'classementTikTok', 'battle']) assert.ok(d[k], k);
  for (const k of ['points', 'likes', 'live', 'liveLikes', 'semaine', 'mois', 'jour']) {
    const l = d.classements[k];
    assert.ok(l.length > 0 && l.length <= 20, k);
    assert.deepEqual(l.map((x) => x.rang), l.map((_, i) => i + 1));
    assert.ok(l.every((x, i) => i === 0 || l[i - 1].valeur >= x.valeur), k);
  }
  assert.ok(d.classements.finSemaine > Date.UTC(2025, 5, 11, 12));
});

test('thèmes des jeux : trois thèmes, coins du haut seulement avec « :haut »', () => {
  assert.deepEqual(THEMES_JEUX.map((t) => t.id), ['puffcrate', 'melonbay', 'starhop']);
  assert.equal(lireDecor('melonbay').haut, false);
  assert.equal(lireDecor('melonbay:haut').haut, true);
  for (const v of ['', 'autre', 'melonbay:bas', null, 3]) assert.equal(lireDecor(v), null, String(v));
  assert.equal(piecesDecor('starhop').length, 4);
  assert.deepEqual(piecesDecor('starhop:haut').map((p) => p.place), ['haut-gauche', 'haut-droite']);
});

test("placement de l'écran : échelle, centrage, clés et défauts", () => {
  assert.deepEqual(echelle(540, 960, 1080, 1920), { s: 0.5, x: 0, y: 0 });
  assert.deepEqual(echelle(640, 960, 1080, 1920), { s: 0.5, x: 50, y: 0 });
  assert.deepEqual(echelle(1920, 1080, 1080, 1920), { s: 0.5625, x: (1920 - 607.5) / 2, y: 0 });
  assert.deepEqual(tailleToile({}), { l: 1080, h: 1920 });
  assert.deepEqual(tailleToile({ l: 1920, h: 1080 }), { l: 1920, h: 1080 });
  const ecran = {
    elements: [
      { overlay: 'a' },
      { id: 'x', overlay: 'b', x: 10, y: 20, l: 0, h: 50, z: 5, opacite: 3, visible: false, nom: 'Likes' },
      { nom: 'sans overlay' },
      { overlay: 'a', opacite: -1 },
    ],
  };
  assert.deepEqual(cadres(ecran), [
    { cle: 'a:0', adresse: '/o/a', titre: 'overlay', x: 0, y: 0, l: 400, h: 300, z: 1, opacite: 1, visible: true },
    { cle: 'x', adresse: '/o/b', titre: 'Likes', x: 10, y: 20, l: 1, h: 50, z: 6, opacite: 1, visible: false },
    { cle: 'a:3', adresse: '/o/a', titre: 'overlay', x: 0, y: 0, l: 400, h: 300, z: 4, opacite: 0, visible: true },
  ]);
  assert.equal(cadres({ elements: [{ overlay: 'a b' }] }, true)[0].adresse, '/o/a%20b/apercu');
  assert.equal(cleElement({ overlay: 'o' }, 2), 'o:2');
  assert.notEqual(empreinteEcran({ l: 1, elements: [] }), empreinteEcran({ l: 2, elements: [] }));
  assert.equal(empreinteEcran({ l: 1, nom: 'a', maj: 1 }), empreinteEcran({ l: 1, nom: 'b', maj: 2 }));
});
