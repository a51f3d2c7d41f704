// Vocabulaire des règles sous node : résumés des déclencheurs, conditions et
// réactions, lignes d'événements et du journal, types inconnus, attente du chat.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { dureeAttente, resumeAttente } from '../../web/js/attente-message.js';
import {
  cadeauxDe,
  couleur,
  declencheur,
  descriptionEvenement,
  descriptionReaction,
  reaction,
  resumeCondition,
  resumeDeclencheur,
  resumeReaction,
} from '../../web/js/commun.js';

const NB = '\u00a0';
const rose = { nom: 'Rose', name: 'Rose', coins: 1, img: '/img/cadeaux/rose.svg' };
const lion = { nom: 'Lion', coins: 29999 };

test('résumés des déclencheurs', () => {
  const cas = [
    [{ type: 'gift', mode: 'specifique', cadeaux: [rose, lion], comboMin: 3, quantite: 'palier', palier: 5 }, 'Rose +1', '1 pièces · combo ×3 · tous les 5'],
    [{ type: 'gift', cadeau: lion, quantite: 'envoi' }, 'Lion', `29${NB}999 pièces · 1 fois par envoi`],
    [{ type: 'gift', mode: 'valeur', min: 100 }, 'Cadeau de 100+ pts', ''],
    [{ type: 'gift', mode: 'valeur', min: 100, max: 1000 }, `Cadeau de 100 à 1${NB}000 pts`, ''],
    [{ type: 'gift', mode: 'tous' }, "N'importe quel cadeau", ''],
    [{ type: 'gift', mode: 'specifique' }, "N'importe quel cadeau", ''],
    [{ type: 'like', palier: 100 }, 'Tous les 100 likes', 'du live'],
    [{ type: 'like', palier: 1, portee: 'spectateur' }, 'Chaque like', 'par spectateur'],
    [{ type: 'chat', mode: 'commence', texte: '!roue' }, 'Message commence par « !roue »', ''],
    [{ type: 'chat', mode: 'mot', texte: 'gg', attente: 300 }, 'Message contient le mot « gg »', '1 fois / 5 min · par spectateur'],
    [{ type: 'chat', mode: 'exact', texte: 'x', attente: -1, attentePortee: 'tous' }, 'Message est exactement « x »', '1 fois par live · pour tout le monde'],
    [{ type: 'chat', mode: 'tous' }, 'Chaque message', ''],
    [{ type: 'rang' }, 'Entre dans le top 3 du live', ''],
    [{ type: 'rang', top: 10 }, 'Entre dans le top 10 du live', ''],
    [{ type: 'viewers', seuil: 1500 }, `1${NB}500 spectateurs atteints`, ''],
    [{ type: 'battle', etat: 'debut' }, 'Une battle commence', ''],
    [{ type: 'battle', etat: 'fin' }, 'Une battle se termine', ''],
    [{ type: 'battle' }, 'Battle', ''],
    [{ type: 'live', etat: 'debut' }, 'Le live commence', ''],
    [{ type: 'live', etat: 'fin' }, 'Le live se termine', ''],
    [{ type: 'live' }, 'Début ou fin du live', ''],
    [{ type: 'levelup', niveauMin: 20 }, 'Niveau 20 ou plus', ''],
    [{ type: 'levelup' }, 'Un spectateur monte de niveau', ''],
    [{ type: 'follow' }, 'Nouveau follow', ''],
    [{ type: 'minuteur' }, 'Minuteur à zéro', ''],
    [{ type: 'manuel' }, 'Manuel (bouton)', ''],
    [{ type: 'inconnu' }, 'inconnu', ''],
    [{}, 'Déclencheur', ''],
  ];
  for (const [d, titre, sous] of cas) {
    const r = resumeDeclencheur(d);
    assert.equal(r.titre, titre, JSON.stringify(d));
    assert.equal(r.sous, sous, JSON.stringify(d));
  }
  assert.equal(resumeDeclencheur({ type: 'gift', cadeaux: [rose] }).img, rose.img);
  assert.deepEqual(cadeauxDe({ cadeaux: [rose, null], cadeau: lion }), [rose, lion]);
  assert.equal(declencheur('inconnu').couleur, 'gris');
});

test('résumés des conditions', () => {
  for (const [c, attendu] of [
    [{ type: 'unefois' }, '1× par live'],
    [{ type: 'unefois', portee: 'spectateur' }, '1× par spectateur'],
    [{ type: 'delai', secondes: 30 }, 'pause 30 s'],
    [{ type: 'delai', secondes: 30, portee: 'spectateur' }, 'pause 30 s/spect.'],
    [{ type: 'role', roles: ['follower', 'abonne'] }, 'followers, abonnés'],
    [{ type: 'role', mode: 'sauf', roles: ['moderateur', 'inconnu'] }, 'sauf modérateurs, inconnu'],
    [{ type: 'fan', min: 5 }, 'fan ≥ 5'],
    [{ type: 'niveau', min: 12 }, 'niveau ≥ 12'],
    [{ type: 'points', min: 25000 }, `≥ 25,0${NB}k pts`],
    [{ type: 'pseudos', liste: 'a, @b,, c' }, 'seulement 3 pseudo(s)'],
    [{ type: 'pseudos', mode: 'sauf', liste: 'a' }, 'sauf 1 pseudo(s)'],
    [{ type: 'hasard' }, '50 % de chance'],
    [{ type: 'hasard', pourcent: 10 }, '10 % de chance'],
    [{ type: 'horaire', de: '20:00' }, '20:00 → 23:59'],
    [{ type: 'horaire', a: '02:00' }, '00:00 → 02:00'],
    [{ type: 'enDirect' }, 'en direct'],
    [{ type: 'autre' }, 'autre'],
  ])
    assert.equal(resumeCondition(c), attendu, JSON.stringify(c));
});

test('résumés des réactions', () => {
  for (const [a, attendu] of [
    [{ type: 'qvn', nomAction: 'Saut', nomJeu: 'Star Hop' }, 'Saut · Star Hop'],
    [{ type: 'qvn' }, 'Choisis une action de jeu'],
    [{ type: 'overlay', nomAction: 'Tourner', nomOverlay: 'Roue' }, 'Tourner · Roue'],
    [{ type: 'overlay' }, 'Choisis un overlay'],
    [{ type: 'son', url: '/medias/0123456789-tada%20fort.mp3?v=1' }, 'tada fort.mp3'],
    [{ type: 'son' }, 'Choisis un son'],
    [{ type: 'tts', texte: 'Merci {pseudo}' }, '« Merci {pseudo} »'],
    [{ type: 'tts' }, 'Écris la phrase'],
    [{ type: 'clavier', touches: 'ctrl+f5', maintien: 200 }, 'Touche CTRL+F5 · 200 ms'],
    [{ type: 'clavier', touches: 'espace' }, 'Touche ESPACE'],
    [{ type: 'clavier' }, 'Choisis la touche'],
    [{ type: 'programme', chemin: 'C:\\jeu.exe' }, 'C:\\jeu.exe'],
    [{ type: 'programme' }, 'Choisis le programme'],
    [{ type: 'webhook', url: 'http://x/h' }, 'POST http://x/h'],
    [{ type: 'webhook', url: 'http://x/h', methode: 'GET' }, 'GET http://x/h'],
    [{ type: 'webhook' }, "Colle l'adresse"],
    [{ type: 'rcon', commande: '//say hi' }, '//say hi'],
    [{ type: 'rcon', commande: 'say hi' }, '/say hi'],
    [{ type: 'rcon' }, 'Écris la commande'],
    [{ type: 'obs', action: 'scene', scene: 'Jeu' }, 'Scène « Jeu »'],
    [{ type: 'obs', action: 'source', source: 'Cam' }, 'Montrer « Cam »'],
    [{ type: 'obs', action: 'source', source: 'Cam', visible: false }, 'Cacher « Cam »'],
    [{ type: 'battle', action: 'points', valeur: 10, equipe: 'Rouges' }, '+10 points à Rouges'],
    [{ type: 'battle', action: 'points', valeur: 10 }, '+10 points à son équipe'],
    [{ type: 'battle', action: 'lancer' }, 'Lancer la battle'],
    [{ type: 'battle', action: 'arreter' }, 'Arrêter la battle'],
    [{ type: 'battle', action: 'remettre' }, 'Remettre à zéro'],
    [{ type: 'battle', action: 'multiplicateur' }, 'Multiplicateur ×2'],
    [{ type: 'battle', action: 'multiplicateur', valeur: 3 }, 'Multiplicateur ×3'],
    [{ type: 'battle' }, "Choisis l'action"],
    [{ type: 'points', valeur: 10 }, '+10 points au spectateur'],
    [{ type: 'points', valeur: -5 }, '-5 points au spectateur'],
    [{ type: 'attente', secondes: 1 }, '1 seconde'],
    [{ type: 'attente', secondes: 2.5 }, '2,5 secondes'],
    [{ type: 'regle', nomRegle: 'Pluie de roses' }, 'Pluie de roses'],
    [{ type: 'regle' }, 'Choisis la règle'],
    [{ type: 'nouveau' }, 'nouveau'],
  ])
    assert.equal(resumeReaction(a), attendu, JSON.stringify(a));
  assert.equal(reaction('nouveau').couleur, 'gris');
  assert.equal(reaction('son').label, 'Jouer un son');
});

test("lignes d'événements par type, et un type inconnu", () => {
  const u = { nick: 'Léa', unique: 'lea_22', pic: 'https://p/lea.jpg' };
  const cas = [
    [{ type: 'gift', user: u, gift: { name: 'Rose', coins: 1, count: 5, img: '/img/r.svg' } }, 'Léa', ' a envoyé 5 × Rose', 'rose', '5 pièces'],
    [{ type: 'gift', user: u, gift: { name: 'Lion', coins: 29999, count: 1 } }, 'Léa', ' a envoyé Lion', 'rose', `29${NB}999 pièces`],
    [{ type: 'chat', user: u, comment: 'salut' }, 'Léa', ' : salut', 'cyan', ''],
    [{ type: 'like', user: u, likes: { count: 15 } }, 'Léa', ' a liké ×15', 'rouge', ''],
    [{ type: 'like', user: u }, 'Léa', ' a liké ×1', 'rouge', ''],
    [{ type: 'follow', user: { unique: 'lea_22' } }, 'lea_22', ' te suit maintenant', 'vert', ''],
    [{ type: 'share', user: u }, 'Léa', ' a partagé le live', 'violet', ''],
    [{ type: 'join', user: u }, 'Léa', ' est arrivé', 'gris', ''],
    [{ type: 'subscribe', user: u }, 'Léa', " s'est abonné", 'orange', ''],
    [{ type: 'superfan', user: u }, 'Léa', ' est devenu super fan', 'or', ''],
    [{ type: 'levelup', user: u, levelup: { avant: 9, apres: 10 } }, 'Léa', ' est passé niveau 10', 'bleu', ''],
    [{ type: 'emote', user: u }, 'Léa', ' a envoyé une émote', 'orange', ''],
    [{ type: 'viewers', viewers: 1234 }, '', `1${NB}234 spectateurs`, 'cyan', ''],
    [{ type: 'battle', battle: { etat: 'debut' } }, 'Battle', ' commence', 'rouge', ''],
    [{ type: 'battle', battle: { etat: 'fin' } }, 'Battle', ' terminée', 'rouge', ''],
    [{ type: 'battle', battle: { etat: 'score' } }, 'Battle', ' score', 'rouge', ''],
    [{ type: 'live', live: { etat: 'debut' } }, 'Live', ' commencé', 'vert', ''],
    [{ type: 'live', live: { etat: 'fin' } }, 'Live', ' terminé', 'vert', ''],
    [{ type: 'minuteur' }, 'Minuteur', ' arrivé à zéro', 'violet', ''],
    [{ type: 'manual', user: u }, 'Léa', ' manual', 'gris', ''],
    [{ type: 'bizarre' }, 'SOLK', ' bizarre', 'gris', ''],
  ];
  for (const [e, nom, texte, coul, badge] of cas) {
    const d = descriptionEvenement({ ts: Date.UTC(2025, 0, 1, 12), ...e });
    assert.deepEqual([d.nom, d.texte, d.couleur, d.badge], [nom, texte, coul, badge], JSON.stringify(e));
    assert.match(d.heure, /^\d\d:\d\d:\d\d$/);
  }
  assert.equal(descriptionEvenement({ type: 'gift', user: u, gift: { img: '/img/r.svg' } }).img, '/img/r.svg');
  assert.equal(descriptionEvenement({ type: 'chat', user: u, test: true }).heure, 'test');
  assert.deepEqual(couleur('inconnue'), couleur('gris'));
  assert.deepEqual(couleur('or'), { fond: 'rgba(255,215,90,.15)', trait: '#ffd75a' });
});

test('lignes du journal des réactions', () => {
  const echec = descriptionReaction({ regle: 'Touche F5', type: 'clavier', ok: false, test: true, pseudo: 'Léa', message: 'pas d’écran', ts: 1 });
  assert.equal(echec.titre, 'Touche F5 · Touche du clavier');
  assert.equal(echec.pour, ' pour Léa');
  assert.equal(echec.erreur, 'pas d’écran');
  assert.match(echec.heure, /^test · \d\d:\d\d:\d\d$/);
  const sans = descriptionReaction({ type: 'clavier', ok: false });
  assert.equal(sans.titre, 'Règle · Touche du clavier');
  assert.equal(sans.erreur, 'Erreur');
  const ok = descriptionReaction({ regle: 'R', type: 'inconnu', ok: true, ts: 1 });
  assert.deepEqual([ok.titre, ok.erreur, ok.pour, ok.couleur], ['R · inconnu', '', '', 'gris']);
  assert.doesNotMatch(ok.heure, /test/);
});

test("attente d'une règle de chat", () => {
  for (const [s, attendu] of [
    [30, '30 s'],
    [60, '1 min'],
    [90, '1 min 30 s'],
    [900, '15 min'],
    [3600, '1 h'],
    [5400, '1 h 30'],
  ])
    assert.equal(dureeAttente(s), attendu, String(s));
  assert.equal(resumeAttente({ attente: 0 }), '');
  assert.equal(resumeAttente({}), '');
  assert.equal(resumeAttente({ attente: 30, attentePortee: 'tous' }), '1 fois / 30 s · pour tout le monde');
});
