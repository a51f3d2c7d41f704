// Page des jeux contre le vrai serveur, la vue des jeux servie par routage :
// cache de 3,5 s, familles et choix gardé, carte d'installation seule sans
// moteur, vue utilisateur, fiche d'un jeu (cadeau associé, réglages reportés
// dans les règles) et cadre des réglages (voile, « lier », origine vérifiée).
import assert from 'node:assert/strict';

import { attendre, banc } from './aides/navigateur.mjs';

const MOTEUR = 'http://127.0.0.1:59871';
const AUTRE = 'http://localhost:59871';

const b = banc({
  fichier: 'jeux',
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 } },
    'scenes.json': [
      { id: 's1', nom: 'Volcans', jeu: 'volc', regles: [{ id: 'r0', nom: 'Pluie', actif: true, declencheur: { type: 'follow' }, conditions: [], reactions: [{ id: 'a0', type: 'webhook', methode: 'POST', url: `${MOTEUR}/hook/volc/pluie?key=k` }] }] },
      { id: 's2', nom: 'Libre', regles: [] },
    ],
  },
});

const JEU_VOLC = {
  id: 'volc',
  nom: 'Volcans',
  famille: 'steam',
  etat: { jeu: { etat: 'off', bouton: { action: 'lancer-jeu', texte: '▶ Lancer le jeu' } } },
  actions: [
    { id: 'volcan', nom: '🌋 Volcan', groupe: '🔴 Malus', params: { secondes: 45, montant: 3, fenetre: 'haut' }, fields: { secondes: { type: 'number' }, montant: { type: 'number' }, fenetre: { type: 'text', reglageLogiciel: true } } },
    { id: 'pluie', nom: '🌧️ Pluie', groupe: '🟢 Bonus' },
  ],
};

function vue(champs = {}) {
  return {
    adresse: MOTEUR,
    cle: 'k',
    connecte: true,
    agents: 1,
    moteur: { enMarche: true, actif: true, present: true, parKYV: true },
    jeux: [
      { id: 'arbre', nom: 'Arbre', famille: 'qvn', etat: { enTravail: { version: '2.1', notes: ['a'] } } },
      { id: 'belfry-one', nom: 'Belfry One', famille: 'qvn', imagePortrait: '' },
      JEU_VOLC,
      { id: 'abc', nom: 'Abeilles', famille: 'steam' },
    ],
    peutVueUtilisateur: true,
    vueUtilisateur: false,
    ...champs,
  };
}

// La vue servie ; les lectures de `jeux` comptées. Un enregistrement d'action change la vue.
async function servir(page, v) {
  const lectures = [];
  await page.route(/\/api\/jeux(\?forcer=1)?$/, (r) => {
    lectures.push(r.request().url());
    return r.fulfill({ json: v });
  });
  await page.route(/\/api\/jeux\/volc\/actions\/volcan$/, (r) => {
    JEU_VOLC.actions[0].params = r.request().postDataJSON().params;
    return r.fulfill({ json: { ok: true } });
  });
  return lectures;
}

b.test('deux lectures en 3,5 s font une requête ; familles, titres et famille choisie gardée', { largeur: 1300, hauteur: 850 }, async ({ page, origine, capture }) => {
  const lectures = await servir(page, vue());
  await page.goto(`${origine}/#/jeux`);
  await page.locator('.jx-famille[data-famille="qvn"].actif').waitFor();
  await page.evaluate(() => (location.hash = '#/moteur'));
  await page.getByText('Tout est OK').waitFor();
  assert.equal(lectures.length, 1, 'la seconde lecture vient du cache');
  await page.clock.runFor(3600);
  await page.evaluate(() => (location.hash = '#/jeux'));
  await page.locator('.jx-famille').first().waitFor();
  await attendre(() => lectures.length === 2);

  assert.deepEqual(await page.locator('.jx-famille strong').allInnerTexts(), ['Jeux QVN', 'Jeux moddés']);
  assert.deepEqual(await page.locator('.jx-affiche .jx-nom').allInnerTexts(), ['Arbre', 'Belfry One']);
  assert.equal(await page.locator('.jx-famille-sous').innerText(), 'Créés par QVN Studio, rien que pour tes lives');
  await page.locator('.jx-famille[data-famille="moddes"]').click();
  assert.deepEqual(await page.locator('.jx-tuile .jx-nom').allInnerTexts(), ['Abeilles', 'Volcans']);
  assert.equal(await page.evaluate(() => localStorage.getItem('kyv-jx-famille')), 'moddes');
  assert.equal(await page.locator('.jx-tuile[data-jeu="abc"]').evaluate((e) => e.style.getPropertyValue('--jx-couleur')), '#5b8cff');
  await page.reload();
  await page.locator('.jx-famille[data-famille="moddes"].actif').waitFor();
  await capture();
});

b.test('sans moteur et sans jeux : seule la carte d’installation, qui suit le paquet', { largeur: 1100, hauteur: 700 }, async ({ page, origine }) => {
  await servir(page, vue({ connecte: false, agents: 0, jeux: [], moteur: { enMarche: false, actif: true, present: false } }));
  let paquet = { permis: true, etat: 'telechargement', fait: 3 * 1048576, total: 12 * 1048576 };
  await page.route('**/api/jeux-paquet', (r) => r.fulfill({ json: paquet }));
  await page.goto(`${origine}/#/jeux`);
  await page.locator('.jx-install-titre', { hasText: 'Téléchargement des jeux… 25 %' }).waitFor();
  assert.equal(await page.locator('.jx-install-sous').innerText(), '3 / 12 Mo · tu peux continuer à utiliser SOLK pendant ce temps');
  assert.equal(await page.locator('.jx-bandeau-moteur').count(), 0, 'pas de bandeau rouge');
  assert.equal(await page.locator('.jx-liste').innerText(), '');
  paquet = { permis: true, etat: 'erreur', message: 'connexion coupée' };
  await page.clock.runFor(1000);
  await page.locator('.jx-install-titre', { hasText: 'L’installation des jeux n’a pas marché' }).waitFor();
  await page.getByRole('button', { name: 'Réessayer' }).waitFor();
});

b.test('vue utilisateur : carnet, badges de travail cachés et bande montrée ; le bouton bascule', { largeur: 1200, hauteur: 800 }, async ({ page, origine }) => {
  const v = vue();
  await servir(page, v);
  let envoi = null;
  await page.route('**/api/jeux/vue-utilisateur', (r) => {
    envoi = r.request().postDataJSON();
    v.vueUtilisateur = envoi.actif;
    return r.fulfill({ json: { ok: true } });
  });
  await page.goto(`${origine}/#/jeux`);
  await page.locator('.carnet-publier').waitFor();
  assert.equal(await page.locator('.jx-affiche[data-jeu="arbre"] .badge-travail').count(), 1);
  assert.equal(await page.locator('.jx-bande-vue').innerText(), '');
  await page.getByRole('button', { name: 'Vue utilisateur' }).click();
  await page.getByRole('button', { name: 'Revenir à ma vue' }).waitFor();
  assert.deepEqual(envoi, { actif: true });
  assert.match(await page.locator('.jx-bande-vue').innerText(), /^Vue utilisateur/);
  assert.equal(await page.locator('.carnet-publier').count(), 0);
  assert.equal(await page.locator('.badge-travail').count(), 0);
});

b.test('fiche : « Cadeau » crée la règle du webhook ; un réglage changé suit dans la règle, un réglage du logiciel non', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur, capture }) => {
  await servir(page, vue());
  const ecritures = [];
  page.on('request', (r) => r.method() === 'PUT' && r.url().includes('/api/regles/') && ecritures.push(r.postDataJSON()));
  await page.goto(`${origine}/#/jeux/volc`);
  const ligne = page.locator('.jx-action[data-action="volcan"]');
  await page.locator('.jx-deroulant-tete', { hasText: 'Malus' }).click();
  await ligne.getByRole('button', { name: 'Cadeau' }).click();
  await page.locator('.tuile-cadeau[title="Rose"]').click();
  await page.getByRole('button', { name: 'Valider' }).click();
  await page.clock.runFor(300);
  const regles = async () => (await serveur.api('GET', '/api/scenes/s1')).json.regles;
  const neuve = await attendre(async () => (await regles()).find((r) => r.nom === 'Volcan'));
  assert.equal(neuve.reactions[0].url, `${MOTEUR}/hook/volc/volcan?key=k&secondes=45&montant=3`);
  assert.equal(neuve.declencheur.cadeaux[0].name, 'Rose');
  await ligne.locator('.jx-action-cadeaux img').first().waitFor();
  await capture('cadeau');

  const reglages = async (cle, valeur) => {
    await ligne.getByRole('button', { name: 'Plus' }).click();
    await page.getByRole('menuitem', { name: "Réglages de l'action" }).click();
    const f = page.getByRole('dialog', { name: 'Volcan' });
    const champ = f.locator(`[data-cle="${cle}"] input`);
    await champ.fill(valeur);
    await champ.dispatchEvent('change');
    await f.getByRole('button', { name: 'Enregistrer' }).click();
    await attendre(() => f.count().then((n) => n === 0 || page.clock.runFor(100).then(() => false)));
  };
  await reglages('secondes', '60');
  await page.locator('.bulle', { hasText: 'Réglages enregistrés · 1 règle mise à jour' }).waitFor();
  assert.equal(ecritures.length, 1);
  assert.equal(ecritures[0].reactions[0].url, `${MOTEUR}/hook/volc/volcan?key=k&secondes=60&montant=3`, 'ordre du lien gardé');
  await attendre(async () => (await regles()).find((r) => r.id === neuve.id).reactions[0].url.includes('secondes=60'));
  assert.equal((await regles()).find((r) => r.id === 'r0').reactions[0].url, `${MOTEUR}/hook/volc/pluie?key=k`);

  await reglages('fenetre', 'bas');
  await page.locator('.bulle', { hasText: /^Réglages enregistrés$/ }).waitFor();
  assert.equal(ecritures.length, 1, 'un réglage du logiciel ne touche aucune règle');
});

const CADRE = '<!doctype html><meta charset="utf-8"><title>Réglages</title><body>Réglages du jeu</body>';

b.test('cadre des réglages : voile levé 0,9 s après le chargement, « lier » une fois, puis déjà lié ; autre origine refusée', { largeur: 1300, hauteur: 900 }, async ({ page, origine, serveur }) => {
  await servir(page, vue());
  await page.route(`${MOTEUR}/**`, (r) => r.fulfill({ contentType: 'text/html', body: CADRE }));
  await page.route(`${AUTRE}/**`, (r) => r.fulfill({ contentType: 'text/html', body: CADRE }));
  await page.goto(`${origine}/#/jeux/volc/banniere`);
  const cadre = page.locator('iframe.jx-cadre');
  await cadre.waitFor();
  assert.equal(await cadre.getAttribute('src'), `${MOTEUR}/?kyv=1#/jeu/volc/banniere`);
  await attendre(() => page.frames().some((x) => x.url().startsWith(MOTEUR)));
  await page.frame({ url: /59871/ }).locator('body', { hasText: 'Réglages du jeu' }).waitFor();
  await page.clock.runFor(850);
  assert.equal(await page.locator('.jx-cadre-voile').count(), 1, 'voile encore là avant 0,9 s');
  await page.clock.runFor(100);
  await page.locator('.jx-cadre-voile').waitFor({ state: 'detached' });

  const lier = { qvn: 'lier', jeu: 'volc', regles: [{ cadeau: 'Rose', url: `${MOTEUR}/hook/volc/pluie?key=k&n=2`, nom: 'Pluie de roses' }] };
  const poster = (d) => page.frame({ url: /59871/ }).evaluate((m) => parent.postMessage(m, '*'), d);
  const regles = async () => (await serveur.api('GET', '/api/scenes/s1')).json.regles.filter((r) => r.nom === 'Pluie de roses');
  // Deux messages d'affilée, sans attendre la réponse du premier.
  await poster(lier);
  await poster(lier);
  await page.locator('.bulle', { hasText: '1 règle créée dans la scène « Volcans »' }).waitFor();
  await page.locator('.bulle', { hasText: 'Tout était déjà lié à SOLK' }).waitFor();
  assert.equal((await regles()).length, 1);

  // La fenêtre du cadre partie ailleurs : ses messages ne comptent plus.
  await page.frame({ url: /59871/ }).evaluate((a) => (location.href = a + '/autre'), AUTRE);
  await attendre(() => page.frames().some((x) => x.url().startsWith(AUTRE)));
  const autre = page.frames().find((x) => x.url().startsWith(AUTRE));
  await autre.evaluate((m) => parent.postMessage(m, '*'), { ...lier, regles: [{ cadeau: 'Rose', url: `${MOTEUR}/hook/volc/volcan?key=k`, nom: 'Intrus' }] });
  // Le page elle-même n'est pas la fenêtre du cadre.
  await page.evaluate((m) => postMessage(m, '*'), { ...lier, regles: [{ cadeau: 'Rose', url: `${MOTEUR}/hook/volc/volcan?key=k`, nom: 'Intrus' }] });
  await page.clock.runFor(500);
  await new Promise((r) => setTimeout(r, 300));
  assert.equal((await serveur.api('GET', '/api/scenes/s1')).json.regles.filter((r) => r.nom === 'Intrus').length, 0);
});

b.test('moteur éteint : bandeau « Allumer » qui démarre ; jeu à fenêtre sans état : « Prêt » et « Lancer » par le moteur ; fenêtre d’un jeu du studio', { largeur: 1300, hauteur: 900 }, async ({ page, origine }) => {
  await servir(page, vue({ connecte: false, agents: 0, moteur: { enMarche: false, actif: false, present: true, message: '' } }));
  const envois = [];
  await page.route(/\/api\/jeux\/(moteur|belfry-one\/fenetre)$/, (r) => {
    envois.push([new URL(r.request().url()).pathname, r.request().postDataJSON()]);
    return r.fulfill({ json: { ok: true } });
  });
  await page.goto(`${origine}/#/jeux`);
  const bandeau = page.locator('.jx-bandeau-moteur');
  await bandeau.locator('strong', { hasText: 'Moteur des jeux éteint' }).waitFor();
  assert.equal(await bandeau.locator('small').innerText(), "Les actions de jeu ne partiront pas tant qu'il ne tourne pas.");
  await bandeau.getByRole('button', { name: 'Allumer' }).click();
  await page.locator('.bulle', { hasText: 'Démarrage du moteur des jeux…' }).waitFor();

  await page.locator('.jx-affiche[data-jeu="belfry-one"]').click();
  const detail = page.getByRole('dialog', { name: 'Belfry One' });
  await detail.getByText('Jeu QVN Studio').waitFor();
  assert.equal(await detail.locator('.jx-etat-court').innerText(), 'Prêt');
  await detail.getByRole('button', { name: 'Ses actions' }).click();
  await page.clock.runFor(300);
  const jeu = page.locator('.jx-etat-item[data-mot="Jeu"]');
  await jeu.waitFor();
  assert.equal(await jeu.locator('strong').innerText(), 'Prêt');
  assert.equal(await jeu.getAttribute('title'), "Jeu : Prêt\nCe jeu n'a rien à installer sur le PC.");
  await jeu.getByRole('button', { name: 'Lancer' }).click();
  await page.locator('.bulle', { hasText: "Belfry One s'ouvre sur ton PC" }).waitFor();
  assert.deepEqual(envois, [
    ['/api/jeux/moteur', { action: 'demarrer' }],
    ['/api/jeux/belfry-one/fenetre', {}],
  ]);
});
