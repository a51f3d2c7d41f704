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
