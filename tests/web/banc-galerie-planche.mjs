// Banc des pages d'overlays (make bench, sur la construction Release) :
// 1. ouverture de `#/galerie` jusqu'à ce que toute la première rangée
//    d'aperçus joue, avec le nombre d'aperçus montés à ce moment ;
// 2. un bloc de 3 × 6 cases avec images glissé dans l'éditeur de planches :
//    temps de chaque redessin (travail synchrone du déplacement du pointeur)
//    et travail de l'image qui suit (redessin, mise en page, peinture), p95
//    de chacun.
// Les chiffres sont affichés ; un dépassement marque la ligne sans échouer.
import path from 'node:path';

import { dossierCaptures, overlay, ServeurKYV } from './aides/kyv.mjs';
import { lancerChromium } from './aides/navigateur.mjs';

const OBJECTIF_GALERIE_MS = 1500;
const OBJECTIF_IMAGE_MS = 16;
const ESSAIS = Number(process.env.KYV_BANC_ESSAIS) || 5;
const PAS_GLISSER = 120;

const CONDITIONS = { conditions: { acceptees: '2026-10-30', quand: 1 }, overlaysParScene: 1 };
const serveur = await ServeurKYV.lancer({
  fichiers: {
    'reglages.json': { ...CONDITIONS, sceneActive: 's1' },
    'scenes.json': [{ id: 's1', nom: 'Banc', regles: [] }],
    'overlays.json': [overlay('planche', 'planche-cadeaux', { nom: 'Planche du banc', scene: 's1', config: { format: 'portrait', blocs: [] } })],
  },
});
const navigateur = await lancerChromium();
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const p95 = (l) => {
  const t = [...l].sort((a, b) => a - b);
  return t[Math.min(t.length - 1, Math.ceil(t.length * 0.95) - 1)];
};
const median = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
const marque = (ok) => (ok ? '' : '  ✗');
const capture = (nom) => path.join(dossierCaptures(), `banc-${nom}.png`);

try {
  const contexte = await navigateur.newContext({ viewport: { width: 1400, height: 900 }, deviceScaleFactor: 1 });
  await contexte.addInitScript(() => sessionStorage.setItem('kyv-intro-vue', '1'));
  await contexte.route('**/*', (r) => (/^https?:\/\/(127\.0\.0\.1|localhost)[:/]/.test(r.request().url()) ? r.fallback() : r.abort('blockedbyclient')));
  const page = await contexte.newPage();

  // --- 1. Galerie ---
  const temps = [];
  const tempsVue = [];
  const occupes = [];
  let etat = null;
  // Temps processeur du fil principal : une machine chargée ne le gonfle pas.
  const cdp = await contexte.newCDPSession(page);
  await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
  const occupe = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value * 1000;
  for (let i = 0; i <= ESSAIS; i++) {
    await page.goto('about:blank');
    const avant = await occupe();
    const debut = performance.now();
    await page.goto(`${serveur.origine}/#/galerie`);
    // Première rangée : les cartes de la première famille à la hauteur de la
    // première ; puis toutes les cartes de la partie visible.
    const r = await page.waitForFunction(
      () => {
        const l = [...document.querySelectorAll('.grille-galerie')][0]?.querySelectorAll('.carte-galerie');
        if (!l?.length) return false;
        const haut = l[0].getBoundingClientRect().top;
        const premiere = [...l].filter((c) => Math.abs(c.getBoundingClientRect().top - haut) < 2);
        if (!premiere.every((c) => c.querySelector('.apercu-vivant.monte'))) return false;
        return { rangee: premiere.length, montes: document.querySelectorAll('.apercu-vivant.monte').length, cartes: document.querySelectorAll('.carte-galerie').length };
      },
      null,
      { polling: 'raf', timeout: 30000 },
    );
    const t = performance.now() - debut;
    const fil = (await occupe()) - avant;
    const premiere = await r.jsonValue();
    const vue = await (
      await page.waitForFunction(
        () => {
          const l = [...document.querySelectorAll('.carte-galerie')].filter((c) => {
            const b = c.getBoundingClientRect();
            return b.bottom > 0 && b.top < innerHeight;
          });
          return l.every((c) => c.querySelector('.apercu-vivant.monte')) && { visibles: l.length, montes: document.querySelectorAll('.apercu-vivant.monte').length };
        },
        null,
        { polling: 'raf', timeout: 30000 },
      )
    ).jsonValue();
    // Le premier tour remplit les caches du navigateur : il ne compte pas.
    if (i) {
      temps.push(t);
      tempsVue.push(performance.now() - debut);
      occupes.push(fil);
      if (process.env.KYV_BANC_DETAIL) console.log(`  essai ${i} : ${t.toFixed(0)} ms, fil ${fil.toFixed(0)} ms`);
    }
    etat = { ...premiere, vue };
  }
  const mg = median(temps);
  console.log(
    `galerie des overlays : première rangée (${etat.rangee} aperçu${etat.rangee > 1 ? 's' : ''}) jouée en ${mg.toFixed(0)} ms ` +
      `(médiane de ${ESSAIS}, pire ${Math.max(...temps).toFixed(0)} ms ; objectif < ${OBJECTIF_GALERIE_MS} ms ; fil principal occupé ${median(occupes).toFixed(0)} ms), ` +
      `${etat.montes} aperçus montés sur ${etat.cartes} cartes ; toute la partie visible (${etat.vue.visibles} cartes) en ${median(tempsVue).toFixed(0)} ms, ` +
      `${etat.vue.montes} aperçus montés${marque(mg < OBJECTIF_GALERIE_MS)}`,
  );
  await page.screenshot({ path: capture('galerie') });

  // --- 2. Éditeur de planches : glisser un bloc de 3 × 6 cases avec images ---
  // Images PNG dessinées par le navigateur puis rangées par /api/medias.
  const donnees = await page.evaluate(() =>
    Array.from({ length: 18 }, (_, i) => {
      const c = document.createElement('canvas');
      c.width = c.height = 256;
      const g = c.getContext('2d');
      g.fillStyle = `hsl(${i * 20} 80% 55%)`;
      g.beginPath();
      g.arc(128, 128, 110, 0, Math.PI * 2);
      g.fill();
      g.fillStyle = '#fff';
      g.font = 'bold 120px sans-serif';
      g.textAlign = 'center';
      g.fillText(String(i + 1), 128, 170);
      return c.toDataURL('image/png');
    }),
  );
  const adresses = [];
  for (const [i, d] of donnees.entries()) {
    const r = await serveur.api('POST', '/api/medias', { nom: `banc-${i}.png`, donnees: d });
    if (r.statut !== 200 || !r.json?.url) throw new Error('média refusé : ' + r.texte);
    adresses.push(r.json.url);
  }
  const cases = adresses.map((url, i) => ({ sorte: 'gift', cadeau: { id: 1000 + i, name: `Cadeau ${i}`, nom: `Cadeau ${i}`, img: adresses[(i + 5) % 18], coins: 1 }, texte: `Action numéro ${i + 1}`, image: url }));
  const config = { format: 'portrait', blocs: [{ id: 'b1', sorte: 'tableau', x: 40, y: 500, l: 1000, colonnes: 6, lignes: 3, cases }] };
  const maj = await serveur.api('PUT', '/api/overlays/planche', { config });
  if (maj.statut !== 200) throw new Error(maj.texte);

  await page.goto('about:blank');
  // Chaque déplacement : début à la capture sur la fenêtre ; le redessin
  // finit quand le dernier écouteur de la fenêtre a rendu la main. Le travail
  // de l'image qui suit (styles, mise en page, peinture) va du rappel de
  // requestAnimationFrame au message qu'il poste, reçu après la peinture.
  await page.addInitScript(() => {
    const m = { redessins: [], images: [] };
    window.__banc = m;
    addEventListener(
      'pointermove',
      () => {
        if (!m.actif) return;
        const t0 = performance.now();
        let redessin = 0;
        addEventListener('pointermove', () => m.redessins.push((redessin = performance.now() - t0)), { once: true });
        requestAnimationFrame(() => {
          const t1 = performance.now();
          const c = new MessageChannel();
          c.port1.onmessage = () => m.images.push(redessin + performance.now() - t1);
          c.port2.postMessage(0);
        });
      },
      { capture: true },
    );
  });
  await page.goto(`${serveur.origine}/#/planche/planche`);
  await page.locator('.toile-planche').waitFor();
  // Toutes les images chargées et la planche redessinée avec.
  await page.waitForFunction((n) => performance.getEntriesByType('resource').filter((e) => /\/medias\/[^/]*banc-/.test(e.name)).length >= n, 18, { timeout: 20000 });
  await pause(500);
  const box = await page.locator('.toile-planche').boundingBox();
  const k = box.width / 1080;
  const x0 = box.x + 100 * k;
  const y0 = box.y + 560 * k;
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.evaluate(() => (window.__banc.actif = true));
  for (let i = 1; i <= PAS_GLISSER; i++) {
    const a = (i / PAS_GLISSER) * Math.PI * 2;
    await page.mouse.move(x0 + Math.sin(a) * 150 * k + i * 0.5 * k, y0 + (1 - Math.cos(a)) * 300 * k);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  }
  await page.evaluate(() => (window.__banc.actif = false));
  await page.mouse.up();
  await page.screenshot({ path: capture('planche') });
  const { redessins, images } = await page.evaluate(() => window.__banc);
  const pr = p95(redessins);
  const pi = p95(images);
  console.log(
    `éditeur de planches, bloc de 3 × 6 cases avec images glissé (${redessins.length} déplacements) : ` +
      `redessin p95 ${pr.toFixed(1)} ms (médiane ${median(redessins).toFixed(1)}, pire ${Math.max(...redessins).toFixed(1)} ; objectif < ${OBJECTIF_IMAGE_MS} ms), ` +
      `redessin et image qui suit p95 ${pi.toFixed(1)} ms (borne haute)${marque(pr < OBJECTIF_IMAGE_MS)}`,
  );
} finally {
  await navigateur.close();
  await serveur.arreter();
}
