// Moteurs purs des compteurs, objectifs et minuteurs, et conventions du
// catalogue, sous node --test (les modules ne touchent le document qu'à l'appel).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';

import { MoteurCompteur } from '../../web/overlay/lib/clas-compteur.js';
import { cleSpectateur, finDans, niveauObjectif, remplir, rvb, nuance } from '../../web/overlay/lib/clas-outils.js';
import { memeCadeau, MinuteurLocal, pointsCadeau, tempsRestant } from '../../web/overlay/lib/int-commun.js';
import { texteTemps } from '../../web/overlay/lib/int-minuteur.js';
import { capsBocal, FORMES, Monde, piecesPour } from '../../web/overlay/lib/int-physique.js';
import { configDe } from '../../web/overlay/lib/regles.js';
import { cadeauVise, CompteCadeau } from '../../web/overlay/widgets/objectif-cadeau.js';
import { cibleWin } from '../../web/overlay/widgets/compteur-win.js';
import { lignesClassement, vainqueur } from '../../web/overlay/widgets/minuteur-classement.js';

const DOSSIER = new URL('../../web/overlay/widgets/', import.meta.url);
const charger = async (type) => (await import(new URL(`${type}.js`, DOSSIER))).default;

test('base des compteurs : un instantané en retard ne fait pas baisser, un nouveau live si', () => {
  const likes = new MoteurCompteur();
  assert.equal(likes.valeur(), null, 'rien avant la première base');
  likes.instantane(15000, 1000);
  likes.instantane(14990, 1000);
  assert.equal(likes.valeur(), 15000);
  // Fin du live (plus d'heure de début) : rien ne tombe.
  likes.instantane(undefined, undefined);
  assert.equal(likes.valeur(), 15000);
  likes.instantane(120, 2000);
  assert.equal(likes.valeur(), 120, 'nouveau live, son propre chiffre');
  likes.likes({ count: 3, total: 500 });
  assert.equal(likes.valeur(), 500, 'total courant du like');
  likes.likes({ count: 4 });
  likes.likes({});
  assert.equal(likes.valeur(), 505, 'sans total : le nombre, 1 au moins');
  likes.likes({ count: 2, total: 9000 }, { sansTotal: true });
  assert.equal(likes.valeur(), 507);
  assert.equal(likes.valeur(100, 5), 612, 'départ 100 et bonus 5 : likes + 105');
  assert.equal(likes.valeur('x', null), 507);

  const spectateurs = new MoteurCompteur({ monotone: false });
  for (const [v, attendu] of [[356, 356], [200, 200], ['n/a', 0], [410, 410]]) {
    spectateurs.instantane(v, 1000);
    assert.equal(spectateurs.valeur(), attendu, String(v));
  }
  const illisible = new MoteurCompteur();
  illisible.instantane('beaucoup', undefined);
  assert.equal(illisible.valeur(), 0);
});

test('paliers des objectifs', () => {
  const cas = [
    // valeur, O, suivant, pas → objectif, affiche, niveau, plein
    [1700, 1000, 'ajouter', 500, 2000, 1700, 2, false],
    [1700, 1000, 'doubler', 0, 2000, 1700, 1, false],
    [1700, 1000, 'boucle', 0, 1000, 700, 1, false],
    [1700, 1000, 'rester', 0, 1000, 1700, 1, true],
    [999, 1000, 'ajouter', 500, 1000, 999, 0, false],
    [1000, 1000, 'ajouter', 500, 1500, 1000, 1, false],
    [4000, 1000, 'doubler', 0, 8000, 4000, 3, false],
    [2000, 1000, 'boucle', 0, 1000, 0, 2, false],
    [1500, 1000, 'ajouter', 0, 2000, 1500, 1, false], // pas nul : le pas vaut O
    [50, 0, 'ajouter', 0, 51, 50, 50, false], // O au moins 1, pas de 1
    [-20, 100, 'ajouter', 10, 100, -20, 0, false],
  ];
  for (const [v, O, s, pas, objectif, affiche, niveau, plein] of cas) {
    const n = niveauObjectif(v, O, s, pas);
    assert.deepEqual([n.objectif, n.affiche, n.niveau, n.plein], [objectif, affiche, niveau, plein], `${v} ${s}`);
    assert.ok(n.pourcent >= 0 && n.pourcent <= 100);
  }
  assert.equal(niveauObjectif(1700, 1000, 'ajouter', 500, 'precedent').pourcent, 40);
  assert.equal(niveauObjectif(1700, 1000, 'ajouter', 500, 'zero').pourcent, 85);
  assert.equal(niveauObjectif(1700, 1000, 'rester').pourcent, 100);
});

test('identité d’un cadeau : id, ids officiels, clé de nom du serveur et prix', () => {
  const rose = { id: 5655, name: 'Rose', coins: 1 };
  const cas = [
    [{ id: 5655 }, { id: 5655, name: 'Autre' }, true],
    [{ id: 1, name: 'Rose' }, { id: 0, name: 'Tulipe', ids: [1, 2] }, true],
    [{ id: 7, ids: [5655] }, rose, true],
    [{ name: 'EU Rose', coins: 1 }, rose, true],
    [{ name: '  us ROSE ' }, { nom: 'Rose' }, true],
    [{ name: 'Rosé' }, { name: 'rose' }, true],
    [{ name: 'Rose', coins: 5 }, rose, false], // prix connus et différents
    [{ name: 'Rose' }, { name: 'Rose', coins: 99 }, true], // un prix inconnu ne départage pas
    [{ name: 'Cœur' }, { en: 'Heart Me', nom: 'Cœur' }, true],
    [{ name: 'Cœur' }, { name: 'Coeur' }, false], // œ sort de la clé, comme au serveur
    [{ name: 'uk eu rose' }, { name: 'rose' }, false], // chaque préfixe une fois, dans l'ordre
    [{ id: 3 }, { id: 4 }, false],
    [{ name: '' }, { name: '' }, false],
    [null, rose, false],
  ];
  for (const [a, b, attendu] of cas) {
    assert.equal(memeCadeau(a, b), attendu, `${JSON.stringify(a)} ~ ${JSON.stringify(b)}`);
    assert.equal(memeCadeau(b, a), attendu, 'symétrique');
  }
  assert.equal(pointsCadeau({ coins: 5, count: 3 }), 15);
  assert.equal(pointsCadeau({ coins: 5, count: 0 }), 5);
  assert.equal(pointsCadeau(null), 0);
});

test('objectif d’un cadeau : sa propre règle et le compte de la page', () => {
  const vise = { id: 0, name: 'Heart Me', nom: 'Cœur', en: 'Heart Me', img: '/img/cadeaux/coeur.svg' };
  const cas = [
    [{ id: 7934 }, { ...vise, id: 7934 }, true],
    [{ name: ' cœur ' }, vise, true],
    [{ name: 'HEART ME' }, vise, true],
    [{ name: 'Coeur' }, vise, false],
    [{ name: 'x', img: 'https://p16.example/abc~tplv-a.png' }, { img: 'https://p16.example/abc~tplv-b.webp' }, true],
    [{ name: 'x', img: '' }, { img: '' }, false],
    [{ id: 0, name: 'Rose' }, { id: 0, name: 'Lys' }, false],
  ];
  for (const [recu, v, attendu] of cas) assert.equal(cadeauVise(recu, v), attendu, JSON.stringify(recu));

  const c = new CompteCadeau(0);
  c.lireServeur({ compte: 10 });
  for (let i = 0; i < 3; i++) c.recu({ count: 1 });
  assert.equal(c.total(), 13);
  assert.equal(c.total('regles'), 10);
  c.lireServeur({ compte: 12 });
  assert.equal(c.total(), 15, 'une hausse du serveur garde le compte de la page');
  c.lireServeur({ compte: 0 });
  assert.equal(c.total(), 0, 'remis à zéro par une règle');
  // Sans valeur au serveur : le départ ; revenir au départ remet la page à 0.
  const d = new CompteCadeau(5);
  d.lireServeur({});
  d.recu({ count: 4 });
  assert.equal(d.total(), 9);
  d.lireServeur({ compte: 5 });
  assert.equal(d.total(), 5);
});

test('temps d’un minuteur : en marche, arrêté, absent ; minuteur local', () => {
  const t = 1_000_000;
  assert.equal(tempsRestant({ marche: true, fin: t + 12500, restant: 0 }, t), 12.5);
  assert.equal(tempsRestant({ marche: true, fin: t - 500, restant: 0 }, t), 0);
  assert.equal(tempsRestant({ marche: false, fin: 0, restant: 42 }, t), 42);
  assert.equal(tempsRestant({ marche: false, restant: -3 }, t), 0);
  assert.equal(tempsRestant(undefined, t), null);

  let maintenant = t;
  const m = new MinuteurLocal(0, () => maintenant);
  m.ajouter(10);
  assert.equal(m.reste(), 10, 'ajouter sur un minuteur vide le lance');
  maintenant += 4000;
  m.pause();
  m.lancer();
  maintenant += 1000;
  assert.equal(m.reste(), 5, 'pause puis reprise');
  m.ajouter(-30);
  assert.deepEqual(m.etat, { fin: 0, restant: 0, marche: false });
});

test('textes du temps : finDans et l’affichage du minuteur', () => {
  const t = Date.UTC(2025, 5, 11, 18, 0, 0);
  const s = 1000;
  const fins = [
    [t + (5 * 86400 + 7 * 3600 + 59) * s, '5 j 07 h'],
    [t + (3 * 3600 + 4 * 60 + 9) * s, '3 h 04 min'],
    [t + (12 * 60 + 5) * s, '12 min 05 s'],
    [t + 45 * s, '45 s'],
    [t - s, 'terminé'],
    [t, 'terminé'],
    [0, ''],
    [null, ''],
    ['demain', ''],
  ];
  for (const [date, texte] of fins) assert.equal(finDans(date, t), texte, String(date));

  const temps = [
    [300, 'auto', false, '5:00'],
    [299.2, 'auto', false, '5:00'],
    [59, 'auto', false, '0:59'],
    [3725, 'auto', false, '1:02:05'],
    [65, 'deux', false, '01:05'],
    [3725, 'deux', false, '01:02:05'],
    [125, 'secondes', false, '125'],
    [9.41, 'auto', true, '9,5'],
    [10, 'auto', true, '0:10'],
    [0, 'auto', true, '0:00'],
    [-4, 'auto', false, '0:00'],
  ];
  for (const [sec, format, dix, texte] of temps) assert.equal(texteTemps(sec, format, dix), texte, `${sec} ${format}`);
});

test('bocal : plafonds, et des pièces qui se posent au fond et s’endorment', () => {
  assert.deepEqual(capsBocal({}), { maxObjets: 50, maxParCadeau: 12 });
  assert.deepEqual(capsBocal({ maxObjets: 1 }), { maxObjets: 3, maxParCadeau: 12 });
  assert.deepEqual(capsBocal({ maxObjets: 500, maxParCadeau: 40 }), { maxObjets: 150, maxParCadeau: 12 });
  assert.deepEqual(capsBocal({ maxObjets: 'beaucoup' }), { maxObjets: 50, maxParCadeau: 12 });
  assert.equal(capsBocal({}, true).maxObjets, 40, 'vignette');
  assert.equal(capsBocal({ maxObjets: 10 }, true).maxObjets, 10);
  for (const [count, n] of [[30, 12], [5, 5], [0, 1], [undefined, 1], [2.7, 2]]) assert.equal(piecesPour({ count }, 12), n);
  assert.equal(piecesPour({ count: 30 }, 4), 4);

  for (const [nom, forme] of Object.entries(FORMES)) {
    const k = 3;
    const monde = new Monde({ forme, echelle: k });
    const milieu = forme.type === 'rond' ? forme.cx : (forme.g + forme.d) / 2;
    for (let i = 0; i < 20; i++) monde.ajouter(12, (milieu + ((i % 5) - 2) * 3) * k, -20 - i * 25, 0, 0);
    let images = 0;
    while (!monde.endormi && images < 1200) {
      monde.pas(1 / 60);
      images++;
    }
    assert.ok(monde.endormi, `${nom} : tout dort en ${images} images`);
    const bas = (forme.type === 'rond' ? forme.cy + forme.R : forme.bas) * k;
    for (const c of monde.corps) {
      assert.ok(c.y + c.r <= bas + 0.5, `${nom} : au-dessus du fond`);
      assert.ok(c.y > 0, `${nom} : entré dans le bocal`);
    }
    // Aucune paire ne se recouvre franchement.
    for (const a of monde.corps)
      for (const b of monde.corps)
        if (a !== b) assert.ok(Math.hypot(a.x - b.x, a.y - b.y) > (a.r + b.r) * 0.85, `${nom} : chevauchement`);
  }
});

test('victoires, classement du minuteur, petits outils', () => {
  for (const [v, serveur, reglage, suivant, cible] of [
    [7, undefined, 10, false, 10],
    [7, 20, 10, false, 20],
    [7, 0, 0, false, 100],
    [12, undefined, 10, true, 20],
    [20, undefined, 10, true, 30],
    [-5, undefined, 10, true, 10],
  ])
    assert.equal(cibleWin(v, serveur, reglage, suivant), cible, `${v}`);

  const liste = [
    { user: { nick: 'B' }, valeur: 40 },
    { user: { nick: 'A' }, valeur: 80 },
    null,
    { user: { nick: 'C' }, valeur: '150' },
  ];
  const l = lignesClassement(liste, 2, 100);
  assert.deepEqual(l.map((x) => [x.user.nick, x.valeur, x.sous]), [['C', 150, false], ['A', 80, true]]);
  assert.equal(vainqueur(l, 100).user.nick, 'C');
  assert.equal(vainqueur(lignesClassement(liste.slice(0, 2), 5, 100), 100), null, 'le premier à 80, minimum 100');
  assert.equal(vainqueur([], 0), null);
  assert.equal(lignesClassement(liste, 50).length, 3, 'au plus 10 lignes');

  assert.equal(cleSpectateur({ id: '', unique: 'lina', nick: 'Lina' }), 'lina');
  assert.equal(cleSpectateur({ nick: ' Lina ' }), 'Lina');
  assert.equal(cleSpectateur(null), '');
  assert.equal(remplir('{a} {b} {c}', { a: 1, b: 0, c: null }), '1 0 {c}');
  assert.deepEqual(rvb('#f0a'), [255, 0, 170]);
  assert.equal(nuance('#000000', 0.5), '#808080');
  assert.equal(nuance('url(x)', 0.5), '');
});

// --- Catalogue ------------------------------------------------------------

const FAMILLE = [
  ['compteur-likes', 'Compteur de likes', 'compteurs'],
  ['compteur-followers', 'Compteur d’abonnés', 'compteurs'],
  ['compteur-partages', 'Compteur de partages', 'compteurs'],
  ['compteur-spectateurs', 'Compteur de spectateurs', 'compteurs'],
  ['barre-objectif', 'Barre d’objectif', 'compteurs'],
  ['objectif-cadeau', 'Objectif d’un cadeau', 'compteurs'],
  ['compteur-win', 'Compteur de victoires', 'compteurs'],
  ['minuteur', 'Minuteur', 'interactif'],
  ['minuteur-classement', 'Minuteur + classement', 'interactif'],
  ['bocal-cadeaux', 'Bocal à cadeaux', 'interactif'],
  ['coeur-du-jour', 'Cœur du jour', 'coeur-du-jour'],
];
const AVEC_JEUX = ['compteur-likes', 'compteur-followers', 'compteur-partages', 'compteur-spectateurs', 'compteur-win'];
const TYPES_CHAMPS = new Set(['nombre', 'texte', 'couleur', 'degrade', 'interrupteur', 'choix', 'liste', 'source', 'police',
  'image', 'son', 'media', 'carte', 'cadeau', 'cadeaux', 'tableau', 'planches', 'info']);
const OPS = /^(valeur\.(ajouter|retirer|definir|remettre)|minuteur\.(lancer|pause|remettre|definir|ajouter|retirer|cumuler))$/;
const lire = (o, chemin) => chemin.split('.').reduce((v, k) => (v && typeof v === 'object' ? v[k] : undefined), o);

test('la famille des compteurs suit les conventions du catalogue', async () => {
  const fichiers = readdirSync(DOSSIER).filter((f) => f.endsWith('.js'));
  for (const [type, nom, categorie] of FAMILLE) {
    assert.ok(fichiers.includes(`${type}.js`), type);
    const w = await charger(type);
    assert.deepEqual([w.type, w.nom, w.categorie], [type, nom, categorie]);
    assert.equal(typeof w.description, 'string');
    assert.ok(w.taille.l > 0 && w.taille.h > 0);
    assert.equal(typeof w.creer, 'function');
    const ids = w.skins.map((s) => s.id);
    assert.equal(new Set(ids).size, ids.length, `${type} : habits uniques`);
    assert.equal(ids[0], 'kyvite', `${type} : Kyvite d'abord`);
    for (const id of ['varda', 'classique-sombre', 'classique-clair', 'tele']) assert.ok(ids.includes(id), `${type} : ${id}`);
    const varda = w.skins.find((s) => s.id === 'varda').config;
    for (const k of ['flammes', 'intensiteFlammes', 'couleurFlamme1', 'couleurFlamme2'])
      assert.ok(k in configDe(w, 'varda', {}) && (k in varda || type === 'coeur-du-jour'), `${type} : varda ${k}`);
    assert.equal(configDe(w, 'varda', {}).flammes, true, `${type} : flammes de Varda`);
    const jeux = w.skins.filter((s) => s.id.startsWith('jeu-'));
    if (AVEC_JEUX.includes(type)) {
      assert.deepEqual(jeux.map((s) => s.config.decorJeu), ['puffcrate', 'melonbay', 'starhop'], type);
    } else assert.equal(jeux.length, 0, type);
    // Chaque réglage a un type du formulaire et une valeur par défaut à sa clé.
    for (const section of w.reglages) {
      assert.equal(typeof section.section, 'string');
      for (const champ of section.champs) {
        assert.ok(TYPES_CHAMPS.has(champ.type), `${type}.${champ.cle} : ${champ.type}`);
        assert.equal(typeof champ.label, 'string');
        assert.notEqual(lire(w.defaut, champ.cle), undefined, `${type} : défaut de ${champ.cle}`);
        if (champ.type === 'choix' || champ.type === 'liste') {
          const valeurs = champ.options.map((o) => o[0]);
          assert.ok(valeurs.includes(lire(w.defaut, champ.cle)), `${type}.${champ.cle} : défaut parmi les options`);
        }
      }
    }
    for (const a of w.actions) {
      if (a.op) assert.match(a.op, OPS, `${type}.${a.id}`);
      assert.ok(Array.isArray(a.params), `${type}.${a.id}`);
    }
  }
  // Les deux réglages que lit le serveur.
  assert.equal((await charger('compteur-win')).defaut.negatif, true);
  assert.equal((await charger('minuteur')).defaut.depart, 300);
  const actions = (w) => Object.fromEntries(w.actions.map((a) => [a.id, [a.op, a.cle, ...a.params.map((p) => p.defaut)]]));
  assert.deepEqual(actions(await charger('minuteur'))['multi-cumul'], ['minuteur.cumuler', 'multi', 1, 60]);
  assert.deepEqual(actions(await charger('compteur-win'))['multi-cumul'], ['minuteur.cumuler', 'multi', 2, 60]);
  assert.deepEqual(actions(await charger('compteur-likes')).ajouter, ['valeur.ajouter', 'ajout', 1]);
  assert.deepEqual(actions(await charger('objectif-cadeau')).objectif, ['valeur.definir', 'objectif', 20]);
  assert.equal((await charger('coeur-du-jour')).skins.length, 12);
  assert.equal((await charger('coeur-du-jour')).skins.filter((s) => s.anime).length, 6);
});
