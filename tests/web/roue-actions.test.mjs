// Actions d'une scène dans une roue, sous node : quelles règles font une
// tuile (allumées, une réaction allumée, pas celles qui font tourner cette
// roue), texte coupé à 24, image, et les parts cochées, décochées, toutes
// mises, toutes enlevées ou gardées seules.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { cocher, COULEURS_ROUE, decocher, garderActions, toutEnlever, toutMettre, tuilesRoue } from '../../web/js/roue-actions.js';

const rose = { id: 5655, name: 'Rose', nom: 'Rose', img: '/img/cadeaux/rose.svg', coins: 1 };
const regle = (id, champs = {}) => ({ id, nom: `Règle ${id}`, actif: true, declencheur: { type: 'chat' }, reactions: [{ type: 'son', nom: 'Ding' }], ...champs });

test('tuiles : règles allumées à réaction allumée, sauf celles qui font tourner cette roue ; texte coupé à 24 ; image', () => {
  const scene = {
    regles: [
      regle('jeu', { declencheur: { type: 'gift', cadeaux: [rose] }, reactions: [{ type: 'qvn', jeu: 'x', action: 'pluie', nomAction: 'Pluie de météores', vignette: '/v/pluie.png' }] }),
      regle('long', { description: '🎉🎉 Danse de la victoire pour tout le monde' }),
      regle('cadeau', { declencheur: { type: 'gift', cadeaux: [rose, { name: 'Lion', img: '/img/lion.png' }] }, reactions: [{ type: 'son', nom: 'Fanfare' }] }),
      regle('eteinte', { actif: false }),
      regle('sans-action', { reactions: [{ type: 'son', actif: false }] }),
      regle('vide', { reactions: [] }),
      regle('tourne', { reactions: [{ type: 'son' }, { type: 'overlay', overlay: 'ro', op: 'roue.tourner' }] }),
      regle('tourne-eteinte', { reactions: [{ type: 'son' }, { type: 'overlay', overlay: 'ro', action: 'roue', actif: false }] }),
      regle('autre-roue', { reactions: [{ type: 'overlay', overlay: 'ro2', op: 'roue.tourner', nom: 'Roue du bonus' }] }),
      regle('meme-roue-autre-op', { reactions: [{ type: 'overlay', overlay: 'ro', op: 'valeur.ajouter', cle: 'ajouter des points', valeur: 3 }] }),
      regle('invisible', { visible: false, reactions: [{ type: 'tts', nom: 'Lire' }] }),
      { nom: 'sans id', actif: true, reactions: [{ type: 'son' }] },
    ],
  };
  assert.deepEqual(tuilesRoue(scene, 'ro'), [
    { regle: 'jeu', texte: 'Pluie de météores', image: '/v/pluie.png' },
    { regle: 'long', texte: 'Danse de la victoire pou', image: '' },
    { regle: 'cadeau', texte: 'Fanfare', image: '/img/cadeaux/rose.svg' },
    { regle: 'autre-roue', texte: 'Roue du bonus', image: '' },
    { regle: 'meme-roue-autre-op', texte: '+3 points', image: '' },
    { regle: 'invisible', texte: 'Lire', image: '' },
  ]);
  assert.deepEqual(tuilesRoue({ regles: null }, 'ro'), []);
  assert.deepEqual(tuilesRoue(undefined, 'ro'), []);
});

test('parts : cocher ajoute à la suite (couleur suivant la place, sur 12), décocher retire la part de la règle', () => {
  const main = (texte) => ({ texte, couleur: '#ffffff', poids: 3, image: '', regle: '' });
  const t = (regle) => ({ regle, texte: regle.toUpperCase(), image: `/i/${regle}.png` });
  let parts = [main('A')];
  parts = cocher(parts, t('r1'));
  assert.deepEqual(parts[1], { texte: 'R1', image: '/i/r1.png', regle: 'r1', poids: 1, couleur: COULEURS_ROUE[1] });
  assert.equal(cocher(parts, t('r1')).length, 2, 'pas deux fois');
  assert.deepEqual(decocher(parts, 'r1'), [main('A')]);
  // La couleur revient au début après 12 parts.
  const douze = Array.from({ length: 12 }, (_, i) => main(String(i)));
  assert.equal(cocher(douze, t('r2'))[12].couleur, COULEURS_ROUE[0]);
  assert.equal(COULEURS_ROUE.length, 12);
  assert.equal(new Set(COULEURS_ROUE).size, 12);
});

test('tout mettre, tout enlever, garder seulement les actions', () => {
  const tuiles = ['r1', 'r2', 'r3'].map((regle) => ({ regle, texte: regle, image: '' }));
  const retouchee = { texte: 'Mon r2', image: '', regle: 'r2', poids: 5, couleur: '#000000' };
  const orpheline = { texte: 'Règle partie', image: '', regle: 'r9', poids: 1, couleur: '#111111' };
  const parts = [retouchee, { texte: 'Main 1', regle: '' }, orpheline, { texte: 'Main 2' }];
  const tout = toutMettre(parts, tuiles);
  assert.deepEqual(
    tout.map((p) => p.texte),
    ['Main 1', 'Main 2', 'r1', 'Mon r2', 'r3', 'Règle partie'],
  );
  assert.equal(tout[3], retouchee, 'la part retouchée est gardée telle quelle');
  assert.deepEqual([tout[2].couleur, tout[4].couleur], [COULEURS_ROUE[2], COULEURS_ROUE[4]]);
  assert.deepEqual(toutMettre(tout, tuiles), tout, 'une seconde fois ne change rien');
  assert.deepEqual(toutEnlever(parts).map((p) => p.texte), ['Main 1', 'Main 2']);
  assert.deepEqual(garderActions(parts).map((p) => p.texte), ['Mon r2', 'Règle partie']);
  for (const f of [toutEnlever, garderActions, (p) => toutMettre(p, [])]) assert.deepEqual(f(null), []);
});
