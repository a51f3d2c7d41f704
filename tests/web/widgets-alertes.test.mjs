// File des alertes et fusion des cadeaux, sous node --test, sur une horloge
// à la main.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { FileAlertes, fusionCadeau, PAUSE_ALERTES } from '../../web/overlay/lib/eng-commun.js';
import { horlogeManuelle } from './aides/horloge.mjs';

const rose = (id = 'alice', nom = 'Rose') => ({ evt: { user: { id }, gift: { name: nom, coins: 1 } }, nombre: 1, duree: 5000 });

test('cinq « Rose ×1 » d’un même spectateur font « 5 × Rose », sans dépasser début + 2,5 × max(duree, dureeGros)', () => {
  const h = horlogeManuelle();
  const vus = [];
  const f = new FileAlertes({
    max: 15,
    fusion: fusionCadeau({ duree: 5000, dureeGros: 8000, maintenant: h.maintenant }),
    montrer: (i, { maj }) => vus.push({ t: h.maintenant(), n: i.nombre, maj }),
    cacher: () => vus.push({ t: h.maintenant(), fin: true }),
    horloge: h,
  });
  assert.equal(f.ajouter(rose()), 'montre');
  for (let i = 0; i < 4; i++) {
    h.avancer(1000);
    assert.equal(f.ajouter(rose()), 'fusion');
  }
  assert.equal(f.courant.nombre, 5);
  assert.equal(f.courant.fin, 4000 + 3500, 'max(fin, maintenant + 0,7 × duree)');
  // Des fusions sans fin : la fin plafonne à 20 s après le début.
  for (let i = 0; i < 40; i++) {
    h.avancer(1000);
    f.ajouter(rose());
    assert.ok(f.courant === null || f.courant.fin <= 20000);
    if (!f.courant) break;
  }
  assert.ok(vus.some((v) => v.fin && v.t === 20000), 'finie au plafond');
  // Un autre cadeau ou un autre spectateur ne fusionne pas.
  const g = new FileAlertes({ fusion: fusionCadeau({ maintenant: h.maintenant }), horloge: h });
  g.ajouter(rose());
  assert.equal(g.ajouter(rose('alice', 'GG')), 'attente');
  assert.equal(g.ajouter(rose('theo')), 'attente');
  assert.equal(g.ajouter(rose('theo')), 'fusion', 'fusion sur un élément en attente');
  assert.equal(g.attente[1].nombre, 2);
});

test('file : le trop-plein fait tomber la plus ancienne attente, jamais celle montrée ; pause, passer, vider', () => {
  const h = horlogeManuelle();
  const montres = [];
  const f = new FileAlertes({ max: 3, montrer: (i) => montres.push(i.id), horloge: h });
  for (let i = 0; i < 6; i++) f.ajouter({ id: i, duree: 1000 });
  assert.equal(f.courant.id, 0);
  assert.deepEqual(f.attente.map((i) => i.id), [3, 4, 5]);
  h.avancer(1000);
  assert.equal(f.courant, null, '160 ms entre deux');
  h.avancer(PAUSE_ALERTES);
  assert.equal(f.courant.id, 3);
  f.prolonger(h.maintenant() + 5000);
  h.avancer(4000);
  assert.equal(f.courant.id, 3, 'fin reculée');
  f.passer();
  h.avancer(PAUSE_ALERTES);
  assert.equal(f.courant.id, 4);
  f.vider();
  h.avancer(5000);
  assert.equal(f.courant, null);
  assert.deepEqual(montres, [0, 3, 4]);
});

const lire = (o, chemin) => chemin.split('.').reduce((v, k) => (v && typeof v === 'object' ? v[k] : undefined), o);

test('alertes : conventions du catalogue, actions de page seulement', async () => {
  for (const [type, nom] of [
    ['alerte-cadeau', 'Alerte cadeau'],
    ['alerte-texte', 'Alerte texte'],
    ['alerte-follow', 'Alerte nouvel abonné'],
    ['alerte-niveau', 'Alerte niveau supérieur'],
    ['carte-membre', 'Carte de membre'],
    ['bandeau-defilant', 'Bandeau défilant'],
  ]) {
    const w = (await import(`../../web/overlay/widgets/${type}.js`)).default;
    assert.deepEqual([w.type, w.nom, w.categorie], [type, nom, 'engagement']);
    assert.deepEqual(w.skins.map((s) => s.id), ['kyvite', 'varda', 'classique-sombre', 'classique-clair', 'tele']);
    for (const section of w.reglages)
      for (const champ of section.champs) assert.notEqual(lire(w.defaut, champ.cle), undefined, `${type} : ${champ.cle}`);
    assert.ok(w.actions.every((a) => !a.op), type);
  }
  const cadeau = (await import('../../web/overlay/widgets/alerte-cadeau.js')).default.defaut;
  assert.deepEqual([cadeau.minimum, cadeau.duree, cadeau.dureeGros, cadeau.grosCadeau, cadeau.attente], [1, 5, 8, 1000, 15]);
  assert.equal(cadeau.textes.l2, 'fait briller le live avec {nombre} × {cadeau}');
});
