// Top de la semaine : les donateurs de la semaine, et le temps avant la fin.
import { ACTIONS_LISTE, creerListe, DEFAUT_LISTE, habitsListe, sectionsListe } from '../lib/clas-liste.js';

export default {
  type: 'top-semaine',
  nom: 'Top de la semaine',
  categorie: 'classements',
  description: 'Les meilleurs donateurs de la semaine, avec le temps avant la fin.',
  taille: { l: 460, h: 520 },
  defaut: { ...DEFAUT_LISTE, source: 'semaine', titre: 'Top de la semaine', sousTitre: 'fin dans {fin}', iconeTitre: 'trophee' },
  skins: habitsListe(),
  reglages: sectionsListe({ source: false }),
  actions: ACTIONS_LISTE,
  creer: (el, ctx) => creerListe(el, ctx, { source: () => 'semaine' }).instance,
};
