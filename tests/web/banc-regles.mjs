// Banc des pages des règles (make bench, sur la construction Release) :
// l'atelier ouvert sur le catalogue livré et 1 500 cadeaux appris jusqu'aux
// premières tuiles, puis une scène de 200 règles jusqu'à sa liste dessinée.
import { ServeurKYV } from './aides/kyv.mjs';
import { lancerChromium } from './aides/navigateur.mjs';

const OBJECTIF_ATELIER_MS = 300;
const OBJECTIF_LISTE_MS = 500;
const ESSAIS = 7;

const appris = Array.from({ length: 1500 }, (_, i) => ({ id: 900000 + i, nom: `Cadeau appris ${i + 1}`, en: `Learned ${i + 1}`, coins: 1 + (i % 500), img: '', recu: i % 7 }));
const regle = (i) => ({
  id: `r${i}`,
  nom: `Règle ${i + 1}`,
  actif: i % 9 !== 0,
  declencheur: { type: 'gift', mode: 'specifique', cadeaux: [{ id: 0, name: 'Rose', nom: 'Rose', coins: 1 + (i % 50) }], quantite: 'chaque' },
  conditions: i % 4 ? [] : [{ type: 'hasard', pourcent: 50 }],
  reactions: [i % 3 ? { id: `a${i}`, type: 'points', valeur: i } : { id: `a${i}`, type: 'webhook', methode: 'POST', url: `http://127.0.0.1:8098/hook/volc/volcan?key=k&nombre=${1 + (i % 5)}` }, { id: `b${i}`, type: 'son', url: '/medias/0123456789-boum.mp3', volume: 80 }],
});

const serveur = await ServeurKYV.lancer({
  fichiers: {
    'reglages.json': { conditions: { acceptees: '2026-10-30', quand: 1 }, sceneActive: 's1' },
    'cadeaux-appris.json': appris,
    'scenes.json': [
      { id: 's1', nom: 'Petite', regles: [regle(0)] },
      { id: 's2', nom: 'Grande', regles: Array.from({ length: 200 }, (_, i) => regle(i)) },
    ],
  },
});
const navigateur = await lancerChromium();

// Mesuré dans la page (de l'action à l'image où la condition tient), sans les
// allers-retours du pilote.
async function mesurer(page, preparer, mesure) {
  const temps = [];
  for (let i = 0; i <= ESSAIS; i++) {
    await preparer();
    const t = await page.evaluate(mesure);
    // Le premier tour remplit les caches du navigateur : il ne compte pas.
    if (i) temps.push(t);
  }
  temps.sort((a, b) => a - b);
  return { median: temps[Math.floor(temps.length / 2)], pire: temps.at(-1) };
}

try {
  const contexte = await navigateur.newContext({ viewport: { width: 1400, height: 900 } });
  await contexte.addInitScript(() => sessionStorage.setItem('kyv-intro-vue', '1'));
  const page = await contexte.newPage();
  const atelier = await mesurer(
    page,
    async () => {
      // Une page neuve à chaque tour : le catalogue des cadeaux est relu.
      await page.goto('about:blank');
      const catalogue = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/cadeaux');
      await page.goto(`${serveur.origine}/#/scene/s1`);
      await page.locator('.ligne-regle').first().waitFor();
      // Le catalogue des cadeaux est lu (la page le demande en s'ouvrant).
      await (await catalogue).finished();
    },
    () =>
      new Promise((fin) => {
        const debut = performance.now();
        [...document.querySelectorAll('.outils-regles button')].find((b) => b.textContent.includes('Nouvelle règle')).click();
        const voir = () => (document.querySelector('.fenetre-atelier .tuile-cadeau') ? fin(performance.now() - debut) : requestAnimationFrame(voir));
        voir();
      }),
  );
  const liste = await mesurer(
    page,
    async () => {
      await page.goto(`${serveur.origine}/#/scenes`);
      await page.locator('.liste-scenes').waitFor();
    },
    () =>
      new Promise((fin) => {
        const debut = performance.now();
        location.hash = '#/scene/s2';
        const voir = () => (document.querySelectorAll('.ligne-regle').length === 200 ? fin(performance.now() - debut) : requestAnimationFrame(voir));
        voir();
      }),
  );
  console.log(`atelier sur le catalogue et 1 500 cadeaux appris : premières tuiles en ${atelier.median.toFixed(0)} ms (médiane de ${ESSAIS}, pire ${atelier.pire.toFixed(0)} ms ; objectif < ${OBJECTIF_ATELIER_MS} ms)`);
  console.log(`scène de 200 règles : liste dessinée en ${liste.median.toFixed(0)} ms (médiane de ${ESSAIS}, pire ${liste.pire.toFixed(0)} ms ; objectif < ${OBJECTIF_LISTE_MS} ms)`);
  if (atelier.median >= OBJECTIF_ATELIER_MS || liste.median >= OBJECTIF_LISTE_MS) process.exitCode = 1;
} finally {
  await navigateur.close();
  await serveur.arreter();
}
