// Pastille et cartes des canaux de publication sous node, à Paris (heure
// d'été comprise).
process.env.TZ = 'Europe/Paris';

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { cartesCanal, dateFabrique, emojiCanal, infobulleCanal, textePastille } from '../../web/js/canal-calculs.js';

const local = (a, m, j, h = 0, mi = 0) => new Date(a, m - 1, j, h, mi).getTime();

test('date de fabrication : jour sans zéro, mois abrégé, heures et minutes sur deux chiffres', () => {
  const mois = ['janv.', 'févr.', 'mars', 'avril', 'mai', 'juin', 'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.'];
  mois.forEach((m, i) => assert.equal(dateFabrique(local(2025, i + 1, 3, 14, 5)), `le 3 ${m} à 14h05`));
  assert.equal(dateFabrique(local(2025, 12, 31, 0, 0)), 'le 31 déc. à 00h00');
  // L'heure locale, pas celle de Greenwich : 23h30 UTC le 30 juin est le 1er juillet à Paris.
  assert.equal(dateFabrique(Date.UTC(2025, 5, 30, 23, 30)), 'le 1 juil. à 01h30');
  for (const rien of [undefined, null, 0, -5, NaN, '1750000000000']) assert.equal(dateFabrique(rien), '');
});

test('pastille : versions « moi » et « eux », emoji et infobulle de chaque construction', () => {
  const cas = [
    // état, texte, emoji
    [{ canal: 'travail', version: '2.5.0', travail: { version: '2.4.9' }, publie: { version: '2.4.0' } }, 'moi v2.5.0 · eux v2.4.0', '🧪'],
    [{ canal: 'travail', version: '2.5.0', travail: {}, publie: { version: '' } }, 'moi v2.5.0 · eux v?', '🧪'],
    [{ canal: 'publie', version: '2.3.13', travail: { version: '2.5.0' }, publie: { version: '2.4.0' } }, 'moi v2.5.0 · eux v2.4.0', '👥'],
    [{ canal: 'publie', version: '2.3.13', travail: { version: '' }, publie: { version: '' } }, 'eux v2.3.13', '👥'],
    [{ canal: 'publie', version: '2.3.13', travail: { present: false, version: '', code: 0 }, publie: { version: '2.3.13' } }, 'eux v2.3.13', '👥'],
  ];
  for (const [etat, texte, emoji] of cas) {
    assert.equal(textePastille(etat), texte, JSON.stringify(etat));
    assert.equal(emojiCanal(etat), emoji);
  }
  assert.equal(infobulleCanal({ canal: 'travail' }), 'Tu es sur ta version en travail — cliquer pour changer');
  assert.equal(infobulleCanal({ canal: 'publie' }), 'Tu es sur la version des utilisateurs — cliquer pour changer');
});

test('cartes du choix : courante, disponible, textes par défaut', () => {
  const fabrique = local(2025, 12, 3, 14, 5);
  const [moi, eux] = cartesCanal({ canal: 'travail', version: '2.5.0', travail: { present: true, version: '2.5.0', fabrique }, publie: { version: '2.4.0' } });
  assert.deepEqual(moi, { canal: 'travail', emoji: '🧪', titre: 'Ma version', version: 'v2.5.0', detail: 'Fabriquée le 3 déc. à 14h05', courante: true, disponible: true });
  assert.deepEqual(eux, { canal: 'publie', emoji: '👥', titre: 'Les utilisateurs', version: 'v2.4.0', detail: 'Change quand tu dis « publie »', courante: false, disponible: true });
  const [absente, publiee] = cartesCanal({ canal: 'publie', version: '2.3.13', travail: { present: false, version: '' }, publie: { version: '' } });
  assert.deepEqual([absente.version, absente.detail, absente.courante, absente.disponible], ['—', 'Rien que pour toi', false, false]);
  assert.deepEqual([publiee.version, publiee.courante], ['—', true]);
});
