// Calculs des réglages de connexion sous node : ligne du forfait, encoche des
// jetons, badges.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { badgeEtat, encocheJetons, ligneCle, ligneForfait } from '../../web/js/reglages-calculs.js';

const FIN = " Chaque connexion au live en dépense une ; SOLK n'en dépense plus en attendant le live.";
const t = new Date(2025, 5, 11, 18, 0).getTime();
const demain2h = new Date(2025, 5, 12, 2, 0).getTime();
const ce20h = new Date(2025, 5, 11, 20, 30).getTime();

test('ligne du forfait', () => {
  assert.equal(ligneForfait(null, t), 'Forfait Euler Stream : pas encore lu.' + FIN);
  // Une lecture manquée pose « lu » mais aucune fenêtre : son erreur s'affiche.
  assert.equal(ligneForfait({ lu: true, erreur: 'Euler Stream ne répond pas', jour: { max: 0 } }, t), 'Forfait Euler Stream : Euler Stream ne répond pas.' + FIN);
  for (const [restant, mots] of [
    [1, '1 requête restante'],
    [2, '2 requêtes restantes'],
    [0, '0 requête restante'],
    [-3, '0 requête restante'],
  ])
    assert.equal(ligneForfait({ lu: true, jour: { max: 50, restant } }, t), `Forfait Euler Stream : ${mots} aujourd'hui sur 50.` + FIN, String(restant));
  assert.equal(ligneForfait({ lu: true, jour: { max: 50, restant: 9, reprise: ce20h } }, t), "Forfait Euler Stream : 9 requêtes restantes aujourd'hui sur 50 · remise à zéro à 20:30." + FIN);
  assert.equal(
    ligneForfait({ lu: true, epuise: true, jour: { max: 50, restant: 0, reprise: demain2h } }, t),
    "Forfait Euler Stream : 0 requête restante aujourd'hui sur 50 · remise à zéro demain à 02:00. ÉPUISÉ : Euler refuse les connexions jusqu'à la reprise." + FIN,
  );
});

test('encoche des jetons : couleurs par part restante', () => {
  assert.equal(encocheJetons(null), null);
  assert.equal(encocheJetons({ max: 0, restant: 3 }), null);
  for (const [restant, couleur] of [
    [50, '#3ddc84'],
    [31, '#3ddc84'],
    [30, '#ffb547'],
    [11, '#ffb547'],
    [10, '#ff5a5a'],
    [0, '#ff5a5a'],
    [-2, '#ff5a5a'],
  ])
    assert.equal(encocheJetons({ max: 100, restant }).couleur, couleur, String(restant));
  const e = encocheJetons({ max: 50, restant: 80, reprise: demain2h });
  assert.equal(e.part, 1);
  assert.equal(e.texte, '80 / 50 jetons');
  assert.equal(e.titre, 'Jetons gratuits Euler Stream : 80 sur 50 aujourd’hui. Chaque branchement au live en utilise un. Remis à 50 à 02:00');
  assert.equal(encocheJetons({ max: 50, restant: 5 }).titre.includes('Remis'), false);
});

test('badges', () => {
  assert.equal(badgeEtat('attente'), 'Connecté : SOLK attend ton live');
  assert.equal(badgeEtat('bizarre'), 'bizarre');
  assert.equal(ligneCle('propre').badge, 'Ta propre clé');
  assert.equal(ligneCle('').rouge, true);
});
