// Roue de la fortune : elle s'arrête sur la part tirée par le serveur
// (`gagnant` de la commande), jamais sur une bordure, puis montre le
// résultat. Le tirage local ne sert que quand le serveur n'en donne pas.
import { alpha, champsFlammes, confettis, flammes, police } from '../lib/clas-outils.js';
import { couleurSure, nombreSur } from '../lib/sur.js';
import { cssTexte, themesTexte } from '../lib/texte-style.js';

// --- Calculs (sans document) ------------------------------------------------

// Poids d'une part, la règle du serveur : la clé `poids` lue en nombre (0 si
// illisible), au moins 0 ; 1 sans la clé.
export function poidsPart(part) {
  if (!part || typeof part !== 'object' || !Object.prototype.hasOwnProperty.call(part, 'poids')) return 1;
  const n = Number(part.poids);
  return Number.isFinite(n) ? Math.max(0, n) : 0;
}

// Tirage local pondéré, le même parcours que le serveur ; tous nuls : au hasard.
export function tirageLocal(parts, alea = Math.random) {
  const n = Array.isArray(parts) ? parts.length : 0;
  if (!n) return -1;
  const total = parts.reduce((s, p) => s + poidsPart(p), 0);
  if (!(total > 0)) return Math.min(n - 1, Math.floor(alea() * n));
  let r = alea() * total;
  for (let i = 0; i < n; i++) {
    r -= poidsPart(parts[i]);
    if (r < 0) return i;
  }
  return n - 1;
}

// La part visée par une commande : son `gagnant` quand il est un entier dans
// la roue, sinon le tirage local.
export function gagnantDe(message, parts, alea = Math.random) {
  const g = message?.gagnant;
  const n = Array.isArray(parts) ? parts.length : 0;
  if (Number.isInteger(g) && g >= 0 && g < n) return g;
  return tirageLocal(parts, alea);
}

// Tranches en degrés, dans le sens horaire depuis le haut de la roue :
// égales, ou selon les poids (0,0001 au moins chacun).
export function tranches(parts, selonPoids = false) {
  const n = Array.isArray(parts) ? parts.length : 0;
  const poids = Array.from({ length: n }, (_, i) => (selonPoids ? Math.max(0.0001, poidsPart(parts[i])) : 1));
  const total = poids.reduce((s, p) => s + p, 0) || 1;
  let debut = 0;
  return poids.map((p) => {
    const largeur = (p / total) * 360;
    const t = { debut, fin: debut + largeur, largeur, centre: debut + largeur / 2 };
    debut += largeur;
    return t;
  });
}

// Angle d'arrivée : le centre de la tranche décalé d'au plus 30 % de sa
// largeur d'un côté ou de l'autre.
export function angleArrivee(tranche, alea = Math.random) {
  return tranche.centre + (alea() * 2 - 1) * 0.3 * tranche.largeur;
}

export const ANGLES_POINTEUR = Object.freeze({ haut: 0, droite: 90, bas: 180, gauche: 270 });
const angleDe = (pointeur) => ANGLES_POINTEUR[pointeur] ?? 0;
const mod360 = (a) => ((a % 360) + 360) % 360;

// Rotation finale (degrés, horaire positif) : `tours` tours pleins dans le
// sens demandé plus ce qui amène l'angle d'arrivée sous le pointeur.
export function rotationFinale(depart, arrivee, { tours = 6, sens = 'horaire', pointeur = 'haut' } = {}) {
  const t = Math.max(1, Math.floor(Number(tours) || 6));
  const cible = angleDe(pointeur) - arrivee;
  if (sens === 'antihoraire') return depart - t * 360 - mod360(depart - cible);
  return depart + t * 360 + mod360(cible - depart);
}

// Index de la tranche sous le pointeur pour une rotation donnée.
export function trancheSous(rotation, liste, pointeur = 'haut') {
  const a = mod360(angleDe(pointeur) - rotation);
  const i = liste.findIndex((t) => a >= t.debut && a < t.fin);
  return i >= 0 ? i : liste.length - 1;
}

export const RECUL_MS = 380;
export const RECUL_DEGRES = 9;
export const sortieRoue = (u) => 1 - (1 - u) ** 4.2;

// Rotation au temps `ms` d'un lancer {depart, finale, duree (ms)} : d'abord
// 9° en arrière en 380 ms, puis la course vers la finale.
export function rotationA(lancer, ms) {
  const s = lancer.finale >= lancer.depart ? 1 : -1;
  const recul = lancer.depart - s * RECUL_DEGRES;
  if (ms <= 0) return lancer.depart;
  if (ms < RECUL_MS) return lancer.depart + (recul - lancer.depart) * Math.sin(((ms / RECUL_MS) * Math.PI) / 2);
  const u = Math.min(1, (ms - RECUL_MS) / Math.max(1, lancer.duree));
  return recul + (lancer.finale - recul) * sortieRoue(u);
}

// Un lancer complet : la part visée, l'angle d'arrivée, la rotation finale.
export function preparerLancer(parts, config, depart, message, alea = Math.random) {
  const index = gagnantDe(message, parts, alea);
  const liste = tranches(parts, Boolean(config.taillesSelonPoids));
  const arrivee = angleArrivee(liste[index], alea);
  const finale = rotationFinale(depart, arrivee, config);
  return { index, arrivee, depart, finale, duree: nombreSur(config.duree, 6, 0.5, 60) * 1000, liste };
}

// Tic du pointeur : au plus un tous les `ecart` ms.
export class Tic {
  constructor(ecart = 55) {
    this.ecart = ecart;
    this.dernier = -Infinity;
  }
  essayer(ms) {
    if (ms - this.dernier < this.ecart) return false;
    this.dernier = ms;
    return true;
  }
}

// --- Widget -----------------------------------------------------------------

const SVG = 'http://www.w3.org/2000/svg';
const PALETTE = ['#ff5bd6', '#7a5cff', '#3ee6ff', '#38ef7d', '#ffd200', '#ff7a45', '#ff4d6d', '#4d8bff', '#b86bff', '#2fe3c4', '#ffb36b', '#9be15d'];

const CSS = `
.ro { position: absolute; inset: 0; display: grid; place-items: center; font-family: var(--ro-police); }
.ro[data-repos="cache"] .ro-roue-boite { opacity: 0; transform: scale(0.6); }
.ro-roue-boite { position: relative; width: 92%; aspect-ratio: 1; max-height: 92%; transition: opacity 0.4s, transform 0.4s; }
.ro-roue { position: absolute; inset: 0; will-change: transform; }
.ro-roue svg, .ro-ombre { position: absolute; inset: 0; width: 100%; height: 100%; }
.ro-ombre { pointer-events: none; transition: opacity 0.35s; opacity: 0; }
.ro[data-fini] .ro-ombre { opacity: 1; }
.ro-part-texte { position: absolute; left: 50%; top: 50%; width: 42%; height: 0; transform-origin: 0 0;
  display: flex; align-items: center; justify-content: flex-end; gap: 0.3em; padding-right: 7%; box-sizing: border-box;
  font-size: calc(var(--u) * 5.2 * var(--ro-k)); line-height: 1; white-space: nowrap; }
.ro-part-texte img { width: 1.6em; height: 1.6em; object-fit: contain; }
.ro-part-texte span { overflow: hidden; text-overflow: ellipsis; max-width: 100%; }
.ro-pointeur { position: absolute; width: 11%; height: 13%; z-index: 3; transform-origin: 50% 50%; }
.ro-pointeur svg { width: 100%; height: 100%; filter: drop-shadow(0 2px 3px rgba(0,0,0,0.5)); }
.ro-centre { position: absolute; left: 50%; top: 50%; width: 16%; height: 16%; transform: translate(-50%, -50%); border-radius: 50%;
  background: var(--ro-centre); box-shadow: 0 0 0 calc(var(--u) * 1) var(--ro-bord), 0 calc(var(--u) * 1) calc(var(--u) * 3) rgba(0,0,0,0.5);
  display: grid; place-items: center; overflow: hidden; z-index: 2; }
.ro-centre img { width: 100%; height: 100%; object-fit: cover; }
.ro[data-decor="kyvite"] .ro-roue-boite::before { content: ''; position: absolute; inset: -4%; border-radius: 50%;
  background: radial-gradient(circle, var(--ro-lueur), transparent 68%); animation: ro-halo 3s ease-in-out infinite; }
@keyframes ro-halo { 50% { opacity: 0.5; transform: scale(1.03); } }
.ro-file { position: absolute; right: 3%; top: 3%; z-index: 4; padding: 0.25em 0.7em; border-radius: 999px; font-weight: 800;
  font-size: calc(var(--u) * 4.5); background: rgba(0,0,0,0.65); color: #fff; }
.ro-lanceur { position: absolute; left: 3%; top: 3%; z-index: 4; display: flex; align-items: center; gap: 0.4em; padding: 0.25em 0.7em 0.25em 0.25em;
  border-radius: 999px; background: rgba(0,0,0,0.65); color: #fff; font-weight: 800; font-size: calc(var(--u) * 4.5); }
.ro-lanceur img { width: 1.8em; height: 1.8em; border-radius: 50%; object-fit: cover; }
.ro-resultat { position: absolute; left: 50%; bottom: 6%; transform: translateX(-50%); z-index: 5; min-width: 50%; max-width: 92%;
  display: flex; align-items: center; gap: 0.5em; padding: 0.5em 1em; border-radius: calc(var(--u) * 4); background: var(--ro-fond-res);
  box-shadow: 0 0 0 2px var(--ro-bord), 0 calc(var(--u) * 2) calc(var(--u) * 6) rgba(0,0,0,0.5); color: #fff; }
.ro-resultat img { width: 2.6em; height: 2.6em; object-fit: contain; }
.ro-resultat img[src=""] { display: none; }
.ro-res-texte { font-size: calc(var(--u) * 7); line-height: 1.05; }
.ro-res-qui { font-size: calc(var(--u) * 4.2); font-weight: 700; opacity: 0.9; margin-top: 0.2em; }
.ro-res-qui:empty { display: none; }
.ro [hidden] { display: none !important; }
.ro .kyv-flammes { z-index: 0; }
`;

const PARTS_DEFAUT = [
  { texte: 'x2 points', couleur: '#ff5bd6', poids: 1, image: '', regle: '' },
  { texte: 'Un gage', couleur: '#7a5cff', poids: 1, image: '', regle: '' },
  { texte: 'Rien', couleur: '#3ee6ff', poids: 1, image: '', regle: '' },
  { texte: 'Chanson', couleur: '#38ef7d', poids: 1, image: '', regle: '' },
  { texte: 'Défi', couleur: '#ffd200', poids: 1, image: '', regle: '' },
  { texte: 'Jackpot', couleur: '#ff7a45', poids: 1, image: '', regle: '' },
];

const HABITS = [
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
  {
    id: 'varda',
    nom: 'Varda',
    config: { decor: 'varda', couleurBord: '#3ee6ff', couleurCentre: '#0b1230', flammes: true, intensiteFlammes: 55, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' },
  },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurBord: '#2a2838', couleurCentre: '#15131c' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurBord: '#ffffff', couleurCentre: '#f1eefb', textes: { couleur: '#1a1726', ombre: false } } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurBord: '#ffc145', couleurCentre: '#111118' } },
];

// Un nom coupé à `max` points de code (un émoji reste entier).
const couper = (t, max) => {
  const p = [...String(t ?? '')];
  return p.length <= max ? p.join('') : p.slice(0, max - 1).join('') + '…';
};

function chemin(debut, fin, r = 50) {
  const rad = (a) => ((a - 90) * Math.PI) / 180;
  const x1 = 50 + r * Math.cos(rad(debut));
  const y1 = 50 + r * Math.sin(rad(debut));
  const x2 = 50 + r * Math.cos(rad(fin));
  const y2 = 50 + r * Math.sin(rad(fin));
  if (fin - debut >= 359.999) return `M50 ${50 - r}A${r} ${r} 0 1 1 49.999 ${50 - r}Z`;
  return `M50 50L${x1} ${y1}A${r} ${r} 0 ${fin - debut > 180 ? 1 : 0} 1 ${x2} ${y2}Z`;
}

export default {
  type: 'roue',
  nom: 'Roue de la fortune',
  categorie: 'interactif',
  description: 'Une roue qui s’arrête exactement sur la part tirée par le serveur et montre le résultat.',
  taille: { l: 700, h: 700 },
  themesTexte: themesTexte('textes'),
  defaut: {
    parts: PARTS_DEFAUT,
    taillesSelonPoids: false,
    duree: 6,
    tours: 6,
    sens: 'horaire',
    pointeur: 'haut',
    afficherFile: true,
    lanceur: true,
    cacherAuRepos: false,
    resultat: { texte: '{resultat}', qui: '{pseudo} a gagné', duree: 4 },
    sons: { tic: '', volumeTic: 0.4, gagnant: '', volume: 0.8 },
    textes: { style: 'net', police: 'Inter', couleur: '#ffffff', degrade: [], contour: 0, couleurContour: '#000000', ombre: true, lueur: '', taille: 100 },
    decor: 'kyvite',
    couleurBord: '#ffffff',
    couleurCentre: '#1a1530',
    flammes: false,
    intensiteFlammes: 55,
    couleurFlamme1: '#3ee6ff',
    couleurFlamme2: '#1b4dff',
  },
  skins: HABITS,
  reglages: [
    {
      section: 'Parts',
      champs: [
        {
          cle: 'parts',
          type: 'tableau',
          label: 'Parts de la roue',
          compact: true,
          titreCle: 'texte',
          defaut: { texte: 'Nouvelle part', couleur: '#7a5cff', poids: 1, image: '', regle: '' },
          champs: [
            { cle: 'texte', type: 'texte', label: 'Texte', max: 40 },
            { cle: 'couleur', type: 'couleur', label: 'Couleur' },
            { cle: 'poids', type: 'nombre', label: 'Poids', min: 0, max: 100, pas: 0.5 },
            { cle: 'image', type: 'image', label: 'Image' },
          ],
        },
        { cle: 'taillesSelonPoids', type: 'interrupteur', label: 'Tailles selon les poids' },
      ],
    },
    {
      section: 'Rotation',
      champs: [
        { cle: 'duree', type: 'nombre', label: 'Durée', min: 2, max: 20, unite: 's' },
        { cle: 'tours', type: 'nombre', label: 'Tours', min: 1, max: 20 },
        { cle: 'sens', type: 'choix', label: 'Sens', options: [['horaire', 'Horaire'], ['antihoraire', 'Antihoraire']] },
        { cle: 'pointeur', type: 'choix', label: 'Pointeur', options: [['haut', 'En haut'], ['droite', 'À droite'], ['bas', 'En bas'], ['gauche', 'À gauche']] },
        { cle: 'afficherFile', type: 'interrupteur', label: 'Montrer les lancers en attente' },
        { cle: 'lanceur', type: 'interrupteur', label: 'Montrer qui lance' },
        { cle: 'cacherAuRepos', type: 'interrupteur', label: 'Cacher entre deux lancers' },
      ],
    },
    {
      section: 'Résultat',
      champs: [
        { cle: 'resultat.texte', type: 'texte', label: 'Texte', variables: ['resultat'] },
        { cle: 'resultat.qui', type: 'texte', label: 'Gagnant', variables: ['pseudo'] },
        { cle: 'resultat.duree', type: 'nombre', label: 'Durée', min: 1, max: 20, unite: 's' },
        { cle: 'sons.tic', type: 'son', label: 'Son des tics' },
        { cle: 'sons.gagnant', type: 'son', label: 'Son du résultat' },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
        { cle: 'textes.police', type: 'police', label: 'Police des parts' },
        { cle: 'textes.couleur', type: 'couleur', label: 'Texte des parts' },
        { cle: 'textes.contour', type: 'nombre', label: 'Contour', min: 0, max: 20 },
        { cle: 'textes.taille', type: 'nombre', label: 'Taille du texte', min: 50, max: 200, unite: '%' },
        { cle: 'couleurBord', type: 'couleur', label: 'Bord' },
        { cle: 'couleurCentre', type: 'couleur', label: 'Centre' },
        ...champsFlammes(),
      ],
    },
  ],
  actions: [
    { id: 'tourner', nom: 'Tourner', op: 'roue.tourner', params: [] },
    { id: 'vider', nom: 'Vider la file', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'ro';
    const boite = doc.createElement('div');
    boite.className = 'ro-roue-boite';
    const roue = doc.createElement('div');
    roue.className = 'ro-roue';
    const svg = doc.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 100 100');
    const textes = doc.createElement('div');
    roue.append(svg, textes);
    const ombre = doc.createElementNS(SVG, 'svg');
    ombre.setAttribute('viewBox', '0 0 100 100');
    ombre.setAttribute('class', 'ro-ombre');
    const pointeur = doc.createElement('div');
    pointeur.className = 'ro-pointeur';
    pointeur.innerHTML = '<svg viewBox="0 0 40 48"><path d="M20 46 L4 8 Q20 -2 36 8 Z" fill="#fff" stroke="#1a1530" stroke-width="3"/></svg>';
    const centre = doc.createElement('div');
    centre.className = 'ro-centre';
    boite.append(roue, ombre, pointeur, centre);
    const file = doc.createElement('div');
    file.className = 'ro-file';
    file.hidden = true;
    const lanceur = doc.createElement('div');
    lanceur.className = 'ro-lanceur';
    lanceur.hidden = true;
    const photoLanceur = doc.createElement('img');
    photoLanceur.alt = '';
    const nomLanceur = doc.createElement('span');
    lanceur.append(photoLanceur, nomLanceur);
    const resultat = doc.createElement('div');
    resultat.className = 'ro-resultat';
    resultat.hidden = true;
    const imgRes = doc.createElement('img');
    imgRes.alt = '';
    const corpsRes = doc.createElement('div');
    const texteRes = doc.createElement('div');
    texteRes.className = 'ro-res-texte';
    const quiRes = doc.createElement('div');
    quiRes.className = 'ro-res-qui';
    corpsRes.append(texteRes, quiRes);
    resultat.append(imgRes, corpsRes);
    racine.append(boite, file, lanceur, resultat);
    el.append(style, racine);

    let rotation = 0;
    let liste = [];
    let enCours = null;
    let arretAnim = null;
    let feu = null;
    let minuteurRes = 0;
    let minuteurDemo = 0;
    const attente = [];
    const tic = new Tic(55);
    let recul = 0;

    // Une liste vide reste vide : le serveur refuse de tourner, la page aussi.
    const parts = () => (Array.isArray(ctx.config.parts) ? ctx.config.parts.filter((x) => x && typeof x === 'object') : PARTS_DEFAUT);

    const placerPointeur = () => {
      const p = ctx.config.pointeur;
      const a = angleDe(p);
      const s = pointeur.style;
      const pos = { haut: ['50%', '1%'], droite: ['99%', '50%'], bas: ['50%', '99%'], gauche: ['1%', '50%'] }[p] || ['50%', '1%'];
      s.left = pos[0];
      s.top = pos[1];
      // Le recul penche le pointeur contre le sens de la roue.
      const sens = ctx.config.sens === 'antihoraire' ? 1 : -1;
      s.transform = `translate(-50%, -50%) rotate(${a + sens * recul}deg)`;
    };

    const dessinerRoue = () => {
      const p = parts();
      liste = tranches(p, Boolean(ctx.config.taillesSelonPoids));
      const bord = couleurSure(ctx.config.couleurBord, '#ffffff');
      svg.replaceChildren();
      textes.replaceChildren();
      const cercle = doc.createElementNS(SVG, 'circle');
      cercle.setAttribute('cx', '50');
      cercle.setAttribute('cy', '50');
      cercle.setAttribute('r', '49.5');
      cercle.setAttribute('fill', bord);
      svg.appendChild(cercle);
      const styleParts = cssTexte(ctx.config.textes, 100);
      const k = nombreSur(ctx.config.textes?.taille, 100, 50, 200) / 100;
      racine.style.setProperty('--ro-k', String(k));
      liste.forEach((t, i) => {
        const tranche = doc.createElementNS(SVG, 'path');
        tranche.setAttribute('d', chemin(t.debut, t.fin, 47.5));
        tranche.setAttribute('fill', couleurSure(p[i].couleur, PALETTE[i % PALETTE.length]));
        tranche.setAttribute('stroke', alpha(bord, 0.85));
        tranche.setAttribute('stroke-width', '0.6');
        svg.appendChild(tranche);
        const etiquette = doc.createElement('div');
        etiquette.className = 'ro-part-texte';
        etiquette.style.transform = `rotate(${t.centre - 90}deg)`;
        for (const [prop, v] of Object.entries(styleParts)) etiquette.style.setProperty(prop, v);
        const img = ctx.image(p[i].image);
        if (img) {
          const im = doc.createElement('img');
          im.alt = '';
          im.src = img;
          etiquette.appendChild(im);
        }
        const span = doc.createElement('span');
        span.textContent = couper(p[i].texte, 22);
        etiquette.appendChild(span);
        textes.appendChild(etiquette);
      });
      if (!p.length) {
        const vide = doc.createElement('div');
        vide.className = 'ro-part-texte';
        vide.style.transform = 'translate(-50%, 0)';
        vide.style.justifyContent = 'center';
        vide.style.padding = '0';
        vide.style.width = '70%';
        vide.textContent = 'Ajoute des parts';
        textes.appendChild(vide);
      }
      racine.dataset.parts = String(p.length);
    };

    // Assombrit tout sauf la part gagnante.
    const projecteur = (i) => {
      ombre.replaceChildren();
      if (i < 0 || !liste[i]) return;
      const t = liste[i];
      const masque = doc.createElementNS(SVG, 'path');
      const tour = `M50 0.5A49.5 49.5 0 1 1 49.99 0.5Z`;
      const a = rotation;
      masque.setAttribute('d', tour + chemin(t.debut + a, t.fin + a, 49.5));
      masque.setAttribute('fill', 'rgba(0,0,0,0.6)');
      masque.setAttribute('fill-rule', 'evenodd');
      ombre.appendChild(masque);
    };

    const majFile = () => {
      const n = attente.length;
      file.hidden = !(ctx.config.afficherFile !== false && n > 0);
      file.textContent = `+${n} en attente`;
      racine.dataset.file = String(n);
    };

    const majRepos = () => {
      racine.dataset.repos = ctx.config.cacherAuRepos && !enCours && resultat.hidden ? 'cache' : 'vu';
    };

    const appliquer = () => {
      const c = ctx.config;
      const s = racine.style;
      const bord = couleurSure(c.couleurBord, '#ffffff');
      s.setProperty('--ro-police', police(c.textes?.police));
      s.setProperty('--ro-bord', bord);
      s.setProperty('--ro-centre', couleurSure(c.couleurCentre, '#1a1530'));
      s.setProperty('--ro-lueur', alpha(couleurSure(parts()[0]?.couleur, '#ff5bd6'), 0.45));
      s.setProperty('--ro-fond-res', c.decor === 'clair' ? 'rgba(26,23,38,0.9)' : 'rgba(10,8,20,0.88)');
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(c.decor) ? c.decor : 'kyvite';
      for (const [prop, v] of Object.entries(cssTexte(c.textes, 100))) texteRes.style.setProperty(prop, v);
      if (c.flammes && !feu) feu = flammes(racine, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      feu?.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.3 });
      if (!enCours) dessinerRoue();
      placerPointeur();
      majFile();
      majRepos();
    };

    const finir = (lancer, message) => {
      const c = ctx.config;
      const p = lancer.parts[lancer.index] || {};
      rotation = lancer.finale;
      roue.style.transform = `rotate(${rotation}deg)`;
      projecteur(lancer.index);
      racine.dataset.fini = '1';
      racine.dataset.gagnant = String(lancer.index);
      texteRes.textContent = String(c.resultat?.texte ?? '{resultat}').replace(/\{resultat\}/g, String(p.texte ?? ''));
      imgRes.src = ctx.image(p.image) || '';
      const user = message?.evt?.user;
      quiRes.textContent = user ? String(c.resultat?.qui ?? '').replace(/\{pseudo\}/g, couper(ctx.fmt.pseudo(user, 64), 18)) : '';
      resultat.hidden = false;
      lanceur.hidden = true;
      confettis(racine);
      if (!ctx.demo) ctx.son(c.sons?.gagnant, c.sons?.volume);
      clearTimeout(minuteurRes);
      minuteurRes = setTimeout(() => {
        resultat.hidden = true;
        delete racine.dataset.fini;
        ombre.replaceChildren();
        enCours = null;
        majRepos();
        suivant();
      }, nombreSur(c.resultat?.duree, 4, 0.5, 60) * 1000);
    };

    const lancer = (message) => {
      const c = ctx.config;
      const p = parts();
      dessinerRoue();
      const l = preparerLancer(p, c, mod360(rotation), message);
      l.parts = p;
      rotation = l.depart;
      enCours = l;
      delete racine.dataset.fini;
      delete racine.dataset.gagnant;
      racine.dataset.tourne = '1';
      resultat.hidden = true;
      ombre.replaceChildren();
      const user = message?.evt?.user;
      if (c.lanceur !== false && user) {
        photoLanceur.src = ctx.photo(user);
        nomLanceur.textContent = couper(ctx.fmt.pseudo(user, 64), 18);
        lanceur.hidden = false;
      } else lanceur.hidden = true;
      majRepos();
      let ms = 0;
      let sous = trancheSous(l.depart, l.liste, c.pointeur);
      arretAnim = ctx.anim.chaqueImage((dt) => {
        ms += dt * 1000;
        const r = rotationA(l, ms);
        roue.style.transform = `rotate(${r}deg)`;
        rotation = r;
        const i = trancheSous(r, l.liste, c.pointeur);
        if (i !== sous) {
          sous = i;
          recul = 20;
          if (tic.essayer(ms) && !ctx.demo) ctx.son(c.sons?.tic, c.sons?.volumeTic);
        }
        // Le pointeur revient à 7 par seconde.
        recul *= Math.exp(-7 * dt);
        if (recul < 0.05) recul = 0;
        placerPointeur();
        if (ms >= RECUL_MS + l.duree) {
          delete racine.dataset.tourne;
          recul = 0;
          placerPointeur();
          arretAnim = null;
          finir(l, message);
          return false;
        }
        return true;
      });
    };

    const suivant = () => {
      if (enCours) return;
      const m = attente.shift();
      majFile();
      if (m) lancer(m);
    };

    const tourner = (message) => {
      if (!parts().length) return;
      attente.push(message || {});
      majFile();
      suivant();
    };

    appliquer();
    if (ctx.demo) {
      const demoLancer = () => {
        tourner({ evt: { user: ctx.donnees?.mvp || { nick: 'Lina' } } });
        minuteurDemo = setTimeout(demoLancer, (nombreSur(ctx.config.duree, 6, 0.5, 60) + 6) * 1000);
      };
      minuteurDemo = setTimeout(demoLancer, 300);
    }
    ctx.surFin(() => {
      arretAnim?.();
      clearTimeout(minuteurRes);
      clearTimeout(minuteurDemo);
      feu?.arreter();
    });
    return {
      commande(m) {
        if (m?.action === 'tourner') tourner(m);
        else if (m?.action === 'vider') {
          attente.length = 0;
          majFile();
        }
      },
      config: appliquer,
    };
  },
};
