// Planches automatiques des scènes sous node : éléments d'une scène (texte,
// sens, likes), signatures, renommage, construction qui garde le fait main,
// et le planificateur des synchronisations.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { poserSceneCible, sceneChoisie } from '../../web/js/overlay-scene.js';
import { actionPlanche, construirePlanche, elementsScene, estRenommee, Planificateur, sensDe, sigReglages, texteRegle } from '../../web/js/planches-scene.js';

const rose = { name: 'Rose', nom: 'Rose', id: 5655, coins: 1 };
const regle = (id, declencheur, champs = {}) => ({ id, nom: 'Règle ' + id, actif: true, declencheur, reactions: [], ...champs });

test('éléments : règles allumées et visibles, cadeaux précis, follow et likes', () => {
  const scene = {
    id: 's',
    regles: [
      regle('a', { type: 'gift', mode: 'specifique', cadeaux: [rose] }, { description: '🌹🌹 Ajouter un point' }),
      regle('b', { type: 'gift', mode: 'tous', cadeaux: [rose] }),
      regle('c', { type: 'gift', cadeaux: [] }),
      regle('d', { type: 'follow' }),
      regle('e', { type: 'like', palier: 50 }, { description: 'Perdre une vie' }),
      regle('f', { type: 'gift', cadeaux: [rose] }, { actif: false }),
      regle('g', { type: 'gift', cadeaux: [rose] }, { visible: false }),
      regle('h', { type: 'chat' }),
      regle('i', { type: 'like', palier: 1 }, { description: 'x' }),
    ],
  };
  const l = elementsScene(scene);
  assert.deepEqual(l.map((e) => e.regle), ['a', 'd', 'e', 'i']);
  assert.deepEqual(l[0], { regle: 'a', sorte: 'gift', cadeau: rose, texte: 'Ajouter un point', sens: 'plus' });
  assert.equal(l[1].texte, 'Règle d', 'le nom de la règle avant « ABONNE-TOI »');
  assert.deepEqual([l[2].likesNombre, l[2].sens], ['50', 'moins']);
  assert.equal(l[3].likesNombre, undefined);
  assert.equal(elementsScene({ regles: [regle('d', { type: 'follow' }, { nom: '' })] })[0].texte, 'ABONNE-TOI');
});

test('texte d’une règle : description, nom de réaction, valeur d’overlay, résumé, nom', () => {
  const cas = [
    [{ description: 'Dit bonjour' }, 'Dit bonjour'],
    [{ reactions: [{ type: 'son', nom: 'Boum' }, { type: 'points', nom: 'Des points' }] }, 'Des points'],
    [{ reactions: [{ type: 'son', nom: 'Boum' }] }, 'Boum'],
    [{ reactions: [{ type: 'overlay', op: 'valeur.ajouter', valeur: 3, cle: 'ajouter des vies' }] }, '+3 vies'],
    [{ reactions: [{ type: 'overlay', op: 'valeur.retirer', cle: 'points' }] }, '-1 points'],
    [{ reactions: [{ type: 'points', actif: false, nom: 'Éteinte' }, { type: 'webhook' }] }, 'résumé webhook'],
    [{ nom: '⭐ Étoile', reactions: [] }, 'Étoile'],
  ];
  for (const [r, attendu] of cas) assert.equal(texteRegle(r, { resumer: (a) => 'résumé ' + a.type }), attendu, JSON.stringify(r));
  assert.deepEqual(['retirer 2', '- 1', '−3', 'Gagner', '+2', 'rien'].map(sensDe), ['moins', 'moins', 'moins', 'plus', 'plus', '']);
});

test('planche : créée avec scène, signature, nom donné ; rien à écrire ensuite ; renommée seulement avec son nom donné', () => {
  const scene = { id: 's1', nom: 'Ma scène', regles: [regle('a', { type: 'gift', cadeaux: [rose] }, { description: 'Un point' })] };
  const items = elementsScene(scene);
  const { creer } = actionPlanche(scene, null, items);
  assert.equal(creer.type, 'planche-cadeaux');
  assert.equal(creer.nom, 'Ma scène');
  assert.equal(creer.scene, 's1');
  assert.equal(creer.config.scene, 's1');
  assert.equal(creer.config.auto.nomAuto, 'Ma scène');
  assert.equal(creer.config.auto.sigReglages, sigReglages({}));
  assert.equal(creer.config.blocs[0].cases[0].regle, 'a');
  const planche = { id: 'p', nom: 'Ma scène', scene: 's1', config: creer.config };
  assert.equal(actionPlanche(scene, planche, items), null);

  const renommee = { ...scene, nom: 'Nouveau nom' };
  assert.equal(estRenommee(planche, renommee), true);
  const { changer } = actionPlanche(renommee, planche, items);
  assert.equal(changer.nom, 'Nouveau nom');
  assert.equal(changer.config.auto.nomAuto, 'Nouveau nom');
  // Nom choisi à la main : la planche le garde.
  assert.equal(estRenommee({ ...planche, nom: 'À moi' }, renommee), false);
  assert.equal(actionPlanche(renommee, { ...planche, nom: 'À moi' }, items), null);
  // Un ancien `sigReglages` (sans « v2 ») refait la planche une fois.
  const vieille = { ...planche, config: { ...creer.config, auto: { ...creer.config.auto, sigReglages: '["bas"]' } } };
  assert.ok(actionPlanche(scene, vieille, items).changer);
});

test('reconstruction : image et placement faits main gardés, texte suivi, règles cachées et ordre', () => {
  const scene = { id: 's', regles: [regle('a', { type: 'gift', cadeaux: [rose] }, { description: 'A' }), regle('b', { type: 'follow' }, { description: 'B' })] };
  const c1 = construirePlanche(elementsScene(scene), null, 's');
  c1.blocs[0].cases[0].image = '/medias/moi.png';
  c1.blocs[0].x = 77;
  c1.auto.ordre = ['b', 'a'];
  scene.regles[0].description = 'A2';
  const c2 = construirePlanche(elementsScene(scene), c1, 's');
  assert.deepEqual(c2.blocs[0].cases.map((k) => [k.regle, k.texte, k.image]), [['b', 'B', undefined], ['a', 'A2', '/medias/moi.png']]);
  assert.equal(c2.blocs[0].x, 77);
  c2.auto.cachees = ['b'];
  assert.deepEqual(construirePlanche(elementsScene(scene), c2, 's').blocs[0].cases.map((k) => k.regle), ['a']);
});

// Minuteur à la main : le temps n'avance que par avancer(ms).
function minuteurManuel() {
  let t = 0;
  let n = 0;
  const attente = new Map();
  return {
    poser: (ms, f) => (attente.set(++n, { a: t + ms, f }), n),
    annuler: (id) => attente.delete(id),
    async avancer(ms) {
      const fin = t + ms;
      for (;;) {
        const [id, p] = [...attente].sort((x, y) => x[1].a - y[1].a)[0] || [];
        if (!p || p.a > fin) break;
        attente.delete(id);
        t = p.a;
        p.f();
        await new Promise((r) => setImmediate(r));
      }
      t = fin;
    },
    get t() {
      return t;
    },
  };
}

test('planificateur : deux écritures à 0,5 s d’écart → une passe 1,2 s après la seconde ; pendant une passe → une seule de plus', async () => {
  const m = minuteurManuel();
  const quand = [];
  let finir = null;
  const p = new Planificateur(() => {
    quand.push(m.t);
    return new Promise((r) => (finir = r));
  }, m);
  p.demander(1200);
  await m.avancer(500);
  p.demander(1200);
  await m.avancer(1199);
  assert.deepEqual(quand, []);
  await m.avancer(1);
  assert.deepEqual(quand, [1700]);
  // Trois demandes pendant la passe : une seule de plus, après elle.
  for (let i = 0; i < 3; i++) {
    p.demander(1200);
    await m.avancer(1300);
  }
  assert.equal(quand.length, 1);
  finir();
  await new Promise((r) => setImmediate(r));
  assert.equal(quand.length, 2);
  finir();
  await m.avancer(5000);
  assert.equal(quand.length, 2);
});

test('scène d’un nouvel overlay : la cible tant qu’elle existe, sinon la première', () => {
  const stock = new Map();
  globalThis.sessionStorage = { getItem: (k) => stock.get(k) ?? null, setItem: (k, v) => stock.set(k, String(v)), removeItem: (k) => stock.delete(k) };
  try {
    const scenes = [{ id: 's1' }, { id: 's2' }];
    assert.equal(sceneChoisie(scenes)?.id, 's1', 'sans cible');
    poserSceneCible('s2');
    assert.equal(stock.get('kyv-scene-cible'), 's2');
    assert.equal(sceneChoisie(scenes)?.id, 's2');
    poserSceneCible('disparue');
    assert.equal(sceneChoisie(scenes)?.id, 's1', 'cible supprimée');
    assert.equal(sceneChoisie([]), null);
  } finally {
    delete globalThis.sessionStorage;
  }
});
