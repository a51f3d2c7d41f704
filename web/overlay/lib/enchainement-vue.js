// Planches à la suite : adresses des cadres (les ids viennent d'une
// configuration, peut-être d'un paquet partagé), entrées valides d'un
// enchaînement, tour des entrées, et la vue qui passe d'un cadre à l'autre.
// Le document n'est touché qu'à l'appel de `vueTour`.

import { lireAdresse } from './regles.js';

// Ce que dit l'adresse de la page : son overlay, l'aperçu, `seul=1` (planche
// montrée dans l'enchaînement d'une autre) et les enchaînements qui
// l'englobent (`dans`, ids séparés par des virgules, chacun encodé).
export function contextePage(chemin = '', recherche = '') {
  const a = lireAdresse(chemin) || {};
  const q = new URLSearchParams(String(recherche || ''));
  const dans = String(q.get('dans') || '')
    .split(',')
    .map((s) => {
      try {
        return decodeURIComponent(s);
      } catch {
        return '';
      }
    })
    .filter(Boolean);
  return { soi: a.demo ? '' : a.id || '', apercu: Boolean(a.apercu), seul: q.get('seul') === '1', dans };
}

// Un id d'overlay montrable dans un cadre : ni vide, ni « . » ou « .. », ni
// la page elle-même, ni un enchaînement qui l'englobe déjà.
export function idMontrable(id, { soi = '', dans = [] } = {}) {
  const t = typeof id === 'string' ? id.trim() : typeof id === 'number' ? String(id) : '';
  if (!t || t === '.' || t === '..' || t === soi || dans.includes(t)) return '';
  return t;
}

// Adresse du cadre d'un overlay, l'id en un seul segment encodé ; null pour
// un id sauté. `seul` : planche sans son propre enchaînement ; `dans` : les
// enchaînements englobants, passés au cadre pour couper les boucles.
export function adresseCadre(id, { soi = '', apercu = false, seul = false, dans = [] } = {}) {
  const t = idMontrable(id, { soi, dans });
  if (!t) return null;
  const q = [];
  if (seul) q.push('seul=1');
  // Chaque id encodé deux fois : la lecture de la requête en décode une, la
  // virgule d'un id ne coupe donc pas la liste.
  if (dans.length) q.push('dans=' + dans.map((d) => encodeURIComponent(encodeURIComponent(d))).join(','));
  return `/o/${encodeURIComponent(t)}${apercu ? '/apercu' : ''}${q.length ? '?' + q.join('&') : ''}`;
}

// Au moins 1 s ; illisible, absente ou nulle : la durée par défaut.
const secondesDe = (v, defaut) => {
  const n = typeof v === 'string' && v.trim() === '' ? NaN : Number(v);
  return Number.isFinite(n) && n > 0 ? Math.max(1, n) : Math.max(1, Number(defaut) || 5);
};

// Les entrées d'un enchaînement d'overlays (`etapes`) à montrer, dans
// l'ordre : {overlay, secondes, adresse}. Les cadres reçoivent la page et ses
// englobants dans `dans`.
export function entreesValides(etapes, page = {}, secondesDefaut = 5) {
  const { soi = '', apercu = false, dans = [] } = page;
  const englobants = soi ? [...dans, soi] : [...dans];
  const r = [];
  for (const e of Array.isArray(etapes) ? etapes : []) {
    if (!e || typeof e !== 'object') continue;
    const adresse = adresseCadre(e.overlay, { soi, apercu, dans: englobants });
    if (!adresse) continue;
    r.push({ overlay: idMontrable(e.overlay, { soi, dans }), secondes: secondesDe(e.secondes, secondesDefaut), adresse });
  }
  return r;
}

// Les planches qui suivent une planche (`enchainement` de sa config) :
// aucune quand la page est elle-même montrée seule, sinon les suivantes
// valides, chargées avec `seul=1`. La planche elle-même ouvre le tour.
export function tourPlanche(enchainement, page = {}) {
  const e = enchainement && typeof enchainement === 'object' ? enchainement : {};
  if (page.seul || e.actif === false) return [];
  const suivantes = [];
  for (const s of Array.isArray(e.suivantes) ? e.suivantes : []) {
    if (!s || typeof s !== 'object') continue;
    const adresse = adresseCadre(s.overlay, { soi: page.soi || '', apercu: Boolean(page.apercu), seul: true, dans: page.dans || [] });
    if (adresse) suivantes.push({ overlay: String(s.overlay).trim(), secondes: secondesDe(s.secondes, e.secondes), adresse });
  }
  if (!suivantes.length) return [];
  return [{ overlay: '', secondes: secondesDe(e.secondes, 5), adresse: '' }, ...suivantes];
}

export const TRANSITIONS = Object.freeze(['fondu', 'glisse', 'zoom', 'aucune']);

// Le tour des entrées : la courante, et le pas suivant ou précédent (en boucle).
export class Tour {
  constructor(n = 0) {
    this.n = n;
    this.courant = 0;
  }
  taille(n) {
    this.n = n;
    if (this.courant >= n) this.courant = 0;
  }
  suivant() {
    if (this.n > 0) this.courant = (this.courant + 1) % this.n;
    return this.courant;
  }
  precedent() {
    if (this.n > 0) this.courant = (this.courant - 1 + this.n) % this.n;
    return this.courant;
  }
}

const CSS_TOUR = `
.ev-vue { position: absolute; inset: 0; overflow: hidden; }
.ev-el { position: absolute; inset: 0; opacity: 0; pointer-events: none; transition-property: opacity, transform;
  transition-duration: var(--ev-duree); transition-timing-function: ease; }
.ev-el[data-vu] { opacity: 1; }
.ev-vue[data-transition="glisse"] .ev-el { transform: translateX(100%); }
.ev-vue[data-transition="glisse"] .ev-el[data-parti] { transform: translateX(-100%); }
.ev-vue[data-transition="glisse"] .ev-el[data-vu] { transform: none; }
.ev-vue[data-transition="zoom"] .ev-el { transform: scale(0.85); }
.ev-vue[data-transition="zoom"] .ev-el[data-vu] { transform: none; }
.ev-vue[data-transition="aucune"] .ev-el { transition: none; }
.ev-el iframe { position: absolute; inset: 0; width: 100%; height: 100%; border: 0; background: transparent; }
.ev-pastilles { position: absolute; left: 0; right: 0; bottom: 2%; display: flex; justify-content: center; gap: 10px; z-index: 3; }
.ev-pastilles[hidden] { display: none; }
.ev-pastilles i { width: 12px; height: 12px; border-radius: 50%; background: rgba(255,255,255,0.4); box-shadow: 0 1px 3px rgba(0,0,0,0.5); }
.ev-pastilles i[data-vu] { background: #fff; }
`;

// La vue d'un tour : un élément par entrée (celui que rend `element`, sinon
// un cadre de sa page), un seul visible, qui change après ses
// secondes ou à la main. Une seule entrée : montrée, sans jamais changer.
export function vueTour(parent, entrees, { element = () => null, transition = 'fondu', duree = 0.6, pastilles = false, titre = 'overlay' } = {}) {
  const doc = parent.ownerDocument;
  const style = doc.createElement('style');
  style.textContent = CSS_TOUR;
  const vue = doc.createElement('div');
  vue.className = 'ev-vue';
  vue.dataset.transition = TRANSITIONS.includes(transition) ? transition : 'fondu';
  vue.style.setProperty('--ev-duree', `${Math.max(0, Math.min(10, Number(duree) || 0))}s`);
  const els = entrees.map((e, i) => {
    const el = doc.createElement('div');
    el.className = 'ev-el';
    const propre = element(e, i);
    if (propre) el.appendChild(propre);
    else {
      const f = doc.createElement('iframe');
      f.title = titre;
      f.setAttribute('allow', 'autoplay');
      f.setAttribute('scrolling', 'no');
      f.src = e.adresse;
      el.appendChild(f);
    }
    vue.appendChild(el);
    return el;
  });
  const points = doc.createElement('div');
  points.className = 'ev-pastilles';
  points.hidden = !pastilles || entrees.length < 2;
  for (let i = 0; i < entrees.length; i++) points.appendChild(doc.createElement('i'));
  vue.appendChild(points);
  parent.append(style, vue);

  const tour = new Tour(entrees.length);
  let minuteur = 0;
  const montrer = (avant) => {
    els.forEach((el, i) => {
      el.toggleAttribute('data-vu', i === tour.courant);
      el.toggleAttribute('data-parti', i === avant && avant !== tour.courant);
    });
    [...points.children].forEach((p, i) => p.toggleAttribute('data-vu', i === tour.courant));
    vue.dataset.courant = String(tour.courant);
    clearTimeout(minuteur);
    if (entrees.length > 1) minuteur = setTimeout(() => aller(1), entrees[tour.courant].secondes * 1000);
  };
  const aller = (pas) => {
    if (entrees.length < 2) return;
    const avant = tour.courant;
    if (pas > 0) tour.suivant();
    else tour.precedent();
    montrer(avant);
  };
  if (entrees.length) montrer(-1);
  return {
    vue,
    suivant: () => aller(1),
    precedent: () => aller(-1),
    get courant() {
      return tour.courant;
    },
    detruire() {
      clearTimeout(minuteur);
      for (const f of vue.querySelectorAll('iframe')) f.src = 'about:blank';
      vue.remove();
      style.remove();
    },
  };
}
