// Banc des pages d'overlay (make bench) : chat, alerte cadeau et Top donateurs
// nourris de 50 événements simulés par seconde pendant 60 s (le Top donateurs,
// dans un aperçu, reçoit aussi chaque seconde l'instantané que ces cadeaux
// feraient, les événements simulés n'allant pas aux classements). Pour chaque
// page : temps occupé du fil principal (temps processeur de ses tâches) par
// seconde entre 10 s et 60 s, et tas JS à 60 s comparé à celui à 10 s (après
// un ramasse-miettes).
import { overlay, ServeurKYV } from './aides/kyv.mjs';
import { lancerChromium } from './aides/navigateur.mjs';

const PAR_SECONDE = 50;
const DUREE_S = Number(process.env.KYV_BANC_SECONDES) || 60;
const MESURE_S = Math.min(10, Math.max(1, Math.round(DUREE_S / 6)));
const OBJECTIF_MS = 150;
const OBJECTIF_TAS_MO = 5;

const serveur = await ServeurKYV.lancer({
  fichiers: { 'overlays.json': [overlay('ov-chat', 'chat'), overlay('ov-alerte', 'alerte-cadeau'), overlay('ov-top', 'classement-points')] },
});
const navigateur = await lancerChromium();
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const NOMS = ['Lina', 'Théo', 'Camille', 'Noah', 'Jade', 'Léo', 'Inès', 'Hugo', 'Zoé', 'Nathan', 'Manon', 'Enzo', 'Chloé', 'Louis', 'Sarah', 'Adam', 'Lou', 'Gabriel', 'Emma', 'Rayan'];
const user = (i) => ({ id: `u${i % NOMS.length}`, unique: NOMS[i % NOMS.length].toLowerCase(), nick: NOMS[i % NOMS.length] });

try {
  // Un contexte par page : chacune a son processus, et donc son fil principal.
  const pages = [];
  for (const [nom, chemin] of [
    ['chat', '/o/ov-chat'],
    ['alerte-cadeau', '/o/ov-alerte'],
    ['classement-points', `/essais/parente.html?src=${encodeURIComponent('/o/ov-top/apercu')}`],
  ]) {
    const contexte = await navigateur.newContext({ viewport: { width: 600, height: 700 } });
    const page = await contexte.newPage();
    await page.goto(serveur.origine + chemin);
    const cdp = await contexte.newCDPSession(page);
    // Durées en temps processeur du fil : une machine chargée ne les gonfle pas.
    await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
    await cdp.send('HeapProfiler.enable');
    pages.push({ nom, page, cdp });
  }
  await pause(2000);

  // Les événements : un cadeau et un message tour à tour, 20 spectateurs.
  let envoyes = 0;
  let echecs = 0;
  const points = new Map();
  const envoyer = (i) => {
    const corps =
      i % 2
        ? { type: 'chat', user: user(i), comment: `message ${i} pour le banc` }
        : { type: 'gift', user: user(i), gift: { id: 5655, name: 'Rose', coins: 1 + (i % 7), count: 1 + (i % 5) } };
    if (corps.gift) points.set(i % NOMS.length, (points.get(i % NOMS.length) || 0) + corps.gift.coins * corps.gift.count);
    serveur.api('POST', '/api/simuler', corps).then(
      (r) => (r.statut === 200 ? envoyes++ : echecs++),
      () => echecs++,
    );
  };
  // Le classement que font ces cadeaux, sur une base qui varie par spectateur.
  const lignes = () =>
    NOMS.map((n, i) => ({ rang: 0, user: user(i), valeur: 300 * ((i * 7) % NOMS.length) + (points.get(i) || 0), cadeaux: 1 }))
      .sort((a, b) => b.valeur - a.valeur)
      .map((l, i) => ({ ...l, rang: i + 1 }));
  const top = pages[2].page;
  const instantane = () =>
    top.evaluate((d) => document.querySelector('iframe').contentWindow.postMessage({ kyv: 1, t: 'donnees', d }, location.origin), { classements: { points: lignes() } });

  const mesurer = async () =>
    Promise.all(
      pages.map(async ({ cdp }) => {
        await cdp.send('HeapProfiler.collectGarbage');
        const { metrics } = await cdp.send('Performance.getMetrics');
        const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
        return { occupe: m.TaskDuration, tas: m.JSHeapUsedSize };
      }),
    );

  const debut = performance.now();
  let i = 0;
  let a10 = null;
  for (let s = 0; s < DUREE_S; s++) {
    const seconde = debut + s * 1000;
    for (let j = 0; j < PAR_SECONDE; j++) {
      const quand = seconde + (j * 1000) / PAR_SECONDE;
      const attente = quand - performance.now();
      if (attente > 0) await pause(attente);
      envoyer(i++);
      if (j === 0) await instantane();
    }
    if (s + 1 === MESURE_S) a10 = await mesurer();
  }
  await pause(Math.max(0, debut + DUREE_S * 1000 - performance.now()));
  const a60 = await mesurer();
  const duree = DUREE_S - MESURE_S;
  let echec = false;
  console.log(`pages d'overlay, ${PAR_SECONDE} événements simulés/s pendant ${DUREE_S} s (${envoyes} reçus par le serveur, ${echecs} refusés) :`);
  pages.forEach(({ nom }, k) => {
    const occupe = ((a60[k].occupe - a10[k].occupe) * 1000) / duree;
    const tas = (a60[k].tas - a10[k].tas) / (1024 * 1024);
    const ok = occupe < OBJECTIF_MS && tas <= OBJECTIF_TAS_MO;
    if (!ok) echec = true;
    console.log(
      `  ${nom} : fil principal occupé ${occupe.toFixed(1)} ms/s (objectif < ${OBJECTIF_MS}), ` +
        `tas JS ${(a10[k].tas / 1048576).toFixed(1)} Mo à ${MESURE_S} s, ${(a60[k].tas / 1048576).toFixed(1)} Mo à ${DUREE_S} s ` +
        `(${tas >= 0 ? '+' : ''}${tas.toFixed(2)} Mo ; objectif ≤ ${OBJECTIF_TAS_MO} Mo)${ok ? '' : '  ✗'}`,
    );
  });
  if (echec || echecs > 0) process.exitCode = 1;
} finally {
  await navigateur.close();
  await serveur.arreter();
}
