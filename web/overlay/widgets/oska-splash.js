// Splash : chaque cadeau est lancé contre l'écran, éclate dans sa couleur et
// reste collé avec le nom du spectateur. Une série n'est prise qu'à sa fin.
import { police } from '../lib/clas-outils.js';
import { alea, secouer, sonCode } from '../lib/oska-commun.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

// Copies lancées pour un événement de cadeau : 0 pour un cadeau d'une série
// encore en cours, hors de minPieces..maxPieces (prix d'une unité, 0 : sans
// borne) ; sinon le total de la série (ou le nombre), au plus `parCombo`.
export function lancersSplash(evt, cf = {}) {
  if (evt?.type !== 'gift' || !evt.gift || typeof evt.gift !== 'object') return 0;
  const g = evt.gift;
  if (g.streak && !g.end) return 0;
  const prix = Number(g.coins) || 0;
  const min = Number(cf.minPieces) || 0;
  const max = Number(cf.maxPieces) || 0;
  if (min > 0 && prix < min) return 0;
  if (max > 0 && prix > max) return 0;
  const n = Math.max(1, Number(g.total) || 0, Number(g.count) || 0);
  return Math.min(n, Math.max(1, Math.round(nombreSur(cf.parCombo, 10, 1, 50))));
}

const THEMES = {
  peinture: null,
  slime: '#63e23a',
  tomate: '#e0262f',
  creme: '#fff2dc',
  encre: '#2a1f5c',
};
const PALETTE = ['#ff3b5c', '#ff8a3d', '#ffd23d', '#3ee6ff', '#7a5cff', '#ff5bd6', '#38ef7d', '#1b8cff'];

// La couleur d'un cadeau, stable par son nom (ou son id).
export function couleurCadeau(gift) {
  let h = 0x811c9dc5;
  for (const c of String(gift?.name || gift?.id || '')) h = Math.imul(h ^ c.codePointAt(0), 0x01000193) >>> 0;
  return PALETTE[h % PALETTE.length];
}

// Une tache : un disque aux bords en gouttes, tirée d'une graine.
function tache(graine) {
  const r = alea(graine);
  const n = 14;
  let d = '';
  for (let i = 0; i <= n; i++) {
    const a = (i / n) * Math.PI * 2;
    const rayon = 34 + r() * 12 + (i % 3 === 0 ? r() * 14 : 0);
    const x = 50 + Math.cos(a) * rayon;
    const y = 50 + Math.sin(a) * rayon;
    d += i ? ` L${x.toFixed(1)} ${y.toFixed(1)}` : `M${x.toFixed(1)} ${y.toFixed(1)}`;
  }
  d += ' Z';
  const gouttes = Array.from({ length: 6 }, () => {
    const a = r() * Math.PI * 2;
    const k = 48 + r() * 14;
    return `<circle cx="${(50 + Math.cos(a) * k).toFixed(1)}" cy="${(50 + Math.sin(a) * k).toFixed(1)}" r="${(2 + r() * 4).toFixed(1)}"/>`;
  }).join('');
  return `<path d="${d}"/>${gouttes}`;
}

const CSS = `
.sp { position: absolute; inset: 0; overflow: hidden; pointer-events: none; font-family: var(--sp-police); }
.sp-vol, .sp-colle { position: absolute; width: calc(var(--u) * var(--sp-taille)); height: calc(var(--u) * var(--sp-taille)); margin: calc(var(--u) * var(--sp-taille) / -2); }
.sp-vol img { width: 100%; height: 100%; object-fit: contain; }
.sp-colle svg { position: absolute; inset: -40%; width: 180%; height: 180%; filter: drop-shadow(0 3px 4px rgba(0,0,0,0.35)); }
.sp-colle img { position: absolute; inset: 18%; width: 64%; height: 64%; object-fit: contain; }
.sp-nom { position: absolute; left: 50%; top: 100%; transform: translateX(-50%); white-space: nowrap; font-weight: 900;
  font-size: calc(var(--u) * 3.6); color: #fff; text-shadow: 0 0 4px #000, 0 2px 3px #000; max-width: 300%; overflow: hidden; text-overflow: ellipsis; }
`;

export default {
  type: 'oska-splash',
  nom: 'Splash (cadeaux collés à l’écran)',
  categorie: 'engagement',
  description: 'Chaque petit cadeau est lancé contre l’écran, éclate dans sa couleur et reste collé avec le nom du spectateur.',
  taille: { l: 1080, h: 1920 },
  defaut: { declencheur: 'cadeau', theme: 'peinture', minPieces: 0, maxPieces: 99, parCombo: 10, max: 24, reste: 14, taille: 16, afficherNom: true, police: 'Inter', son: true, volume: 0.7, secousse: true },
  skins: [
    { id: 'peinture', nom: 'Peinture', config: { theme: 'peinture' } },
    { id: 'slime', nom: 'Slime', config: { theme: 'slime' } },
    { id: 'tomate', nom: 'Tomates', config: { theme: 'tomate' } },
    { id: 'creme', nom: 'Tartes à la crème', config: { theme: 'creme' } },
  ],
  reglages: [
    {
      section: 'Splash',
      champs: [
        { cle: 'declencheur', type: 'choix', label: 'Lancé par', options: [['cadeau', 'Chaque cadeau'], ['commande', 'Les règles seulement']] },
        { cle: 'theme', type: 'choix', label: 'Matière', options: [['peinture', 'Peinture (couleur du cadeau)'], ['slime', 'Slime'], ['tomate', 'Tomates'], ['creme', 'Crème'], ['encre', 'Encre']] },
        { cle: 'minPieces', type: 'nombre', label: 'Prix d’un cadeau au moins (0 : sans borne)', min: 0, max: 50000, si: { cle: 'declencheur', egal: 'cadeau' } },
        { cle: 'maxPieces', type: 'nombre', label: 'Prix d’un cadeau au plus (0 : sans borne)', min: 0, max: 50000, si: { cle: 'declencheur', egal: 'cadeau' } },
        { cle: 'parCombo', type: 'nombre', label: 'Lancers au plus pour une série', min: 1, max: 50 },
        { cle: 'max', type: 'nombre', label: 'Collés au plus', min: 1, max: 80 },
        { cle: 'reste', type: 'nombre', label: 'Restent collés', min: 1, max: 120, unite: 's' },
        { cle: 'taille', type: 'nombre', label: 'Taille', min: 6, max: 40, unite: '%' },
        { cle: 'afficherNom', type: 'interrupteur', label: 'Nom du spectateur' },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'son', type: 'interrupteur', label: 'Son' },
        { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 1, pas: 0.05, si: 'son' },
        { cle: 'secousse', type: 'interrupteur', label: 'Secousse à l’impact' },
      ],
    },
  ],
  actions: [
    { id: 'lancer', nom: 'Lancer', params: [{ cle: 'theme', type: 'choix', label: 'Matière', defaut: '', options: [['', 'Celle du réglage'], ...Object.keys(THEMES).map((t) => [t, t])] }] },
    { id: 'vider', nom: 'Tout décoller', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'sp';
    el.append(style, racine);
    const c = () => ctx.config;
    const colles = [];
    const tics = new Set();
    const plus = (f, ms) => {
      const t = setTimeout(() => {
        tics.delete(t);
        f();
      }, ms);
      tics.add(t);
    };
    const compter = () => (racine.dataset.colles = String(colles.length));
    const decoller = (item, vite = false) => {
      const i = colles.indexOf(item);
      if (i >= 0) colles.splice(i, 1);
      compter();
      const fin = () => item.el.remove();
      if (!vite && item.el.animate) item.el.animate([{ opacity: 1 }, { opacity: 0, transform: 'translateY(12%) scaleY(1.15)' }], { duration: 600 }).finished.then(fin, fin);
      else fin();
    };
    const appliquer = () => {
      const cf = c();
      racine.style.setProperty('--sp-police', police(cf.police));
      racine.style.setProperty('--sp-taille', String(nombreSur(cf.taille, 16, 6, 40)));
    };
    appliquer();
    racine.dataset.colles = '0';
    racine.dataset.lances = '0';

    const un = (evt, theme) => {
      const cf = c();
      const g = Math.floor(Math.random() * 4294967296);
      // Place au hasard (l'aspect) ; la graine ne fait que la forme de la tache.
      const x = 12 + Math.random() * 76;
      const y = 10 + Math.random() * 70;
      const couleur = couleurSure(THEMES[theme] ?? couleurCadeau(evt.gift), '#ff3b5c');
      const image = ctx.cadeau(evt.gift);
      const vol = doc.createElement('div');
      vol.className = 'sp-vol';
      vol.style.left = `${x}%`;
      vol.style.top = `${y}%`;
      const iv = doc.createElement('img');
      iv.alt = '';
      iv.src = image;
      vol.appendChild(iv);
      racine.appendChild(vol);
      racine.dataset.lances = String(Number(racine.dataset.lances) + 1);
      if (cf.son) sonCode(ctx, 'lancer', nombreSur(cf.volume, 0.7, 0, 1));
      const impact = () => {
        vol.remove();
        const colle = doc.createElement('div');
        colle.className = 'sp-colle';
        colle.style.left = `${x}%`;
        colle.style.top = `${y}%`;
        colle.style.rotate = `${Math.round(Math.random() * 40 - 20)}deg`;
        colle.innerHTML = `<svg viewBox="0 0 100 100" fill="${couleur}">${tache(g)}</svg>`;
        const ic = doc.createElement('img');
        ic.alt = '';
        ic.src = image;
        colle.appendChild(ic);
        if (cf.afficherNom) {
          const n = doc.createElement('div');
          n.className = 'sp-nom';
          n.textContent = ctx.fmt.pseudo(evt.user, 16);
          colle.appendChild(n);
        }
        racine.appendChild(colle);
        colle.animate?.([{ transform: 'scale(0.2)' }, { transform: 'scale(1.15)', offset: 0.6 }, { transform: 'none' }], { duration: 260, easing: 'ease-out' });
        const item = { el: colle };
        colles.push(item);
        while (colles.length > Math.round(nombreSur(cf.max, 24, 1, 80))) decoller(colles[0], true);
        compter();
        if (cf.son) sonCode(ctx, 'splash', nombreSur(cf.volume, 0.7, 0, 1));
        if (cf.secousse) secouer(racine, 6, 260);
        plus(() => decoller(item), nombreSur(cf.reste, 14, 1, 120) * 1000);
      };
      if (vol.animate) {
        const a = vol.animate(
          [
            { transform: `translate(${(50 - x) * 3}%, ${(110 - y) * 6}%) scale(0.3) rotate(0deg)` },
            { transform: 'translate(0, 0) scale(1.25) rotate(540deg)' },
          ],
          { duration: 420, easing: 'cubic-bezier(.3,.6,.6,1)' },
        );
        a.finished.then(impact, impact);
      } else impact();
    };

    const lancer = (evt, n, theme) => {
      for (let k = 0; k < n; k++) plus(() => un(evt, theme), k * 110);
    };
    const themeDe = (t) => (Object.prototype.hasOwnProperty.call(THEMES, t) ? t : Object.prototype.hasOwnProperty.call(THEMES, c().theme) ? c().theme : 'peinture');

    ctx.surFin(() => tics.forEach((t) => clearTimeout(t)));
    return {
      evenement(e) {
        if (c().declencheur !== 'cadeau') return;
        // En démonstration, tous les faux cadeaux (même au-delà des prix).
        const n = lancersSplash(e, ctx.demo ? { ...c(), minPieces: 0, maxPieces: 0 } : c());
        if (n > 0) lancer(e, n, themeDe(''));
      },
      commande(m) {
        if (m?.action === 'vider') {
          for (const item of [...colles]) decoller(item);
          return;
        }
        if (m?.action !== 'lancer') return;
        const e = m.evt?.gift ? m.evt : { type: 'gift', user: m.evt?.user, gift: { id: 5655, name: 'Rose', coins: 1, count: 1 } };
        const g = e.gift;
        const n = Math.min(Math.max(1, Number(g.total) || 0, Number(g.count) || 0), Math.round(nombreSur(c().parCombo, 10, 1, 50)));
        lancer({ ...e, type: 'gift' }, n, themeDe(m.params?.theme));
      },
      config: appliquer,
    };
  },
};
