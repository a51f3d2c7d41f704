// Effets des overlays (canon, feu d'artifice, fontaines, confettis) : ce que
// lance un événement, grandi avec ses points et borné par les maxima du
// widget (sans document), puis une scène de pièces dessinée sur un canvas par
// la boucle d'images commune (le document n'est touché qu'à l'appel).

import { chaqueImage } from './anim.js';
import { borne, police } from './clas-outils.js';
import { pointsCadeau } from './int-commun.js';
import { couleurSure } from './sur.js';

// --- Quantités --------------------------------------------------------------

// Grandit d'un pas par doublement des points (1 point : `min`), borné à `max`.
export function montant(points, { min = 1, parDoublement = 1, max = 12 } = {}) {
  const p = Math.max(1, Number(points) || 1);
  return Math.max(0, Math.min(max, Math.round(min + Math.log2(p) * parDoublement)));
}

// Ce que l'écran peut encore prendre : la demande, sans dépasser `maxEcran`.
export function place(demande, actifs, maxEcran) {
  return Math.max(0, Math.min(Math.floor(Number(demande) || 0), Math.floor(maxEcran) - Math.floor(actifs)));
}

const entier = (v, min, max, repli) => Math.round(borne(v, min, max, repli));

// Les maxima d'un effet, bornés (une configuration peut venir d'un partage).
export function maximaEffet(type, cf = {}) {
  switch (type) {
    case 'canon-cadeaux':
      return { parCadeau: entier(cf.maxParCadeau, 1, 40, 12), ecran: entier(cf.maxEcran, 5, 200, 60) };
    case 'feu-artifice':
      return { fusees: entier(cf.maxFusees, 1, 12, 6), particules: entier(cf.maxParticules, 10, 400, 150), ecran: entier(cf.maxEcran, 50, 2000, 600) };
    case 'fontaine-cadeaux':
      return { parCadeau: entier(cf.maxParCadeau, 1, 60, 20), ecran: entier(cf.maxEcran, 5, 300, 80) };
    case 'fontaine-coeurs':
      return { parLot: entier(cf.maxParLot, 1, 60, 25), ecran: entier(cf.maxEcran, 10, 400, 100) };
    case 'pluie-confettis':
      return { parEvenement: entier(cf.maxParEvenement, 10, 600, 220), ecran: entier(cf.maxEcran, 50, 1500, 400) };
    default:
      return { ecran: 100 };
  }
}

// Ce que lance un événement pour un effet, avant la place à l'écran :
// {pieces} (canon, fontaines, confettis) ou {fusees, particules} (feu), ou
// null quand l'événement ne le déclenche pas.
export function quantiteEffet(type, evt, cf = {}) {
  const m = maximaEffet(type, cf);
  const minimum = Math.max(0, Number(cf.minimum) || 0);
  const cadeau = evt?.type === 'gift' && evt.gift && pointsCadeau(evt.gift) >= minimum ? pointsCadeau(evt.gift) : 0;
  switch (type) {
    case 'canon-cadeaux':
      return cadeau ? { pieces: montant(cadeau, { min: 1, parDoublement: 1.5, max: m.parCadeau }) } : null;
    case 'fontaine-cadeaux':
      return cadeau ? { pieces: montant(cadeau, { min: 2, parDoublement: 2, max: m.parCadeau }) } : null;
    case 'feu-artifice':
      return cadeau
        ? { fusees: montant(cadeau, { min: 1, parDoublement: 0.5, max: m.fusees }), particules: montant(cadeau, { min: 30, parDoublement: 10, max: m.particules }) }
        : null;
    case 'fontaine-coeurs': {
      if (evt?.type !== 'like') return null;
      // Un cœur par like du lot, `likesParCoeur` au besoin.
      const parCoeur = entier(cf.likesParCoeur, 1, 100, 1);
      return { pieces: Math.min(m.parLot, Math.max(1, Math.ceil(Math.max(1, Number(evt.likes?.count) || 1) / parCoeur))) };
    }
    case 'pluie-confettis': {
      const sur = cf.sur && typeof cf.sur === 'object' ? cf.sur : {};
      if (evt?.type === 'gift' && sur.cadeaux && cadeau) return { pieces: montant(cadeau, { min: 30, parDoublement: 15, max: m.parEvenement }) };
      if (evt?.type === 'follow' && sur.follows) return { pieces: Math.min(m.parEvenement, 40) };
      if (evt?.type === 'subscribe' && sur.abonnements) return { pieces: Math.min(m.parEvenement, 90) };
      return null;
    }
    default:
      return null;
  }
}

// --- Scène de pièces ------------------------------------------------------

export const PALETTES = Object.freeze({
  kyvite: ['#ff5bd6', '#3ee6ff', '#7a5cff', '#ffe45c', '#2fe39a', '#ffffff'],
  varda: ['#3ee6ff', '#1b4dff', '#8fd3ff', '#ffffff', '#5b86e5'],
  sombre: ['#ee0979', '#8e2de2', '#11998e', '#f7971e', '#0072ff'],
  clair: ['#ffb3c7', '#b5e8ff', '#d7c4ff', '#fff1a8', '#b8f5d4'],
  tele: ['#ffc145', '#ff3b3b', '#ffffff', '#ffe08a'],
});
export const paletteDe = (decor) => PALETTES[decor] || PALETTES.kyvite;

// Un cœur d'une unité de côté, centré (Path2D n'existe pas sous node).
const COEUR = typeof Path2D === 'function' ? new Path2D('M0 0.4C-0.55-0.02-0.62-0.5-0.25-0.5-0.08-0.5 0-0.36 0-0.28 0-0.36 0.08-0.5 0.25-0.5 0.62-0.5 0.55-0.02 0 0.4z') : null;

function etoile(g, r) {
  g.beginPath();
  for (let i = 0; i < 10; i++) {
    const a = (Math.PI / 5) * i - Math.PI / 2;
    const q = i % 2 ? r * 0.45 : r;
    g.lineTo(Math.cos(a) * q, Math.sin(a) * q);
  }
  g.closePath();
  g.fill();
}

// Une scène : un canvas sur tout le cadre. Une pièce est {x, y, vx, vy (px/s),
// g (gravité px/s²), frein (par seconde), vie (s), taille (px), forme
// ("rect", "rond", "coeur", "etoile", "image", "texte", "trait"), couleur,
// image, texte, rot, vr, sol (rebond 0..1 au bas du cadre), onde (balancement),
// fin (appelée à la mort, peut rendre de nouvelles pièces)}.
export class ScenePieces {
  constructor(el, ctx) {
    const doc = el.ownerDocument;
    this.ctx = ctx;
    this.toile = doc.createElement('canvas');
    this.toile.className = 'ef-toile';
    Object.assign(this.toile.style, { position: 'absolute', inset: '0', width: '100%', height: '100%', pointerEvents: 'none' });
    el.appendChild(this.toile);
    this.g = this.toile.getContext?.('2d') || null;
    this.pieces = [];
    this.images = new Map();
    this.arret = null;
    // Les noms qui s'élèvent ne comptent pas dans les plafonds.
    this.compte = 0;
    this.sur = () => {
      this.compte = this.pieces.reduce((n, p) => n + (p.forme === 'texte' ? 0 : 1), 0);
      el.dataset.pieces = String(this.compte);
    };
    this.sur();
  }

  get nombre() {
    return this.compte;
  }

  // Image chargée une fois par adresse ; null tant qu'elle ne se lit pas.
  image(src) {
    if (!src) return null;
    let i = this.images.get(src);
    if (!i) {
      i = new this.toile.ownerDocument.defaultView.Image();
      i.decoding = 'async';
      i.src = src;
      this.images.set(src, i);
      if (this.images.size > 60) this.images.delete(this.images.keys().next().value);
    }
    return i.complete && i.naturalWidth > 0 ? i : null;
  }

  ajouter(...pieces) {
    for (const p of pieces) this.pieces.push({ age: 0, rot: 0, vr: 0, g: 0, frein: 0, alpha: 1, ...p });
    this.sur();
    if (!this.arret) this.arret = chaqueImage((dt) => this.#pas(dt));
  }

  vider() {
    this.pieces.length = 0;
    this.sur();
    this.#dessiner();
  }

  arreter() {
    this.arret?.();
    this.arret = null;
    this.pieces.length = 0;
  }

  #pas(dtImage) {
    // 30 images par seconde au plus : la vidéo du live n'en montre pas plus,
    // et chaque image se dessine au processeur.
    this.cumul = (this.cumul || 0) + dtImage;
    if (this.cumul < 1 / 31) return true;
    const dt = Math.min(0.05, this.cumul);
    this.cumul = 0;
    const l = this.ctx.largeur || this.toile.clientWidth || 1;
    const h = this.ctx.hauteur || this.toile.clientHeight || 1;
    const nes = [];
    const avant = this.pieces.length;
    this.pieces = this.pieces.filter((p) => {
      p.age += dt;
      // Une pièce d'âge négatif attend son tour (tirs en rafale).
      if (p.age < 0) return true;
      const f = Math.max(0, 1 - p.frein * dt);
      p.vx *= f;
      p.vy = p.vy * f + p.g * dt;
      p.x += p.vx * dt + (p.onde ? Math.sin(p.age * p.onde.f + p.onde.p) * p.onde.a * dt : 0);
      p.y += p.vy * dt;
      p.rot += p.vr * dt;
      if (p.sol !== undefined && p.y > h - p.taille / 2 && p.vy > 0) {
        p.y = h - p.taille / 2;
        p.vy = -p.vy * p.sol;
        p.vx *= 0.8;
        p.vr *= 0.7;
      }
      const vivant = p.age < p.vie && p.y < h + 200 && p.x > -300 && p.x < l + 300;
      if (!vivant && p.fin) nes.push(...(p.fin(p) || []));
      return vivant;
    });
    if (nes.length) this.pieces.push(...nes.map((p) => ({ age: 0, rot: 0, vr: 0, g: 0, frein: 0, alpha: 1, ...p })));
    if (this.pieces.length !== avant || nes.length) this.sur();
    this.#dessiner(l, h);
    if (!this.pieces.length) this.arret = null;
    return this.pieces.length > 0;
  }

  #dessiner(l = this.ctx.largeur || 1, h = this.ctx.hauteur || 1) {
    const g = this.g;
    if (!g) return;
    const k = Math.min(2, (this.toile.ownerDocument.defaultView.devicePixelRatio || 1));
    const lw = Math.max(1, Math.round(l * k));
    const hh = Math.max(1, Math.round(h * k));
    if (this.toile.width !== lw || this.toile.height !== hh) {
      this.toile.width = lw;
      this.toile.height = hh;
    }
    g.setTransform(k, 0, 0, k, 0, 0);
    g.clearRect(0, 0, l, h);
    // Sans save/restore ni appels de transformation par pièce : une matrice
    // posée d'un coup et les styles changés seulement quand ils changent (le
    // dessin se fait au processeur dans les logiciels de live).
    let style = '';
    for (const p of this.pieces) {
      if (p.age < 0) continue;
      const reste = p.vie - p.age;
      const a = p.alpha * Math.min(1, p.age / 0.08, reste / Math.min(0.6, p.vie * 0.3));
      if (a <= 0) continue;
      g.globalAlpha = a > 1 ? 1 : a;
      const couleur = p.couleur || '#ffffff';
      if (couleur !== style) g.fillStyle = style = couleur;
      const t = p.taille;
      const cos = Math.cos(p.rot);
      const sin = Math.sin(p.rot);
      // Confetti : un rectangle qui tourne sur lui-même (largeur qui bat).
      const sx = p.forme === 'rect' || !p.forme ? Math.cos(p.age * (p.battement || 9)) : 1;
      if (p.forme === 'rond' && t <= 8) {
        // Une petite étincelle : un carré se voit pareil et coûte bien moins qu'un arc.
        g.setTransform(k, 0, 0, k, 0, 0);
        g.fillRect(p.x - t / 2, p.y - t / 2, t, t);
        continue;
      }
      g.setTransform(k * cos * sx, k * sin * sx, -k * sin, k * cos, k * p.x, k * p.y);
      switch (p.forme) {
        case 'image': {
          const i = this.image(p.image);
          if (i) g.drawImage(i, -t / 2, -t / 2, t, t);
          else {
            g.beginPath();
            g.arc(0, 0, t / 2.4, 0, Math.PI * 2);
            g.fill();
          }
          break;
        }
        case 'rond':
          g.beginPath();
          g.arc(0, 0, t / 2, 0, Math.PI * 2);
          g.fill();
          break;
        case 'coeur':
          if (COEUR) {
            g.setTransform(k * cos * t, k * sin * t, -k * sin * t, k * cos * t, k * p.x, k * p.y);
            g.fill(COEUR);
          }
          break;
        case 'etoile':
          etoile(g, t / 2);
          break;
        case 'trait':
          g.fillRect(-t / 2, -1, t, 2);
          break;
        case 'texte':
          g.font = `800 ${t}px ${police(p.police)}`;
          g.textAlign = 'center';
          g.lineWidth = Math.max(2, t / 6);
          g.strokeStyle = 'rgba(0,0,0,0.55)';
          g.strokeText(p.texte, 0, 0);
          g.fillText(p.texte, 0, 0);
          break;
        default:
          g.fillRect(-t / 2, -t / 4, t, t / 2);
      }
    }
    g.globalAlpha = 1;
  }
}

// Le nom du spectateur qui s'élève et s'efface.
export function etiquette(texte, x, y, { taille = 22, couleur = '#ffffff', police: p = 'Inter' } = {}) {
  return { forme: 'texte', texte, x, y, vx: 0, vy: -28, vie: 2.2, taille, couleur: couleurSure(couleur, '#ffffff'), police: p };
}

// Les réglages communs de l'apparence des effets.
export const DEFAUT_EFFET = Object.freeze({ decor: 'kyvite', afficherNom: true, police: 'Inter', couleurNom: '#ffffff', taille: 100 });

export const HABITS_EFFET = Object.freeze([
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
  { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleurNom: '#8fd3ff' } },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurNom: '#ffffff' } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurNom: '#ffc145' } },
]);

export const SECTION_APPARENCE_EFFET = {
  section: 'Apparence',
  replie: true,
  champs: [
    { cle: 'decor', type: 'liste', label: 'Couleurs', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
    { cle: 'taille', type: 'nombre', label: 'Taille', min: 30, max: 300, unite: '%' },
    { cle: 'afficherNom', type: 'interrupteur', label: 'Nom du spectateur' },
    { cle: 'police', type: 'police', label: 'Police du nom', si: 'afficherNom' },
    { cle: 'couleurNom', type: 'couleur', label: 'Couleur du nom', si: 'afficherNom' },
  ],
};

// Compte des lancers sur le cadre (tests, journal de la page).
export function noterLancer(el, quantite) {
  el.dataset.lancers = String(Number(el.dataset.lancers || 0) + 1);
  el.dataset.dernier = String(quantite);
}

// Le cadre d'un effet : la scène, la taille (1 pour un cadre de 1000 px de
// haut, fois `taille`), la palette de l'habit et le nom qui s'élève.
export function cadreEffet(el, ctx) {
  const racine = el.ownerDocument.createElement('div');
  racine.className = 'ef';
  Object.assign(racine.style, { position: 'absolute', inset: '0', overflow: 'hidden' });
  el.appendChild(racine);
  const scene = new ScenePieces(racine, ctx);
  ctx.surFin(() => scene.arreter());
  const k = () => (Math.max(120, Math.min(ctx.largeur || 0, ctx.hauteur || 0) || 500) / 1000) * (borne(ctx.config.taille, 30, 300, 100) / 100);
  return {
    racine,
    scene,
    k,
    palette: () => paletteDe(ctx.config.decor),
    nom(evt, x, y) {
      if (!ctx.config.afficherNom || !evt?.user) return;
      scene.ajouter(etiquette(ctx.fmt.pseudo(evt.user, 18), x, y, { taille: Math.max(12, 46 * k()), couleur: ctx.config.couleurNom, police: ctx.config.police }));
    },
  };
}

export const hasard = (a, b) => a + Math.random() * (b - a);
export const tirer = (l) => l[Math.floor(Math.random() * l.length)];
