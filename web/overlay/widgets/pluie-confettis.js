// Pluie de confettis : des confettis pour chaque cadeau, abonné ou abonnement
// choisi, plus nombreux pour les gros cadeaux.
import { borne } from '../lib/clas-outils.js';
import { cadreEffet, DEFAUT_EFFET, hasard, HABITS_EFFET, maximaEffet, noterLancer, place, quantiteEffet, SECTION_APPARENCE_EFFET, tirer } from '../lib/eng-effets.js';

const TYPE = 'pluie-confettis';
// Les styles : couleurs (null : celles de l'habit) et formes des pièces.
export const STYLES = Object.freeze({
  classique: { couleurs: null, formes: ['rect', 'rect', 'rond'] },
  dore: { couleurs: ['#ffd700', '#ffe45c', '#f7b733', '#fff4c2'], formes: ['rect', 'etoile'] },
  'arc-en-ciel': { couleurs: ['#ff3b3b', '#ff9f1c', '#ffe45c', '#2fe39a', '#3ee6ff', '#7a5cff'], formes: ['rect', 'rond'] },
  neige: { couleurs: ['#ffffff', '#e8f4ff', '#cfe8ff'], formes: ['rond'] },
  coeurs: { couleurs: ['#ff5bd6', '#ff3b6b', '#ff9ad5'], formes: ['coeur'] },
  etoiles: { couleurs: ['#ffe45c', '#ffffff', '#3ee6ff'], formes: ['etoile'] },
});

export default {
  type: TYPE,
  nom: 'Pluie de confettis',
  categorie: 'engagement',
  description: 'Une pluie de confettis pour chaque cadeau, nouvel abonné ou abonnement.',
  taille: { l: 1280, h: 720 },
  defaut: { ...DEFAUT_EFFET, afficherNom: false, sur: { cadeaux: true, follows: true, abonnements: true }, minimum: 1, style: 'classique', maxParEvenement: 220, maxEcran: 400 },
  skins: HABITS_EFFET,
  reglages: [
    {
      section: 'Confettis',
      champs: [
        { cle: 'sur.cadeaux', type: 'interrupteur', label: 'Cadeaux' },
        { cle: 'minimum', type: 'nombre', label: 'Cadeaux d’au moins', min: 1, max: 100000, si: 'sur.cadeaux' },
        { cle: 'sur.follows', type: 'interrupteur', label: 'Nouveaux abonnés' },
        { cle: 'sur.abonnements', type: 'interrupteur', label: 'Abonnements' },
        { cle: 'style', type: 'choix', label: 'Style', options: [['classique', 'Classique'], ['dore', 'Doré'], ['arc-en-ciel', 'Arc-en-ciel'], ['neige', 'Neige'], ['coeurs', 'Cœurs'], ['etoiles', 'Étoiles']] },
        { cle: 'maxParEvenement', type: 'nombre', label: 'Confettis par événement au plus', min: 10, max: 600 },
        { cle: 'maxEcran', type: 'nombre', label: 'Confettis à l’écran au plus', min: 50, max: 1500 },
      ],
    },
    SECTION_APPARENCE_EFFET,
  ],
  actions: [
    {
      id: 'lancer',
      nom: 'Lancer',
      params: [
        { cle: 'quantite', type: 'nombre', label: 'Quantité', defaut: 100 },
        { cle: 'style', type: 'choix', label: 'Style', options: [['', 'Celui des réglages'], ...Object.keys(STYLES).map((s) => [s, s])], defaut: '' },
      ],
    },
    { id: 'arreter', nom: 'Arrêter', params: [] },
  ],
  creer(el, ctx) {
    const fx = cadreEffet(el, ctx);
    const c = () => ctx.config;
    const pleuvoir = (demande, style, evt) => {
      const n = place(demande, fx.scene.nombre, maximaEffet(TYPE, c()).ecran);
      noterLancer(fx.racine, n);
      if (!n) return;
      const l = ctx.largeur || 1;
      const h = ctx.hauteur || 1;
      const k = Math.max(0.4, fx.k());
      const s = STYLES[style] || STYLES[c().style] || STYLES.classique;
      const couleurs = s.couleurs || fx.palette();
      for (let i = 0; i < n; i++) {
        const forme = tirer(s.formes);
        fx.scene.ajouter({
          forme, x: hasard(0, 1) * l, y: -hasard(10, 0.25 * h), age: -hasard(0, 0.8), vx: hasard(-40, 40) * k, vy: hasard(0.18, 0.32) * h, g: 30 * k, frein: 0.2,
          onde: { a: hasard(20, 60) * k, f: hasard(2, 5), p: hasard(0, 6) }, vie: hasard(3.6, 5.2), taille: Math.max(5, (forme === 'rect' ? 22 : 18) * k * hasard(0.7, 1.3)),
          couleur: tirer(couleurs), vr: hasard(-5, 5), battement: hasard(5, 12),
        });
      }
      fx.nom(evt, l / 2, h * 0.4);
    };
    if (ctx.demo) pleuvoir(120, c().style, null);
    return {
      evenement(e) {
        const q = quantiteEffet(TYPE, e, c());
        if (q) pleuvoir(q.pieces, c().style, e);
      },
      commande(m) {
        if (m?.action === 'lancer') pleuvoir(Math.round(borne(m.params?.quantite, 1, 1500, 100)), m.params?.style, m.evt);
        else if (m?.action === 'arreter') fx.scene.vider();
      },
    };
  },
};
