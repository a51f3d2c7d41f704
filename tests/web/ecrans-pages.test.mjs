// Écrans contre le vrai serveur : création « TikTok vertical », éditeur qui
// enregistre 400 ms après le dernier changement ou en quittant la page,
// flèches et Ctrl+D, copie sous de nouveaux ids ; écrans de la liste d'une
// scène ouverts dans l'éditeur ; choix de la vue gardés, démo dans les cadres.
import assert from 'node:assert/strict';

import { overlay } from './aides/kyv.mjs';
import { attendre, avancerJusqua, banc } from './aides/navigateur.mjs';

const EL = { id: 'elabc123', overlay: 'ov1', nom: 'Mes likes', x: 100, y: 200, l: 400, h: 300, opacite: 1, visible: true };

const b = banc({
  fichier: 'ecrans-pages',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } },
    'overlays.json': [overlay('ov1', 'compteur-likes', { nom: 'Mes likes' }), overlay('osonde', 'sonde', { nom: 'Sonde' })],
    'ecrans.json': [
      { id: 'e1', nom: 'Principal', l: 1080, h: 1920, fond: '', elements: [EL], cree: 1, maj: 1 },
      { id: 'e2', nom: 'Paysage du soir', l: 1920, h: 1080, fond: '', elements: [], cree: 1, maj: 1 },
      { id: 'e3', nom: 'Démo', l: 1080, h: 1920, fond: '', elements: [{ ...EL, id: 'elsonde1', overlay: 'osonde', nom: 'Sonde' }], cree: 1, maj: 1 },
    ],
    'scenes.json': [{ id: 's1', nom: 'Essais', regles: [], overlays: ['o:ov1', 'e:disparu', 'e:e1'] }],
  },
});

const ecran = async (serveur, id) => (await serveur.api('GET', '/api/ecrans/' + id)).json;

b.test('« Nouvel écran » : TikTok vertical 1080 × 1920 nommé « Mon écran », puis son éditeur', { largeur: 1200, hauteur: 800 }, async ({ page, origine }) => {
  await page.goto(`${origine}/#/ecrans`);
  await page.locator('.carte-ecran[data-id="e1"]').waitFor();
  const creation = page.waitForRequest((r) => r.url().endsWith('/api/ecrans') && r.method() === 'POST');
  await page.getByRole('button', { name: 'Nouvel écran' }).click();
  const fen = page.getByRole('dialog', { name: 'Nouvel écran' });
  assert.match(await fen.locator('[data-format].actif').innerText(), /TikTok vertical/);
  await fen.getByRole('button', { name: 'Créer' }).click();
  assert.deepEqual((await creation).postDataJSON(), { nom: 'Mon écran', l: 1080, h: 1920, elements: [] });
  await page.waitForFunction(() => location.hash.startsWith('#/ecran/'));
  await page.locator('.toile-ecran').waitFor();
});

b.test('éditeur : flèches (Maj : 10), enregistré 400 ms après, Ctrl+D décale de 30, quitter avant 400 ms enregistre', { largeur: 1200, hauteur: 800 }, async ({ page, origine, serveur, capture }) => {
  const puts = [];
  page.on('request', (r) => r.url().endsWith('/api/ecrans/e1') && r.method() === 'PUT' && puts.push(r.postDataJSON()));
  await page.goto(`${origine}/#/ecran/e1`);
  const el = page.locator('.el-ecran[data-id="elabc123"]');
  await el.waitFor();
  await el.click({ position: { x: 10, y: 10 } });
  await page.locator('.calque-ecran.choisi[data-id="elabc123"]').waitFor();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Shift+ArrowDown');
  await page.clock.runFor(300);
  assert.equal(puts.length, 0, 'rien avant 400 ms');
  await page.clock.runFor(150);
  await attendre(() => puts.length === 1);
  assert.deepEqual({ x: puts[0].elements[0].x, y: puts[0].elements[0].y, z: puts[0].elements[0].z }, { x: 101, y: 210, z: 0 });

  await page.keyboard.press('Control+d');
  await page.locator('.el-ecran').nth(1).waitFor();
  await capture('double');
  assert.ok(!puts.some((p) => p.elements.length === 2), 'pas encore enregistré');
  // Quitter tout de suite : l'enregistrement part quand même.
  await page.evaluate(() => (location.hash = '#/ecrans'));
  const dernier = await attendre(() => puts.find((p) => p.elements.length === 2));
  const [a, c] = dernier.elements;
  assert.deepEqual([c.x - a.x, c.y - a.y, c.overlay, c.z], [30, 30, 'ov1', 1]);
  assert.match(c.id, /^el[0-9a-z]{6}$/);
  assert.notEqual(c.id, a.id);
  // La requête est vue à son départ : le serveur l'écrit un peu après.
  await attendre(async () => (await ecran(serveur, 'e1')).elements.length === 2);
});

b.test('dupliquer un écran : « <nom> (copie) », mêmes éléments sous de nouveaux ids', { largeur: 1200, hauteur: 800 }, async ({ page, origine, serveur }) => {
  await page.goto(`${origine}/#/ecrans`);
  const carte = page.locator('.carte-ecran[data-id="e1"]');
  await carte.waitFor();
  await carte.getByRole('button', { name: 'Actions de l’écran' }).click();
  await page.getByRole('menuitem', { name: 'Dupliquer' }).click();
  const tous = await attendre(async () => {
    const l = (await serveur.api('GET', '/api/ecrans')).json;
    return l.find((e) => e.nom === 'Principal (copie)') ? l : null;
  });
  const origine1 = tous.find((e) => e.id === 'e1');
  const copie = tous.find((e) => e.nom === 'Principal (copie)');
  assert.deepEqual(copie.elements.map((x) => x.overlay), origine1.elements.map((x) => x.overlay));
  assert.ok(copie.elements.every((x) => !origine1.elements.some((y) => y.id === x.id)));
});

b.test('scène : ses écrans « e:<id> » s’ouvrent dans l’éditeur ; un écran disparu se retire, un autre s’ajoute ; « Mes écrans »', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  const liste = async () => (await serveur.api('GET', '/api/scenes/s1')).json.overlays;
  await page.goto(`${origine}/#/scene/s1/overlays`);
  const bloc = page.locator('.ecrans-scene');
  await bloc.locator('.carte-ecran[data-id="e1"]').getByText('Principal').waitFor();
  await bloc.locator('.carte-ecran[data-id="disparu"]').getByText('Écran supprimé').waitFor();
  await capture('ecrans-scene');

  await bloc.locator('.carte-ecran[data-id="disparu"]').getByRole('button', { name: 'Retirer de la scène' }).click();
  await attendre(async () => (await liste()).join() === 'o:ov1,e:e1');
  await bloc.locator('.carte-ecran[data-id="disparu"]').waitFor({ state: 'detached' });
  await bloc.locator('.deroulant-tete').click();
  await page.getByRole('option', { name: /Paysage du soir/ }).click();
  await attendre(async () => (await liste()).join() === 'o:ov1,e:e1,e:e2');
  await bloc.locator('.carte-ecran[data-id="e2"]').waitFor();

  await bloc.locator('.carte-ecran[data-id="e1"] a').click();
  await page.waitForFunction(() => location.hash === '#/ecran/e1');
  await page.locator('.el-ecran[data-id="elabc123"]').waitFor();
  // Et la liste des écrans, qui n'est pas dans la navigation, depuis la scène.
  await page.goto(`${origine}/#/scene/s1/overlays`);
  await page.getByRole('button', { name: 'Mes écrans', exact: true }).click();
  await page.waitForFunction(() => location.hash === '#/ecrans');
});

b.test('éditeur : zones de TikTok et fond de la vue gardés d’une visite à l’autre ; la démo donne un faux direct puis de faux événements à chaque cadre', { largeur: 1300, hauteur: 900 }, async ({ page, origine, capture }) => {
  await page.goto(`${origine}/#/ecran/e3`);
  await page.locator('.el-ecran[data-id="elsonde1"]').waitFor();
  const zones = page.locator('.toile-ecran .zones-tiktok');
  assert.equal(await zones.isVisible(), false, 'zones cachées d’abord');
  await page.locator('.ligne-inter', { hasText: 'Zones couvertes par TikTok' }).locator('.inter').click();
  await zones.waitFor();
  await page.locator('[data-valeur="sombre"]').click();
  assert.match(await page.locator('.toile-ecran').getAttribute('class'), /\bfond-sombre\b/);

  // Revenir sur l'éditeur : les deux choix tiennent.
  await page.evaluate(() => (location.hash = '#/ecrans'));
  await page.locator('.carte-ecran[data-id="e3"]').waitFor();
  await page.evaluate(() => (location.hash = '#/ecran/e3'));
  await page.locator('.el-ecran[data-id="elsonde1"]').waitFor();
  await zones.waitFor();
  assert.match(await page.locator('.toile-ecran').getAttribute('class'), /\bfond-sombre\b/);
  assert.equal(await page.locator('[data-valeur="sombre"]').getAttribute('class'), 'choix-btn actif');

  const cadre = page.frame({ url: /\/o\/osonde\/apercu/ });
  await avancerJusqua(page, () => (window.__sonde || []).some((n) => n.crochet === 'creer'), { dans: cadre });
  await cadre.evaluate(() => addEventListener('message', (e) => (window.__recus ||= []).push(e.data)));
  await page.locator('.ligne-inter', { hasText: 'Démo' }).locator('.inter').click();
  const recus = () => cadre.evaluate(() => window.__recus || []);
  await attendre(async () => (await recus()).some((m) => m.t === 'donnees' && m.d?.live?.enDirect === true));
  await page.clock.runFor(1600);
  await attendre(async () => (await recus()).some((m) => m.t === 'evt' && m.d?.test === true && m.d?.essaiLocal === true));
  await attendre(() => cadre.evaluate(() => window.__sonde.some((n) => n.crochet === 'evenement' && n.d?.test)));
  await capture('demo');
});
