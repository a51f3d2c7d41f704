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
    if (categorie === 'classements')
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
