// Textes des fenêtres de transfert et de partage sous node.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { bilanTransfert, codeCherchable, codeTape, contenuPartage, phraseEssai } from '../../web/js/transfert-calculs.js';

test('code : capitales, 14 caractères, cherché dès 8 lettres ou chiffres', () => {
  assert.equal(codeTape('abcd-efgh-ijkl-mnop'), 'ABCD-EFGH-IJKL');
  const cas = [
    ['ABCD123', false],
    ['ABCD1234', true],
    ['AB-CD-12-3', false],
    ['AB-CD-12-34', true],
    ['ÉÈÀÇ1234', true],
  ];
  for (const [code, attendu] of cas) assert.equal(codeCherchable(code), attendu, code);
});

test('phrases de l’essai et du bilan ; la sauvegarde dite seulement quand il y en a une', () => {
  assert.equal(phraseEssai({ mode: 'copier', regles: 3, overlays: 1, panneau: true, reglages: false, vers: { nom: 'Soir', nouvelle: false } }), 'On copie 3 règles, 1 overlay et le panneau des cadeaux vers « Soir ».');
  assert.equal(phraseEssai({ mode: 'deplacer', regles: 0, vers: { nom: 'Neuve', nouvelle: true } }), 'Rien à déplacer vers une nouvelle scène « Neuve ».');
  assert.deepEqual(bilanTransfert({ mode: 'copier', regles: 2, remplacees: 1, overlays: 0, panneau: false, reglages: true, sautees: 3, sauvegarde: '', vers: { nom: 'Soir' } }), [
    'Copié vers « Soir » : 2 règles (dont 1 remplacée) et les réglages.',
    '3 doublons sautés.',
  ]);
  assert.equal(bilanTransfert({ mode: 'deplacer', regles: 1, sauvegarde: '2026-12-27-101010', vers: { nom: 'X' } }).at(-1), 'Une sauvegarde a été faite avant.');
  assert.equal(contenuPartage({ quoi: 'scene', regles: 4, overlays: 2, medias: 1 }), '4 règles, 2 overlays et 1 fichier');
  assert.equal(contenuPartage({ quoi: 'overlay', overlays: 1, medias: 0 }), '1 overlay');
});
