// Cadre commun des pages de la fenêtre épinglée : barre de tête à tirer,
// coin d'agrandissement, verrou, toujours au-dessus, panneau des réglages
// (fond, taille du texte, choix de la page) et fonctions de la fenêtre.

import { api } from './api.js';
import { bornerFond, lookTransparent, texteFond } from './epingle-calculs.js';
import { h, icone, interrupteur } from './ui.js';

const W = window;

// Une fonction de la fenêtre, ou null quand elle manque (un navigateur ordinaire).
export async function fenetreFn(nom, ...args) {
  const f = W[nom];
  if (typeof f !== 'function') return null;
  try {
    const r = await f(...args);
    return r === undefined ? null : r;
  } catch {
    return null;
  }
}

function feuille() {
  if (document.querySelector('link[data-epingle]')) return;
  document.head.append(h('link', { rel: 'stylesheet', href: '/css/epingle.css', dataset: { epingle: '1' } }));
}

const SVG = 'http://www.w3.org/2000/svg';
function cadenas(ferme) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('class', 'ep-cadenas');
  const corps = document.createElementNS(SVG, 'rect');
  for (const [k, v] of Object.entries({ x: 5, y: 11, width: 14, height: 10, rx: 2 })) corps.setAttribute(k, v);
  const anse = document.createElementNS(SVG, 'path');
  anse.setAttribute('d', ferme ? 'M8 11V7a4 4 0 018 0v4' : 'M8 11V7a4 4 0 017.5-2');
  svg.append(corps, anse);
  return svg;
}

// Suit un glisser du pointeur : les écarts d'écran cumulés partent au plus une
// fois par image, `fin` à la fin du geste.
function glisser(el, { permis, bouger, fin }) {
  el.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || !permis(e)) return;
    e.preventDefault();
    el.setPointerCapture?.(e.pointerId);
    let dx = 0;
    let dy = 0;
    let x = e.screenX;
    let y = e.screenY;
    let image = 0;
    const envoyer = () => {
      image = 0;
      if (!dx && !dy) return;
      const [a, b] = [Math.round(dx), Math.round(dy)];
      dx -= a;
      dy -= b;
      bouger(a, b);
    };
    const deplacer = (m) => {
      dx += m.screenX - x;
      dy += m.screenY - y;
      x = m.screenX;
      y = m.screenY;
      if (!image) image = requestAnimationFrame(envoyer);
    };
    const lacher = () => {
      el.removeEventListener('pointermove', deplacer);
      el.removeEventListener('pointerup', lacher);
      el.removeEventListener('pointercancel', lacher);
      if (image) cancelAnimationFrame(image);
      envoyer();
      fin();
    };
    el.addEventListener('pointermove', deplacer);
    el.addEventListener('pointerup', lacher);
    el.addEventListener('pointercancel', lacher);
  });
}

// reglages : objet vivant de la page ; enregistrer(obj) le range dans l'arbre.
// choixPage(panneau) : les choix propres à la page, sous les deux curseurs.
export function cadreEpingle({ libelle, reglages, chemin, choixPage = () => null, surAppliquer = () => {} }) {
  feuille();
  document.documentElement.classList.add('page-epingle');
  const racine = h('div', { class: 'ep-cadre' });
  const corps = h('div', { class: 'ep-corps' });
  let verrou = false;
  let dessus = true;

  const appliquer = () => {
    const fond = bornerFond(reglages.fond);
    racine.style.setProperty('--ep-fond', String(fond));
    racine.style.setProperty('--ep-texte', (13 * (Number(reglages.taille) || 100)) / 100 + 'px');
    document.documentElement.classList.toggle('ep-transparent', lookTransparent(fond));
    surAppliquer(reglages);
  };
  const enregistrer = () => {
    let obj = { ...reglages };
    for (const k of [...chemin].reverse()) obj = { [k]: obj };
    api.put('reglages', obj).catch(() => {});
  };

  const boutonVerrou = h('button', { type: 'button', class: 'ep-btn ep-verrou' });
  const boutonDessus = h('button', { type: 'button', class: 'ep-btn ep-dessus', title: 'Toujours au-dessus des autres fenêtres', 'aria-label': 'Toujours au-dessus des autres fenêtres' }, icone('epingle'));
  const tete = h('header', { class: 'ep-tete' });
  const coin = h('div', { class: 'ep-coin', title: 'Tire pour agrandir' });
  const dessinerVerrou = () => {
    const t = verrou ? 'Fenêtre verrouillée : clique pour pouvoir la déplacer' : 'Verrouiller : la fenêtre ne bouge plus';
    boutonVerrou.replaceChildren(cadenas(verrou));
    boutonVerrou.title = t;
    boutonVerrou.setAttribute('aria-label', t);
    boutonVerrou.classList.toggle('actif', verrou);
    racine.classList.toggle('verrouille', verrou);
    tete.title = verrou ? 'Fenêtre verrouillée' : 'Tiens ici pour déplacer la fenêtre';
    coin.hidden = verrou;
  };
  const dessinerDessus = () => {
    boutonDessus.classList.toggle('actif', dessus);
    boutonDessus.setAttribute('aria-pressed', String(dessus));
  };
  boutonVerrou.addEventListener('click', async () => {
    const voulu = !verrou;
    const r = await fenetreFn('kyvVerrou', voulu);
    verrou = r === null ? voulu : Boolean(r);
    dessinerVerrou();
  });
  boutonDessus.addEventListener('click', async () => {
    const voulu = !dessus;
    const r = await fenetreFn('kyvDessus', voulu);
    dessus = r === null ? voulu : Boolean(r);
    dessinerDessus();
  });

  const panneau = h('div', { class: 'ep-reglages', hidden: true });
  const curseurRegle = (label, cle, min, max, pas, texte) => {
    const valeur = h('span', { class: 'ep-valeur' });
    const g = h('input', { type: 'range', min, max, step: pas, class: 'glissiere', 'aria-label': label, dataset: { reglage: cle } });
    g.value = String(reglages[cle]);
    const montrer = () => (valeur.textContent = texte(Number(g.value)));
    g.addEventListener('input', () => {
      reglages[cle] = Number(g.value);
      montrer();
      appliquer();
    });
    g.addEventListener('change', enregistrer);
    montrer();
    return h('label', { class: 'ep-curseur' }, h('span', null, label), g, valeur);
  };
  const boutonReglages = h('button', { type: 'button', class: 'ep-btn', title: 'Réglages de la fenêtre', 'aria-label': 'Réglages de la fenêtre', onclick: () => (panneau.hidden = !panneau.hidden) }, icone('reglages'));
  panneau.append(
    h('div', { class: 'ep-reglages-tete' }, h('strong', null, 'La fenêtre'), h('button', { type: 'button', class: 'ep-btn', title: 'Fermer', 'aria-label': 'Fermer les réglages', onclick: () => (panneau.hidden = true) }, icone('croix'))),
    curseurRegle('Fond', 'fond', 0, 1, 0.05, texteFond),
    curseurRegle('Taille du texte', 'taille', 70, 150, 5, (v) => v + ' %'),
    choixPage({ enregistrer, appliquer }),
    h('p', { class: 'ep-aide' }, 'Cette fenêtre est pour toi : elle ne va pas dans ton live.'),
  );

  tete.append(
    h('div', { class: 'ep-libelle' }, libelle),
    h('span', { class: 'ep-remplir' }),
    boutonVerrou,
    boutonDessus,
    boutonReglages,
    h('button', { type: 'button', class: 'ep-btn', title: 'Ouvrir SOLK', 'aria-label': 'Ouvrir SOLK', onclick: () => fenetreFn('kyvOuvrirSOLK') }, icone('sortie')),
    h('button', { type: 'button', class: 'ep-btn ep-fermer', title: 'Fermer', 'aria-label': 'Fermer', onclick: () => fenetreFn('kyvFermer') }, icone('croix')),
  );
  glisser(tete, {
    permis: (e) => !verrou && !e.target.closest('button'),
    bouger: (x, y) => fenetreFn('kyvBouger', x, y),
    fin: () => fenetreFn('kyvRetenir'),
  });
  glisser(coin, {
    permis: () => !verrou,
    bouger: (x, y) => fenetreFn('kyvTaille', x, y),
    fin: () => fenetreFn('kyvRetenir'),
  });

  racine.append(tete, corps, panneau, coin);
  document.body.replaceChildren(racine);
  appliquer();
  dessinerVerrou();
  dessinerDessus();
  Promise.all([fenetreFn('kyvEstDessus'), fenetreFn('kyvEstVerrou')]).then(([d, v]) => {
    dessus = d !== false;
    verrou = v === true;
    dessinerDessus();
    dessinerVerrou();
  });

  // Éclair du contour de la fenêtre : couleur et durée en ms.
  const eclairContour = (couleur, ms) => {
    racine.style.setProperty('--ep-eclair', couleur);
    racine.style.setProperty('--ep-eclair-duree', ms + 'ms');
    racine.classList.remove('ep-eclaire');
    void racine.offsetWidth;
    racine.classList.add('ep-eclaire');
    clearTimeout(racine.__eclair);
    racine.__eclair = setTimeout(() => racine.classList.remove('ep-eclaire'), ms);
  };

  return { racine, corps, appliquer, enregistrer, eclairContour, interrupteur };
}

// Une ligne « titre + interrupteur » du panneau qui applique et range à chaque bascule.
export function choixInter(titre, reglages, cle, { appliquer, enregistrer }) {
  const inter = interrupteur(reglages[cle] !== false, (v) => {
    reglages[cle] = v;
    appliquer();
    enregistrer();
  });
  inter.setAttribute('aria-label', titre);
  inter.dataset.reglage = cle;
  return h('label', { class: 'ep-choix' }, h('span', null, titre), inter);
}
