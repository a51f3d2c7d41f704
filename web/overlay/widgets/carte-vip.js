// Carte VIP (retirée) : les overlays faits avec elle se chargent encore et
// prennent leurs réglages ; en aperçu deux cartes d'exemple, en direct rien.
import { CSS_CARTE_SOBRE, panneauCarte } from '../lib/carte-sobre.js';
import { nombreSur } from '../lib/sur.js';

const rose = { id: 5655, name: 'Rose', coins: 1 };
const EXEMPLES = [
  {
    pseudo: 'lina.mp3', nom: 'Lina', photo: '', jeu: 'demo', jeuNom: 'Jeu de démonstration', win: 'Feu d’artifice', lose: 'Chute libre', choix: false,
    winCadeau: rose, winNombre: 1, loseCadeau: { id: 5827, name: 'Ice Cream Cone', coins: 1 }, loseNombre: 1,
    coeur: { cadeau: { id: 7934, name: 'Heart Me', coins: 1 }, quoi: 'win', nombre: 1, cine: 'Pluie de cœurs' },
    regles: [{ cadeau: { id: 5760, name: 'Finger Heart', coins: 5 }, action: 'Bombe', quantite: '3' }],
    likes: [{ tous: 100, action: 'Pluie de pièces', quantite: '' }],
  },
  {
    pseudo: 'theo_gaming', nom: 'Théo', photo: '', jeu: 'demo', jeuNom: 'Jeu de démonstration', win: 'Danse de la victoire', lose: '', choix: true,
    winCadeau: { id: 6064, name: 'GG', coins: 1 }, winNombre: 2, loseCadeau: null, loseNombre: 0, coeur: null,
    regles: [{ cadeau: { id: 5879, name: 'Doughnut', coins: 30 }, action: 'Boss', quantite: '1' }],
    likes: [],
  },
];

export default {
  type: 'carte-vip',
  nom: 'Carte VIP',
  categorie: 'engagement',
  description: 'La carte d’un VIP (retirée : elle ne réagit plus au live).',
  taille: { l: 800, h: 600 },
  cache: true,
  defaut: { couleur: '#f5c451', titre: 'VIP', maxLignes: 10, pied: 'Écris {mot} pour revoir ta carte', mot: '!overlay', police: 'Inter' },
  skins: [{ id: 'sobre', nom: 'Sobre', config: {} }],
  reglages: [
    {
      section: 'Carte',
      champs: [
        { cle: 'couleur', type: 'couleur', label: 'Couleur' },
        { cle: 'titre', type: 'texte', label: 'Titre', max: 30 },
        { cle: 'maxLignes', type: 'nombre', label: 'Lignes au plus', min: 1, max: 30 },
        { cle: 'mot', type: 'texte', label: 'Mot du chat', max: 30 },
        { cle: 'pied', type: 'texte', label: 'Pied', variables: ['mot'] },
        { cle: 'police', type: 'police', label: 'Police' },
      ],
    },
  ],
  actions: [{ id: 'cacher', nom: 'Cacher', params: [] }],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS_CARTE_SOBRE;
    const zone = doc.createElement('div');
    zone.className = 'cv';
    el.append(style, zone);
    // Aperçus seulement (galerie, éditeur) : en direct la carte ne montre rien.
    const apercu = ctx.demo || ctx.muet;
    let i = 0;
    let tic = 0;
    let cache = false;
    const poser = () => {
      if (!apercu || cache) return;
      const c = ctx.config;
      const p = panneauCarte(doc, ctx, EXEMPLES[i % EXEMPLES.length], {
        couleur: c.couleur, titre: c.titre, maxLignes: nombreSur(c.maxLignes, 10, 1, 30), pied: c.pied, mot: c.mot, policeNom: c.police,
      });
      const ancien = zone.firstElementChild;
      if (ancien) ancien.animate?.([{ opacity: 1 }, { opacity: 0, transform: 'translateY(-4%)' }], { duration: 380, fill: 'forwards' }).finished.then(() => ancien.remove(), () => ancien.remove());
      zone.appendChild(p);
      p.animate?.([{ opacity: 0, transform: 'translateY(6%)' }, { opacity: 1, transform: 'none' }], { duration: 480, easing: 'ease-out' });
    };
    const tourner = () => {
      i++;
      poser();
      tic = setTimeout(tourner, 6000);
    };
    if (apercu) {
      poser();
      tic = setTimeout(tourner, 6000);
    }
    ctx.surFin(() => clearTimeout(tic));
    return {
      commande(m) {
        if (m?.action !== 'cacher') return;
        cache = true;
        clearTimeout(tic);
        zone.replaceChildren();
      },
      config() {
        if (!apercu || cache) return;
        zone.replaceChildren();
        poser();
      },
    };
  },
};
