// Banc des tests de pages : un kyv de test et un Chromium headless par fichier
// de tests, un contexte neuf par test. Le contexte refuse toute requête hors
// de 127.0.0.1 et localhost et la note ; une erreur de page fait échouer le
// test ; les minuteurs des pages suivent l'horloge de Playwright ; chaque
// test laisse une capture d'écran dans la construction.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

import { dossierCaptures, ServeurKYV } from './kyv.mjs';

export const ARGUMENTS_CHROMIUM = [
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-gpu',
  '--disable-quic',
];

// Le chromium du PATH (celui de Debian), jamais un navigateur téléchargé.
export function cheminChromium() {
  for (const d of (process.env.PATH || '').split(path.delimiter)) {
    const p = path.join(d, 'chromium');
    try {
      fs.accessSync(p, fs.constants.X_OK);
      return p;
    } catch {
      /* suivant */
    }
  }
  throw new Error('chromium introuvable dans le PATH (scripts/installer-dependances.sh)');
}

export function lancerChromium() {
  return chromium.launch({ executablePath: cheminChromium(), args: ARGUMENTS_CHROMIUM, headless: true });
}

const LOCAL = new Set(['127.0.0.1', 'localhost']);
const hote = (adresse) => {
  try {
    return new URL(adresse).hostname;
  } catch {
    return '';
  }
};
const estLocale = (adresse) => LOCAL.has(hote(adresse));
// Le site de l'éditeur (tuto vidéo, pages des conditions) : refusé comme le
// reste, mais attendu, donc noté à part.
const EDITEUR = new Set(['qvn-studio.com']);

// Heure de départ des horloges de page : fixe, pour des tests répétables.
export const T0 = Date.UTC(2025, 5, 11, 18, 0, 0);

function nomFichier(t) {
  return t.name.normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/[^A-Za-z0-9]+/g, '-').replace(/^-|-$/g, '').slice(0, 80);
}

// Un contexte et sa page : `externes` (requêtes refusées), `editeur` (celles
// du site de l'éditeur, refusées aussi mais permises), `erreurs` (erreurs
// de page), `capture(nom)` (PNG sur fond transparent).
// `intro` : la cinématique d'ouverture de l'application joue (sinon elle est
// déjà vue dans cette fenêtre).
export async function nouvellePage(navigateur, t, { largeur = 960, hauteur = 540, horloge = true, fichier = 'web', intro = false } = {}) {
  const contexte = await navigateur.newContext({ viewport: { width: largeur, height: hauteur }, deviceScaleFactor: 1 });
  if (!intro)
    await contexte.addInitScript(() => {
      try {
        sessionStorage.setItem('kyv-intro-vue', '1');
      } catch {
        /* page sans stockage */
      }
    });
  const externes = [];
  const editeur = [];
  const erreurs = [];
  await contexte.route('**/*', (route) => {
    const adresse = route.request().url();
    if (estLocale(adresse)) return route.fallback();
    (EDITEUR.has(hote(adresse)) ? editeur : externes).push(adresse);
    return route.abort('blockedbyclient');
  });
  // Horloge arrêtée dès le départ : le temps des pages n'avance que par runFor.
  if (horloge) {
    await contexte.clock.install({ time: T0 });
    await contexte.clock.pauseAt(T0 + 1000);
  }
  const page = await contexte.newPage();
  page.on('pageerror', (e) => erreurs.push(e));
  page.on('websocket', (ws) => {
    if (!estLocale(ws.url())) externes.push(ws.url());
  });
  const dossier = path.join(dossierCaptures(), fichier);
  fs.mkdirSync(dossier, { recursive: true });
  const captures = [];
  const capture = async (nom = '') => {
    const p = path.join(dossier, `${nomFichier(t)}${nom ? '-' + nom : ''}.png`);
    await page.screenshot({ path: p, omitBackground: true });
    captures.push(p);
    return p;
  };
  return { contexte, page, externes, editeur, erreurs, capture, captures };
}

// Banc d'un fichier de tests : `serveur` et `navigateur` prêts avant le premier
// test ; `b.test(nom, options, corps)` donne à `corps` une page neuve.
export function banc({ fichiers = {}, variables = {}, fichier = 'web' } = {}) {
  const b = { serveur: null, navigateur: null };
  before(async () => {
    [b.serveur, b.navigateur] = await Promise.all([ServeurKYV.lancer({ fichiers, variables }), lancerChromium()]);
  });
  after(async () => {
    await b.navigateur?.close();
    await b.serveur?.arreter();
  });
  b.test = (nom, options, corps) => {
    if (typeof options === 'function') [options, corps] = [{}, options];
    // Une page qui ne répond plus fait échouer le test au lieu de tout retenir.
    test(nom, { timeout: 120000 }, async (t) => {
      const p = await nouvellePage(b.navigateur, t, { fichier, ...options });
      try {
        await corps({ ...p, serveur: b.serveur, origine: b.serveur.origine, t });
        if (!p.captures.length) await p.capture();
      } finally {
        await p.contexte.close();
      }
      assert.deepEqual(p.externes, [], 'requêtes hors de la machine');
      assert.deepEqual(p.erreurs.map(String), [], 'erreurs de page');
    });
  };
  return b;
}

// Avance l'horloge de la page pas à pas jusqu'à ce que `condition` (évaluée
// dans la page, ou dans son cadre `dans`) soit vraie ; rend le temps avancé en
// ms, ou échoue après `max`.
export async function avancerJusqua(page, condition, { max = 30000, pas = 100, arg, dans = page } = {}) {
  for (let ecoule = 0; ecoule <= max; ecoule += pas) {
    if (await dans.evaluate(condition, arg)) return ecoule;
    await page.clock.runFor(pas);
  }
  throw new Error(`condition jamais vraie en ${max} ms : ${condition}`);
}

// Attend (en temps réel, borné) une condition hors de la page : réseau, serveur.
export async function attendre(condition, { max = 10000, pas = 20 } = {}) {
  const limite = Date.now() + max;
  for (;;) {
    const v = await condition();
    if (v) return v;
    if (Date.now() > limite) throw new Error(`attente dépassée : ${condition}`);
    await new Promise((r) => setTimeout(r, pas));
  }
}
