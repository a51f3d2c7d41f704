// Feu d'artifice : des fusées par cadeau, plus nombreuses et plus grosses pour
// les gros cadeaux, avec l'image du cadeau au cœur de la gerbe.
import { borne } from '../lib/clas-outils.js';
import { cadreEffet, DEFAUT_EFFET, hasard, HABITS_EFFET, maximaEffet, noterLancer, place, quantiteEffet, SECTION_APPARENCE_EFFET, tirer } from '../lib/eng-effets.js';

const TYPE = 'feu-artifice';
export const FORMES = Object.freeze(['pivoine', 'anneau', 'coeur', 'etoile', 'saule']);

// Directions (unités) d'une gerbe de `n` étincelles selon sa forme.
export function directionsGerbe(forme, n) {
  const r = [];
  for (let i = 0; i < n; i++) {
    const t = (i / n) * Math.PI * 2;
    if (forme === 'anneau') r.push([Math.cos(t), Math.sin(t)]);
    else if (forme === 'coeur') {
      const x = 16 * Math.sin(t) ** 3;
      const y = -(13 * Math.cos(t) - 5 * Math.cos(2 * t) - 2 * Math.cos(3 * t) - Math.cos(4 * t));
      r.push([x / 17, y / 17]);
    } else if (forme === 'etoile') {
      const q = 0.55 + 0.45 * Math.abs(Math.cos((t * 5) / 2));
      r.push([Math.cos(t) * q, Math.sin(t) * q]);
    } else {
      const a = Math.random() * Math.PI * 2;
      const q = Math.sqrt(Math.random());
      r.push([Math.cos(a) * q, Math.sin(a) * q]);
    }
  }
  return r;
}

export default {
  type: TYPE,
  nom: 'Feu d’artifice',
  categorie: 'engagement',
  description: 'Un feu d’artifice par cadeau, plus grand pour les gros cadeaux.',
  taille: { l: 1280, h: 720 },
  defaut: { ...DEFAUT_EFFET, minimum: 1, forme: 'hasard', maxFusees: 6, maxParticules: 150, maxEcran: 600 },
  skins: HABITS_EFFET,
  reglages: [
    {
      section: 'Fusées',
      champs: [
        { cle: 'minimum', type: 'nombre', label: 'Cadeaux d’au moins', min: 1, max: 100000 },
        { cle: 'forme', type: 'choix', label: 'Forme', options: [['hasard', 'Au hasard'], ['pivoine', 'Pivoine'], ['anneau', 'Anneau'], ['coeur', 'Cœur'], ['etoile', 'Étoile'], ['saule', 'Saule']] },
        { cle: 'maxFusees', type: 'nombre', label: 'Fusées par cadeau au plus', min: 1, max: 12 },
        { cle: 'maxParticules', type: 'nombre', label: 'Étincelles par fusée au plus', min: 10, max: 400 },
        { cle: 'maxEcran', type: 'nombre', label: 'Étincelles à l’écran au plus', min: 50, max: 2000 },
      ],
    },
    SECTION_APPARENCE_EFFET,
  ],
  actions: [
    {
      id: 'lancer',
      nom: 'Lancer',
      params: [
        { cle: 'nombre', type: 'nombre', label: 'Fusées', defaut: 5 },
        { cle: 'forme', type: 'choix', label: 'Forme', options: [['', 'Celle des réglages'], ...FORMES.map((f) => [f, f])], defaut: '' },
      ],
    },
    { id: 'arreter', nom: 'Arrêter', params: [] },
  ],
  creer(el, ctx) {
    const fx = cadreEffet(el, ctx);
    const c = () => ctx.config;

    const gerbe = (x, y, forme, n, image, k, evt) => {
      const m = maximaEffet(TYPE, c());
      const nb = place(n, fx.scene.nombre, m.ecran);
      const couleurs = fx.palette();
      const couleur = tirer(couleurs);
      const saule = forme === 'saule';
      const vitesse = (saule ? 380 : 520) * k * hasard(0.85, 1.15) * (0.7 + nb / m.particules / 2);
      const pieces = directionsGerbe(forme, nb).map(([dx, dy], i) => ({
        forme: saule ? 'trait' : 'rond', x, y, vx: dx * vitesse, vy: dy * vitesse, g: (saule ? 160 : 90) * k * 2,
        frein: 1.6, vie: saule ? hasard(1.8, 2.4) : hasard(1.1, 1.6), taille: Math.max(3, 10 * k), couleur: i % 5 ? couleur : '#ffffff',
        vr: saule ? 0 : hasard(-3, 3),
      }));
      if (image) pieces.push({ forme: 'image', image, x, y, vx: 0, vy: 0, vie: 1.3, taille: Math.max(24, 130 * k), g: 20 });
      if (c().afficherNom && evt?.user) fx.nom(evt, x, y + 120 * k);
      return pieces;
    };

    const lancer = (fusees, particules, forme, gift, evt) => {
      const m = maximaEffet(TYPE, c());
      const n = Math.max(0, Math.min(20, Math.floor(Number(fusees) || 0)));
      noterLancer(fx.racine, n);
      const l = ctx.largeur || 1;
      const h = ctx.hauteur || 1;
      const k = fx.k();
      const image = gift ? ctx.cadeau(gift) : '';
      for (let i = 0; i < n; i++) {
        const f = FORMES.includes(forme) ? forme : tirer(FORMES);
        const x = l * hasard(0.15, 0.85);
        const haut = h * hasard(0.18, 0.45);
        const g = 700 * k * 2;
        const vy = -Math.sqrt(2 * g * (h - haut));
        fx.scene.ajouter({
          forme: 'rond', x, y: h, vx: hasard(-30, 30) * k, vy, g, vie: -vy / g, taille: Math.max(4, 11 * k), couleur: '#ffe45c', age: -i * 0.28,
          fin: (p) => (p.age >= p.vie ? gerbe(p.x, p.y, f, Math.min(particules, m.particules), i === 0 ? image : '', k, i === 0 ? evt : null) : []),
        });
      }
    };

    if (ctx.demo) lancer(3, 90, c().forme, null, null);
    return {
      evenement(e) {
        const q = quantiteEffet(TYPE, e, c());
        if (q) lancer(q.fusees, q.particules, c().forme, e.gift, e);
      },
      commande(m) {
        if (m?.action === 'lancer') {
          const p = m.params && typeof m.params === 'object' ? m.params : {};
          const mx = maximaEffet(TYPE, c());
          lancer(Math.round(borne(p.nombre, 1, 20, 5)), mx.particules, p.forme || c().forme, m.evt?.gift, m.evt);
        } else if (m?.action === 'arreter') fx.scene.vider();
      },
    };
  },
};
