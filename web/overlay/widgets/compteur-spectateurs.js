// Compteur de spectateurs : les spectateurs en ce moment, avec un point rouge
// « EN DIRECT » qui palpite. Il suit chaque instantané, même à la baisse.
import { ACTIONS_COMPTEUR, creerCompteur, DEFAUT_COMPTEUR, habitsCompteur, sectionsCompteur } from '../lib/clas-compteur.js';

export default {
  type: 'compteur-spectateurs',
  nom: 'Compteur de spectateurs',
  categorie: 'compteurs',
  description: 'Le nombre de spectateurs en ce moment, avec un point rouge « EN DIRECT ».',
  taille: { l: 520, h: 200 },
  defaut: { ...DEFAUT_COMPTEUR, libelle: 'Spectateurs', icone: 'oeil', direct: true, bulle: false, particules: false, couleurAccent: '#ff5470', couleurAccent2: '#ffb36b' },
  skins: habitsCompteur('#ff5470', '#ffb36b'),
  reglages: sectionsCompteur({ direct: true }),
  actions: ACTIONS_COMPTEUR.filter((a) => a.id === 'feter'),
  creer(el, ctx) {
    return creerCompteur(el, ctx, {
      icone: 'oeil',
      monotone: false,
      direct: true,
      valeurInstantane: (d) => [d.live?.spectateurs, d.live?.debut],
      evenement(moteur, e) {
        if (e.type !== 'viewers') return null;
        moteur.fixer(e.viewers);
        return {};
      },
    });
  },
};
