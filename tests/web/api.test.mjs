// Client de l'API sous node, la fenêtre et fetch remplacés : jeton, corps,
// erreurs, rechargement sur un 401 au plus une fois par minute, images.
import assert from 'node:assert/strict';
import { test } from 'node:test';

const rechargements = [];
const evenements = [];
const session = new Map();
let maintenant = 1_000_000;
globalThis.window = {
  KYV_JETON: 'jeton-1',
  sessionStorage: { getItem: (k) => session.get(k) ?? null, setItem: (k, v) => session.set(k, String(v)) },
  location: { reload: () => rechargements.push(maintenant) },
  dispatchEvent: (e) => evenements.push([e.type, e.detail]),
};
Date.now = () => maintenant;
// Node 18 n'a CustomEvent que sous option.
globalThis.CustomEvent ??= class extends Event {
  constructor(type, o) {
    super(type);
    this.detail = o?.detail;
  }
};

let reponse = { status: 200, corps: '{}' };
const appels = [];
globalThis.fetch = async (url, init) => {
  appels.push({ url, init });
  if (reponse === 'panne') throw new TypeError('Failed to fetch');
  return { status: reponse.status, text: async () => reponse.corps };
};

const { api, imageDistante } = await import('../../web/js/api.js');

test('requêtes : chemin, jeton, corps JSON, événement après une écriture', async () => {
  reponse = { status: 200, corps: '{"ok":true}' };
  assert.deepEqual(await api.post('/scenes/s1/activer'), { ok: true });
  const { url, init } = appels.at(-1);
  assert.equal(url, '/api/scenes/s1/activer');
  assert.equal(init.method, 'POST');
  assert.equal(init.credentials, 'same-origin');
  assert.deepEqual(init.headers, { 'X-KYV-Jeton': 'jeton-1', 'Content-Type': 'application/json' });
  assert.equal(init.body, '{}');
  assert.deepEqual(evenements.at(-1), ['kyv-ecrit', 'scenes/s1/activer']);
  const n = evenements.length;
  reponse = { status: 200, corps: '' };
  assert.equal(await api.get('etat'), null);
  assert.equal(appels.at(-1).init.body, undefined);
  assert.equal(evenements.length, n, 'une lecture ne prévient personne');
  reponse = { status: 200, corps: 'pas du json' };
  assert.equal(await api.del('x'), null);
});

test('échecs : texte du serveur, statut, serveur absent', async () => {
  reponse = { status: 400, corps: '{"erreur":"nom manquant"}' };
  await assert.rejects(api.put('scenes/s1', { nom: '' }), { message: 'nom manquant' });
  reponse = { status: 500, corps: 'panne' };
  await assert.rejects(api.get('x'), { message: 'Erreur 500' });
  reponse = 'panne';
  await assert.rejects(api.get('x'), { message: 'SOLK ne répond pas. Il redémarre peut-être : réessaie dans un instant.' });
});

test('401 : un rechargement, pas un second dans la minute, un autre ensuite', async () => {
  reponse = { status: 401, corps: '{"erreur":"jeton refusé"}' };
  await assert.rejects(api.get('etat'), { message: 'jeton refusé' });
  assert.deepEqual(rechargements, [1_000_000]);
  maintenant += 59_000;
  await assert.rejects(api.get('etat'));
  assert.equal(rechargements.length, 1);
  maintenant += 2_000;
  await assert.rejects(api.get('etat'));
  assert.equal(rechargements.length, 2);
});

test('imageDistante : locales gardées, « // » et « /\\ » refusées, le reste par le proxy', () => {
  for (const [a, attendu] of [
    ['', ''],
    [null, ''],
    ['/medias/a.png', '/medias/a.png'],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['blob:http://127.0.0.1/x', 'blob:http://127.0.0.1/x'],
    ['//hote.example/a.png', ''],
    ['/\\hote.example/a.png', ''],
    ['https://p16.tiktokcdn.com/a.webp?x=1&y=2', '/img?u=https%3A%2F%2Fp16.tiktokcdn.com%2Fa.webp%3Fx%3D1%26y%3D2'],
  ])
    assert.equal(imageDistante(a), attendu, String(a));
});
