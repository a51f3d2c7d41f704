// Canon à cadeaux : un canon au bas du cadre tire les cadeaux reçus en arcs,
// plus nombreux pour les gros cadeaux.
import { borne } from '../lib/clas-outils.js';
import { cadreEffet, DEFAUT_EFFET, hasard, HABITS_EFFET, maximaEffet, noterLancer, place, quantiteEffet, SECTION_APPARENCE_EFFET } from '../lib/eng-effets.js';

const TYPE = 'canon-cadeaux';
const ROSE = Object.freeze({ name: 'Rose', coins: 1 });

const CANON = (doc) => {
  const d = doc.createElement('div');
  d.className = 'ef-canon';
  d.innerHTML =
    '<svg viewBox="0 0 120 100" aria-hidden="true"><g class="ef-tube"><rect x="40" y="34" width="76" height="30" rx="8" fill="#3a3350"/>' +
    '<rect x="104" y="30" width="14" height="38" rx="5" fill="#ff5bd6"/><rect x="48" y="38" width="50" height="6" rx="3" fill="#6d6491"/></g>' +
    '<circle cx="42" cy="72" r="22" fill="#241f35"/><circle cx="42" cy="72" r="9" fill="#ffe45c"/><rect x="6" y="88" width="80" height="10" rx="5" fill="#241f35"/></svg>';
  return d;
};

export default {
  type: TYPE,
  nom: 'Canon à cadeaux',
  categorie: 'engagement',
  description: 'Un canon qui tire en arcs les cadeaux reçus, plus fort pour les gros cadeaux.',
  taille: { l: 1280, h: 720 },
  defaut: { ...DEFAUT_EFFET, minimum: 1, maxParCadeau: 12, maxEcran: 60, position: 'gauche', puissance: 100 },
  skins: HABITS_EFFET,
  reglages: [
    {
      section: 'Tirs',
      champs: [
        { cle: 'minimum', type: 'nombre', label: 'Cadeaux d’au moins', min: 1, max: 100000 },
        { cle: 'maxParCadeau', type: 'nombre', label: 'Boulets par cadeau au plus', min: 1, max: 40 },
        { cle: 'maxEcran', type: 'nombre', label: 'Boulets à l’écran au plus', min: 5, max: 200 },
        { cle: 'position', type: 'choix', label: 'Canon', options: [['gauche', 'À gauche'], ['droite', 'À droite']] },
        { cle: 'puissance', type: 'nombre', label: 'Puissance', min: 40, max: 200, unite: '%' },
      ],
    },
    SECTION_APPARENCE_EFFET,
  ],
  actions: [
    {
      id: 'tirer',
      nom: 'Tirer',
      params: [
        { cle: 'cadeau', type: 'cadeau', label: 'Cadeau', defaut: null },
        { cle: 'nombre', type: 'nombre', label: 'Nombre', defaut: 8 },
      ],
    },
    { id: 'vider', nom: 'Vider', params: [] },
  ],
  creer(el, ctx) {
    const fx = cadreEffet(el, ctx);
    const doc = el.ownerDocument;
    const canon = CANON(doc);
    const style = doc.createElement('style');
    style.textContent = `.ef-canon { position: absolute; bottom: 0; width: calc(var(--u) * 26); pointer-events: none; }
.ef-canon svg { width: 100%; display: block; }
.ef-canon[data-cote="gauche"] { left: 1%; transform-origin: 35% 70%; }
.ef-canon[data-cote="droite"] { right: 1%; transform: scaleX(-1); }
.ef-canon .ef-tube { transform-origin: 42px 72px; transform: rotate(-38deg); }`;
    el.append(style, canon);
    const c = () => ctx.config;
    const placer = () => {
      canon.dataset.cote = c().position === 'droite' ? 'droite' : 'gauche';
    };
    placer();

    const tirerCadeaux = (gift, demande, evt) => {
      const n = place(demande, fx.scene.nombre, maximaEffet(TYPE, c()).ecran);
      noterLancer(fx.racine, n);
      if (!n) return;
      const l = ctx.largeur || 1;
      const h = ctx.hauteur || 1;
      const droite = c().position === 'droite';
      const k = fx.k();
      const x0 = droite ? l * 0.96 - 0.2 * h : l * 0.04 + 0.2 * h;
      const y0 = h - Math.min(l, h) * 0.2;
      const image = ctx.cadeau(gift);
      const force = borne(c().puissance, 40, 200, 100) / 100;
      const g = h * 1.5;
      for (let i = 0; i < n; i++) {
        // Portée visée entre 35 et 90 % de la largeur : v² = portée × g / sin(2θ).
        const angle = hasard(0.7, 1.05);
        const portee = l * hasard(0.35, 0.9) * force;
        const v = Math.sqrt((portee * g) / Math.sin(2 * angle));
        fx.scene.ajouter({
          forme: 'image', image, x: x0, y: y0, vx: (droite ? -1 : 1) * v * Math.cos(angle), vy: -v * Math.sin(angle),
          g, vie: 3.4, taille: Math.max(18, 110 * k * hasard(0.8, 1.2)), vr: hasard(-6, 6), age: -i * 0.09,
        });
      }
      canon.animate?.([{ translate: '0 0' }, { translate: `${droite ? 6 : -6}% 3%` }, { translate: '0 0' }], { duration: 260, iterations: Math.min(n, 6) });
      fx.nom(evt, droite ? l * 0.8 : l * 0.2, y0 - 0.25 * h);
    };

    // Démonstration : un premier tir tout de suite.
    if (ctx.demo) tirerCadeaux(ROSE, 6, null);
    return {
      evenement(e) {
        const q = quantiteEffet(TYPE, e, c());
        if (q) tirerCadeaux(e.gift, q.pieces, e);
      },
      commande(m) {
        if (m?.action === 'tirer') {
          const p = m.params && typeof m.params === 'object' ? m.params : {};
          const gift = p.cadeau && typeof p.cadeau === 'object' ? p.cadeau : m.evt?.gift || ROSE;
          tirerCadeaux(gift, Math.round(borne(p.nombre, 1, 100, 8)), m.evt);
        } else if (m?.action === 'vider') fx.scene.vider();
      },
      config: placer,
    };
  },
};
