// Calculs du tableau de bord sous node : salutation, en-tête par état, durée
// du direct, chiffres et événements.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { appliquerEvenement, chiffresAccueil, dureeDirect, enteteAccueil, salutation } from '../../web/js/accueil-calculs.js';

test('salutation selon l’heure et le prénom', () => {
  const a = (h, m) => new Date(2025, 5, 11, h, m);
  assert.equal(salutation(a(5, 59), ''), 'Bonne nuit');
  assert.equal(salutation(a(6, 0), undefined), 'Bonjour');
  assert.equal(salutation(a(17, 59), '   '), 'Bonjour');
  assert.equal(salutation(a(18, 0), ' Léa '), 'Bonsoir, Léa');
  assert.equal(salutation(a(0, 0), 'Léa'), 'Bonne nuit, Léa');
});

test('durée du direct', () => {
  for (const [m, attendu] of [
    [0, '0 min'],
    [59.9, '59 min'],
    [65, '1 h 05'],
    [600, '10 h 00'],
  ])
    assert.equal(dureeDirect(m), attendu, String(m));
});

test('en-tête par état', () => {
  const t = Date.UTC(2025, 5, 11, 18);
  const cas = [
    [{ connexion: { etat: 'direct', spectateurs: 1234 }, live: { debut: t - 65 * 60000 } }, 'En direct · 1 h 05', '1\u00a0234 spectateurs en ce moment. SOLK s\'occupe du reste.', 'panneau'],
    [{ connexion: { etat: 'attente', message: 'Forfait épuisé : reprise à 20:00.', forfait: { epuise: true } } }, 'Forfait Euler Stream épuisé', 'Forfait épuisé : reprise à 20:00.', 'forfait'],
    [{ connexion: { etat: 'connexion', message: 'Ton live démarre, SOLK se branche…' } }, 'Le live démarre…', 'Ton live démarre, SOLK se branche…', undefined],
    [{ connexion: { etat: 'attente', message: 'En attente du live de @lea…' } }, 'Prêt · en attente du live', 'Dès que tu passes en direct sur TikTok, tout démarre tout seul.', 'tester'],
    [{ connexion: { etat: 'hors' }, pret: true }, 'Pas branché', 'Branche SOLK à ton live : tes règles se mettent au travail.', 'brancher'],
    [{ connexion: { etat: 'erreur' }, pret: true }, 'Pas branché', 'Branche SOLK à ton live : tes règles se mettent au travail.', 'brancher'],
    [{ connexion: { etat: 'hors' }, pret: false }, 'À configurer', null, 'configurer'],
    [{ connexion: null }, 'À configurer', null, 'configurer'],
  ];
  for (const [e, marque, phrase, action] of cas) {
    const r = enteteAccueil({ maintenant: t, ...e });
    assert.equal(r.marque, marque, JSON.stringify(e));
    if (phrase !== null) assert.equal(r.phrase, phrase);
    assert.equal(r.action?.id, action);
  }
  assert.equal(enteteAccueil({ connexion: { etat: 'hors' } }).action.label, 'Configurer');
  assert.equal(enteteAccueil({ connexion: { etat: 'hors' }, pret: true }).action.label, 'Brancher mon live');
});

test('chiffres du live ou du mois, événements de test sans effet', () => {
  const mois = chiffresAccueil({ live: null, mois: { points: 10, cadeaux: 2, follows: 3, lives: 4 } });
  assert.deepEqual(mois.map((c) => [c.label, c.valeur]), [['Pièces ce mois', 10], ['Cadeaux', 2], ['Follows', 3], ['Lives', 4]]);
  const live = chiffresAccueil({ live: { points: 5, cadeaux: 1, follows: 0 }, spectateurs: 40 });
  const cadeau = { type: 'gift', gift: { coins: 10, count: 3 } };
  assert.deepEqual(appliquerEvenement(live, { ...cadeau, test: true }, true), []);
  assert.deepEqual(appliquerEvenement(live, cadeau, true), ['points', 'cadeaux']);
  assert.deepEqual(appliquerEvenement(live, { type: 'follow' }, true), ['follows']);
  assert.deepEqual(appliquerEvenement(live, { type: 'viewers', viewers: 77 }, true), ['spectateurs']);
  assert.deepEqual(live.map((c) => c.valeur), [35, 4, 1, 77]);
  // Hors live, les chiffres du mois ne bougent pas.
  assert.deepEqual(appliquerEvenement(mois, cadeau, false), []);
});

test('cinématique voulue : hors cadre, pas encore vue, pas coupée', async () => {
  const { introVoulue } = await import('../../web/js/intro.js');
  const stock = (o) => ({ getItem: (k) => o[k] ?? null });
  const refuse = { getItem: () => { throw new Error('refusé'); } };
  for (const [local, session, dansCadre, attendu] of [
    [{}, {}, false, true],
    [{ 'kyv-intro': '1' }, {}, false, true],
    [{ 'kyv-intro': '0' }, {}, false, false],
    [{}, { 'kyv-intro-vue': '1' }, false, false],
    [{}, {}, true, false],
  ])
    assert.equal(introVoulue({ local: stock(local), session: stock(session), dansCadre }), attendu, JSON.stringify([local, session, dansCadre]));
  assert.equal(introVoulue({ local: refuse, session: refuse, dansCadre: false }), true);
});
