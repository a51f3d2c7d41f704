// Fontaine de cœurs : des cœurs qui montent à chaque lot de likes.
import { borne } from '../lib/clas-outils.js';
import { cadreEffet, DEFAUT_EFFET, hasard, HABITS_EFFET, maximaEffet, noterLancer, place, quantiteEffet, SECTION_APPARENCE_EFFET, tirer } from '../lib/eng-effets.js';
import { couleurSure } from '../lib/sur.js';

const TYPE = 'fontaine-coeurs';

export default {
  type: TYPE,
  nom: 'Fontaine de cœurs',
  categorie: 'engagement',
  description: 'Des cœurs qui montent à chaque lot de likes.',
  taille: { l: 480, h: 720 },
  defaut: { ...DEFAUT_EFFET, afficherNom: false, likesParCoeur: 1, maxParLot: 25, maxEcran: 100, position: 'centre', couleur: '' },
  skins: HABITS_EFFET,
  reglages: [
    {
      section: 'Cœurs',
      champs: [
        { cle: 'likesParCoeur', type: 'nombre', label: 'Un cœur tous les … likes', min: 1, max: 100 },
        { cle: 'maxParLot', type: 'nombre', label: 'Cœurs par lot au plus', min: 1, max: 60 },
        { cle: 'maxEcran', type: 'nombre', label: 'Cœurs à l’écran au plus', min: 10, max: 400 },
        { cle: 'position', type: 'choix', label: 'Départ', options: [['gauche', 'À gauche'], ['centre', 'Au centre'], ['droite', 'À droite'], ['partout', 'Partout']] },
        { cle: 'couleur', type: 'couleur', label: 'Couleur (vide : celles de l’habit)' },
      ],
    },
    SECTION_APPARENCE_EFFET,
  ],
  actions: [
    { id: 'lancer', nom: 'Lancer', params: [{ cle: 'nombre', type: 'nombre', label: 'Cœurs', defaut: 20 }] },
    { id: 'vider', nom: 'Vider', params: [] },
  ],
  creer(el, ctx) {
    const fx = cadreEffet(el, ctx);
    const c = () => ctx.config;
    const monter = (demande, evt) => {
      const n = place(demande, fx.scene.nombre, maximaEffet(TYPE, c()).ecran);
      noterLancer(fx.racine, n);
      if (!n) return;
      const l = ctx.largeur || 1;
      const h = ctx.hauteur || 1;
      const k = Math.max(0.35, fx.k());
      const x0 = { gauche: 0.15, droite: 0.85, partout: -1 }[c().position] ?? 0.5;
      const unie = couleurSure(c().couleur, '');
      for (let i = 0; i < n; i++) {
        fx.scene.ajouter({
          forme: 'coeur', x: x0 < 0 ? hasard(0.05, 0.95) * l : l * x0 + hasard(-0.06, 0.06) * l, y: h + 10, vx: hasard(-20, 20), vy: -h * hasard(0.28, 0.42),
          onde: { a: hasard(30, 70) * k, f: hasard(2, 4), p: hasard(0, 6) }, vie: hasard(2.4, 3.4), taille: Math.max(12, 56 * k * hasard(0.7, 1.3)),
          couleur: unie || tirer(fx.palette()), vr: 0, rot: hasard(-0.3, 0.3), age: -i * 0.06,
        });
      }
      fx.nom(evt, l * (x0 < 0 ? 0.5 : x0), h * 0.75);
    };
    if (ctx.demo) monter(15, null);
    return {
      evenement(e) {
        const q = quantiteEffet(TYPE, e, c());
        if (q) monter(q.pieces, e);
      },
      commande(m) {
        if (m?.action === 'lancer') monter(Math.round(borne(m.params?.nombre, 1, 200, 20)), m.evt);
        else if (m?.action === 'vider') fx.scene.vider();
      },
    };
  },
};
