// Routeur de l'application sous node : lecture du hash, navigations dépassées,
// vues d'échec, modules gardés ; et le filtre de la palette.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { sansAccents } from '../../web/overlay/lib/cles.js';
import { espaceDe, filtrerPalette, lireHash, Routeur, TITRE_IMPORT, TITRE_RENDU } from '../../web/js/routeur.js';

test('lecture du hash', () => {
  for (const [hash, attendu] of [
    ['', { id: 'accueil', args: [] }],
    ['#/', { id: 'accueil', args: [] }],
    ['#/inconnue/x', { id: 'accueil', args: [] }],
    ['#/scene/ma%20sc%C3%A8ne', { id: 'scene', args: ['ma scène'] }],
    ['#//reglages//apparence/', { id: 'reglages', args: ['apparence'] }],
    ['#/scene/%E0%A4%A', { id: 'scene', args: ['%E0%A4%A'] }],
  ])
    assert.deepEqual(lireHash(hash), attendu, hash);
  assert.equal(espaceDe('scene').id, 'scenes');
  assert.equal(espaceDe('topo').id, 'monlive');
  assert.equal(espaceDe('reglages'), null);
});

// Une vue qui note ce qui arrive ; un chargeur aux promesses tenues à la main.
function banc() {
  const notes = [];
  const attentes = new Map();
  const charger = (f) => {
    notes.push(['charger', f]);
    return new Promise((resolve, reject) => attentes.set(f, { resolve, reject }));
  };
  const vue = {
    quitter: (p) => notes.push(['quitter', p?.nom]),
    preparer: (id, args) => notes.push(['preparer', id, args]),
    conteneur: () => ({ rendu: [] }),
    contexte: (id) => ({ route: id }),
    echec: (c, titre, e) => notes.push(['echec', titre, e.message]),
  };
  return { routeur: new Routeur({ charger, vue }), notes, attentes };
}

const page = (nom, notes) => ({ default: { nom, rendre: (c, args, ctx) => notes.push(['rendre', nom, args, ctx.route]) } });
const tour = () => new Promise((r) => setImmediate(r));

test('de deux navigations rapides, seule la dernière est rendue', async () => {
  const { routeur, notes, attentes } = banc();
  const a = routeur.aller('#/journal');
  const b = routeur.aller('#/scene/x%20y');
  await tour();
  // La plus récente arrive d'abord, l'ancienne ensuite : elle s'arrête sans bruit.
  attentes.get('scene').resolve(page('scene', notes));
  attentes.get('journal').resolve(page('journal', notes));
  assert.equal(await b, true);
  assert.equal(await a, false);
  assert.deepEqual(
    notes.filter((n) => n[0] === 'rendre'),
    [['rendre', 'scene', ['x y'], 'scene']],
  );
  // Le module est gardé : une nouvelle visite ne le recharge pas, l'ancienne page est quittée.
  await routeur.aller('#/scene/z');
  assert.equal(notes.filter((n) => n[0] === 'charger' && n[1] === 'scene').length, 1);
  assert.deepEqual(notes.filter((n) => n[0] === 'quitter').at(-1), ['quitter', 'scene']);
});

test("les deux vues d'échec : import puis rendu", async () => {
  const { routeur, notes, attentes } = banc();
  const a = routeur.aller('#/journal');
  await tour();
  attentes.get('journal').reject(new Error('module absent'));
  assert.equal(await a, false);
  assert.deepEqual(notes.at(-1), ['echec', TITRE_IMPORT, 'module absent']);
  assert.equal(TITRE_IMPORT, "Cette page ne s'ouvre pas");
  // Un import manqué n'est pas gardé : la visite suivante réessaie.
  const b = routeur.aller('#/journal');
  await tour();
  attentes.get('journal').resolve({
    default: {
      rendre: async () => {
        throw new Error('rendre a cassé');
      },
    },
  });
  assert.equal(await b, false);
  assert.deepEqual(notes.at(-1), ['echec', TITRE_RENDU, 'rendre a cassé']);
  assert.equal(TITRE_RENDU, 'Oups, un souci sur cette page');
});

test('une page inconnue rend l’accueil', async () => {
  const { routeur, notes, attentes } = banc();
  const a = routeur.aller('#/nexiste/pas');
  await tour();
  attentes.get('accueil').resolve(page('accueil', notes));
  assert.equal(await a, true);
  assert.deepEqual(notes.at(-1), ['rendre', 'accueil', [], 'accueil']);
});

test('palette : mots pliés, entrées cachées sans requête, 40 au plus', () => {
  const e = [
    { groupe: 'Pages', titre: 'Mes scènes', sous: 'Mes scènes' },
    { groupe: 'Pages', titre: 'Journal', sous: 'En direct' },
    { groupe: 'Actions', titre: 'Rendre active : Été', cachee: true },
    { groupe: 'Overlays', titre: 'Roue', cachee: true },
  ];
  const titres = (q) => filtrerPalette(e, q, { plier: sansAccents }).map((x) => x.titre);
  assert.deepEqual(titres('mes scenes'), ['Mes scènes']);
  assert.deepEqual(titres('DIRECT journ'), ['Journal']);
  assert.deepEqual(titres('ete'), ['Rendre active : Été']);
  assert.deepEqual(titres('overlays'), ['Roue']);
  assert.deepEqual(titres(''), ['Mes scènes', 'Journal']);
  assert.deepEqual(titres('zzz'), []);
  const beaucoup = Array.from({ length: 60 }, (_, i) => ({ groupe: 'Scènes', titre: 'Scène ' + i }));
  assert.equal(filtrerPalette(beaucoup, 'scene', { plier: sansAccents }).length, 40);
});

test('voix et programmes pilotés : pages de réglages à part', () => {
  assert.deepEqual(lireHash('#/tts'), { id: 'tts', args: [] });
  assert.deepEqual(lireHash('#/plugins'), { id: 'plugins', args: [] });
  assert.equal(espaceDe('tts'), null);
});
