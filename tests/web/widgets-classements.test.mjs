// Moteurs purs des classements et des records, et conventions de leurs
// modules, sous node --test.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { lignesDe, placesGagnees, sousTitre } from '../../web/overlay/lib/clas-liste.js';
import { lireRecord, repereRecord } from '../../web/overlay/lib/eng-top.js';
import { configDe } from '../../web/overlay/lib/regles.js';

const rang = (nick, valeur) => ({ rang: 0, user: { id: `id-${nick}`, nick }, valeur });
const douze = 'ABCDEFGHIJKL'.split('').map((n, i) => rang(n, 1200 - i * 100));

test('lignes d’un classement : coupées à `lignes`, places gagnées depuis tout l’instantané', () => {
  assert.equal(lignesDe(douze, 5).length, 5);
  assert.deepEqual(lignesDe(douze, 3).map((x) => x.user.nick), ['A', 'B', 'C']);
  assert.equal(lignesDe([null, { valeur: 3 }, rang('A', 1)], 5).length, 1, 'une ligne sans spectateur ne compte pas');
  assert.equal(lignesDe('rien', 5).length, 0);
  // F passe de la 6e place à la 2e : quatre places, même venue d'en dessous des lignes montrées.
  const apres = [douze[0], douze[5], ...douze.slice(1, 5), ...douze.slice(6)];
  const gains = placesGagnees(douze, apres);
  assert.equal(gains.get('id-F'), 4);
  assert.equal(gains.has('id-B'), false, 'une ligne qui descend n’a pas de flèche');
  assert.equal(placesGagnees([], apres).size, 0, 'rien avant : pas de flèche');
  // Clé : id, sinon identifiant, sinon pseudo.
  assert.equal(placesGagnees([{ user: { nick: 'x' } }, { user: { unique: 'y' } }], [{ user: { unique: 'y' } }]).get('y'), 1);
});

test('sous-titres : période et temps avant la fin', () => {
  const t = Date.UTC(2025, 5, 11, 18, 0, 0);
  const c = { finSemaine: t + (5 * 86400 + 7 * 3600 + 30) * 1000, finMois: 0 };
  assert.equal(sousTitre('fin dans {fin}', 'semaine', c, t), 'fin dans 5 j 07 h');
  assert.equal(sousTitre('fin dans {fin}', 'mois', c, t), 'fin dans —');
  assert.equal(sousTitre('fin dans {fin}', 'semaine', undefined, t), 'fin dans —');
  const periodes = [['points', 'depuis toujours'], ['live', 'ce live'], ['jour', 'aujourd’hui'], ['semaine', 'cette semaine'], ['mois', 'ce mois-ci'], ['liveLikes', 'ce live']];
  for (const [s, p] of periodes) assert.equal(sousTitre('{periode}', s, c, t), p, s);
  assert.equal(sousTitre('{autre}', 'points', c, t), '{autre}');
});

test('records : lisibles ou vides, et ce qui fait un nouveau record', () => {
  const r = { user: { id: '7', nick: 'Lina' }, gift: { name: 'Galaxie', coins: 1000 }, valeur: 1000 };
  assert.deepEqual(lireRecord(r), r);
  for (const v of [null, {}, { gift: null, valeur: 3 }, { gift: {}, valeur: 0 }, 'x']) assert.equal(lireRecord(v), null, JSON.stringify(v));
  assert.equal(repereRecord(lireRecord(r)), '7|1000');
  assert.notEqual(repereRecord({ ...r, valeur: 1001 }), repereRecord(r));
  assert.notEqual(repereRecord({ ...r, user: { id: '8' } }), repereRecord(r));
  assert.equal(repereRecord(null), '');
});

const FAMILLE = [
  ['classement-points', 'Top donateurs', 'classements'],
  ['classement-likes', 'Top likes', 'classements'],
  ['classement-tiktok', 'Classement du live (liste longue)', 'classements'],
  ['classement-alterne', 'Classements en alternance', 'classements'],
  ['top-semaine', 'Top de la semaine', 'classements'],
  ['top-mois', 'Top du mois', 'classements'],
  ['top-semaine-mois-alterne', 'Top semaine / mois en alternance', 'classements'],
  ['records-campagne', 'Records de la campagne', 'compteurs'],
  ['top-cadeau', 'Top cadeau', 'engagement'],
  ['top-combo', 'Top combo', 'engagement'],
  ['top-alterne', 'Top cadeau et top combo', 'engagement'],
  ['mon-classement', 'Mon classement', 'classements'],
  ['classement-gaming', 'Classement gaming TikTok', 'classements'],
  ['score-spectateur', 'Score du spectateur', 'engagement'],
];
const TYPES_CHAMPS = new Set(['nombre', 'texte', 'couleur', 'degrade', 'interrupteur', 'choix', 'liste', 'source', 'police',
  'image', 'son', 'media', 'carte', 'cadeau', 'cadeaux', 'tableau', 'planches', 'info']);
const lire = (o, chemin) => chemin.split('.').reduce((v, k) => (v && typeof v === 'object' ? v[k] : undefined), o);

test('classements et records suivent les conventions du catalogue, sans action du serveur', async () => {
  for (const [type, nom, categorie] of FAMILLE) {
    const w = (await import(`../../web/overlay/widgets/${type}.js`)).default;
    assert.deepEqual([w.type, w.nom, w.categorie], [type, nom, categorie]);
    const ids = w.skins.map((s) => s.id);
    assert.equal(ids[0], 'kyvite', type);
    for (const id of ['varda', 'classique-sombre', 'classique-clair', 'tele']) assert.ok(ids.includes(id), `${type} : ${id}`);
    assert.equal(configDe(w, 'varda', {}).flammes, true, type);
    if (categorie === 'classements' && w.skins.some((s) => s.jeu))
      assert.deepEqual(w.skins.filter((s) => s.jeu).map((s) => s.config.decorJeu), ['puffcrate:haut', 'melonbay:haut', 'starhop:haut'], type);
    for (const section of w.reglages)
      for (const champ of section.champs) {
        assert.ok(TYPES_CHAMPS.has(champ.type), `${type}.${champ.cle}`);
        assert.notEqual(lire(w.defaut, champ.cle), undefined, `${type} : défaut de ${champ.cle}`);
        if (champ.type === 'choix' || champ.type === 'liste')
          assert.ok(champ.options.some((o) => o[0] === lire(w.defaut, champ.cle)), `${type}.${champ.cle}`);
      }
    // Ces widgets ne font que montrer : aucune action ne porte d'opération.
    assert.ok(w.actions.every((a) => !a.op && !a.cle), type);
  }
  const sources = Object.fromEntries(await Promise.all(FAMILLE.slice(0, 3).map(async ([t]) => [t, (await import(`../../web/overlay/widgets/${t}.js`)).default.defaut])));
  assert.deepEqual([sources['classement-points'].source, sources['classement-points'].lignes], ['points', 5]);
  assert.equal(sources['classement-likes'].source, 'liveLikes');
  assert.deepEqual([sources['classement-tiktok'].source, sources['classement-tiktok'].lignes], ['live', 15]);
});

test('mon classement : une fois par `ecart`, jamais deux fois en file, `montrer` passe outre', async () => {
  const { PorteClassement, rangDe } = await import('../../web/overlay/lib/clas-carte.js');
  const porte = new PorteClassement({ declencheurs: { gift: true, chat: true, like: false }, ecart: 45 });
  const lina = { id: '1', nick: 'Lina' };
  const t = 1_000_000;
  assert.equal(porte.proposer({ type: 'chat', user: lina }, t), true);
  assert.equal(porte.proposer({ type: 'gift', user: lina }, t + 1000), false, 'déjà en file');
  assert.equal(porte.proposer({ type: 'like', user: { id: '2' } }, t), false, 'like coupé');
  assert.equal(porte.proposer({ type: 'chat' }, t), false, 'sans spectateur');
  assert.equal(porte.suivant().user, lina);
  assert.equal(porte.proposer({ type: 'chat', user: lina }, t + 44000), false, 'dans les 45 s');
  assert.equal(porte.proposer({ type: 'chat', user: lina }, t + 45000), true);
  porte.suivant();
  assert.equal(porte.proposer({ type: 'like', user: lina }, t + 46000, { forcer: true }), true, '`montrer` passe outre');
  // Rang : les stats du spectateur, sinon sa ligne dans l'instantané.
  assert.deepEqual(rangDe({ id: '1', stats: { rang: 7, points: 90, rangLive: 2, pointsLive: 30 } }, 'points', {}), { rang: 7, points: 90 });
  assert.deepEqual(rangDe({ id: '1', stats: { rang: 7, points: 90, rangLive: 2, pointsLive: 30 } }, 'live', {}), { rang: 2, points: 30 });
  const donnees = { classements: { points: douze } };
  assert.deepEqual(rangDe({ id: 'id-C', stats: { rang: 0 } }, 'points', donnees), { rang: 3, points: 1000 });
  assert.equal(rangDe({ id: 'inconnu' }, 'points', donnees), null);
});

test('score du spectateur : file, remplacement d’un même donateur, écart avec celui de devant', async () => {
  const { ecartDevant, FileScore } = await import('../../web/overlay/lib/clas-carte.js');
  const f = new FileScore({ duree: 5, max: 20 });
  const t = 1_000_000;
  const e = (id, n = 1) => ({ user: { id }, gift: { count: n } });
  assert.equal(f.ajouter(e('a'), t), 'nouveau');
  assert.equal(f.courant(t).evt.user.id, 'a');
  assert.equal(f.ajouter(e('b'), t), 'nouveau');
  assert.equal(f.ajouter(e('b', 3), t), 'attente', 'remplace l’événement en attente');
  assert.equal(f.ajouter(e('a', 2), t + 4500), 'montre');
  assert.equal(f.courant(t + 5000).evt.gift.count, 2, 'la carte rechargée reste');
  assert.equal(f.courant(t + 7600).evt.user.id, 'b', 'au moins 0,6 × duree après le nouveau cadeau');
  assert.equal(f.montre.evt.gift.count, 3);
  for (let i = 0; i < 30; i++) f.ajouter(e(`x${i}`), t);
  assert.equal(f.attente.length, 20);
  assert.equal(f.attente[0].user.id, 'x10', 'les plus anciens tombent');

  const liste = [
    { rang: 1, user: { id: 'a', nick: 'Alice au pays des merveilles' }, valeur: 500 },
    { rang: 2, user: { id: 'b' }, valeur: 300 },
  ];
  assert.equal(ecartDevant({ id: 'a' }, 1, 500, liste), null, 'premier : pas d’écart');
  assert.deepEqual(ecartDevant({ id: 'b' }, 2, 300, liste).ecart, 201);
  assert.equal(ecartDevant({ id: 'b' }, 2, 600, liste), null, 'écart négatif');
  assert.equal(ecartDevant({ id: 'a' }, 2, 300, liste), null, 'devant soi-même');
});

test('classement gaming : quel classement, et les points de l’heure', async () => {
  const { choisirRang, PointsGaming } = await import('../../web/overlay/lib/clas-carte.js');
  const rangs = [
    { type: '8', rang: 40, maj: 30 },
    { type: '10', rang: 12, maj: 10 },
    { type: '11', rang: 5, maj: 20 },
  ];
  assert.equal(choisirRang(rangs, 'auto').type, '11', 'le Gaming le plus récent');
  assert.equal(choisirRang(rangs, '10').rang, 12);
  assert.equal(choisirRang(rangs, '0'), null);
  assert.equal(choisirRang([{ type: '8', maj: 1 }, { type: '0', maj: 2 }], 'auto').type, '0', 'sinon le plus récent');
  assert.equal(choisirRang(undefined, 'auto'), null);

  const p = new PointsGaming();
  p.instantane({ pointsHeure: 500, finHeure: 1000 });
  assert.equal(p.cadeau({ test: true, gift: { coins: 100, count: 1 } }), 100);
  assert.equal(p.points, 500, 'un test ne fausse pas les points');
  p.cadeau({ gift: { coins: 100, count: 1 } });
  assert.equal(p.points, 600);
  p.instantane({ pointsHeure: 550, finHeure: 1000 });
  assert.equal(p.points, 600, 'plus bas dans la même heure : ignoré');
  p.instantane({ pointsHeure: 20, finHeure: 2000 });
  assert.equal(p.points, 20, 'nouvelle heure');
  p.cadeau({ test: true, gift: { coins: 5, count: 2 } }, { demo: true });
  assert.equal(p.points, 30, 'en démonstration, les faux cadeaux comptent');
});
