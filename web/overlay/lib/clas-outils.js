// Outils communs des compteurs et classements : couleurs calculées ici (pas de
// color-mix, absent des vieux moteurs des logiciels de live), polices et
// dégradés sûrs, clé d'un spectateur, temps restant en mots, gabarits, icônes,
// nombre qui roule chiffre par chiffre, confettis, poussière d'étoiles,
// braises et flammes bleues. Le document n'est touché qu'à l'appel.

import { couleurSure, nomPoliceSur } from './sur.js';
import { flammes } from './flammes.js';

export { flammes };

// Les quatre réglages des flammes bleues (habit Varda), neufs à chaque appel.
export function champsFlammes() {
  return [
    { cle: 'flammes', type: 'interrupteur', label: 'Flammes bleues' },
    { cle: 'intensiteFlammes', type: 'nombre', label: 'Intensité des flammes', min: 0, max: 100, unite: '%', si: 'flammes' },
    { cle: 'couleurFlamme1', type: 'couleur', label: 'Couleur des flammes', si: 'flammes' },
    { cle: 'couleurFlamme2', type: 'couleur', label: 'Pied des flammes', si: 'flammes' },
  ];
}

export function borne(v, min, max, repli = min) {
  const n = typeof v === 'string' && v.trim() === '' ? NaN : Number(v);
  if (!Number.isFinite(n)) return Math.min(max, Math.max(min, repli));
  return Math.min(max, Math.max(min, n));
}

// --- Couleurs -------------------------------------------------------------

// « #rgb », « #rrggbb » (alpha ignoré) → [r, g, b], sinon null.
export function rvb(couleur) {
  const t = typeof couleur === 'string' ? couleur.trim() : '';
  let m = /^#([0-9a-f])([0-9a-f])([0-9a-f])[0-9a-f]?$/i.exec(t);
  if (m) return m.slice(1, 4).map((x) => parseInt(x + x, 16));
  m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})(?:[0-9a-f]{2})?$/i.exec(t);
  if (m) return m.slice(1, 4).map((x) => parseInt(x, 16));
  m = /^rgba?\(\s*(\d+)[\s,]+(\d+)[\s,]+(\d+)/i.exec(t);
  if (m) return m.slice(1, 4).map((x) => Math.min(255, Number(x)));
  return null;
}

// La couleur avec une opacité ; une couleur qui ne se lit pas passe telle quelle.
export function alpha(couleur, a) {
  const c = rvb(couleur);
  if (!c) return couleurSure(couleur);
  return `rgba(${c[0]}, ${c[1]}, ${c[2]}, ${borne(a, 0, 1, 1)})`;
}

// Mélange vers le blanc (t > 0) ou le noir (t < 0).
export function nuance(couleur, t) {
  const c = rvb(couleur);
  if (!c) return couleurSure(couleur);
  const k = borne(t, -1, 1, 0);
  const cible = k > 0 ? 255 : 0;
  const f = Math.abs(k);
  const hex = c.map((x) => Math.round(x + (cible - x) * f).toString(16).padStart(2, '0')).join('');
  return `#${hex}`;
}

// Une pile de polices sûre pour font-family.
export function police(nom, repli = 'Inter') {
  const n = nomPoliceSur(nom, repli);
  return `"${n}", "Inter", system-ui, sans-serif`;
}

// Dégradé {de, a, angle} ou couleur seule, en valeur CSS sûre.
export function degrade(v, repli = '#7a5cff') {
  if (v && typeof v === 'object') {
    const de = couleurSure(v.de, repli);
    const a = couleurSure(v.a, de);
    const angle = borne(v.angle, 0, 360, 135);
    return `linear-gradient(${angle}deg, ${de}, ${a})`;
  }
  return couleurSure(v, repli);
}

// --- Textes ---------------------------------------------------------------

// Clé d'un spectateur : id, sinon identifiant, sinon pseudo.
export function cleSpectateur(user) {
  const u = user && typeof user === 'object' ? user : {};
  for (const k of ['id', 'unique', 'nick']) {
    const v = u[k];
    if ((typeof v === 'string' && v.trim()) || (typeof v === 'number' && v)) return String(v).trim();
  }
  return '';
}

const deux = (n) => String(n).padStart(2, '0');

// Temps restant jusqu'à `date` (ms) : « 5 j 07 h », « 3 h 04 min »,
// « 12 min 05 s », « 45 s » ; « terminé » une fois passé, vide sans date.
export function finDans(date, maintenant = Date.now()) {
  const d = Number(date);
  if (!date || !Number.isFinite(d) || d <= 0) return '';
  const s = Math.floor((d - maintenant) / 1000);
  if (s <= 0) return 'terminé';
  const j = Math.floor(s / 86400);
  const h = Math.floor((s % 86400) / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (j > 0) return `${j} j ${deux(h)} h`;
  if (h > 0) return `${h} h ${deux(m)} min`;
  if (m > 0) return `${m} min ${deux(s % 60)} s`;
  return `${s} s`;
}

// Remplit les {clé} d'un texte ; les clés inconnues restent.
export function remplir(texte, valeurs = {}) {
  const v = valeurs && typeof valeurs === 'object' ? valeurs : {};
  return String(texte ?? '').replace(/\{([\p{L}\p{N}_]+)\}/gu, (tout, cle) =>
    Object.prototype.hasOwnProperty.call(v, cle) && v[cle] !== undefined && v[cle] !== null ? String(v[cle]) : tout,
  );
}

// --- Icônes ---------------------------------------------------------------

const SVG = 'http://www.w3.org/2000/svg';

// Dessins pleins dans une boîte 24 × 24.
export const ICONES = Object.freeze({
  coeur: 'M12 21s-7.5-4.6-9.6-9.3C.9 8.2 3 4.5 6.6 4.5c2.2 0 3.6 1.2 5.4 3.2 1.8-2 3.2-3.2 5.4-3.2 3.6 0 5.7 3.7 4.2 7.2C19.5 16.4 12 21 12 21z',
  personne: 'M12 12a4.5 4.5 0 1 0 0-9 4.5 4.5 0 0 0 0 9zm0 2c-4.4 0-8 2.4-8 5.3V21h16v-1.7c0-2.9-3.6-5.3-8-5.3z',
  plus: 'M10.5 4h3v6.5H20v3h-6.5V20h-3v-6.5H4v-3h6.5z',
  partage: 'M14 4l7 7-7 7v-4.2c-5 0-8.3 1.5-11 5.2 1-5.4 4-10.4 11-11.4z',
  oeil: 'M12 5C6.5 5 2.7 9.3 1.5 12c1.2 2.7 5 7 10.5 7s9.3-4.3 10.5-7C21.3 9.3 17.5 5 12 5zm0 11a4 4 0 1 1 0-8 4 4 0 0 1 0 8zm0-2.2a1.8 1.8 0 1 0 0-3.6 1.8 1.8 0 0 0 0 3.6z',
  trophee: 'M6 3h12v2h3v3c0 2.6-2 4.7-4.5 5A6 6 0 0 1 13 16.8V19h4v2H7v-2h4v-2.2A6 6 0 0 1 7.5 13C5 12.7 3 10.6 3 8V5h3zm0 4H5v1c0 1.2.8 2.3 1.9 2.7A6 6 0 0 1 6 9zm12 0v2c0 .6 0 1.2-.2 1.7A2.9 2.9 0 0 0 19 8V7z',
  cadeau: 'M4 10h16v11H4zm-1-4h18v4H3zm8 0h2v15h-2zM12 6c-1.5-3-5-3.5-5.5-1.5S9 6.4 12 6zm0 0c1.5-3 5-3.5 5.5-1.5S15 6.4 12 6z',
  etoile: 'M12 2.5l2.9 6 6.6.8-4.9 4.6 1.3 6.6L12 17.2l-5.9 3.3 1.3-6.6-4.9-4.6 6.6-.8z',
  eclair: 'M13.5 2L4 14h6.5L9.5 22 20 9.5h-6.7z',
  horloge: 'M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm1 5v5.6l4 2.4-1 1.7-5-3V7z',
  couronne: 'M3 7l4.5 4L12 4l4.5 7L21 7l-2 12H5zm2 13.5h14V22H5z',
  feu: 'M12 2c1 3.5 5.5 6 5.5 11a5.5 5.5 0 0 1-11 0c0-2.6 1.3-4.3 2.6-5.6.2 1.7 1 2.8 2.2 3.3C10.6 8 11 5 12 2z',
});

// Une icône du tableau, en SVG rempli de la couleur du texte.
// Fabrique d'éléments d'un document : `fait(tag, classe, parent)` crée
// l'élément, lui donne sa classe et l'ajoute au parent s'il y en a un.
export function fabrique(doc) {
  return (tag, classe, parent) => {
    const e = doc.createElement(tag);
    if (classe) e.className = classe;
    parent?.appendChild(e);
    return e;
  };
}

// Minuteries d'un widget, toutes annulées d'un coup à sa fin :
// `plus(f, ms)` (rend l'identifiant), `attendre(ms)` (une promesse), `vider()`.
export function minuteries() {
  const enCours = new Set();
  const plus = (f, ms) => {
    const t = setTimeout(() => {
      enCours.delete(t);
      f();
    }, ms);
    enCours.add(t);
    return t;
  };
  return {
    plus,
    attendre: (ms) => new Promise((r) => plus(r, ms)),
    vider() {
      for (const t of enCours) clearTimeout(t);
      enCours.clear();
    },
  };
}

export function icone(doc, nom, classe = '') {
  const svg = doc.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  if (classe) svg.setAttribute('class', classe);
  const p = doc.createElementNS(SVG, 'path');
  p.setAttribute('d', ICONES[nom] || ICONES.etoile);
  p.setAttribute('fill', 'currentColor');
  svg.appendChild(p);
  return svg;
}

// --- Nombre qui roule chiffre par chiffre ---------------------------------

// Chaque chiffre est une colonne 0-9 qui glisse jusqu'au sien (transition
// CSS de `duree` ms) ; les autres signes s'écrivent tels quels.
export class Odometre {
  constructor(element, { duree = 850, format = (n) => String(n) } = {}) {
    this.element = element;
    this.duree = duree;
    this.format = format;
    this.texte = null;
    element.classList.add('kyv-odo');
  }
  fixer(valeur, anime = true) {
    const texte = valeur === null || valeur === undefined ? '' : this.format(valeur);
    if (texte === this.texte) return;
    const doc = this.element.ownerDocument;
    const signes = [...texte];
    const anciens = [...this.element.children];
    // Même longueur : les colonnes glissent ; sinon elles sont refaites.
    const garder = anime && anciens.length === signes.length && this.texte !== null;
    if (!garder) this.element.replaceChildren();
    signes.forEach((c, i) => {
      const chiffre = c >= '0' && c <= '9';
      let cellule = garder ? anciens[i] : null;
      if (cellule && (cellule.dataset.chiffre === '1') !== chiffre) {
        const neuve = doc.createElement('span');
        cellule.replaceWith(neuve);
        cellule = neuve;
      }
      if (!cellule) {
        cellule = doc.createElement('span');
        this.element.appendChild(cellule);
      }
      if (!chiffre) {
        cellule.className = 'kyv-odo-signe';
        cellule.dataset.chiffre = '0';
        cellule.textContent = c;
        return;
      }
      if (cellule.dataset.chiffre !== '1') {
        cellule.className = 'kyv-odo-col';
        cellule.dataset.chiffre = '1';
        cellule.textContent = '';
        const bande = doc.createElement('span');
        bande.className = 'kyv-odo-bande';
        for (let d = 0; d <= 9; d++) {
          const s = doc.createElement('span');
          s.textContent = String(d);
          bande.appendChild(s);
        }
        cellule.appendChild(bande);
        // Le texte lisible de la colonne (copie, lecteurs d'écran, tests).
        cellule.setAttribute('aria-label', c);
        bande.style.transition = 'none';
        bande.style.transform = `translateY(${-Number(c) * 10}%)`;
        return;
      }
      const bande = cellule.firstChild;
      bande.style.transition = anime ? `transform ${this.duree}ms cubic-bezier(.2,.8,.2,1)` : 'none';
      bande.style.transform = `translateY(${-Number(c) * 10}%)`;
      cellule.setAttribute('aria-label', c);
    });
    this.element.dataset.valeur = texte;
    this.texte = texte;
  }
}

export const CSS_ODOMETRE = `
.kyv-odo { display: inline-flex; align-items: baseline; font-variant-numeric: tabular-nums; line-height: 1; }
.kyv-odo-col { display: inline-block; height: 1em; overflow: hidden; position: relative; }
.kyv-odo-bande { display: flex; flex-direction: column; will-change: transform; }
.kyv-odo-bande > span { height: 1em; line-height: 1; text-align: center; }
.kyv-odo-signe { display: inline-block; white-space: pre; }
`;

// --- Effets ---------------------------------------------------------------

const hasard = (a, b) => a + Math.random() * (b - a);
const PALETTE = ['#3ee6ff', '#7a5cff', '#ff5bd6', '#ffe45c', '#2fe39a', '#ffffff'];

function particule(doc, parent, style) {
  const p = doc.createElement('div');
  Object.assign(p.style, { position: 'absolute', pointerEvents: 'none', ...style });
  parent.appendChild(p);
  return p;
}

// Confettis qui jaillissent du bas-centre de `parent` puis retombent.
export function confettis(parent, { nombre = 60, couleurs = PALETTE } = {}) {
  const doc = parent?.ownerDocument;
  if (!doc || !parent.animate) return;
  for (let i = 0; i < nombre; i++) {
    const l = hasard(5, 11);
    const p = particule(doc, parent, {
      left: `${hasard(30, 70)}%`,
      top: '70%',
      width: `${l}px`,
      height: `${l * hasard(0.4, 1)}px`,
      background: couleurs[i % couleurs.length],
      borderRadius: i % 3 === 0 ? '50%' : '2px',
      zIndex: 20,
    });
    const dx = hasard(-45, 45);
    const dy = hasard(-75, -30);
    const a = p.animate(
      [
        { transform: 'translate(0, 0) rotate(0deg)', opacity: 1 },
        { transform: `translate(${dx}vw, ${dy}vh) rotate(${hasard(180, 540)}deg)`, opacity: 1, offset: 0.45 },
        { transform: `translate(${dx * 1.3}vw, ${dy + 60}vh) rotate(${hasard(540, 900)}deg)`, opacity: 0 },
      ],
      { duration: hasard(1400, 2200), easing: 'cubic-bezier(.15,.7,.4,1)', fill: 'forwards' },
    );
    a.finished.then(() => p.remove(), () => p.remove());
  }
}

// Poussière d'étoiles : petits points brillants qui montent et s'éteignent.
export function poussiere(parent, { nombre = 14, couleur = '#ffe45c' } = {}) {
  const doc = parent?.ownerDocument;
  if (!doc || !parent.animate) return;
  for (let i = 0; i < nombre; i++) {
    const t = hasard(3, 7);
    const p = particule(doc, parent, {
      left: `${hasard(10, 90)}%`,
      top: `${hasard(35, 75)}%`,
      width: `${t}px`,
      height: `${t}px`,
      borderRadius: '50%',
      background: couleur,
      boxShadow: `0 0 ${t * 2}px ${couleurSure(couleur, '#ffe45c')}`,
      zIndex: 20,
    });
    const a = p.animate(
      [
        { transform: 'translateY(0) scale(0.4)', opacity: 0 },
        { transform: `translateY(-${hasard(10, 25)}px) scale(1)`, opacity: 1, offset: 0.3 },
        { transform: `translateY(-${hasard(40, 80)}px) scale(0.2)`, opacity: 0 },
      ],
      { duration: hasard(700, 1300), delay: hasard(0, 250), easing: 'ease-out', fill: 'both' },
    );
    a.finished.then(() => p.remove(), () => p.remove());
  }
}

// Braises : étincelles orangées qui montent en tremblant.
export function braises(parent, { nombre = 10 } = {}) {
  poussiere(parent, { nombre, couleur: '#ff8a3d' });
}

// Petites icônes qui montent (particules d'un compteur).
export function iconesMontantes(parent, nom, { nombre = 6, couleur = '#ff5bd6' } = {}) {
  const doc = parent?.ownerDocument;
  if (!doc || !parent.animate) return;
  for (let i = 0; i < nombre; i++) {
    const p = particule(doc, parent, {
      left: `${hasard(20, 80)}%`,
      bottom: '10%',
      width: `${hasard(14, 24)}px`,
      height: 'auto',
      color: couleurSure(couleur, '#ff5bd6'),
      zIndex: 15,
    });
    p.appendChild(icone(doc, nom));
    p.firstChild.style.width = '100%';
    const a = p.animate(
      [
        { transform: 'translate(0, 0) scale(0.5)', opacity: 0 },
        { transform: `translate(${hasard(-10, 10)}px, -20px) scale(1)`, opacity: 1, offset: 0.2 },
        { transform: `translate(${hasard(-40, 40)}px, -${hasard(60, 120)}px) scale(0.8)`, opacity: 0 },
      ],
      { duration: hasard(900, 1500), delay: i * 60, easing: 'ease-out', fill: 'both' },
    );
    a.finished.then(() => p.remove(), () => p.remove());
  }
}

// Bulle « +n » qui s'envole depuis un élément.
export function bulle(parent, texte, { couleur = '#2fe39a', x = '50%', y = '30%' } = {}) {
  const doc = parent?.ownerDocument;
  if (!doc) return null;
  const b = particule(doc, parent, {
    left: x,
    top: y,
    transform: 'translate(-50%, 0)',
    padding: '0.15em 0.55em',
    borderRadius: '999px',
    background: couleurSure(couleur, '#2fe39a'),
    color: '#0b0a14',
    fontWeight: '800',
    fontSize: 'calc(var(--u, 4px) * 9)',
    whiteSpace: 'nowrap',
    zIndex: 25,
  });
  b.className = 'kyv-bulle';
  b.textContent = texte;
  if (b.animate) {
    const a = b.animate(
      [
        { transform: 'translate(-50%, 10px) scale(0.6)', opacity: 0 },
        { transform: 'translate(-50%, 0) scale(1.05)', opacity: 1, offset: 0.15 },
        { transform: 'translate(-50%, -4px) scale(1)', opacity: 1, offset: 0.7 },
        { transform: 'translate(-50%, -40px) scale(0.9)', opacity: 0 },
      ],
      { duration: 1600, easing: 'ease-out', fill: 'forwards' },
    );
    a.finished.then(() => b.remove(), () => b.remove());
  }
  return b;
}

// --- Objectifs ------------------------------------------------------------

// Palier courant d'un objectif qui avance de lui-même. `suivant` : "ajouter"
// (O, O + pas, O + 2 pas…), "doubler" (O, 2O, 4O…), "rester" (plein une fois
// O atteint), "boucle" (chaque O recommence un tour montré depuis 0).
// Rend {objectif, depuis (palier précédent), affiche (valeur montrée),
// niveau (paliers atteints), plein, pourcent (0..100 depuis `barreDepuis`)}.
export function niveauObjectif(valeur, premier, suivant = 'ajouter', pas = 0, barreDepuis = 'precedent') {
  const v = Number.isFinite(Number(valeur)) ? Number(valeur) : 0;
  const O = Math.max(1, Number(premier) || 0);
  let objectif = O;
  let depuis = 0;
  let affiche = v;
  let niveau = 0;
  let plein = false;
  if (suivant === 'rester') {
    niveau = v >= O ? 1 : 0;
    plein = v >= O;
  } else if (suivant === 'boucle') {
    niveau = v >= O ? Math.floor(v / O) : 0;
    affiche = v - niveau * O;
  } else if (suivant === 'doubler') {
    // Au plus 60 doublements : au-delà les nombres ne se lisent plus.
    while (v >= objectif && niveau < 60) {
      depuis = objectif;
      objectif *= 2;
      niveau++;
    }
  } else {
    const p = Number(pas) > 0 ? Number(pas) : O;
    if (v >= O) {
      niveau = Math.floor((v - O) / p) + 1;
      depuis = O + (niveau - 1) * p;
      objectif = O + niveau * p;
    }
  }
  const bas = barreDepuis === 'zero' || suivant === 'boucle' || suivant === 'rester' ? 0 : depuis;
  const part = plein ? 1 : (affiche - bas) / Math.max(1e-9, objectif - bas);
  const pourcent = Math.max(0, Math.min(100, part * 100));
  return { objectif, depuis, affiche, niveau, plein, pourcent };
}
