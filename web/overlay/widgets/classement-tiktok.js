// Classement du live en liste longue : 10 à 20 spectateurs, serrés.
import { ACTIONS_LISTE, creerListe, DEFAUT_LISTE, habitsListe, SOURCES_TOUTES, sectionsListe } from '../lib/clas-liste.js';

export default {
  type: 'classement-tiktok',
  nom: 'Classement du live (liste longue)',
  categorie: 'classements',
  description: 'Une liste serrée de 10 à 20 spectateurs du live.',
  taille: { l: 420, h: 760 },
  defaut: { ...DEFAUT_LISTE, source: 'live', titre: 'Classement du live', lignes: 15, jauge: false, formePhoto: 'rond', tailleLignes: 85 },
  skins: habitsListe(),
  reglages: sectionsListe({ sources: SOURCES_TOUTES, min: 10, max: 20 }),
  actions: ACTIONS_LISTE,
  creer: (el, ctx) => creerListe(el, ctx).instance,
};
