// Calculs de la fenêtre épinglée sous node : réglages sur leurs défauts, fond,
// étapes de la casse, en-tête et équipes du Nexus, armement des boutons.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Armement, DEFAUT_MONLIVE, enteteNexus, equipesNexus, etapeCasse, libelleManche, lookTransparent, reglagesSur, texteFond, vueCasse } from '../../web/js/epingle-calculs.js';

test('réglages lus sur les défauts, fond et son texte', () => {
  assert.deepEqual(reglagesSur(DEFAUT_MONLIVE, null), DEFAUT_MONLIVE);
  const r = reglagesSur(DEFAUT_MONLIVE, { fond: 0.3, chat: false, inconnu: 1, taille: null });
  assert.equal(r.fond, 0.3);
  assert.equal(r.chat, false);
  assert.equal(r.taille, 100);
  assert.equal('inconnu' in r, false);
  for (const [v, t] of [
    [0, 'transparent'],
    [0.02, 'transparent'],
    [0.5, '50 %'],
    [0.98, 'opaque'],
    [4, 'opaque'],
  ])
    assert.equal(texteFond(v), t, String(v));
  assert.deepEqual([0.5, 0.549, 0.55, 0.6].map(lookTransparent), [true, true, false, false]);
});

test('étapes de la casse', () => {
  for (const [p, fini, mot, couleur] of [
    [0, 0, 'Solide', 'vert'],
    [0.0001, 0, 'Ça craque…', 'jaune'],
    [0.45, 0, 'Ça tremble !', 'orange'],
    [0.88, 0, 'Presque…', 'rouge'],
    [0.2, 1, 'Cassée !', 'rouge'],
  ])
    assert.deepEqual(etapeCasse(p, fini), { mot, couleur }, `${p} ${fini}`);
});

test('vue de la casse : solidité, reste arrondi au-dessus, frappeurs et gagnants', () => {
  const o = {
    config: { solidite: 0, lot: 'Un t-shirt' },
    etat: {
      valeurs: { degats: 4500.5, coups: 12, casses: 2 },
      frappeurs: [
        { user: { nick: 'B' }, coups: 1 },
        { user: { nick: 'A' }, coups: 3 },
      ],
      paliers: [
        { quoi: 'casse', nom: 'x1', ts: 1 },
        { quoi: 'autre', ts: 2 },
        { quoi: 'casse', nom: 'x2', ts: 3 },
      ],
    },
  };
  const c = vueCasse(o);
  assert.equal(c.solidite, 5000, 'défaut quand la configuration vaut 0');
  assert.equal(c.pourcent, 90);
  assert.equal(c.reste, 500);
  assert.equal(c.etape.mot, 'Presque…');
  assert.equal(c.lot, 'Un t-shirt');
  assert.deepEqual(
    c.frappeurs.map((f) => [f.user.nick, f.part]),
    [
      ['A', 75],
      ['B', 25],
    ],
  );
  assert.deepEqual(
    c.gagnants.map((g) => g.nom),
    ['x2', 'x1'],
  );
  assert.equal(vueCasse({ complete: { cadeauLot: { name: 'Rose' } }, etat: { valeurs: { solidite: 100, degats: 500 } } }).p, 1, 'au plus 1');
  assert.equal(vueCasse({}).lot, 'Le lot');
});

test('en-tête et équipes du Nexus', () => {
  const t = 1_000_000;
  assert.deepEqual(enteteNexus({ config: { objectif: 3 }, etat: { valeurs: { manche: 1 } } }, t), ['Manche 2', 'En 3 points']);
  assert.deepEqual(enteteNexus({ etat: { valeurs: { manche: 3, fini: 1, reprise: t + 4200 } } }, t), ['Manche 3', 'Sans fin', 'Match gagné !', 'Tableau de fin · reprise dans 5 s']);
  assert.deepEqual(
    [{ fini: 1 }, { reprise: t + 1 }, {}].map((valeurs) => libelleManche({ etat: { valeurs } }, t)),
    [
      { texte: 'Nouveau match', confirme: false },
      { texte: 'Relancer tout de suite', confirme: false },
      { texte: 'Nouvelle manche', confirme: true },
    ],
  );
  const [bleu, rouge] = equipesNexus({
    type: 'nexus-arene',
    config: { pv: 200, nomRouge: 'Feu' },
    etat: { valeurs: { degatsBleu: 50, degatsRouge: 250, tour1Rouge: 500, tour2Bleu: 120 }, frappeurs: [{ equipe: 'rouge', coups: 3, user: { nick: 'R' } }] },
  });
  assert.deepEqual([bleu.nom, bleu.vie, bleu.reste, bleu.tourelles, bleu.mvp], ['Bleus', 0.75, 150, [500, 380], null]);
  assert.deepEqual([rouge.nom, rouge.vie, rouge.reste, rouge.tourelles, rouge.mvp.user.nick], ['Feu', 0, 0, [0, 500], 'R']);
});

test('armement : un second clic à 2 s envoie, à 4 s arme de nouveau', () => {
  const a = new Armement();
  assert.deepEqual([a.clic(0), a.clic(2000)], ['arme', 'envoie']);
  const b = new Armement();
  assert.deepEqual([b.clic(0), b.clic(4000), b.clic(5000)], ['arme', 'arme', 'envoie']);
  assert.equal(b.arme(6000), false, 'désarmé après l’envoi');
});
