// Cœur du jour : l'image du « cœur du jour » en douze thèmes (six animés, six
// fixes ; une carte de galerie par thème), qui rebondit quand arrive le cadeau
// choisi.
import { champsFlammes, confettis, flammes, police, poussiere } from '../lib/clas-outils.js';
import { memeCadeau } from '../lib/int-commun.js';
import { couleurSure } from '../lib/sur.js';

const SVG = 'http://www.w3.org/2000/svg';
const COEUR = 'M50 90C19 68 5 51 5 32 5 17 16 7 30 7c9 0 15.5 5 20 12 4.5-7 11-12 20-12 14 0 25 10 25 25 0 19-14 36-45 58z';

// Les douze thèmes, dessinés pour SOLK : couleurs du dégradé, contour, motif.
export const THEMES = Object.freeze([
  { id: 'kyvite', nom: 'Kyvite', anime: 'neon', c1: '#ff5bd6', c2: '#7a5cff', contour: '#ffd6f5', motif: 'reflet' },
  { id: 'varda', nom: 'Varda', anime: 'flammes', c1: '#3ee6ff', c2: '#1b4dff', contour: '#c9f7ff', motif: 'reflet' },
  { id: 'arc-en-ciel', nom: 'Arc-en-ciel', anime: 'teintes', c1: '#ff5470', c2: '#ffc145', contour: '#ffffff', motif: 'bandes' },
  { id: 'battement', nom: 'Battement', anime: 'bat', c1: '#ff3045', c2: '#b3001b', contour: '#ffb3bd', motif: 'reflet' },
  { id: 'paillettes', nom: 'Paillettes', anime: 'scintille', c1: '#ff8ae2', c2: '#ff5bd6', contour: '#fff0fb', motif: 'paillettes' },
  { id: 'galaxie', nom: 'Galaxie', anime: 'etoiles', c1: '#7a5cff', c2: '#12093a', contour: '#b9a8ff', motif: 'etoiles' },
  { id: 'classique-sombre', nom: 'Classique sombre', anime: '', c1: '#e0294a', c2: '#8d1230', contour: '#2a1018', motif: 'reflet' },
  { id: 'classique-clair', nom: 'Classique clair', anime: '', c1: '#ff7a93', c2: '#ff4f70', contour: '#ffffff', motif: 'reflet' },
  { id: 'tele', nom: 'Télé', anime: '', c1: '#ff2d3d', c2: '#ff2d3d', contour: '#ffffff', motif: 'plat' },
  { id: 'pastel', nom: 'Pastel', anime: '', c1: '#ffd1dc', c2: '#c8b6ff', contour: '#ffffff', motif: 'reflet' },
  { id: 'or', nom: 'Or', anime: '', c1: '#ffe58a', c2: '#c98a12', contour: '#fff6cf', motif: 'eclat' },
  { id: 'vitrail', nom: 'Vitrail', anime: '', c1: '#ff5470', c2: '#7a5cff', contour: '#1a1726', motif: 'vitrail' },
]);

const CSS = `
.cj [hidden] { display: none !important; }
.cj { position: absolute; inset: 0; display: flex; flex-direction: column; align-items: center; justify-content: center;
  gap: calc(var(--u) * 3); font-family: var(--cj-police); color: var(--cj-texte); }
.cj-coeur { position: relative; height: 74%; aspect-ratio: 1; }
.cj-coeur svg { width: 100%; height: 100%; overflow: visible; display: block; }
.cj-titre { font-weight: 900; font-size: calc(var(--u) * 10); letter-spacing: 0.04em; text-shadow: 0 2px 6px rgba(0,0,0,0.45);
  white-space: nowrap; }
.cj-titre:empty, .cj-titre[hidden] { display: none; }
.cj[data-anime="neon"] .cj-coeur svg { animation: cj-neon 2.2s ease-in-out infinite; }
@keyframes cj-neon { 0%, 100% { filter: drop-shadow(0 0 4px var(--cj-c1)) drop-shadow(0 0 10px var(--cj-c1)); }
  50% { filter: drop-shadow(0 0 10px var(--cj-c1)) drop-shadow(0 0 26px var(--cj-c2)); } }
.cj[data-anime="bat"] .cj-coeur svg { animation: cj-bat 1.1s ease-in-out infinite; }
@keyframes cj-bat { 0%, 45%, 100% { transform: scale(1); } 15% { transform: scale(1.12); } 30% { transform: scale(0.97); } }
.cj[data-anime="teintes"] .cj-coeur svg { animation: cj-teintes 6s linear infinite; }
@keyframes cj-teintes { to { filter: hue-rotate(360deg); } }
.cj[data-anime="scintille"] .cj-paillette { animation: cj-scintille 1.6s ease-in-out infinite; transform-box: fill-box; transform-origin: center; }
@keyframes cj-scintille { 50% { opacity: 0.15; transform: scale(0.4); } }
.cj[data-anime="etoiles"] .cj-etoiles { animation: cj-tourne 18s linear infinite; transform-origin: 50px 50px; }
@keyframes cj-tourne { to { transform: rotate(360deg); } }
.cj[data-anime="flammes"] .cj-coeur svg { filter: drop-shadow(0 0 8px #3ee6ff); }
.cj .kyv-flammes { z-index: -1; }
.cj[data-theme="tele"] .cj-titre { background: #ff2d3d; padding: 0.1em 0.6em; text-shadow: none; text-transform: uppercase; }
.cj[data-theme="classique-clair"] .cj-titre { color: #1a1726; text-shadow: none; background: rgba(255,255,255,0.9);
  padding: 0.1em 0.6em; border-radius: 999px; }
`;

function el(doc, balise, attributs = {}) {
  const n = doc.createElementNS(SVG, balise);
  for (const [k, v] of Object.entries(attributs)) n.setAttribute(k, String(v));
  return n;
}

// Le dessin d'un thème (les couleurs passent par couleurSure).
function dessinCoeur(doc, theme, uid) {
  const svg = el(doc, 'svg', { viewBox: '0 0 100 100', 'aria-hidden': 'true' });
  const defs = el(doc, 'defs');
  const grad = el(doc, 'linearGradient', { id: `cj-g-${uid}`, x1: 0, y1: 0, x2: 0.4, y2: 1 });
  grad.append(el(doc, 'stop', { offset: 0, 'stop-color': couleurSure(theme.c1, '#ff5bd6') }), el(doc, 'stop', { offset: 1, 'stop-color': couleurSure(theme.c2, '#7a5cff') }));
  const clip = el(doc, 'clipPath', { id: `cj-c-${uid}` });
  clip.appendChild(el(doc, 'path', { d: COEUR }));
  defs.append(grad, clip);
  svg.appendChild(defs);
  svg.appendChild(el(doc, 'path', { d: COEUR, fill: `url(#cj-g-${uid})`, stroke: couleurSure(theme.contour, '#ffffff'), 'stroke-width': 3.5, 'stroke-linejoin': 'round' }));
  const motif = el(doc, 'g', { 'clip-path': `url(#cj-c-${uid})` });
  if (theme.motif === 'reflet' || theme.motif === 'eclat') {
    motif.appendChild(el(doc, 'path', { d: 'M18 30c2-10 10-15 18-14', stroke: 'rgba(255,255,255,0.7)', 'stroke-width': 6, fill: 'none', 'stroke-linecap': 'round' }));
    if (theme.motif === 'eclat') motif.appendChild(el(doc, 'path', { d: 'M-10 80L70 0h14L4 80z', fill: 'rgba(255,255,255,0.35)' }));
  } else if (theme.motif === 'bandes') {
    ['#ff5470', '#ffc145', '#ffe45c', '#2fe39a', '#3ee6ff', '#7a5cff'].forEach((c, i) =>
      motif.appendChild(el(doc, 'rect', { x: 0, y: 7 + i * 14, width: 100, height: 14.5, fill: c })),
    );
  } else if (theme.motif === 'paillettes') {
    const points = [[28, 28], [62, 24], [44, 46], [74, 42], [34, 62], [56, 66], [50, 30], [22, 44]];
    points.forEach(([x, y], i) => {
      const p = el(doc, 'circle', { cx: x, cy: y, r: 2 + (i % 3), fill: '#fff', class: 'cj-paillette' });
      p.style.animationDelay = `${-i * 0.37}s`;
      motif.appendChild(p);
    });
  } else if (theme.motif === 'etoiles') {
    const g = el(doc, 'g', { class: 'cj-etoiles' });
    for (let i = 0; i < 26; i++) {
      const a = i * 2.39996;
      const r = 6 + ((i * 37) % 44);
      g.appendChild(el(doc, 'circle', { cx: 50 + Math.cos(a) * r, cy: 50 + Math.sin(a) * r, r: i % 5 === 0 ? 1.8 : 0.9, fill: '#fff', opacity: 0.9 }));
    }
    motif.appendChild(g);
  } else if (theme.motif === 'vitrail') {
    motif.appendChild(el(doc, 'path', { d: 'M50 19L30 50 50 90M50 19l22 30-22 41M5 32l25 18 42-1 23-17M30 50L18 70M72 49l10 20', stroke: '#1a1726', 'stroke-width': 3, fill: 'none' }));
    [['M30 50L50 19 72 49z', 'rgba(255,228,92,0.55)'], ['M30 50h42L50 90z', 'rgba(62,230,255,0.45)']].forEach(([d, f]) =>
      motif.insertBefore(el(doc, 'path', { d, fill: f }), motif.firstChild),
    );
  }
  svg.appendChild(motif);
  return svg;
}

let numero = 0;

export default {
  type: 'coeur-du-jour',
  nom: 'Cœur du jour',
  categorie: 'coeur-du-jour',
  description: 'Le cœur du jour en douze thèmes, qui rebondit quand arrive le cadeau choisi.',
  taille: { l: 400, h: 400 },
  parStyle: true,
  defaut: {
    theme: 'kyvite',
    cadeau: { id: 7934, name: 'Heart Me', nom: 'Cœur', img: '/img/cadeaux/coeur.svg', coins: 1, ids: [7934] },
    rebond: true,
    titre: 'Cœur du jour',
    afficherTitre: true,
    police: 'Inter',
    couleurTexte: '#ffffff',
    flammes: false,
    intensiteFlammes: 55,
    couleurFlamme1: '#3ee6ff',
    couleurFlamme2: '#1b4dff',
  },
  skins: THEMES.map((t) => ({
    id: t.id,
    nom: t.nom,
    ...(t.anime ? { anime: true } : {}),
    config: { theme: t.id, flammes: t.anime === 'flammes', ...(t.id === 'varda' ? { intensiteFlammes: 55, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } : {}) },
  })),
  reglages: [
    {
      section: 'Cœur',
      champs: [
        { cle: 'theme', type: 'liste', label: 'Thème', options: THEMES.map((t) => [t.id, `${t.nom}${t.anime ? ' (animé)' : ''}`]) },
        { cle: 'cadeau', type: 'cadeau', label: 'Cadeau qui le fait rebondir' },
        { cle: 'rebond', type: 'interrupteur', label: 'Rebondir à chaque cadeau' },
        { cle: 'afficherTitre', type: 'interrupteur', label: 'Afficher le titre' },
        { cle: 'titre', type: 'texte', label: 'Titre', max: 40, si: 'afficherTitre' },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        ...champsFlammes(),
      ],
    },
  ],
  actions: [{ id: 'feter', nom: 'Fêter', params: [] }],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const uid = ++numero;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'cj';
    const coeur = doc.createElement('div');
    coeur.className = 'cj-coeur';
    const titre = doc.createElement('div');
    titre.className = 'cj-titre';
    racine.append(coeur, titre);
    el.append(style, racine);
    let feu = null;

    const appliquer = () => {
      const c = ctx.config;
      const theme = THEMES.find((t) => t.id === c.theme) || THEMES[0];
      racine.dataset.theme = theme.id;
      racine.dataset.anime = theme.anime;
      racine.style.setProperty('--cj-c1', couleurSure(theme.c1, '#ff5bd6'));
      racine.style.setProperty('--cj-c2', couleurSure(theme.c2, '#7a5cff'));
      racine.style.setProperty('--cj-police', police(c.police));
      racine.style.setProperty('--cj-texte', couleurSure(c.couleurTexte, '#ffffff'));
      coeur.replaceChildren(dessinCoeur(doc, theme, uid));
      titre.textContent = String(c.titre ?? '');
      titre.hidden = !c.afficherTitre;
      if (c.flammes && !feu) feu = flammes(coeur, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      if (feu) {
        coeur.prepend(feu.toile);
        feu.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.7 });
      }
    };

    const rebondir = () => {
      racine.dataset.rebonds = String((Number(racine.dataset.rebonds) || 0) + 1);
      coeur.animate?.(
        [
          { transform: 'translateY(0) scale(1)' },
          { transform: 'translateY(-12%) scale(1.08, 0.94)', offset: 0.3 },
          { transform: 'translateY(0) scale(0.94, 1.06)', offset: 0.6 },
          { transform: 'translateY(-3%) scale(1)', offset: 0.8 },
          { transform: 'translateY(0) scale(1)' },
        ],
        { duration: 650, easing: 'ease-out' },
      );
      poussiere(racine, { nombre: 8, couleur: couleurSure(THEMES.find((t) => t.id === racine.dataset.theme)?.c1, '#ff5bd6') });
    };

    appliquer();
    ctx.surFin(() => feu?.arreter());
    return {
      evenement(e) {
        if (e?.type === 'gift' && ctx.config.rebond && memeCadeau(e.gift, ctx.config.cadeau)) rebondir();
      },
      commande(m) {
        if (m?.action === 'feter') confettis(racine);
      },
      config: appliquer,
    };
  },
};
