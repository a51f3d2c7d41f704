// Top du mois : les donateurs du mois, et le temps avant la fin.
import { ACTIONS_LISTE, creerListe, DEFAUT_LISTE, habitsListe, sectionsListe } from '../lib/clas-liste.js';

export default {
  type: 'top-mois',
  nom: 'Top du mois',
  categorie: 'classements',
  description: 'Les meilleurs donateurs du mois, avec le temps avant la fin.',
  taille: { l: 460, h: 520 },
  defaut: { ...DEFAUT_LISTE, source: 'mois', titre: 'Top du mois', sousTitre: 'fin dans {fin}', iconeTitre: 'trophee' },
  skins: habitsListe(),
  reglages: sectionsListe({ source: false }),
  actions: ACTIONS_LISTE,
  creer: (el, ctx) => creerListe(el, ctx, { source: () => 'mois' }).instance,
};
