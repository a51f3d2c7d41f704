// Vue du compte QVN Studio sous node : état, initiale, photo permise, adresse.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { etatCompte, initialeCompte, ligneCompte, photoCompte } from '../../web/js/compte-qvn-calculs.js';

test('compte QVN : état de la vue, initiale, photo permise, ligne d’adresse', () => {
  for (const [vue, etat] of [
    [null, 'libre'],
    [{ connecte: false }, 'libre'],
    [{ connecte: false, attente: { code: '' } }, 'libre'],
    [{ connecte: false, attente: { code: 'AB12', adresse: 'https://x' } }, 'attente'],
    [{ connecte: true, attente: { code: 'AB12' } }, 'relie'],
    [{ connecte: 'oui' }, 'libre'],
  ])
    assert.equal(etatCompte(vue), etat, JSON.stringify(vue));
  for (const [vue, lettre] of [
    [{ nom: 'zoé', email: 'a@b.fr' }, 'Z'],
    [{ nom: '  ', email: 'élise@b.fr' }, 'É'],
    [{ nom: '😀 Max' }, '😀'],
    [{}, '?'],
  ])
    assert.equal(initialeCompte(vue), lettre);
  for (const [photo, permise] of [
    ['https://p.example/z.png', 'https://p.example/z.png'],
    ['http://p.example/z.png', ''],
    ['HTTPS://p.example/z.png', ''],
    ['https://', ''],
    ['javascript:alert(1)', ''],
    ['//p.example/z.png', ''],
    [42, ''],
  ])
    assert.equal(photoCompte({ photo }), permise, String(photo));
  assert.equal(ligneCompte({ adresse: 'zoe@qvn', email: 'z@x.fr', via: 'google' }), 'zoe@qvn · avec Google');
  assert.equal(ligneCompte({ adresse: '', email: 'z@x.fr', via: 'email' }), 'z@x.fr');
});
