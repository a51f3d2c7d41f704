// Règles des mises à jour des jeux sous node, à Paris : fenêtre de 10 minutes,
// pourcentages arrondis et barres minimales, dates du journal, travail non publié.
process.env.TZ = 'Europe/Paris';

import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  barreTuileDonnees,
  carnetDonnees,
  journalMajDonnees,
  majEnCours,
  panneauMajDonnees,
  panneauTravailDonnees,
  quandMaj,
  texteBoutonMaj,
  versionsMaj,
} from '../../web/js/maj-jeux-calculs.js';

const local = (a, m, j, h = 0, mi = 0) => new Date(a, m - 1, j, h, mi).getTime();
const MIN = 60 * 1000;
const maintenant = local(2026, 12, 27, 10, 0);
const jeu = (etat) => ({ id: 'cloud fort', nom: 'Cloudfort', etat });

test('versions et fenêtre de 10 minutes après une fin réussie', () => {
  assert.equal(versionsMaj({ de: '1.2', vers: '1.3' }), 'v1.2 → v1.3');
  assert.equal(versionsMaj({ de: '1.3', vers: '1.3' }), 'v1.3');
  assert.equal(versionsMaj({ vers: '1.3' }), 'v1.3');
  for (const [majAuto, montree] of [
    [{ enCours: true, fin: 0 }, true],
    [{ enCours: false, ok: true, fin: maintenant - 10 * MIN + 1 }, true],
    [{ enCours: false, ok: true, fin: maintenant - 10 * MIN }, false],
    [{ enCours: false, ok: false, fin: maintenant - MIN }, false],
    [{ enCours: false, ok: true }, false],
    [undefined, false],
  ])
    assert.equal(majEnCours(jeu({ majAuto }), maintenant) !== null, montree, JSON.stringify(majAuto));
  assert.equal(majEnCours({ nom: 'x' }, maintenant), null);
});

test('bouton, tuile et panneau : pourcentage arrondi, barres d’au moins 4 % et 3 %', () => {
  const m = { enCours: true, de: '1.0', vers: '1.1', pourcent: 1.5, etape: '', notes: ['Plus rapide', ''], lignes: ['a', 'b', 'c', 'd', 'e'] };
  assert.equal(texteBoutonMaj(jeu({ majAuto: m }), maintenant), 'Mise à jour… 2 %');
  assert.deepEqual(barreTuileDonnees(jeu({ majAuto: m }), maintenant), {
    texte: 'Mise à jour 2 %',
    largeur: 4,
    titre: 'Mise à jour de Cloudfort v1.0 → v1.1',
  });
  const p = panneauMajDonnees(jeu({ majAuto: { ...m, pourcent: 2.4 } }), maintenant);
  assert.equal(p.titre, 'Mise à jour de Cloudfort');
  assert.equal(p.sousTitre, 'v1.0 → v1.1 · Préparation…');
  assert.equal(p.pourcent, 2);
  assert.equal(p.largeur, 3);
  assert.deepEqual(p.notes, ['Plus rapide']);
  assert.deepEqual(p.lignes, ['b', 'c', 'd', 'e']);
  assert.match(p.aide, /s’ouvrira tout seul à la fin\.$/);
  assert.equal(panneauMajDonnees(jeu({ majAuto: { ...m, pourcent: 57.5, etape: 'Copie' } }), maintenant).largeur, 58);
  // Finie : plus de bouton ni de tuile, le panneau dit « à jour ».
  const fini = jeu({ majAuto: { ...m, enCours: false, ok: true, fin: maintenant - MIN } });
  assert.equal(texteBoutonMaj(fini, maintenant), '');
  assert.equal(barreTuileDonnees(fini, maintenant), null);
  const f = panneauMajDonnees(fini, maintenant);
  assert.equal(f.titre, 'Cloudfort est à jour');
  assert.equal(f.sousTitre, 'Mise à jour installée toute seule');
  assert.equal(f.pourcent, null);
  assert.deepEqual(f.lignes, []);
});

test('journal : 24 h, 48 h, puis le jour et le mois ; les échecs cachés', () => {
  for (const [quand, attendu] of [
    [maintenant + 5 * MIN, 'aujourd’hui à 10:05'],
    [local(2026, 12, 26, 10, 1), 'aujourd’hui à 10:01'],
    [local(2026, 12, 26, 10, 0), 'hier à 10:00'],
    [local(2026, 12, 25, 10, 1), 'hier à 10:01'],
    [local(2026, 12, 25, 10, 0), '25 décembre'],
    [local(2026, 3, 1, 8, 0), '1er mars'],
  ])
    assert.equal(quandMaj(quand, maintenant), attendu);
  const j = jeu({
    journalMaj: [
      { de: '1.0', vers: '1.1', quand: maintenant - MIN, ok: true, notes: 'Corrige <b>' },
      { vers: '1.2', quand: maintenant, ok: false },
      { quand: local(2026, 12, 20, 9, 0) },
    ],
  });
  assert.deepEqual(journalMajDonnees(j, maintenant), [
    { versions: 'v1.0 → v1.1', quand: 'aujourd’hui à 09:59', notes: 'Corrige <b>' },
    { versions: 'Mise à jour', quand: '20 décembre', notes: '' },
  ]);
});

test('travail non publié : hors vue utilisateur, textes et carnet', () => {
  const t = { quoi: 'plugin', version: '2.1', enLigne: '2.0', notes: ['un', 'deux', 'trois', 'quatre'], depuis: local(2026, 12, 3, 12) };
  const j = jeu({ enTravail: t });
  assert.equal(panneauTravailDonnees(j, true), null);
  assert.deepEqual(panneauTravailDonnees(j), {
    titre: 'En travail : v2.1 · pas encore publié',
    ligne: 'Le plugin · tes utilisateurs ont la v2.0 · depuis le 3 décembre',
    notes: ['un', 'deux', 'trois', 'quatre'],
    aide: 'Tu joues déjà cette version. Dis « publie » à ZUNO pour l’envoyer à tout le monde.',
  });
  assert.equal(panneauTravailDonnees(jeu({ enTravail: { quoi: 'autre' } })).titre, 'En travail · pas encore publié');
  assert.equal(panneauTravailDonnees(jeu({ enTravail: { quoi: 'autre' } })).ligne, 'Le jeu · tes utilisateurs ont la version d’avant');
  const d = {
    vueUtilisateur: false,
    jeux: [j, jeu({}), { id: 'b', nom: 'B', etat: { enTravail: { version: '1' } } }, { id: 'c', nom: 'C', etat: { enTravail: { quoi: 'module' } } }, { id: 'd', nom: 'D', etat: { enTravail: {} } }],
  };
  const c = carnetDonnees(d);
  assert.equal(c.titre, 'En travail, pas encore publié (4)');
  assert.deepEqual(
    c.jeux.map((x) => [x.version, x.notes, x.lien]),
    [
      ['v2.0 → v2.1', 'un · deux · trois …', '#/jeux/cloud%20fort'],
      ['v1', '', '#/jeux/b'],
      ['module', '', '#/jeux/c'],
      ['Modifié', '', '#/jeux/d'],
    ],
  );
  assert.equal(carnetDonnees({ ...d, vueUtilisateur: true }), null);
});
