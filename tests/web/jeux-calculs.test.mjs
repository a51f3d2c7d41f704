// Boîte à outils des jeux sous node : vue et son cache, noms à emoji, adresse
// webhook lue, construite et changée, résumés, réaction lue comme action de
// jeu, jeu d'une scène, champs des réglages.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  analyserWebhook,
  cacheJeux,
  changerReglageWebhook,
  decouperNom,
  descriptionsChamps,
  jeuDeScene,
  liensOverlay,
  lireActionJeu,
  masquerCle,
  pagesDuJeu,
  regleAction,
  resumeReglages,
  webhookAction,
} from '../../web/js/jeux-calculs.js';

const VUE = {
  adresse: 'http://127.0.0.1:8098',
  cle: 'k3y',
  jeux: [
    {
      id: 'minecraft',
      nom: 'Minecraft',
      actions: [
        { id: 'victoire', nom: '🏆 Victoire', groupe: '🏆 Victoires', fields: { nombre: { type: 'number', label: 'Nombre' } } },
        { id: 'tnt', nom: '💣 TNT', fields: { rayon: { type: 'number', unit: 'blocs' } } },
      ],
    },
    { id: 'starhop', nom: 'Star Hop', actions: [] },
  ],
};

test('cache de la vue : deux lectures en 3,5 s font une requête ; un échec donne une vue vide et son erreur', async () => {
  let t = 0;
  let n = 0;
  let echec = false;
  const c = cacheJeux(async () => {
    n++;
    if (echec) throw new Error('moteur éteint');
    return { jeux: [{ id: 'j', actions: [{ id: 'vip', nom: 'VIP' }, { id: 'a', groupe: 'VIP entrées' }, { id: 'b', groupe: 'Vipère' }] }] };
  }, () => t);
  const v = await c.charger();
  t = 3499;
  assert.equal(await c.charger(), v);
  assert.equal(n, 1);
  assert.equal(v.jeux[0].vip.id, 'vip');
  assert.deepEqual(v.jeux[0].actions.map((a) => a.id), ['a', 'b']);
  assert.deepEqual(v.jeux[0].actionsVip.map((a) => a.id), ['a']);
  await c.charger(true);
  assert.equal(n, 2, 'forcer relit');
  c.oublier();
  echec = true;
  const vide = await c.charger();
  assert.deepEqual(vide, { jeux: [], connecte: false, erreur: 'moteur éteint', moteur: {} });
});

test('decouperNom : emoji de tête, chiffres collés à l’emoji', () => {
  const cas = [
    ['🔒 Envoyer en prison', '🔒', 'Envoyer en prison'],
    ['10 pièces', '', '10 pièces'],
    ['💰100 pièces', '💰100', 'pièces'],
    ['  🇫🇷  France ', '🇫🇷', 'France'],
    ['👨‍👩‍👧', '👨‍👩‍👧', '👨‍👩‍👧'],
    ['#1 du live', '', '#1 du live'],
  ];
  for (const [texte, emoji, nom] of cas) assert.deepEqual(decouperNom(texte), { emoji, nom }, texte);
});

test('webhookAction : vides, nuls et réglages du logiciel restent hors de l’adresse ; un objet part en JSON', () => {
  const action = { id: 'pluie', params: { secondes: 45 }, fields: { volume: { type: 'number', reglageLogiciel: true } } };
  assert.equal(webhookAction(VUE, 'starhop', action), 'http://127.0.0.1:8098/hook/starhop/pluie?key=k3y&secondes=45');
  assert.equal(
    webhookAction(VUE, { id: 'starhop' }, action, { texte: 'a b&c', vide: '', nul: null, volume: 80, zone: { x: 1 } }),
    'http://127.0.0.1:8098/hook/starhop/pluie?key=k3y&texte=a%20b%26c&zone=%7B%22x%22%3A1%7D',
  );
  assert.equal(webhookAction({}, 'j', { id: 'a' }, {}), 'http://127.0.0.1:8098/hook/j/a?key=');
});

test('lire et changer un réglage : clé, ordre et autres paires à l’octet près', () => {
  const url = 'http://127.0.0.1:8098/hook/starhop/pluie?key=k%3Dy&secondes=45&montant=1%2C5';
  const a = analyserWebhook(url);
  assert.deepEqual(a, { base: 'http://127.0.0.1:8098', jeu: 'starhop', action: 'pluie', cle: 'k=y', params: { secondes: '45', montant: '1,5' }, ordre: ['secondes', 'montant'] });
  assert.equal(changerReglageWebhook(url, 'secondes', 60), 'http://127.0.0.1:8098/hook/starhop/pluie?key=k%3Dy&secondes=60&montant=1%2C5');
  assert.equal(changerReglageWebhook(url, 'secondes', ''), 'http://127.0.0.1:8098/hook/starhop/pluie?key=k%3Dy&montant=1%2C5');
  assert.equal(changerReglageWebhook(url, 'pluie forte', true), url + '&pluie%20forte=true');
  assert.equal(changerReglageWebhook('http://h/hook/a/b?x=1', 'x', null), 'http://h/hook/a/b');
  // Une séquence cassée reste brute ; « + » se lit comme une espace.
  assert.deepEqual(analyserWebhook('HTTPS://h:1/hook/a-1/b/plus?key=1&n%ZZ=v%E0&t=a+b&&seul').params, { 'n%ZZ': 'v%E0', t: 'a b', seul: '' });
  for (const faux of ['ftp://h/hook/a/b', 'http://h/x/hook/a/b', 'http://h/hook/-a/b', 'http://h/hook/a', '/hook/a/b']) assert.equal(analyserWebhook(faux), null, faux);
  assert.equal(masquerCle(url), 'http://127.0.0.1:8098/hook/starhop/pluie?key=•••&secondes=45&montant=1%2C5');
});

test('resumeReglages : interrupteurs, listes sans emoji, nombres à la française, trois morceaux au plus', () => {
  const action = {
    fields: {
      fort: { type: 'boolean', label: 'Fort' },
      doux: { type: 'boolean' },
      mode: { type: 'select', options: [['n', '🌙 Nuit'], { value: 'j', label: 'Jour' }] },
      duree: { type: 'number', unit: 's' },
    },
  };
  assert.equal(resumeReglages(action, { fort: 'true', doux: false, mode: 'n', duree: 1500 }), 'Fort · Nuit · 1\u00a0500 s');
  assert.equal(resumeReglages(action, { mode: 'x', vide: '', taux: '2.5', texte: 'a'.repeat(25), court: 'abc', encore: 'z' }), 'x · 2,5 · abc');
});

test('réaction lue comme action de jeu : webhook, qvn, alias minecraft sans toucher la réaction', () => {
  const r = { type: 'webhook', url: 'http://127.0.0.1:8098/hook/minecraft/anim-victoires?key=k&nombre=3&couleur=or' };
  const avant = JSON.stringify(r);
  const i = lireActionJeu(r, VUE);
  assert.equal(i.action.id, 'victoire');
  assert.equal(i.actionId, 'anim-victoires');
  assert.deepEqual([i.emoji, i.nom, i.detail, i.nomJeu], ['🏆', 'Victoire', '3', 'Minecraft']);
  assert.deepEqual(i.params, { nombre: '3' }, 'seuls les réglages de l’action trouvée');
  assert.equal(JSON.stringify(r), avant);
  const q = lireActionJeu({ type: 'qvn', jeu: 'inconnu', action: 'gros-boum', nomJeu: 'Boum' }, VUE);
  assert.deepEqual([q.nom, q.nomJeu, q.action, q.detail], ['gros boum', 'Boum', null, '']);
  assert.equal(lireActionJeu({ type: 'qvn', jeu: '' }, VUE), null);
  assert.equal(lireActionJeu({ type: 'webhook', url: 'http://x/y' }, VUE), null);
  assert.equal(lireActionJeu({ type: 'son' }, VUE), null);
});

test('jeuDeScene : le jeu visé le plus souvent, le premier vu en cas d’égalité', () => {
  const hook = (j) => ({ type: 'webhook', url: `http://h/hook/${j}/a?key=` });
  const deuxContreUn = { regles: [{ reactions: [hook('b')] }, { reactions: [{ type: 'qvn', jeu: 'a' }, hook('a')] }] };
  assert.equal(jeuDeScene(deuxContreUn), 'a');
  assert.equal(jeuDeScene({ regles: [{ reactions: [hook('b'), { type: 'qvn', jeu: 'a' }] }] }), 'b');
  assert.equal(jeuDeScene({ jeu: 'z', regles: deuxContreUn.regles }), 'z');
  assert.equal(jeuDeScene({ regles: [{ reactions: [{ type: 'son' }] }] }), '');
});

test('champs des réglages : recherche dès 9 options, verrou annoncé', () => {
  const options = (n) => Array.from({ length: n }, (_, i) => 'o' + i);
  const [neuf, huit, v] = descriptionsChamps({ fields: { a: { type: 'select', options: options(9) }, b: { type: 'select', options: options(8) }, c: { type: 'couleur', label: 'Teinte', help: 'Fixe.', verrou: true } } }, { c: 'rouge' });
  assert.equal(neuf.recherche, true);
  assert.equal(huit.recherche, false);
  assert.deepEqual([v.type, v.label, v.aide, v.verrou, v.valeur], ['text', 'Teinte', 'Fixe. Réglage verrouillé.', true, 'rouge']);
  assert.deepEqual(descriptionsChamps({}), []);
});

test('pages d’un jeu, liens pour OBS et TikTok LIVE Studio, règle toute faite', () => {
  assert.deepEqual(pagesDuJeu('heap-one').map((p) => p.sorte), ['reglages']);
  assert.deepEqual(pagesDuJeu('inconnu'), []);
  assert.deepEqual(liensOverlay({ adresse: 'http://127.0.0.1:9000/' }, 'heap-one', 'heap'), { obs: 'http://127.0.0.1:9000/jeu/heap', tiktok: 'http://127.0.0.1.nip.io:9000/jeu/heap' });
  assert.equal(liensOverlay(VUE, 'egging-on', 'banniere'), null);
  const r = regleAction(VUE, VUE.jeux[0], VUE.jeux[0].actions[1], [{ name: 'Rose' }], { rayon: 4 });
  assert.deepEqual(r, {
    nom: 'TNT',
    actif: true,
    visible: true,
    description: 'TNT',
    declencheur: { type: 'gift', mode: 'specifique', cadeaux: [{ name: 'Rose' }], quantite: 'chaque' },
    conditions: [],
    reactions: [{ type: 'webhook', methode: 'POST', url: 'http://127.0.0.1:8098/hook/minecraft/tnt?key=k3y&rayon=4' }],
  });
});

test('etatCourt : prêt, en cours (trois signes), plugin à installer, fermé', async () => {
  const { etatCourt } = await import('../../web/js/jeux-calculs.js');
  const cas = [
    [{}, { texte: 'Prêt', teinte: '', enCours: false }],
    [{ jeu: { enCours: true } }, { texte: 'En cours', teinte: 'ok', enCours: true }],
    [{ jeu: { etat: 'ok' } }, { texte: 'En cours', teinte: 'ok', enCours: true }],
    [{ jeu: { etat: 'warn', bouton: { action: 'fermer-jeu' } } }, { texte: 'En cours', teinte: 'warn', enCours: true }],
    // Un plugin en défaut ne compte que jeu fermé.
    [{ jeu: { enCours: true }, plugin: { etat: 'err', titre: 'Mod absent' } }, { texte: 'En cours', teinte: 'ok', enCours: true }],
    [{ jeu: {}, plugin: { etat: 'warn', titre: 'Plugin v2 (ancien)' } }, { texte: 'Plugin v2 (ancien)', teinte: 'warn', enCours: false }],
    [{ jeu: {}, plugin: { etat: 'err' } }, { texte: 'Plugin à installer', teinte: 'warn', enCours: false }],
    [{ jeu: { etat: 'off' }, plugin: { etat: 'ok' } }, { texte: 'Fermé', teinte: '', enCours: false }],
  ];
  for (const [etat, attendu] of cas) assert.deepEqual(etatCourt(etat), attendu, JSON.stringify(etat));
});

test('carte d’installation : titre, pourcentage borné et tailles en Mo', async () => {
  const { etatInstallation } = await import('../../web/js/jeux-calculs.js');
  const Mo = 1048576;
  const cas = [
    [{ etat: 'telechargement', fait: 35 * Mo, total: 70 * Mo }, 'Téléchargement des jeux… 50 %', 50, '35 / 70 Mo · tu peux continuer à utiliser SOLK pendant ce temps'],
    [{ etat: 'telechargement', fait: 2 * Mo, total: 3 * Mo }, 'Téléchargement des jeux… 67 %', 67, '2 / 3 Mo · tu peux continuer à utiliser SOLK pendant ce temps'],
    [{ etat: 'telechargement', fait: 90, total: 80 }, 'Téléchargement des jeux… 100 %', 100, '0 / 0 Mo · tu peux continuer à utiliser SOLK pendant ce temps'],
    [{ etat: 'telechargement', fait: 10, total: 0 }, 'Téléchargement des jeux… 0 %', 0, '0 / 0 Mo · tu peux continuer à utiliser SOLK pendant ce temps'],
    [{ etat: 'installation' }, 'Installation des jeux…', 100, 'Encore quelques secondes : rien à faire de ton côté.'],
    [{ etat: 'verification' }, 'Je prépare l’installation des jeux…', 4, ''],
    [{ etat: 'erreur', message: 'signature invalide' }, 'L’installation des jeux n’a pas marché', null, 'signature invalide'],
    [{ etat: 'erreur' }, 'L’installation des jeux n’a pas marché', null, 'Réessaie dans un instant.'],
  ];
  for (const [p, titre, barre, sous] of cas) assert.deepEqual((({ titre, barre, sous }) => ({ titre, barre, sous }))(etatInstallation(p)), { titre, barre, sous }, JSON.stringify(p));
  assert.equal(etatInstallation({ etat: 'erreur' }).bouton, 'Réessayer');
  assert.equal(etatInstallation({}).bouton, 'Installer les jeux maintenant');
  assert.equal(etatInstallation({}).titre, 'Installer les jeux');
});

test('réglages enregistrés : clés changées (texte comparé, réglages du logiciel exclus) reportées dans l’ordre du lien', async () => {
  const { clesChangees, reporterReglages } = await import('../../web/js/jeux-calculs.js');
  const action = { id: 'volcan', fields: { secondes: { type: 'number' }, mode: { type: 'select' }, fenetre: { reglageLogiciel: true } } };
  assert.deepEqual(clesChangees(action, { secondes: 45, mode: 'a', fenetre: 1 }, { secondes: '45', mode: 'b', fenetre: 2 }), ['mode']);
  assert.deepEqual(clesChangees(action, { secondes: 45 }, { secondes: 45, nouveau: 'x', fenetre: 3 }), ['nouveau']);
  assert.deepEqual(clesChangees(action, { a: null }, { a: '' }), []);
  assert.deepEqual(clesChangees(action, { o: { x: 1 } }, { o: { x: 2 } }), ['o']);
  const regle = {
    id: 'r1',
    reactions: [
      { type: 'webhook', url: 'http://h/hook/volc/volcan?key=K&secondes=45&montant=3' },
      { type: 'webhook', url: 'http://h/hook/volc/pluie?key=K&secondes=45' },
      { type: 'son', url: 'x' },
    ],
  };
  const r = reporterReglages(regle, 'volc', 'volcan', ['secondes', 'mode'], { secondes: 60, mode: '' });
  assert.equal(r.reactions[0].url, 'http://h/hook/volc/volcan?key=K&secondes=60&montant=3');
  assert.equal(r.reactions[1], regle.reactions[1], 'autre action laissée');
  assert.equal(reporterReglages(regle, 'volc', 'volcan', ['secondes'], { secondes: 45 }), null, 'rien de changé : pas de règle');
  assert.equal(reporterReglages(regle, 'autre', 'volcan', ['secondes'], { secondes: 60 }), null);
});

test('familles : studio dans l’ordre du catalogue, moddés triés à la française, famille vide absente', async () => {
  const { famillesJeux } = await import('../../web/js/jeux-calculs.js');
  const f = famillesJeux([
    { id: 'z', nom: 'Zèbre', famille: 'qvn' },
    { id: 'e', nom: 'Été', famille: 'steam' },
    { id: 'a', nom: 'Abricot', famille: 'qvn' },
    { id: 'f', nom: 'Fraise' },
    { id: 'b', nom: 'banane' },
  ]);
  assert.deepEqual(f.map((x) => [x.id, x.titre, x.jeux.map((j) => j.id)]), [
    ['qvn', 'Jeux QVN', ['z', 'a']],
    ['moddes', 'Jeux moddés', ['b', 'e', 'f']],
  ]);
  assert.deepEqual(famillesJeux([{ id: 'x', famille: 'qvn' }]).map((x) => x.id), ['qvn']);
});

test('lier depuis une page de réglages : cadeau du catalogue par id ou nom, paires déjà là sautées, adresses non webhook ignorées', async () => {
  const { reglesALier, liensExistants } = await import('../../web/js/jeux-calculs.js');
  const catalogue = [
    { id: 5655, name: 'Rose', nom: 'Rose', img: 'r.png', coins: 1 },
    { id: 5827, name: 'Ice Cream Cone', nom: 'Cornet de glace', img: 'g.png', coins: 1 },
  ];
  const hook = 'http://127.0.0.1:8098/hook/egg/pluie?key=k';
  const scene = { regles: [{ declencheur: { type: 'gift', cadeaux: [{ name: 'Rose', nom: 'Rose' }] }, reactions: [{ type: 'webhook', url: hook }] }] };
  const { regles, deja } = reglesALier(
    [
      { cadeau: ' ROSE ', url: hook },
      { cadeau: 'cornet de glace', url: hook, nom: 'Pluie de glaces' },
      { cadeauId: 99, cadeau: 'Inconnu', coins: 7, url: 'https://a.b/hook/egg/x' },
      { cadeau: 'Rose', url: 'ftp://a/hook/x' },
      { cadeau: 'Rose', url: 'http://a/pas-un-hook' },
      { cadeau: 'Cornet de glace', url: hook },
    ],
    catalogue,
    liensExistants(scene),
  );
  assert.equal(deja, 2);
  assert.deepEqual(regles.map((r) => [r.nom, r.description, r.declencheur.cadeaux[0]]), [
    ['Pluie de glaces', 'Pluie de glaces', { id: 5827, name: 'Ice Cream Cone', nom: 'Cornet de glace', img: 'g.png', coins: 1 }],
    ['Inconnu', '', { id: 99, name: 'Inconnu', nom: 'Inconnu', coins: 7 }],
  ]);
  assert.deepEqual(regles[0].reactions, [{ type: 'webhook', methode: 'POST', url: hook }]);
  assert.deepEqual(regles[0].declencheur, { type: 'gift', mode: 'specifique', cadeaux: [regles[0].declencheur.cadeaux[0]], quantite: 'chaque' });
  assert.equal(reglesALier([{ cadeau: 'Rose', url: hook, nom: 'x'.repeat(80) }], catalogue, []).regles[0].nom.length, 60);
});
