// Mise en page du tableau d'un live sous node : hauteur et rangées serrées,
// pastille n/t, contributeurs sans doublon, photos et « +N », noms coupés,
// repli du nom et de l'image d'une étape, date et nom du fichier.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { contributeurs, couper, ligneResume, miseEnPageTableau, nomFichierTableau, photosRangee } from '../../web/js/bilans-calculs.js';

const palier = (etape, champs = {}) => ({ etape, quoi: 'cadeau', ts: new Date(2024, 11, 26, 21, 40).getTime(), ...champs });

test('hauteur : 132 px par rangée, 92 au-delà de 12, au moins une rangée', () => {
  for (const [n, h] of [
    [0, 250 + 132 + 90],
    [3, 250 + 3 * 132 + 90],
    [12, 250 + 12 * 132 + 90],
    [13, 250 + 13 * 92 + 90],
  ]) {
    const m = miseEnPageTableau({ paliers: Array.from({ length: n }, (_, i) => palier(i)) });
    assert.equal(m.hauteur, h, String(n));
  }
  assert.equal(miseEnPageTableau({}).vide, 'Aucun objectif atteint pendant ce live.');
});

test('pastille n/t : index distincts hors jauge des likes, n au plus t, t = n sans étapes', () => {
  const paliers = [palier(0), palier(0), palier(2), palier(5, { quoi: 'jauge-likes' })];
  assert.equal(miseEnPageTableau({ etapes: [{}, {}, {}], paliers }).pastille, '2/3 objectifs');
  assert.equal(miseEnPageTableau({ etapes: [{}], paliers }).pastille, '1/1 objectifs');
  assert.equal(miseEnPageTableau({ paliers }).pastille, '2/2 objectifs');
  assert.equal(miseEnPageTableau({ paliers, totaux: { points: 12345 } }).points, '12\u00a0345 points reçus');
  assert.equal(miseEnPageTableau({ paliers }).points, '');
  assert.equal(miseEnPageTableau({ paliers }).rangees.length, 3);
});

test('contributeurs : user puis equipe, sans doublon par id, unique, nick', () => {
  const p = { user: { id: '1', nick: 'Ana' }, equipe: [{ id: '1', nick: 'Ana bis' }, { unique: 'bob' }, { unique: 'bob' }, { nick: 'Cé' }, { nick: 'Cé' }, {}] };
  assert.deepEqual(
    contributeurs(p).map((u) => u.nick || u.unique),
    ['Ana', 'bob', 'Cé'],
  );
  const r = miseEnPageTableau({ paliers: [palier(0, p)] }).rangees[0];
  assert.equal(r.personnes, '3 personnes');
  assert.equal(r.heure, '21:40');
  assert.equal(miseEnPageTableau({ paliers: [palier(0, { user: { id: '9' } })] }).rangees[0].personnes, '1 personne');
});

test('nom et image d’une étape : le palier, puis l’étape, puis le défaut', () => {
  const images = { likes: 'data:likes', cadeaux: 'data:cadeaux' };
  const m = miseEnPageTableau(
    {
      etapes: [{ nom: 'Rose x20', img: 'rose.png' }, {}],
      paliers: [palier(0, { nom: 'Mon nom', img: 'a.png' }), palier(0), palier(1, { quoi: 'likes' }), palier(2)],
    },
    images,
  );
  assert.deepEqual(
    m.rangees.map((r) => [r.nom, r.img]),
    [
      ['Mon nom', 'a.png'],
      ['Rose x20', 'rose.png'],
      ['Objectif 2', 'data:likes'],
      ['Objectif 3', 'data:cadeaux'],
    ],
  );
});

test('photos qui tiennent, « +N » à la dernière place ; nom coupé avec « … »', () => {
  assert.deepEqual(photosRangee(3, { place: 300, taille: 64, pas: 50 }), { montrees: 3, reste: 0 });
  // 300 px : 5 places ; 9 personnes → 4 photos et « +5 ».
  assert.deepEqual(photosRangee(9, { place: 300, taille: 64, pas: 50 }), { montrees: 4, reste: 5 });
  const mesurer = (t) => t.length * 10;
  assert.equal(couper('court', 330, mesurer), 'court');
  const long = couper('x'.repeat(50), 330, mesurer);
  assert.ok(long.endsWith('…') && mesurer(long) <= 330, long);
});

test('nom du fichier et ligne du résumé', () => {
  assert.equal(nomFichierTableau(new Date(2024, 11, 26, 21, 30).getTime()), 'Tableau du live 2024-12-26 21h30');
  assert.equal(ligneResume({ paliers: 2, etapes: 3, personnes: 2 }), '2/3 objectifs atteints · 2 participants');
});
