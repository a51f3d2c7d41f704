// Compteur d'abonnés : les nouveaux abonnés du live (ou le total du compte) et
// le nom du dernier pendant 5 s.
import { ACTIONS_COMPTEUR, creerCompteur, DEFAUT_COMPTEUR, habitsCompteur, sectionsCompteur } from '../lib/clas-compteur.js';

const cle = (config) => (config.source === 'total' ? 'abonnesTotal' : 'followers');

export default {
  type: 'compteur-followers',
  nom: 'Compteur d’abonnés',
  categorie: 'compteurs',
  description: 'Les nouveaux abonnés du live, ou le total du compte, avec le nom du dernier venu.',
  taille: { l: 520, h: 200 },
  defaut: { ...DEFAUT_COMPTEUR, libelle: 'Abonnés', icone: 'personne', source: 'live', texteExtra: 'Merci {pseudo} !', couleurAccent: '#3ee6ff', couleurAccent2: '#7a5cff' },
  skins: habitsCompteur('#3ee6ff', '#7a5cff'),
  reglages: sectionsCompteur({ extra: true, source: true }),
  actions: ACTIONS_COMPTEUR,
  creer(el, ctx) {
    return creerCompteur(el, ctx, {
      icone: 'personne',
      extra: true,
      source: cle,
      valeurInstantane: (d, config) => [d.live?.[cle(config)], d.live?.debut],
      evenement(moteur, e) {
        if (e.type !== 'follow') return null;
        moteur.ajouter(1);
        return { user: e.user };
      },
    });
  },
};
