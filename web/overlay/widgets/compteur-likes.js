// Compteur de likes : le total du live avec un cœur qui bat.
import { ACTIONS_COMPTEUR, creerCompteur, DEFAUT_COMPTEUR, habitsCompteur, sectionsCompteur } from '../lib/clas-compteur.js';

export default {
  type: 'compteur-likes',
  nom: 'Compteur de likes',
  categorie: 'compteurs',
  description: 'Le nombre de likes du live, qui roule à chaque like avec un cœur qui bat.',
  taille: { l: 520, h: 180 },
  defaut: { ...DEFAUT_COMPTEUR, libelle: 'Likes', icone: 'coeur' },
  skins: habitsCompteur('#ff5bd6', '#7a5cff'),
  reglages: sectionsCompteur(),
  actions: ACTIONS_COMPTEUR,
  creer(el, ctx) {
    return creerCompteur(el, ctx, {
      icone: 'coeur',
      bat: true,
      valeurInstantane: (d) => [d.live?.likes, d.live?.debut],
      evenement(moteur, e, c) {
        if (e.type !== 'like') return null;
        // En démonstration, les faux totaux sautent : seul le nombre compte.
        moteur.likes(e.likes, { sansTotal: c.demo });
        return {};
      },
    });
  },
};
