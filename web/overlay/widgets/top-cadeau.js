// Top cadeau : le plus gros cadeau du live qui flotte dans une sphère de verre.
import { creerTop, DEFAUT_TOP, HABITS_TOP, sectionsTop } from '../lib/eng-top.js';

export default {
  type: 'top-cadeau',
  nom: 'Top cadeau',
  categorie: 'engagement',
  description: 'Le plus gros cadeau du live, qui flotte dans une sphère de verre.',
  taille: { l: 360, h: 360 },
  defaut: { ...DEFAUT_TOP },
  skins: HABITS_TOP,
  reglages: sectionsTop(['cadeau']),
  actions: [],
  creer: (el, ctx) => creerTop(el, ctx, { faces: ['cadeau'] }),
};
