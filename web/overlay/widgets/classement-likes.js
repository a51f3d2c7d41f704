// Top likes : ceux qui likent le plus.
import { ACTIONS_LISTE, creerListe, DEFAUT_LISTE, habitsListe, sectionsListe } from '../lib/clas-liste.js';

export default {
  type: 'classement-likes',
  nom: 'Top likes',
  categorie: 'classements',
  description: 'Ceux qui likent le plus, en direct ou depuis toujours.',
  taille: { l: 460, h: 520 },
  defaut: { ...DEFAUT_LISTE, source: 'liveLikes', titre: 'Top likes', iconeTitre: 'coeur', uniteTexte: 'likes', couleurAccent: '#ff5bd6', couleurAccent2: '#7a5cff' },
  skins: habitsListe(),
  reglages: sectionsListe({ sources: [['liveLikes', 'Likes de ce live'], ['likes', 'Likes depuis toujours']], min: 3, max: 10 }),
  actions: ACTIONS_LISTE,
  creer: (el, ctx) => creerListe(el, ctx).instance,
};
