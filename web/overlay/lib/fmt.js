// Mise en forme des textes des overlays : nombres à la française, formes
// courtes, durées, pseudos, gabarits, libellé des points, pastilles de lettre.
// N'importe rien du document.

import { libellePoints } from './regles.js';

export { libellePoints };

const ESPACE = '\u00a0';

function entierGroupe(n) {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ESPACE);
}

// 15368 → « 15 368 » (espace insécable), décimales à la virgule (deux au plus).
export function nombre(v) {
  let n = Number(v);
  if (!Number.isFinite(n)) n = 0;
  const signe = n < 0 ? '-' : '';
  const arrondi = Math.round(Math.abs(n) * 100) / 100;
  const entier = Math.floor(arrondi);
  const dec = Math.round((arrondi - entier) * 100);
  let r = signe + entierGroupe(entier);
  if (dec) r += ',' + String(dec).padStart(2, '0').replace(/0$/, '');
  return r === '-0' ? '0' : r;
}

const UNITES = [
  [1e9, 'Md'],
  [1e6, 'M'],
  [1e4, 'k'],
];

// Forme courte : « 15,4 k », « 2,5 M », « 1 Md » ; une décimale sous 100.
export function court(v) {
  let n = Number(v);
  if (!Number.isFinite(n)) n = 0;
  const a = Math.abs(n);
  for (let i = 0; i < UNITES.length; i++) {
    const [pas, nom] = UNITES[i];
    if (a < pas) continue;
    const base = pas === 1e4 ? 1e3 : pas;
    let x = a / base;
    x = x < 100 ? Math.round(x * 10) / 10 : Math.round(x);
    // 999 960 arrondi donne « 1 000 k » : on passe à l'unité au-dessus.
    if (x >= 1000 && i > 0) {
      const [pas2, nom2] = UNITES[i - 1];
      const y = Math.round((a / pas2) * 10) / 10;
      return (n < 0 ? '-' : '') + String(y).replace('.', ',') + ESPACE + nom2;
    }
    return (n < 0 ? '-' : '') + String(x).replace('.', ',') + ESPACE + nom;
  }
  return nombre(n);
}

// Secondes entières en m:ss, ou h:mm:ss à partir d'une heure.
export function duree(secondes) {
  let s = Math.floor(Number(secondes));
  if (!Number.isFinite(s) || s < 0) s = 0;
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${ss}` : `${m}:${ss}`;
}

// Nom affiché d'un spectateur, coupé par points de code (un émoji reste entier).
export function pseudo(user, max = 16) {
  const u = user && typeof user === 'object' ? user : {};
  const choisi = [u.nick, u.unique].map((t) => (typeof t === 'string' ? t.trim() : '')).find(Boolean) || 'Spectateur';
  const points = [...choisi];
  const limite = Math.max(1, Math.floor(Number(max)) || 16);
  if (points.length <= limite) return choisi;
  return points.slice(0, limite - 1).join('') + '…';
}

// Remplit les repères d'un texte de page ; les repères inconnus restent.
export function gabarit(texte, evt, extra = {}) {
  const e = evt && typeof evt === 'object' ? evt : {};
  const g = e.gift || {};
  const compte = g.count ?? e.likes?.count;
  const valeurs = {
    pseudo: pseudo(e.user),
    identifiant: e.user?.unique ?? '',
    cadeau: g.name ?? '',
    nombre: compte ?? '',
    total: g.total ?? e.likes?.total ?? '',
    points: g.coins !== undefined ? (Number(g.coins) || 0) * Math.max(1, Number(g.count) || 1) : '',
    message: e.comment ?? '',
    niveau: e.levelup?.apres ?? e.levelup?.niveau ?? e.levelup?.level ?? e.user?.niveau ?? '',
    ...(extra && typeof extra === 'object' ? extra : {}),
  };
  return String(texte ?? '').replace(/\{([\p{L}\p{N}_]+)\}/gu, (tout, cle) =>
    Object.prototype.hasOwnProperty.call(valeurs, cle) ? String(valeurs[cle]) : tout,
  );
}

const DEGRADES = [
  ['#ff5f6d', '#ffc371'],
  ['#36d1dc', '#5b86e5'],
  ['#b06ab3', '#4568dc'],
  ['#11998e', '#38ef7d'],
  ['#f7971e', '#ffd200'],
  ['#ee0979', '#ff6a00'],
  ['#8e2de2', '#4a00e0'],
  ['#00c6ff', '#0072ff'],
];

// Une paire de couleurs stable pour un nom (hachage FNV-1a des points de code).
export function couleurDe(nom) {
  let h = 0x811c9dc5;
  for (const c of String(nom ?? '')) {
    h ^= c.codePointAt(0);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return DEGRADES[h % DEGRADES.length];
}

function echapXML(t) {
  return t.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);
}

// Pastille SVG (adresse data:) avec la première lettre du nom sur un dégradé.
export function pastilleLettre(nom) {
  const t = typeof nom === 'string' ? nom.trim() : '';
  const premiere = [...t][0] || '?';
  const lettre = echapXML(premiere.toLocaleUpperCase('fr'));
  const [a, b] = couleurDe(t);
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">` +
    `<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">` +
    `<stop offset="0" stop-color="${a}"/><stop offset="1" stop-color="${b}"/></linearGradient></defs>` +
    `<circle cx="32" cy="32" r="32" fill="url(#g)"/>` +
    `<text x="32" y="42" text-anchor="middle" font-family="Inter, sans-serif" font-size="30" font-weight="700" fill="#fff">${lettre}</text>` +
    `</svg>`;
  return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
}
