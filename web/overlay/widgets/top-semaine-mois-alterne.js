// Top semaine / mois en alternance : la semaine puis le mois, chacun avec le
// temps avant sa fin.
import { ACTIONS_ALTERNE, CHAMP_TRANSITION, creerAlterne, DEFAUT_LISTE, habitsListe, sectionsListe } from '../lib/clas-liste.js';

const sections = sectionsListe({ source: false });
sections[0].champs.splice(
  0,
  2,
  { cle: 'titreSemaine', type: 'texte', label: 'Titre de la semaine', max: 50 },
  { cle: 'titreMois', type: 'texte', label: 'Titre du mois', max: 50 },
  { cle: 'duree', type: 'nombre', label: 'Durée de chacun', min: 3, max: 120, unite: 's' },
  CHAMP_TRANSITION,
  { cle: 'afficherTitre', type: 'interrupteur', label: 'Afficher le titre' },
);

export default {
  type: 'top-semaine-mois-alterne',
  nom: 'Top semaine / mois en alternance',
  categorie: 'classements',
  description: 'Les meilleurs donateurs de la semaine puis du mois, tour à tour.',
  taille: { l: 460, h: 520 },
  defaut: { ...DEFAUT_LISTE, titreSemaine: 'Top de la semaine', titreMois: 'Top du mois', sousTitre: 'fin dans {fin}', duree: 12, transition: 'retournement', iconeTitre: 'trophee' },
  skins: habitsListe(),
  reglages: sections,
  actions: ACTIONS_ALTERNE,
  creer: (el, ctx) =>
    creerAlterne(el, ctx, (c) => [
      { source: 'semaine', titre: c.titreSemaine },
      { source: 'mois', titre: c.titreMois },
    ]),
};
