// Top combo : la plus longue série du live, le cadeau et son nombre.
import { creerTop, DEFAUT_TOP, HABITS_TOP, sectionsTop } from '../lib/eng-top.js';

export default {
  type: 'top-combo',
  nom: 'Top combo',
  categorie: 'engagement',
  description: 'La plus longue série du live : le cadeau et son nombre.',
  taille: { l: 360, h: 360 },
  defaut: { ...DEFAUT_TOP, couleurAccent: '#ff5bd6' },
  skins: HABITS_TOP,
  reglages: sectionsTop(['combo']),
  actions: [],
  creer: (el, ctx) => creerTop(el, ctx, { faces: ['combo'] }),
};
