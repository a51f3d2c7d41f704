// Alertes d'abonné et de niveau, carte de membre et bandeau défilant, sous
// node --test : ce qui décide de montrer, de fusionner et de faire défiler.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { FileAlertes, fusionMemeSpectateur, fusionNiveau, niveauDe, PorteMembre, VusDuLive } from '../../web/overlay/lib/eng-commun.js';
import { ListeBandeau, phraseBandeau, sequenceBandeau } from '../../web/overlay/lib/eng-defile.js';
import { niveauMontre } from '../../web/overlay/widgets/alerte-niveau.js';
import { ficheMembre } from '../../web/overlay/widgets/carte-membre.js';
import bandeau from '../../web/overlay/widgets/bandeau-defilant.js';

// Horloge qui n'avance jamais : les éléments restent là où on les met.
const figee = { maintenant: () => 0, planifier: () => 0, annuler: () => {} };
const u = (id) => ({ id, unique: id, nick: id });

test('abonnés : une fois par live par spectateur, la mémoire vidée au début d’un live ; fusion par sorte et spectateur', () => {
  const vus = new VusDuLive(3);
  assert.deepEqual([u('lina'), u('lina'), u('theo'), { nick: 'Lina' }].map((x) => vus.nouveau(x)), [true, false, true, true]);
  vus.vider();
  assert.equal(vus.nouveau(u('lina')), true, 'nouveau live');
  // Mémoire bornée : la clé la plus ancienne s'oublie.
  for (const k of ['a', 'b', 'c']) vus.nouveau(u(k));
  assert.equal(vus.nouveau(u('lina')), true);

  const f = new FileAlertes({ fusion: fusionMemeSpectateur({ sorte: true }), horloge: figee });
  const item = (id, sorte) => ({ evt: { user: u(id) }, sorte, duree: 4000 });
  assert.deepEqual(
    [item('lina', 'follow'), item('lina', 'follow'), item('lina', 'share'), item('theo', 'follow'), item('lina', 'share'), item('theo', 'follow')].map((i) => f.ajouter(i)),
    ['montre', 'fusion', 'attente', 'attente', 'fusion', 'fusion'],
  );
  assert.equal(f.attente.length, 2);
});

test('niveau : `niveauMin` sur le niveau atteint, sinon celui du spectateur ; une attente prend le nouveau niveau, jamais l’alerte montrée', () => {
  for (const [evt, min, montre] of [
    [{ type: 'levelup', levelup: { avant: 9, apres: 10 } }, 0, true],
    [{ type: 'levelup', levelup: { avant: 9, apres: 10 } }, 10, true],
    [{ type: 'levelup', levelup: { avant: 9, apres: 10 } }, 20, false],
    [{ type: 'levelup', user: { niveau: 25 } }, 20, true],
    [{ type: 'levelup' }, 0, true],
    [{ type: 'levelup' }, 1, false],
    [{ type: 'follow', user: { niveau: 30 } }, 0, false],
  ])
    assert.equal(niveauMontre(evt, min), montre, JSON.stringify([evt, min]));
  assert.equal(niveauDe({ levelup: { apres: 12 }, user: { niveau: 40 } }), 12);

  const f = new FileAlertes({ fusion: fusionNiveau(), horloge: figee });
  const monte = (id, avant, apres) => ({ evt: { user: u(id) }, niveau: apres, avant, duree: 4500 });
  assert.equal(f.ajouter(monte('lina', 9, 10)), 'montre');
  assert.equal(f.ajouter(monte('lina', 10, 11)), 'attente', 'la montrée ne fusionne pas');
  assert.equal(f.ajouter(monte('lina', 11, 12)), 'fusion');
  assert.deepEqual([f.attente.length, f.attente[0].avant, f.attente[0].niveau], [1, 10, 12]);
  assert.equal(f.courant.niveau, 10);
});

test('carte de membre : mot-clé en toute casse, une fois par `attente` par spectateur, la commande passe outre, 500 spectateurs en mémoire', () => {
  const p = new PorteMembre({ motCle: '!carte', attente: 60 });
  const dit = (id, comment) => ({ type: 'chat', comment, user: u(id) });
  assert.deepEqual(
    [
      [dit('lina', 'montre ma !CARTE stp'), 0],
      [dit('lina', '!carte'), 30000],
      [dit('theo', 'carte'), 30000],
      [{ type: 'gift', user: u('theo'), comment: '!carte' }, 30000],
      [dit('lina', '!carte'), 60000],
    ].map(([e, t]) => p.proposer(e, t)),
    [true, false, false, false, true],
  );
  assert.equal(p.proposer(dit('lina', 'rien'), 61000, { forcer: true }), true);
  const q = new PorteMembre({ attente: 60, max: 500 });
  for (let i = 0; i <= 500; i++) q.proposer(dit(`v${i}`, '!carte'), 0);
  assert.equal(q.vus.size, 500);
  assert.equal(q.proposer(dit('v0', '!carte'), 1000), true, 'le plus ancien oublié');
  assert.equal(q.proposer(dit('v500', '!carte'), 1000), false);
  // Les chiffres : les stats du spectateur, sinon sa ligne du classement.
  const d = { classements: { points: [{ rang: 1, user: u('a'), valeur: 90 }, { rang: 2, user: u('lina'), valeur: 12000 }] } };
  assert.deepEqual(ficheMembre(u('lina'), d), { rang: 2, points: 12000, likes: 0, lives: 0, cadeaux: 0, premier: 0, palier: 'Or' });
  assert.equal(ficheMembre({ ...u('x'), stats: { rang: 7, points: 40, likes: 3, lives: 2 } }, d).rang, 7);
});

test('bandeau : phrases par source et minimum, liste des plus récents bornée, texte libre jamais, mêlé ou seul', () => {
  const cf = { ...bandeau.defaut, minimum: 10 };
  const g = (coins, count) => ({ type: 'gift', user: { nick: 'Lina' }, gift: { name: 'Rose', coins, count } });
  for (const [evt, attendu] of [
    [g(1, 10), 'Lina offre 10 × Rose'],
    [g(1, 9), null],
    [{ type: 'follow', user: { nick: 'Théo' } }, 'Théo s’abonne'],
    [{ type: 'share', user: { nick: 'Théo' } }, 'Théo partage le live'],
    [{ type: 'chat', user: { nick: 'Théo' }, comment: 'salut' }, null],
    [{ type: 'like', user: { nick: 'Théo' } }, null],
    [{ type: 'follow' }, null],
  ])
    assert.equal(phraseBandeau(evt, cf), attendu, JSON.stringify(evt));
  const avecChat = { ...cf, sources: { ...cf.sources, messages: true } };
  assert.equal(phraseBandeau({ type: 'chat', user: { nick: 'Zoé' }, comment: 'va sur exemple.com' }, avecChat), 'Zoé : va sur 🔗');
  assert.equal(phraseBandeau({ type: 'chat', user: { nick: 'Zoé' }, comment: '!roue' }, avecChat), null);

  const l = new ListeBandeau(3);
  for (let i = 1; i <= 5; i++) l.ajouter({ id: `e${i}`, type: 'follow', user: { nick: `N${i}` } }, cf);
  assert.equal(l.ajouter({ id: 'e5', type: 'follow', user: { nick: 'N5' } }, cf), false, 'id déjà vu');
  assert.deepEqual(l.items, ['N5 s’abonne', 'N4 s’abonne', 'N3 s’abonne']);
  const r = new ListeBandeau(20);
  r.remplir({ cadeaux: [{ ...g(5, 2), ts: 3 }], follows: [{ type: 'follow', user: { nick: 'A' }, ts: 1 }], messages: [{ user: { nick: 'B' }, comment: 'x', ts: 2 }] }, cf);
  assert.deepEqual(r.items, ['Lina offre 2 × Rose', 'A s’abonne'], 'le plus récent en tête, messages coupés');

  const items = Array.from({ length: 7 }, (_, i) => `m${i + 1}`);
  const libre = 'Bienvenue\n\n  Abonne-toi  ';
  for (const [liste, mode, attendu] of [
    [items, 'aucun', items],
    [items, 'seul', ['Bienvenue', 'Abonne-toi']],
    [items, 'melange', ['m1', 'm2', 'm3', 'm4', 'm5', 'Bienvenue', 'm6', 'm7', 'Abonne-toi']],
    [items.slice(0, 5), 'melange', ['m1', 'm2', 'm3', 'm4', 'm5', 'Bienvenue']],
    [[], 'melange', ['Bienvenue', 'Abonne-toi']],
    [[], 'aucun', []],
  ])
    assert.deepEqual(sequenceBandeau(liste, libre, mode, 5), attendu, `${mode} ${liste.length}`);
  assert.deepEqual(sequenceBandeau(['a'], '', 'melange', 5), ['a'], 'sans texte libre');
});

test('réglages par défaut des quatre modules', async () => {
  const d = async (t) => (await import(`../../web/overlay/widgets/${t}.js`)).default.defaut;
  const f = await d('alerte-follow');
  assert.deepEqual([f.duree, f.attente, f.unique, f.follow.actif, f.share.actif, f.subscribe.actif, f.superfan.actif], [4, 20, true, true, false, false, false]);
  const n = await d('alerte-niveau');
  assert.deepEqual([n.duree, n.niveauMin, n.sous], [4.5, 0, '{pseudo} passe au niveau {niveau}']);
  const m = await d('carte-membre');
  assert.deepEqual([m.motCle, m.attente, m.duree], ['!carte', 60, 9]);
  const b = await d('bandeau-defilant');
  assert.deepEqual([b.nbMax, b.texteTous, b.modeTexte, b.badge, b.textes.cadeau, b.textes.message], [20, 5, 'melange', 'EN DIRECT', '{pseudo} offre {nombre} × {cadeau}', '{pseudo} : {message}']);
});
