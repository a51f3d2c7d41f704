// Records de la campagne : le meilleur cadeau et la plus longue série du live
// côte à côte, avec « NOUVEAU RECORD ! ».
import { creerTop, DEFAUT_TOP, HABITS_TOP, sectionsTop } from '../lib/eng-top.js';

export default {
  type: 'records-campagne',
  nom: 'Records de la campagne',
  categorie: 'compteurs',
  description: 'Le meilleur cadeau et la plus longue série du live, côte à côte.',
  taille: { l: 720, h: 340 },
  defaut: { ...DEFAUT_TOP, texteNouveau: 'NOUVEAU RECORD !', son: '', volume: 80 },
  skins: HABITS_TOP,
  reglages: sectionsTop(['cadeau', 'combo'], [
    { cle: 'texteNouveau', type: 'texte', label: 'Texte d’un nouveau record', max: 40 },
    { cle: 'son', type: 'son', label: 'Son d’un nouveau record' },
    { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 100, unite: '%', si: 'son' },
  ]),
  actions: [{ id: 'feter', nom: 'Fêter', params: [] }],
  creer: (el, ctx) => creerTop(el, ctx, { faces: ['cadeau', 'combo'], nouveau: true }),
};
