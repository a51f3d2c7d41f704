// Test d'un overlay (« tester ») : une démonstration par-dessus le vrai
// widget caché, 3 à 60 s, qu'un second test prolonge.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { banc } from './aides/navigateur.mjs';
import { notes, ouvrir, suivreTrames } from './aides/sonde.mjs';

const b = banc({
  fichier: 'overlay-test',
  fichiers: { 'overlays.json': [overlay('ov-test', 'sonde', { skin: 'jeu-starhop', config: { titre: 'Vrai' } })] },
});

const couche = (page) =>
  page.evaluate(() => ({
    test: document.querySelectorAll('.kyv-test').length,
    racine: document.getElementById('racine').style.visibility,
  }));

b.test("un test d'1 s montre la démonstration 3 s, un second test la prolonge", { largeur: 600, hauteur: 300 }, async (p) => {
  const { page, origine, serveur } = p;
  const trames = suivreTrames(page);
  await ouvrir(page, `${origine}/o/ov-test`);
  const r = await serveur.api('POST', '/api/overlays/ov-test/tester', { secondes: 1 });
  assert.equal(r.statut, 200, r.texte);
  assert.equal(r.json.ouverts, 1);
  await trames.attendre(/"t":"test"/);
  assert.deepEqual(await couche(page), { test: 1, racine: 'hidden' });
  await page.waitForFunction(() => window.__sonde.some((n) => n.demo && n.crochet === 'creer'));
  const [copie] = (await notes(page, 'creer')).filter((n) => n.demo);
  // La copie a l'habit et les réglages de l'overlay.
  assert.equal(copie.d.config.titre, 'Vrai');
  assert.equal(copie.d.config.decorJeu, 'starhop');
  await page.clock.runFor(1000);
  await p.capture('pendant');
  await page.clock.runFor(1900);
  assert.deepEqual(await couche(page), { test: 1, racine: 'hidden' });
  await page.clock.runFor(200);
  assert.deepEqual(await couche(page), { test: 0, racine: '' });
  const tout = await notes(page);
  assert.ok(tout.some((n) => n.instance === copie.instance && n.crochet === 'detruire'));
  assert.ok(tout.some((n) => n.instance === copie.instance && n.crochet === 'evenement'), 'la copie reçoit de faux événements');
  assert.ok(!tout.some((n) => n.instance !== copie.instance && n.crochet === 'evenement'), 'le vrai widget ne bouge pas');

  // Un second test pendant le premier ne fait que déplacer sa fin.
  await serveur.api('POST', '/api/overlays/ov-test/tester', { secondes: 1 });
  await trames.attendre(/"t":"test"/, 2);
  await page.clock.runFor(2000);
  await serveur.api('POST', '/api/overlays/ov-test/tester', { secondes: 3 });
  await trames.attendre(/"t":"test"/, 3);
  await page.clock.runFor(2900);
  assert.deepEqual(await couche(page), { test: 1, racine: 'hidden' });
  assert.equal((await notes(page, 'creer')).filter((n) => n.demo).length, 2, 'une seule copie par test');
  await page.clock.runFor(200);
  assert.deepEqual(await couche(page), { test: 0, racine: '' });
});
