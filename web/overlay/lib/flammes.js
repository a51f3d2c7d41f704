// Flammes bleues légères du look « Varda » : des langues de feu dessinées sur
// un canvas au bas d'un élément. Sur une page en direct, elles dorment tant que
// la veille des animations dort (window.__kyvRepos) : la boucle d'images
// s'arrête et un contrôle lent attend le réveil.

import { chaqueImage } from './anim.js';
import { couleurSure } from './sur.js';

const endormi = () => typeof window !== 'undefined' && Boolean(window.__kyvRepos?.endormi);

// Pose les flammes dans `parent` ; rend {fixer(options), arreter()}.
// options : intensite (0..100), couleur1, couleur2, hauteur (part de l'élément).
export function flammes(parent, options = {}) {
  const doc = parent?.ownerDocument;
  if (!doc) return { fixer() {}, arreter() {} };
  const toile = doc.createElement('canvas');
  toile.className = 'kyv-flammes';
  Object.assign(toile.style, {
    position: 'absolute',
    left: '0',
    right: '0',
    bottom: '0',
    width: '100%',
    pointerEvents: 'none',
  });
  parent.appendChild(toile);
  const g = toile.getContext?.('2d');
  let o = {};
  let langues = [];
  let t = 0;
  let arretBoucle = null;
  let veille = 0;
  let fini = false;

  const fixer = (opts = {}) => {
    o = {
      intensite: Math.min(100, Math.max(0, Number(opts.intensite ?? 60) || 0)),
      c1: couleurSure(opts.couleur1, '#3ee6ff'),
      c2: couleurSure(opts.couleur2, '#1b4dff'),
      hauteur: Math.min(1, Math.max(0.1, Number(opts.hauteur) || 0.45)),
    };
    toile.style.height = `${o.hauteur * 100}%`;
    const n = Math.round(6 + o.intensite * 0.22);
    langues = Array.from({ length: n }, (_, i) => ({
      x: (i + 0.5) / n,
      phase: Math.random() * Math.PI * 2,
      vitesse: 1.6 + Math.random() * 1.8,
      taille: 0.55 + Math.random() * 0.45,
    }));
  };

  const dessiner = () => {
    if (!g) return;
    const l = Math.max(1, Math.round(toile.clientWidth));
    const h = Math.max(1, Math.round(toile.clientHeight));
    if (toile.width !== l || toile.height !== h) {
      toile.width = l;
      toile.height = h;
    }
    g.clearRect(0, 0, l, h);
    g.globalCompositeOperation = 'lighter';
    const force = 0.35 + o.intensite / 120;
    const largeur = l / Math.max(4, langues.length) * 1.9;
    for (const f of langues) {
      const vacille = Math.sin(t * f.vitesse + f.phase);
      const haut = h * f.taille * force * (0.8 + 0.2 * vacille);
      const x = f.x * l + vacille * largeur * 0.15;
      const grad = g.createLinearGradient(0, h, 0, h - haut);
      grad.addColorStop(0, o.c2);
      grad.addColorStop(0.55, o.c1);
      grad.addColorStop(1, 'rgba(255,255,255,0)');
      g.fillStyle = grad;
      g.globalAlpha = 0.55;
      g.beginPath();
      g.moveTo(x - largeur / 2, h);
      g.quadraticCurveTo(x - largeur * 0.45, h - haut * 0.5, x + vacille * largeur * 0.2, h - haut);
      g.quadraticCurveTo(x + largeur * 0.45, h - haut * 0.5, x + largeur / 2, h);
      g.closePath();
      g.fill();
    }
    g.globalAlpha = 1;
    g.globalCompositeOperation = 'source-over';
  };

  const lancer = () => {
    if (fini || arretBoucle) return;
    arretBoucle = chaqueImage((dt) => {
      if (fini) return false;
      if (endormi()) {
        arretBoucle = null;
        attendreReveil();
        return false;
      }
      t += dt;
      dessiner();
      return true;
    });
  };
  // Endormies : un coup d'œil par seconde, sans boucle d'images.
  const attendreReveil = () => {
    clearInterval(veille);
    veille = setInterval(() => {
      if (fini || endormi()) return;
      clearInterval(veille);
      lancer();
    }, 1000);
  };

  fixer(options);
  dessiner();
  lancer();
  return {
    toile,
    fixer(opts) {
      fixer(opts);
      dessiner();
    },
    get dort() {
      return !arretBoucle && !fini;
    },
    arreter() {
      fini = true;
      clearInterval(veille);
      arretBoucle?.();
      arretBoucle = null;
      toile.remove();
    },
  };
}
