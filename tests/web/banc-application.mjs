// Banc de la page de l'application (make bench, sur la construction Release) :
// 40 scènes et 300 entrées au journal des réactions, puis le temps d'une
// navigation vers "/" jusqu'à ce que la capsule montre son état.
import { ServeurKYV } from './aides/kyv.mjs';
import { lancerChromium } from './aides/navigateur.mjs';

const OBJECTIF_MS = 1000;
const ESSAIS = 7;

const scenes = Array.from({ length: 40 }, (_, i) => ({
  id: 's' + i,
  nom: `Scène ${i + 1}`,
  regles: Array.from({ length: 8 }, (_, j) => ({
    id: `r${i}-${j}`,
    nom: `Règle ${j + 1}`,
    actif: true,
    declencheur: { type: 'gift', mode: 'specifique', cadeaux: [{ id: 0, name: 'Rose', nom: 'Rose', coins: 1 }] },
    conditions: [],
    reactions: [{ id: `a${i}-${j}`, type: 'points', valeur: 1 }],
  })),
}));

const serveur = await ServeurKYV.lancer({ fichiers: { 'scenes.json': scenes, 'reglages.json': { sceneActive: 's0' } } });
const navigateur = await lancerChromium();
try {
  for (let i = 0; i < 300; i++) {
    const r = await serveur.api('POST', `/api/regles/r${i % 40}-${i % 8}/tester`);
    if (r.statut !== 200) throw new Error(r.texte);
  }
  for (let t = Date.now(); ((await serveur.api('GET', '/api/journal')).json || []).length < 300; ) {
    if (Date.now() - t > 20000) throw new Error('le journal ne se remplit pas');
    await new Promise((r) => setTimeout(r, 50));
  }
  const contexte = await navigateur.newContext({ viewport: { width: 1400, height: 800 } });
  const page = await contexte.newPage();
  const temps = [];
  for (let i = 0; i <= ESSAIS; i++) {
    const debut = performance.now();
    await page.goto(`${serveur.origine}/`);
    await page.waitForFunction(() => {
      const l = document.querySelector('.capsule-libelle');
      const s = document.querySelector('.capsule-scene');
      return l && l.textContent.includes('Hors ligne') && s && s.textContent === 'Scène 1';
    });
    // Le premier tour remplit les caches du navigateur : il ne compte pas.
    if (i) temps.push(performance.now() - debut);
  }
  temps.sort((a, b) => a - b);
  const median = temps[Math.floor(temps.length / 2)];
  console.log(
    `page de l'application, 40 scènes et 300 entrées au journal : capsule prête en ${median.toFixed(0)} ms ` +
      `(médiane de ${ESSAIS}, pire ${temps.at(-1).toFixed(0)} ms ; objectif < ${OBJECTIF_MS} ms)`,
  );
  if (median >= OBJECTIF_MS) process.exitCode = 1;
} finally {
  await navigateur.close();
  await serveur.arreter();
}
