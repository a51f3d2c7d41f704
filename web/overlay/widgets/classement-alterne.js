// Classements en alternance : deux classements montrés tour à tour.
import { ACTIONS_ALTERNE, CHAMP_TRANSITION, creerAlterne, DEFAUT_LISTE, habitsListe, SOURCES_TOUTES, sectionsListe } from '../lib/clas-liste.js';

const sections = sectionsListe({ source: false });
sections[0].champs.splice(
  0,
  2,
  { cle: 'source1', type: 'liste', label: 'Premier classement', options: SOURCES_TOUTES },
  { cle: 'titre1', type: 'texte', label: 'Son titre', max: 50 },
  { cle: 'source2', type: 'liste', label: 'Second classement', options: SOURCES_TOUTES },
  { cle: 'titre2', type: 'texte', label: 'Son titre', max: 50 },
  { cle: 'duree', type: 'nombre', label: 'Durée de chacun', min: 3, max: 120, unite: 's' },
  CHAMP_TRANSITION,
  { cle: 'afficherTitre', type: 'interrupteur', label: 'Afficher le titre' },
);

export default {
  type: 'classement-alterne',
  nom: 'Classements en alternance',
  categorie: 'classements',
  description: 'Deux classements montrés tour à tour, par exemple les points et les likes du live.',
  taille: { l: 460, h: 520 },
  defaut: { ...DEFAUT_LISTE, source1: 'live', titre1: 'Top donateurs du live', source2: 'liveLikes', titre2: 'Top likes du live', duree: 10, transition: 'fondu' },
  skins: habitsListe(),
  reglages: sections,
  actions: ACTIONS_ALTERNE,
  creer: (el, ctx) =>
    creerAlterne(el, ctx, (c) => [
      { source: c.source1 || 'live', titre: c.titre1 },
      { source: c.source2 || 'liveLikes', titre: c.titre2 },
    ]),
};
