// Top cadeau et top combo : le plus gros cadeau et la plus longue série tour à tour.
import { creerTop, DEFAUT_TOP, HABITS_TOP, sectionsTop } from '../lib/eng-top.js';

export default {
  type: 'top-alterne',
  nom: 'Top cadeau et top combo',
  categorie: 'engagement',
  description: 'Le plus gros cadeau et la plus longue série du live, tour à tour.',
  taille: { l: 360, h: 360 },
  defaut: { ...DEFAUT_TOP, dureeFace: 6, transition: 'retournement', dureeTransition: 900 },
  skins: HABITS_TOP,
  reglages: sectionsTop(['cadeau', 'combo'], [
    { cle: 'dureeFace', type: 'nombre', label: 'Durée de chaque face', min: 2, max: 60, unite: 's' },
    { cle: 'transition', type: 'choix', label: 'Passage', options: [['retournement', 'Retournement'], ['aucune', 'Aucun']] },
    { cle: 'dureeTransition', type: 'nombre', label: 'Durée du passage', min: 100, max: 3000, pas: 50, unite: 'ms', si: { cle: 'transition', egal: 'retournement' } },
  ]),
  actions: [{ id: 'suivant', nom: 'Face suivante', params: [] }],
  creer: (el, ctx) => creerTop(el, ctx, { faces: ['cadeau', 'combo'], tour: true }),
};
