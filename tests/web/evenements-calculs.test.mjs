// Dates des événements, nouvelles des jeux et veille Steam sous node, à Paris
// (heure d'été comprise).
process.env.TZ = 'Europe/Paris';

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { actusDuJeu, badgeEvenementActu, compteARebours, dateCourte, dateEvenementActu, fichierDuSite, jourMois, joursEntre, plageEvenement } from '../../web/js/evenements-calculs.js';
import { dateMaj, detailLigne, infobulleCloche, introPanneau } from '../../web/js/steam-maj-calculs.js';

const local = (a, m, j, h = 0, mi = 0, s = 0) => new Date(a, m - 1, j, h, mi, s).getTime();

test('compte à rebours et plage des dates', () => {
  const noel = { debut: local(2025, 12, 1), fin: local(2025, 12, 26) };
  for (const [jours, attendu] of [
    [-1, 'Aujourd’hui'],
    [0, 'Aujourd’hui'],
    [1, 'Demain'],
    [5, 'Dans 5 jours'],
  ])
    assert.equal(compteARebours({ ...noel, phase: 'avant', jours }), attendu);
  assert.equal(compteARebours({ ...noel, phase: 'pendant', jours: 1 }), 'En cours jusqu’au 25 décembre');
  assert.equal(plageEvenement(noel), 'Du 1er décembre au 25 décembre 2025');
  assert.equal(plageEvenement({ debut: local(2025, 12, 28), fin: local(2026, 1, 3) }), 'Du 28 décembre 2025 au 2 janvier 2026');
  assert.equal(jourMois(local(2026, 3, 1, 12)), '1er mars');
  // Midi à midi : la veille du passage à l'heure d'été compte 1 jour.
  assert.equal(joursEntre(local(2026, 3, 28, 23, 30), local(2026, 3, 29)), 1);
  assert.equal(joursEntre(local(2026, 10, 24, 1), local(2026, 10, 26, 23)), 2);
});

test('nouvelles d’un jeu : tri, à venir, événements publiés devant', () => {
  const maintenant = local(2026, 3, 10, 12);
  const doc = {
    format: 1,
    jeux: {
      cloudfort: {
        majs: ['2026-01-02', '2026-03-01', '2025-12-24', '2026-02-10', '2026-02-11'].map((date) => ({ version: date, date })),
        evenements: [
          { debut: '2026-03-09', titre: 'passé' },
          { debut: '2026-03-10T10:00:00', titre: 'depuis ce matin' },
          { debut: '2026-03-12T20:00:00', fin: '2026-03-12T22:30:00', titre: 'soirée' },
          { debut: 'bientôt', titre: 'date floue' },
          { debut: '2026-04-01', titre: 'avril' },
        ],
      },
    },
  };
  const publie = { jeu: 'cloudfort', debut: local(2026, 3, 11), fin: local(2026, 3, 20), titre: 'Printemps', sousTitre: 'Fleurs', ou: 'En live' };
  const { majs, avenir } = actusDuJeu(doc, 'cloudfort', [publie, { ...publie, jeu: 'autre' }], maintenant);
  assert.deepEqual(majs.map((m) => m.date), ['2026-03-01', '2026-02-11', '2026-02-10', '2026-01-02']);
  assert.deepEqual(avenir.map((e) => e.titre), ['depuis ce matin', 'Printemps', 'soirée', 'avril']);
  assert.deepEqual(avenir[1], { debut: '2026-03-11', fin: '2026-03-20T00:00:00', titre: 'Printemps', texte: 'Fleurs', ou: 'En live' });
  assert.equal(actusDuJeu({}, 'x').majs.length, 0);

  assert.equal(dateCourte('2025-12-24'), '24 déc. 2025');
  assert.equal(dateEvenementActu({ debut: '2026-03-12T20:00:00', fin: '2026-03-12T22:30:00' }), 'jeu. 12 mars · 20h00 → 22h30');
  assert.equal(dateEvenementActu({ debut: '2026-03-12T20:00:00', fin: '2026-03-13T01:00:00' }), 'jeu. 12 mars · 20h00');
  assert.equal(dateEvenementActu({ debut: '2026-03-01' }), 'dim. 1 mars');
  for (const [e, attendu] of [
    [{ debut: '2026-03-10T10:00:00' }, 'En ce moment'],
    [{ debut: '2026-03-10T18:00:00' }, 'Aujourd’hui'],
    [{ debut: '2026-03-11' }, 'Demain'],
    [{ debut: '2026-03-17' }, 'Dans 7 jours'],
    [{ debut: '2026-03-18' }, ''],
    [{ debut: '2026-03-01', fin: '2026-03-05' }, ''],
  ])
    assert.equal(badgeEvenementActu(e, maintenant), attendu, e.debut);

  const base = 'https://qvn-studio.com/telechargements';
  for (const [url, attendu] of [
    [base + '/bande-annonce_1.mp4', true],
    [base + '/sous/x.mp4', false],
    [base + '/x.mp4?t=1', false],
    ['https://qvn-studio.com/x.mp4', false],
    [base + '/x.webm', false],
    ['https://qvn-studio.com/telechargementsx/a.mp4', false],
  ])
    assert.equal(fichierDuSite(url, base, '.mp4'), attendu ? url : '', url);
});

test('veille Steam : dates, cloche, panneau, ligne', () => {
  const maintenant = local(2026, 3, 10, 12);
  assert.equal(dateMaj(0, maintenant), '');
  assert.equal(dateMaj(local(2026, 3, 10, 9, 5), maintenant), 'aujourd’hui à 09h05');
  assert.equal(dateMaj(local(2026, 3, 9, 23, 59), maintenant), 'hier à 23h59');
  assert.equal(dateMaj(local(2026, 2, 3, 14), maintenant), 'le 3 févr. à 14h00');
  assert.equal(infobulleCloche(0), 'Mises à jour Steam de tes jeux moddés : rien à vérifier');
  assert.equal(infobulleCloche(1), '1 jeu moddé mis à jour par Steam : à vérifier');
  assert.equal(infobulleCloche(2), '2 jeux moddés mis à jour par Steam : à vérifier');
  assert.equal(introPanneau(2), '2 jeux mis à jour par Steam. Lance-le, essaie une action, puis ✓ quand le mod marche.');
  assert.match(introPanneau(0), /^Rien à vérifier : /);
  assert.equal(detailLigne({ quand: local(2026, 3, 10, 8), surCePC: true, titre: 'Patch 1.2' }, maintenant), 'aujourd’hui à 08h00 · installée · « Patch 1.2 »');
  assert.equal(detailLigne({ quand: local(2026, 3, 10, 8) }, maintenant), 'aujourd’hui à 08h00 · à télécharger par Steam');
});
