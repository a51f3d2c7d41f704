// Top donateurs : les meilleurs donateurs en points, avec podium et photos.
import { ACTIONS_LISTE, creerListe, DEFAUT_LISTE, habitsListe, sectionsListe } from '../lib/clas-liste.js';

export default {
  type: 'classement-points',
  nom: 'Top donateurs',
  categorie: 'classements',
  description: 'Les meilleurs donateurs en points, avec le podium et les photos.',
  taille: { l: 460, h: 520 },
  defaut: { ...DEFAUT_LISTE, source: 'points', titre: 'Top donateurs', lignes: 5 },
  skins: habitsListe(),
  reglages: sectionsListe({ min: 3, max: 10 }),
  actions: ACTIONS_LISTE,
  creer: (el, ctx) => creerListe(el, ctx).instance,
};
