// Compteur de partages : les partages du live et le nom du dernier partageur.
import { ACTIONS_COMPTEUR, creerCompteur, DEFAUT_COMPTEUR, habitsCompteur, sectionsCompteur } from '../lib/clas-compteur.js';

export default {
  type: 'compteur-partages',
  nom: 'Compteur de partages',
  categorie: 'compteurs',
  description: 'Les partages du live, avec le nom de celui qui vient de partager.',
  taille: { l: 520, h: 200 },
  defaut: { ...DEFAUT_COMPTEUR, libelle: 'Partages', icone: 'partage', texteExtra: '{pseudo} a partagé !', couleurAccent: '#2fe39a', couleurAccent2: '#3ee6ff' },
  skins: habitsCompteur('#2fe39a', '#3ee6ff'),
  reglages: sectionsCompteur({ extra: true }),
  actions: ACTIONS_COMPTEUR,
  creer(el, ctx) {
    return creerCompteur(el, ctx, {
      icone: 'partage',
      extra: true,
      valeurInstantane: (d) => [d.live?.partages, d.live?.debut],
      evenement(moteur, e) {
        if (e.type !== 'share') return null;
        moteur.ajouter(1);
        return { user: e.user };
      },
    });
  },
};
