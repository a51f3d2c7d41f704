// Filtre des messages du chat et mémoire des ids vus, sous node --test.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { DejaVus, filtrerMessage } from '../../web/overlay/lib/int-fil.js';

test('filtre du chat : commandes, liens, mots interdits, longueur, émojis, ignorés', () => {
  const f = { masquerCommandes: true, liens: 'remplacer', motsInterdits: 'nul; zut\nabc', longueurMax: 160, grosEmojis: true, ignorer: '@Bot, spam_man\nautre' };
  const cas = [
    ['!so @toto', null],
    ['/ban x', null],
    ['   ', null],
    ['va voir exemple.com pour la suite', 'va voir 🔗 pour la suite'],
    ['mon site www.exemple.org/page ok', 'mon site 🔗 ok'],
    ['lien https://x.fr/a?b=1 ici', 'lien 🔗 ici'],
    ['SUPERNULISSIME', 'SUPER•••ISSIME'],
    ['ABCDEF', '•••DEF'],
    ['fichier.txt garde', 'fichier.txt garde'],
    ['un point. fin', 'un point. fin'],
  ];
  for (const [m, attendu] of cas) assert.equal(filtrerMessage(m, f)?.texte ?? null, attendu, m);
  assert.equal(filtrerMessage('!so', { masquerCommandes: false })?.texte, '!so');
  assert.equal(filtrerMessage('voir exemple.com', { liens: 'cacher' }), null);
  assert.equal(filtrerMessage('voir exemple.com', { liens: 'non' })?.texte, 'voir exemple.com');
  assert.equal(filtrerMessage('tresmauvaismotlong', { motsInterdits: 'tresmauvaismotlong' })?.texte, '••••••', 'six puces au plus');
  assert.equal(filtrerMessage('a'.repeat(200), {})?.texte, 'a'.repeat(160) + '…');
  assert.equal(filtrerMessage('a'.repeat(200), { longueurMax: 0 })?.texte.length, 200);
  assert.equal(filtrerMessage('😀😀🔥', {})?.gros, true);
  assert.equal(filtrerMessage('😀 salut', {})?.gros, false);
  assert.equal(filtrerMessage('😀'.repeat(12), {})?.gros, true);
  assert.equal(filtrerMessage('😀'.repeat(13), {})?.gros, false, 'plus de 12 caractères');
  assert.equal(filtrerMessage('😀😀', { grosEmojis: false })?.gros, false);
  for (const user of [{ unique: 'bot' }, { nick: '@SPAM_MAN' }, { unique: 'x', nick: 'Autre' }])
    assert.equal(filtrerMessage('salut', f, user), null, JSON.stringify(user));
  assert.equal(filtrerMessage('salut', f, { unique: 'robot' })?.texte, 'salut');
});

test('ids déjà vus : une fois chacun, 500 gardés', () => {
  const v = new DejaVus(3);
  assert.equal(v.nouveau('a'), true);
  assert.equal(v.nouveau('a'), false);
  assert.equal(v.nouveau(''), true);
  assert.equal(v.nouveau(''), true);
  for (const id of ['b', 'c', 'd']) v.nouveau(id);
  assert.equal(v.nouveau('a'), true, 'le plus ancien est oublié');
});

test('chat : conventions du catalogue', async () => {
  const { configDe } = await import('../../web/overlay/lib/regles.js');
  const w = (await import('../../web/overlay/widgets/chat.js')).default;
  assert.deepEqual([w.type, w.nom, w.categorie], ['chat', 'Chat en direct', 'utilitaires']);
  assert.deepEqual(w.skins.map((s) => s.id), ['kyvite', 'varda', 'classique-sombre', 'classique-clair', 'tele']);
  assert.equal(configDe(w, 'varda', {}).flammes, true);
  const lire = (o, chemin) => chemin.split('.').reduce((v, k) => (v && typeof v === 'object' ? v[k] : undefined), o);
  for (const s of w.reglages) for (const champ of s.champs) assert.notEqual(lire(w.defaut, champ.cle), undefined, champ.cle);
  assert.deepEqual([w.defaut.max, w.defaut.filtres.longueurMax], [9, 160]);
  assert.deepEqual(w.actions.map((a) => [a.id, a.op]), [['vider', undefined]]);
});

test('fil empilé : au plus `max` lignes, la plus ancienne tombe ; une vie qui repart au rafraîchissement', async () => {
  const { LignesFil } = await import('../../web/overlay/lib/int-fil.js');
  const { horlogeManuelle } = await import('./aides/horloge.mjs');
  const h = horlogeManuelle();
  const parties = [];
  const f = new LignesFil({ max: 3, vie: 10, horloge: h, retiree: (l) => parties.push(l.n) });
  for (const n of [1, 2, 3, 4]) {
    f.ajouter({ n });
    h.avancer(1000);
  }
  assert.deepEqual(f.lignes.map((l) => l.n), [2, 3, 4]);
  assert.deepEqual(parties, [1]);
  f.rafraichir(f.lignes[0]);
  h.avancer(8500);
  assert.deepEqual(f.lignes.map((l) => l.n), [2, 4], 'la 3 a vécu 10 s, la 2 rafraîchie vit encore');
  h.avancer(2000);
  assert.deepEqual(f.lignes.map((l) => l.n), [], 'toutes parties');
  f.vie = 0;
  f.ajouter({ n: 5 });
  h.avancer(1e6);
  assert.equal(f.taille, 1, 'vie 0 : jamais retirée');
  f.max = 0;
  f.tailler();
  assert.equal(f.taille, 1, 'au moins une ligne');
});

test('chat + cadeaux : sortes admises par `types`, la clôture d’une série sans unité écartée', async () => {
  const { sorteAdmise } = await import('../../web/overlay/lib/int-fil.js');
  const cas = [
    [{ type: 'chat' }, {}, true],
    [{ type: 'emote' }, {}, true],
    [{ type: 'gift', gift: { count: 2 } }, {}, true],
    [{ type: 'gift', gift: { count: 0, end: true } }, {}, false],
    [{ type: 'gift' }, {}, false],
    [{ type: 'follow' }, {}, true],
    [{ type: 'share' }, {}, true],
    [{ type: 'subscribe' }, {}, true],
    [{ type: 'join' }, {}, false],
    [{ type: 'like' }, {}, false],
    [{ type: 'join' }, { join: true }, true],
    [{ type: 'chat' }, { chat: false }, false],
    [{ type: 'viewers' }, { viewers: true }, false],
    [null, {}, false],
  ];
  for (const [e, types, attendu] of cas) assert.equal(sorteAdmise(e, types), attendu, JSON.stringify([e, types]));
});

test('derniers cadeaux : une série du même spectateur dans les 15 s reprend sa ligne, pas au-delà ni d’un autre', async () => {
  const { cleLigneCadeau, ligneDeSerie } = await import('../../web/overlay/lib/int-fil.js');
  const { estGros } = await import('../../web/overlay/widgets/historique-cadeaux.js');
  const evt = (user, gift) => ({ type: 'gift', user, gift });
  const lina = { id: 'u1', nick: 'Lina' };
  const rose = { id: 5655, name: 'Rose', coins: 1 };
  const lignes = [{ ...cleLigneCadeau(evt(lina, rose)), t: 1000, n: 'rose' }, { ...cleLigneCadeau(evt({ unique: 'theo' }, { name: 'GG' })), t: 2000, n: 'gg' }];
  assert.equal(ligneDeSerie(lignes, evt(lina, { ...rose, count: 3 }), 15999)?.n, 'rose');
  assert.equal(ligneDeSerie(lignes, evt(lina, rose), 16000), null, '15 s passées');
  assert.equal(ligneDeSerie(lignes, evt(lina, { id: 1, name: 'Rosa' }), 2000), null, 'autre cadeau');
  assert.equal(ligneDeSerie(lignes, evt({ id: 'u2' }, rose), 2000), null, 'autre spectateur');
  assert.equal(ligneDeSerie(lignes, evt({ unique: 'theo' }, { name: ' gg ' }), 3000)?.n, 'gg', 'sans id : identifiant et nom');
  assert.equal(ligneDeSerie(lignes, evt({}, rose), 2000), null, 'sans spectateur');
  assert.deepEqual([estGros(500, 500), estGros(499, 500), estGros(10000, 0)], [true, false, false]);
});
