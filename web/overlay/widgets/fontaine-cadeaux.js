// Fontaine de cadeaux : les cadeaux reçus jaillissent du bas, retombent et
// rebondissent, plus nombreux pour les gros cadeaux.
import { borne } from '../lib/clas-outils.js';
import { cadreEffet, DEFAUT_EFFET, hasard, HABITS_EFFET, maximaEffet, noterLancer, place, quantiteEffet, SECTION_APPARENCE_EFFET } from '../lib/eng-effets.js';

const TYPE = 'fontaine-cadeaux';
const ROSE = Object.freeze({ name: 'Rose', coins: 1 });

// Ce que lance la commande : ses paramètres, sinon le cadeau de l'événement
// et son nombre, sinon une Rose et 10.
export function lancerFontaine(m) {
  const p = m?.params && typeof m.params === 'object' ? m.params : {};
  if (p.cadeau && typeof p.cadeau === 'object') return { gift: p.cadeau, nombre: Math.round(borne(p.nombre, 1, 100, 15)) };
  if (m?.evt?.gift) return { gift: m.evt.gift, nombre: Math.round(borne(m.evt.gift.count, 1, 100, 1)) };
  return { gift: ROSE, nombre: 10 };
}

export default {
  type: TYPE,
  nom: 'Fontaine de cadeaux',
  categorie: 'engagement',
  description: 'Les cadeaux reçus jaillissent du bas de l’écran, retombent et rebondissent.',
  taille: { l: 1280, h: 720 },
  defaut: { ...DEFAUT_EFFET, minimum: 1, maxParCadeau: 20, maxEcran: 80, rebond: 45, hauteur: 80 },
  skins: HABITS_EFFET,
  reglages: [
    {
      section: 'Fontaine',
      champs: [
        { cle: 'minimum', type: 'nombre', label: 'Cadeaux d’au moins', min: 1, max: 100000 },
        { cle: 'maxParCadeau', type: 'nombre', label: 'Cadeaux jaillis par cadeau au plus', min: 1, max: 60 },
        { cle: 'maxEcran', type: 'nombre', label: 'Cadeaux à l’écran au plus', min: 5, max: 300 },
        { cle: 'hauteur', type: 'nombre', label: 'Hauteur du jet', min: 20, max: 100, unite: '%' },
        { cle: 'rebond', type: 'nombre', label: 'Rebond', min: 0, max: 90, unite: '%' },
      ],
    },
    SECTION_APPARENCE_EFFET,
  ],
  actions: [
    {
      id: 'lancer',
      nom: 'Lancer',
      params: [
        { cle: 'cadeau', type: 'cadeau', label: 'Cadeau', defaut: null },
        { cle: 'nombre', type: 'nombre', label: 'Nombre', defaut: 15 },
      ],
    },
    { id: 'vider', nom: 'Vider', params: [] },
  ],
  creer(el, ctx) {
    const fx = cadreEffet(el, ctx);
    const c = () => ctx.config;
    const jaillir = (gift, demande, evt) => {
      const n = place(demande, fx.scene.nombre, maximaEffet(TYPE, c()).ecran);
      noterLancer(fx.racine, n);
      if (!n) return;
      const l = ctx.largeur || 1;
      const h = ctx.hauteur || 1;
      const k = fx.k();
      const g = h * 2.2;
      const haut = h * (borne(c().hauteur, 20, 100, 80) / 100);
      const image = ctx.cadeau(gift);
      const sol = borne(c().rebond, 0, 90, 45) / 100;
      for (let i = 0; i < n; i++) {
        const v = Math.sqrt(2 * g * haut * hasard(0.55, 1));
        fx.scene.ajouter({
          forme: 'image', image, x: l / 2 + hasard(-0.04, 0.04) * l, y: h + 20, vx: hasard(-0.42, 0.42) * l, vy: -v,
          g, sol, vie: hasard(3.2, 4.2), taille: Math.max(18, 100 * k * hasard(0.8, 1.2)), vr: hasard(-5, 5), age: -i * 0.05,
        });
      }
      fx.nom(evt, l / 2, h * 0.3);
    };
    if (ctx.demo) jaillir(ROSE, 10, null);
    return {
      evenement(e) {
        const q = quantiteEffet(TYPE, e, c());
        if (q) jaillir(e.gift, q.pieces, e);
      },
      commande(m) {
        if (m?.action === 'lancer') {
          const { gift, nombre } = lancerFontaine(m);
          jaillir(gift, nombre, m.evt);
        } else if (m?.action === 'vider') fx.scene.vider();
      },
    };
  },
};
