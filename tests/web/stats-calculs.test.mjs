// Calculs du classement et des statistiques sous node : plages des périodes à
// jours fixes (fin de mois, 29 février), écarts, nom des dates choisies,
// résumé, totaux d'une plage, géométrie des courbes.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { changerTri, geometrieCourbe, nomPeriode, ordrePodium, periodeRequete, plagesStats, resumeClassement, texteEcart, totaux, triDePodium } from '../../web/js/stats-calculs.js';

const jour = (ms) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

test('plages des cinq périodes à jours fixes', () => {
  // [période, aujourd'hui (a, m, j), [début, fin, début d'avant, fin d'avant]]
  const cas = [
    ['jour', [2025, 5, 11], ['2025-06-11', '2025-06-12', '2025-06-10', '2025-06-11']],
    ['sept', [2025, 5, 11], ['2025-06-05', '2025-06-12', '2025-05-29', '2025-06-05']],
    // Mercredi 11 juin : la semaine du lundi 2 au lundi 9.
    ['semaine', [2025, 5, 11], ['2025-06-02', '2025-06-09', '2025-05-26', '2025-06-02']],
    // Un dimanche appartient à la semaine commencée le lundi d'avant.
    ['semaine', [2025, 5, 15], ['2025-06-02', '2025-06-09', '2025-05-26', '2025-06-02']],
    ['mois', [2025, 5, 11], ['2025-06-01', '2025-06-12', '2025-05-01', '2025-05-12']],
    // 31 mars : tout février, la borne du même quantième est ramenée au 1er mars.
    ['mois', [2025, 2, 31], ['2025-03-01', '2025-04-01', '2025-02-01', '2025-03-01']],
    ['mois', [2024, 0, 31], ['2024-01-01', '2024-02-01', '2023-12-01', '2024-01-01']],
    ['annee', [2025, 5, 11], ['2025-01-01', '2025-06-12', '2024-01-01', '2024-06-12']],
    // 29 février : l'an d'avant s'arrête après le 28 février.
    ['annee', [2024, 1, 29], ['2024-01-01', '2024-03-01', '2023-01-01', '2023-03-01']],
  ];
  for (const [cle, [a, m, j], attendu] of cas) {
    const p = plagesStats(cle, new Date(a, m, j, 15, 30));
    assert.deepEqual([p.debut, p.fin, p.avantDebut, p.avantFin].map(jour), attendu, `${cle} ${a}-${m + 1}-${j}`);
  }
});

test('textes d’écart', () => {
  for (const [avant, apres, attendu] of [
    [0, 0, ''],
    [0, 5, 'nouveau'],
    [100, 100.4, '='],
    [100, 149.6, '+50 %'],
    [200, 50, '\u221275 %'],
    [3, 0, '\u2212100 %'],
  ])
    assert.equal(texteEcart(avant, apres), attendu, `${avant} → ${apres}`);
});

test('totaux d’une plage : borne de début incluse, de fin exclue, live en cours compté jusqu’à maintenant', () => {
  const h = 3600000;
  const lives = [
    { debut: 0, fin: 2 * h, pts: 100, cadeaux: 3, follows: 1, likes: 10, messages: 4, specMax: 12 },
    { debut: 5 * h, fin: 0, pts: 50, specMax: 30 },
    { debut: 10 * h, fin: 11 * h, pts: 999 },
  ];
  const t = totaux(lives, 0, 10 * h, 6 * h);
  assert.deepEqual({ ...t, parHeure: Math.round(t.parHeure) }, { lives: 2, duree: 3 * 3600, pts: 150, cadeaux: 3, follows: 1, likes: 10, messages: 4, pic: 30, parHeure: 50 });
  assert.equal(totaux([{ debut: 0, fin: 60000, pts: 10 }], 0, h, h).parHeure, 0, '60 s ou moins : 0');
});

test('période du classement : requête et nom, dates dans les deux ordres', () => {
  assert.equal(periodeRequete('dates', '2025-06-11', '2025-06-02'), 'du:2025-06-02:2025-06-11');
  assert.equal(periodeRequete('dates', '2025-06-02', '2025-06-11'), 'du:2025-06-02:2025-06-11');
  assert.equal(nomPeriode('dates', '2025-06-11', '2025-06-02'), 'du 02/06/2025 au 11/06/2025');
  assert.equal(nomPeriode('dates', '2025-06-11', '2025-06-11'), 'le 11/06/2025');
  assert.equal(nomPeriode('dates', '', '2025-06-11'), 'le 11/06/2025', 'un champ vidé est ignoré');
  assert.equal(periodeRequete('inconnue'), 'toujours');
  assert.equal(nomPeriode('jour'), "aujourd'hui");
  assert.equal(resumeClassement(1234, 56789, 'ce live'), '1\u00a0234 spectateurs · 56\u00a0789 pièces ce live');
  assert.equal(resumeClassement(1, 5, 'ce mois'), '1 spectateur · 5 pièces ce mois');
});

test('tri, médailles et podium', () => {
  assert.deepEqual(changerTri({ tri: 'points', sens: 'desc' }, 'points'), { tri: 'points', sens: 'asc' });
  assert.deepEqual(changerTri({ tri: 'points', sens: 'asc' }, 'likes'), { tri: 'likes', sens: 'desc' });
  assert.equal(triDePodium({ tri: 'points', sens: 'desc', q: '' }), true);
  assert.equal(triDePodium({ tri: 'points', sens: 'desc', q: 'an' }), false);
  assert.equal(triDePodium({ tri: 'points', sens: 'asc', q: '' }), false);
  assert.deepEqual(ordrePodium([1, 2, 3, 4]), [2, 1, 3]);
  assert.deepEqual(ordrePodium([1, 2]), []);
});

test('géométrie des courbes : largeur des barres, étiquettes, échelle', () => {
  const pts = (n, y = (i) => i) => Array.from({ length: n }, (_, i) => ({ y: y(i), lib: 'p' + i }));
  // Case de 938 / n unités : 0,72 de la case, entre 2 et 90.
  for (const [n, attendu] of [
    [1, 90],
    [20, (938 / 20) * 0.72],
    [1000, 2],
  ])
    assert.ok(Math.abs(geometrieCourbe(pts(n), { barres: true }).largeurBarre - attendu) < 1e-9, String(n));
  const g = geometrieCourbe(pts(20), { barres: true });
  assert.deepEqual(
    g.etiquettes.map((e) => e.texte),
    ['p0', 'p3', 'p6', 'p9', 'p12', 'p15', 'p18'],
  );
  // Barres centrées dans leur case ; ligne d'un bord à l'autre.
  assert.ok(Math.abs(g.points[0].x - (50 + 938 / 40)) < 1e-9);
  const l = geometrieCourbe(pts(5), { barres: false, hauteur: 200 });
  assert.equal(l.points[0].x, 50);
  assert.equal(l.points[4].x, 988);
  assert.equal(l.max, 4);
  assert.equal(l.points[4].y, 14, 'le plus grand touche le haut');
  assert.equal(l.points[0].y, 174, 'zéro sur la ligne du bas');
  assert.equal(l.guides.length, 5);
  assert.equal(geometrieCourbe(pts(3, () => 0)).max, 1, 'échelle d’au moins 1');
});
