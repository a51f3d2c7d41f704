// Aides des tests de pages d'overlay autour du widget sonde (tests/web/arbre).
import { avancerJusqua } from './navigateur.mjs';

// Notes de la sonde dans la page ou un cadre, d'un crochet ou de tous.
export const notes = (cible, crochet) =>
  cible.evaluate((c) => (window.__sonde || []).filter((n) => !c || n.crochet === c), crochet);

// Ouvre une page d'overlay jusqu'à son flux ouvert (le premier « etat » du
// serveur reçu) ; le flux s'ouvre après la lecture de la version, dont le
// minuteur existe alors.
export async function ouvrir(page, adresse) {
  const ping = page.waitForResponse((r) => r.url().endsWith('/api/ping'));
  await page.goto(adresse);
  await ping;
  await avancerJusqua(page, () => window.__sonde?.some((n) => n.crochet === 'etat'), { pas: 50, max: 1000 });
}

// Trames reçues par les WebSocket de la page, pour savoir qu'un message est
// arrivé avant d'avancer l'horloge. À poser avant l'ouverture de la page.
export function suivreTrames(page) {
  const trames = [];
  const attentes = [];
  page.on('websocket', (ws) =>
    ws.on('framereceived', ({ payload }) => {
      trames.push(String(payload));
      for (const a of [...attentes]) {
        if (trames.filter((t) => a.motif.test(t)).length < a.n) continue;
        attentes.splice(attentes.indexOf(a), 1);
        a.resoudre();
      }
    }),
  );
  return {
    // Attend la n-ième trame qui correspond au motif.
    attendre: (motif, n = 1) =>
      trames.filter((t) => motif.test(t)).length >= n
        ? Promise.resolve()
        : new Promise((resoudre) => attentes.push({ motif, n, resoudre })),
  };
}

export const cadeau = (name = 'Rose') => ({ type: 'gift', gift: { name, coins: 1, count: 1 } });
