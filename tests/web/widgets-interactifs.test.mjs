// Calculs purs de la roue, de la battle, du sondage et du panneau des actions,
// et leurs descriptions de widget, sous node --test.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { configDe } from '../../web/overlay/lib/regles.js';
import { cssTexte, STYLES_TEXTE, themesTexte } from '../../web/overlay/lib/texte-style.js';
import { VueBattle } from '../../web/overlay/widgets/battle.js';
import { lignesAllumees, lignesPanneau, tranchePage } from '../../web/overlay/widgets/panneau-actions.js';
import { Sondage, voteDe } from '../../web/overlay/widgets/sondage.js';
import roue, {
  ANGLES_POINTEUR,
  gagnantDe,
  poidsPart,
  preparerLancer,
  RECUL_MS,
  rotationA,
  Tic,
  tirageLocal,
  tranches,
  trancheSous,
} from '../../web/overlay/widgets/roue.js';

// Générateur déterministe : les tirages se rejouent à l'identique.
function alea(graine = 1) {
  let s = graine >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}
const mod360 = (a) => ((a % 360) + 360) % 360;
const ecart = (a, b) => Math.abs(((a - b + 540) % 360) - 180);

test('roue : l’arrêt tombe dans la part visée, à 30 % au plus de son centre', () => {
  const egales = Array.from({ length: 6 }, (_, i) => ({ texte: `P${i}` }));
  const pesees = [{ poids: 1 }, { poids: 5 }, { poids: 0.5 }, { poids: 10 }, { poids: 0 }];
  const r = alea(7);
  for (const [nom, parts, selonPoids] of [['égales', egales, false], ['pesées', pesees, true], ['pesées sans tailles', pesees, false]]) {
    for (const pointeur of Object.keys(ANGLES_POINTEUR)) {
      for (const sens of ['horaire', 'antihoraire']) {
        let depart = 0;
        for (let essai = 0; essai < 200; essai++) {
          const gagnant = essai % parts.length;
          const config = { taillesSelonPoids: selonPoids, tours: 6, sens, pointeur, duree: 6 };
          const l = preparerLancer(parts, config, depart, { gagnant }, r);
          const cas = `${nom} ${pointeur} ${sens} n°${essai}`;
          assert.equal(l.index, gagnant, cas);
          const t = l.liste[gagnant];
          // L'angle de la roue sous le pointeur à l'arrêt.
          const sous = mod360(ANGLES_POINTEUR[pointeur] - l.finale);
          assert.ok(ecart(sous, t.centre) <= 0.3 * t.largeur + 1e-9, `${cas} : ${sous} loin de ${t.centre}`);
          assert.equal(trancheSous(l.finale, l.liste, pointeur), gagnant, cas);
          const course = (l.finale - depart) * (sens === 'antihoraire' ? -1 : 1);
          assert.ok(course >= 6 * 360 && course < 7 * 360, `${cas} : ${course}`);
          depart = mod360(l.finale);
        }
      }
    }
  }
  // Tailles selon les poids : 0,0001 au moins, la part de poids 10 est la plus large.
  const l = tranches(pesees, true);
  assert.ok(l[4].largeur > 0 && l[4].largeur < 0.01);
  assert.ok(Math.abs(l[3].largeur - (10 / 16.5001) * 360) < 1e-6);
  assert.ok(Math.abs(l.at(-1).fin - 360) < 1e-9);
  assert.equal(tranches(pesees, false)[3].largeur, 72);
});

test('roue : le gagnant du serveur, sinon le tirage local pondéré', () => {
  const cinq = [{ poids: 0 }, { poids: 0 }, { poids: 5 }];
  const r = alea(3);
  for (let i = 0; i < 500; i++) assert.equal(tirageLocal(cinq, r), 2);
  // Sans gagnant, ou hors de la roue : le tirage local.
  for (const gagnant of [undefined, null, -1, 3, 1.5, '1', 99]) assert.equal(gagnantDe({ gagnant }, cinq, r), 2, String(gagnant));
  assert.equal(gagnantDe({ gagnant: 0 }, cinq, r), 0, 'le serveur passe devant les poids');
  assert.equal(gagnantDe({ gagnant: 3 }, [{}, {}, {}, { poids: 5 }], r), 3);
  // Les poids lus comme le serveur.
  const poids = [[{}, 1], [{ poids: 2.5 }, 2.5], [{ poids: -3 }, 0], [{ poids: 'x' }, 0], [{ poids: '4' }, 4], [null, 1]];
  for (const [p, attendu] of poids) assert.equal(poidsPart(p), attendu, JSON.stringify(p));
  // Tous nuls : au hasard parmi toutes ; sans poids : à peu près égales.
  const comptes = [0, 0, 0];
  for (let i = 0; i < 3000; i++) comptes[tirageLocal([{ poids: 0 }, { poids: 0 }, { poids: 0 }], r)]++;
  for (const c of comptes) assert.ok(c > 850 && c < 1150, String(comptes));
  comptes.fill(0);
  for (let i = 0; i < 3000; i++) comptes[tirageLocal([{}, {}, {}], r)]++;
  for (const c of comptes) assert.ok(c > 850 && c < 1150, String(comptes));
  assert.equal(tirageLocal([], r), -1);
});

test('roue : recul de 9° en 380 ms, course amortie, tics espacés de 55 ms', () => {
  const l = { depart: 30, finale: 30 + 6 * 360 + 100, duree: 6000 };
  assert.equal(rotationA(l, 0), 30);
  assert.ok(Math.abs(rotationA(l, RECUL_MS) - 21) < 1e-9, 'recul complet à 380 ms');
  assert.ok(rotationA(l, 200) < 30 && rotationA(l, 200) > 21);
  assert.equal(rotationA(l, RECUL_MS + 6000), l.finale);
  assert.equal(rotationA(l, RECUL_MS + 9000), l.finale);
  // 1 − (1 − u)^4,2 : à mi-course, plus de 94 % du chemin est fait.
  const mi = (rotationA(l, RECUL_MS + 3000) - 21) / (l.finale - 21);
  assert.ok(Math.abs(mi - (1 - 0.5 ** 4.2)) < 1e-9);
  let avant = -Infinity;
  for (let ms = RECUL_MS; ms <= RECUL_MS + 6000; ms += 16) {
    const r = rotationA(l, ms);
    assert.ok(r >= avant, 'jamais en arrière après le recul');
    avant = r;
  }
  const anti = { depart: 0, finale: -2000, duree: 1000 };
  assert.ok(Math.abs(rotationA(anti, RECUL_MS) - 9) < 1e-9, 'le recul va contre le sens');

  const tic = new Tic(55);
  const joues = [0, 10, 54, 55, 70, 111, 200].filter((ms) => tic.essayer(ms));
  assert.deepEqual(joues, [0, 55, 111, 200]);
});

test('styles de texte : thèmes de la roue et CSS sûr', () => {
  assert.equal(themesTexte().length, STYLES_TEXTE.length);
  assert.deepEqual(roue.themesTexte.map((t) => t.id), STYLES_TEXTE.map((s) => s.id));
  for (const t of roue.themesTexte) {
    // Un thème ne touche qu'aux textes, et passe par la fusion des réglages.
    assert.deepEqual(Object.keys(t.config), ['textes']);
    const c = configDe(roue, 'kyvite', t.config);
    assert.equal(c.textes.style, t.id);
    assert.equal(c.textes.taille, 100, 'la taille réglée reste');
  }
  const bonbon = cssTexte(STYLES_TEXTE.find((s) => s.id === 'bonbon'), 50);
  assert.equal(bonbon.color, 'transparent');
  assert.match(bonbon['background-image'], /^linear-gradient/);
  assert.equal(bonbon['-webkit-text-stroke'], '3px #3a0d33');
  // Une configuration venue d'un paquet partagé n'injecte rien.
  const hostile = cssTexte({ couleur: 'red;background:url(x)', lueur: 'url(javascript:1)', police: 'x"}', contour: 999, couleurContour: 'expression(1)' });
  assert.equal(hostile.color, '#ffffff');
  assert.equal(hostile['text-shadow'], 'none');
  assert.equal(hostile['-webkit-text-stroke'], '20px #000000');
  assert.ok(!JSON.stringify(hostile).includes('url('));
  assert.match(hostile['font-family'], /^"Inter"/);
});

test('battle : l’instantané remplace, les événements de SOLK mettent à jour par nom, sinon par place', () => {
  const v = new VueBattle();
  const instantane = {
    etat: 'en-cours', fin: 100000, multiplicateur: 2,
    equipes: [
      { id: 'bleu', nom: 'Équipe Bleue', couleur: '#3ee6ff', motCle: 'bleu', points: 10, membres: 3 },
      { id: 'rose', nom: 'Équipe Rose', couleur: '#ff5bd6', motCle: 'rose', points: 30, membres: 1 },
    ],
    mvp: { nick: 'Lina' }, gagnant: '',
  };
  assert.equal(v.instantane(instantane), false);
  assert.deepEqual(v.parts(), [0.25, 0.75]);
  assert.equal(v.restant(40000), 60);
  assert.equal(v.multiActuel(40000), 2, 'sans fin, le multiplicateur reste');
  v.instantane({ ...instantane, multiFin: 50000 });
  assert.deepEqual([v.multiActuel(49999), v.multiActuel(50000)], [2, 1]);
  // Les battles du live TikTok arrivent aussi en « battle » : ignorées.
  const tiktok = [
    { type: 'battle', battle: { etat: 'fin', equipes: [{ id: '7001', points: 900, gagnant: true }] } },
    { type: 'battle', battle: { etat: 'fin', source: 'tiktok', equipes: [{ id: 'x', nom: 'Équipe Bleue', points: 900 }] } },
    { type: 'gift', battle: { etat: 'fin', source: 'kyv' } },
  ];
  for (const e of tiktok) assert.equal(v.evenement(e), false);
  assert.deepEqual([v.etat, v.equipes.map((e) => e.points)], ['en-cours', [10, 30]]);
  // Fin de SOLK : par nom (ordre inversé), puis par place pour un nom inconnu.
  const fin = {
    type: 'battle',
    battle: {
      etat: 'fin', source: 'kyv', gagnant: 'bleu',
      equipes: [{ id: 'rose', nom: 'Équipe Rose', points: 31, gagnant: false }, { id: 'bleu', nom: ' Équipe Bleue ', points: 40, gagnant: true }],
    },
  };
  assert.equal(v.evenement(fin), true, 'la fin se fête');
  assert.deepEqual(v.equipes.map((e) => [e.id, e.points, e.gagnant]), [['bleu', 40, true], ['rose', 31, false]]);
  assert.equal(v.issue().equipe.id, 'bleu');
  assert.equal(v.evenement(fin), false, 'une fin déjà vue ne se refête pas');
  v.evenement({ type: 'battle', battle: { etat: 'debut', source: 'kyv' } });
  assert.equal(v.etat, 'en-cours');
  v.evenement({ type: 'battle', battle: { etat: 'fin', source: 'kyv', gagnant: 'egalite', equipes: [{ nom: 'Renommée', points: 5 }, { nom: 'Autre', points: 5 }] } });
  assert.deepEqual(v.equipes.map((e) => e.points), [5, 5], 'par place');
  assert.deepEqual(v.issue(), { egalite: true });
  // Un instantané remplace tout, et un passage à « fini » se fête aussi.
  v.instantane({ etat: 'en-cours', equipes: [{ nom: 'A' }, { nom: 'B' }, { nom: 'C' }] });
  assert.deepEqual(v.parts(), [1 / 3, 1 / 3, 1 / 3]);
  assert.equal(v.mvp, null);
  assert.equal(v.instantane({ etat: 'fini', gagnant: 'c', equipes: [{ id: 'c', nom: 'C', points: 1 }] }), true);
  assert.equal(v.issue().equipe.nom, 'C');
  assert.equal(v.restant(0), 0);
  assert.equal(new VueBattle().issue(), null);
});

test('sondage : mots-clés et numéros, accents et casse pliés, un vote par spectateur', () => {
  const chiffres = [{ motCle: '1' }, { motCle: '2' }, { motCle: '3' }];
  const cas = [
    // message, options, numéro accepté → option
    ['2', chiffres, false, 1],
    [' 2 et plus ', chiffres, false, 1],
    ['!2', chiffres, false, 1],
    ['2et plus', chiffres, false, -1],
    ['! 2', chiffres, false, -1],
    ['22', chiffres, false, -1],
    ['vote 2', chiffres, false, -1],
    ['Été', [{ motCle: 'ete' }, { motCle: 'hiver' }], false, 0],
    ['!ÉTÉ', [{ motCle: 'ete' }], false, 0],
    ['CŒUR fort', [{ motCle: 'pique' }, { motCle: 'coeur' }], false, 1],
    ['cœur', [{ motCle: 'Cœur' }], false, 0],
    ['ete\tchaud', [{ motCle: 'été' }], false, 0],
    ['2 bien sûr', [{ motCle: 'chat' }, { motCle: 'chien' }], true, 1],
    ['2', [{ motCle: 'chat' }, { motCle: 'chien' }], false, -1],
    ['3', [{ motCle: 'chat' }, { motCle: 'chien' }], true, -1],
    ['0', [{ motCle: 'chat' }], true, -1],
    ['', chiffres, true, -1],
    ['x', [{ motCle: '' }, { motCle: '  ' }], true, -1],
  ];
  for (const [m, options, numero, attendu] of cas) assert.equal(voteDe(m, options, numero), attendu, JSON.stringify(m));

  let t = 1000;
  const s = new Sondage(() => t);
  const vote = (id, comment, choix) => s.message({ type: 'chat', comment, user: { id, unique: `u${id}` } }, chiffres, choix);
  assert.equal(vote('a', '1', {}), -1, 'en attente, rien ne compte');
  s.lancer(3, 10);
  assert.equal(vote('a', '2', { unVote: true, changerVote: false }), 1);
  assert.equal(vote('a', '3', { unVote: true, changerVote: false }), -1, 'second vote ignoré');
  assert.deepEqual(s.votes, [0, 1, 0]);
  assert.equal(vote('a', '3', { unVote: true, changerVote: true }), 2, 'le vote change');
  assert.equal(vote('a', '3', { unVote: true, changerVote: true }), -1, 'le même vote ne compte pas deux fois');
  assert.deepEqual(s.votes, [0, 0, 1]);
  // Sans id, le pseudo unique fait le votant ; sans un vote, tout compte.
  assert.equal(s.message({ comment: '1', user: { unique: 'zoe' } }, chiffres, { unVote: true }), 0);
  assert.equal(s.message({ comment: '1', user: { unique: 'zoe' } }, chiffres, { unVote: true }), -1);
  for (let i = 0; i < 3; i++) vote('b', '1', { unVote: false });
  assert.deepEqual([s.votes, s.pourcents(), s.enTete()], [[4, 0, 1], [80, 0, 20], [0]]);
  assert.equal(s.restant(), 10);
  t = 10999;
  assert.equal(s.tic(), false);
  t = 11000;
  assert.equal(s.tic(), true, 'fini à l’heure');
  assert.equal(s.tic(), false);
  assert.equal(vote('c', '1', {}), -1, 'fini, plus de vote');
  s.remettre();
  assert.deepEqual([s.etat, s.votes], ['attente', [0, 0, 0]]);
  s.lancer(3, 0);
  t = 1e12;
  assert.equal(s.tic(), false, 'durée 0 : jusqu’à l’arrêt');
  assert.equal(s.arreter(), true);
  assert.deepEqual(s.enTete(), [], 'aucun vote, aucune en tête');
});

test('panneau des actions : l’identité de cadeau des pages, et les pages', () => {
  const panneau = lignesPanneau([
    { gift: { id: 5655, name: 'Rose', coins: 1 }, nom: 'Applaudir' },
    { gift: { name: 'Cœur coréen', coins: 1 }, nom: 'Danse' },
    { gift: { id: 7934, name: 'Lion', coins: 29999, ids: [8000] }, nom: 'Défi' },
    null,
    { nom: 'sans cadeau' },
    { gift: { name: 'Rosa', coins: 10 }, nom: 'Rosa' },
  ]);
  assert.equal(panneau.length, 4);
  const cas = [
    [{ id: 1, name: 'EU Rose', coins: 1 }, [0]],
    [{ id: 1, name: 'EU Rose', coins: 5 }, []],
    [{ name: 'US rose' }, [0]],
    [{ id: 5655, name: 'Autre', coins: 9 }, [0]],
    [{ name: 'CŒUR CORÉEN', coins: 1 }, [1]],
    [{ name: 'cœur-coréen' }, [1]],
    [{ id: 8000, name: 'León' }, [2]],
    [{ name: 'Rosas', coins: 10 }, []],
    [{ name: '' }, []],
  ];
  for (const [gift, attendu] of cas) assert.deepEqual(lignesAllumees(panneau, gift), attendu, JSON.stringify(gift));
  assert.deepEqual(tranchePage(10, 4, 0), { pages: 3, page: 0, debut: 0, fin: 4 });
  assert.deepEqual(tranchePage(10, 4, 2), { pages: 3, page: 2, debut: 8, fin: 10 });
  assert.deepEqual(tranchePage(10, 4, 3), { pages: 3, page: 0, debut: 0, fin: 4 }, 'la dernière page reboucle');
  assert.deepEqual(tranchePage(0, 0, 5), { pages: 1, page: 0, debut: 0, fin: 0 });
});

const OPS = /^roue\.tourner$/;
test('roue, battle, sondage et panneau : description du catalogue et actions', async () => {
  const types = [
    ['roue', 'Roue de la fortune', 'interactif'],
    ['battle', "Battle d'équipes", 'battle'],
    ['sondage', 'Sondage du chat', 'interactif'],
    ['panneau-actions', 'Panneau des actions', 'interactif'],
  ];
  const actions = {};
  for (const [type, nom, categorie] of types) {
    const w = (await import(`../../web/overlay/widgets/${type}.js`)).default;
    assert.deepEqual([w.type, w.nom, w.categorie], [type, nom, categorie]);
    assert.ok(w.taille.l > 0 && w.taille.h > 0 && typeof w.creer === 'function');
    assert.deepEqual(w.skins.map((s) => s.id), ['kyvite', 'varda', 'classique-sombre', 'classique-clair', 'tele'], type);
    assert.equal(configDe(w, 'varda', {}).flammes, true, type);
    for (const section of w.reglages)
      for (const champ of section.champs) {
        const v = champ.cle.split('.').reduce((o, k) => o?.[k], w.defaut);
        assert.notEqual(v, undefined, `${type} : défaut de ${champ.cle}`);
        if (champ.options) assert.ok(champ.options.some((o) => o[0] === v), `${type}.${champ.cle}`);
      }
    actions[type] = w.actions.map((a) => [a.id, a.op, a.cle, ...a.params.map((p) => p.defaut)]);
    for (const a of w.actions) if (a.op) assert.match(a.op, OPS);
  }
  // Ce qu'envoient l'éditeur et les règles.
  assert.deepEqual(actions, {
    roue: [['tourner', 'roue.tourner', undefined], ['vider', undefined, undefined]],
    battle: [['annoncer', undefined, undefined]],
    sondage: [['lancer', undefined, undefined, 60], ['arreter', undefined, undefined], ['remettre', undefined, undefined]],
    'panneau-actions': [],
  });
  assert.equal((await import('../../web/overlay/widgets/roue.js')).default.defaut.duree, 6, 'le serveur lit aussi la durée');
});
