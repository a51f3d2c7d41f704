// Planche de cadeaux : colonnes, tableaux, rangées WIN / LOSE avec les images
// et les textes du streamer, dessinés sur une toile à la taille de l'écran du
// live ; une case s'allume sur son cadeau, un abonnement ou des likes. Une
// planche peut en enchaîner d'autres, chargées seules (`seul=1`).
import { contextePage, tourPlanche, vueTour } from '../lib/enchainement-vue.js';
import { casesAllumees, dessinerPlanche, miseEnPage, modele } from '../lib/planche.js';

// Les cadeaux dessinés pour SOLK (sous /img/cadeaux/) : les modèles de la
// démonstration les prennent, sans attendre le catalogue.
const CATALOGUE_LOCAL = [
  ['Rose', 'Rose', 1, 5655, 'rose'], ['GG', 'GG', 1, 6064, 'gg'], ['Cœur', 'Heart Me', 1, 7934, 'coeur'],
  ['Cornet de glace', 'Ice Cream Cone', 1, 5827, 'cornet-de-glace'], ['Cœur avec les doigts', 'Finger Heart', 5, 5487, 'coeur-avec-les-doigts'],
  ['Parfum', 'Perfume', 20, 5658, 'parfum'], ['Beignet', 'Doughnut', 30, 5879, 'beignet'], ['Confettis', 'Confetti', 100, 5585, 'confettis'],
  ['Lunettes de soleil', 'Sunglasses', 199, 5509, 'lunettes-de-soleil'], ['Pistolet à billets', 'Money Gun', 500, 7168, 'pistolet-a-billets'],
  ['Galaxie', 'Galaxy', 1000, 11046, 'galaxie'],
].map(([nom, en, coins, id, f]) => ({ nom, en, coins, ids: [id], img: `/img/cadeaux/${f}.svg` }));

const DUREE_LUEUR = 1400;
const PAS_LIKES = 1500;

const CSS = `
.pc { position: absolute; inset: 0; }
.pc-toile { position: absolute; inset: 0; width: 100%; height: 100%; object-fit: contain; }
`;

const BASE = modele('bonus-malus', { catalogue: CATALOGUE_LOCAL });

export default {
  type: 'planche-cadeaux',
  nom: 'Planche de cadeaux',
  categorie: 'utilitaires',
  description: 'Une planche de cadeaux : colonnes, tableaux, WIN / LOSE avec tes images et tes textes ; les cases s’allument sur leur cadeau.',
  taille: { l: 1080, h: 1920 },
  editeur: true,
  defaut: {
    ...BASE,
    enchainement: { actif: false, secondes: 5, suivantes: [], transition: 'fondu', dureeTransition: 0.6 },
  },
  skins: [
    { id: 'kyvite', nom: 'Kyvite', config: { theme: 'kyvite' } },
    { id: 'classique-sombre', nom: 'Nuit', config: { theme: 'nuit' } },
    { id: 'classique-clair', nom: 'Clair', config: { theme: 'clair' } },
    { id: 'neon', nom: 'Néon', config: { theme: 'neon' } },
  ],
  reglages: [
    {
      section: 'Planche',
      champs: [
        { cle: 'format', type: 'choix', label: 'Format', options: [['portrait', 'Vertical 9:16'], ['paysage', 'Horizontal 16:9']] },
        { cle: 'theme', type: 'liste', label: 'Thème', options: [['kyvite', 'Kyvite'], ['nuit', 'Nuit'], ['clair', 'Clair'], ['neon', 'Néon']] },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'espacement', type: 'nombre', label: 'Espacement', min: 0, max: 80, unite: 'px' },
        { cle: 'animer', type: 'interrupteur', label: 'Allumer les cases' },
      ],
    },
    {
      section: 'Enchaînement',
      replie: true,
      champs: [
        { cle: 'enchainement.suivantes', type: 'planches', label: 'Planches à la suite' },
        { cle: 'enchainement.secondes', type: 'nombre', label: 'Durée de cette planche', min: 1, max: 600, unite: 's' },
        { cle: 'enchainement.transition', type: 'choix', label: 'Transition', options: [['fondu', 'Fondu'], ['glisse', 'Glisse'], ['zoom', 'Zoom'], ['aucune', 'Aucune']] },
        { cle: 'enchainement.dureeTransition', type: 'nombre', label: 'Durée de la transition', min: 0, max: 3, pas: 0.1, unite: 's' },
      ],
    },
  ],
  actions: [],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const loc = doc.defaultView?.location;
    const page = contextePage(loc?.pathname, loc?.search);
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'pc';
    const toile = doc.createElement('canvas');
    toile.className = 'pc-toile';
    el.append(style, racine);

    const images = new Map();
    const lueurs = new Map();
    let mise = null;
    let tour = null;
    let cleTour = '';
    let arret = null;
    let dernierLike = -Infinity;
    let aRedessiner = 0;

    // Une image chargée une fois ; la planche se redessine quand elle arrive.
    const charger = (adresse) => {
      if (!adresse) return null;
      let im = images.get(adresse);
      if (!im) {
        im = new Image();
        im.decoding = 'async';
        im.onload = () => {
          cancelAnimationFrame(aRedessiner);
          aRedessiner = requestAnimationFrame(dessiner);
        };
        im.src = adresse;
        images.set(adresse, im);
      }
      return im.complete && im.naturalWidth ? im : null;
    };
    const imageDe = (adresse, sorte, cadeau) => charger(sorte === 'cadeau' ? ctx.cadeau(cadeau) : ctx.image(adresse));

    function dessiner() {
      const c = ctx.config;
      mise = miseEnPage(c);
      if (toile.width !== mise.l || toile.height !== mise.h) {
        toile.width = mise.l;
        toile.height = mise.h;
      }
      const g = toile.getContext('2d');
      const maintenant = performance.now();
      dessinerPlanche(g, c, {
        mise,
        images: imageDe,
        lueur: (b, k) => {
          const t = lueurs.get(`${b}:${k}`);
          return t === undefined ? 0 : Math.max(0, 1 - (maintenant - t) / DUREE_LUEUR);
        },
      });
      racine.dataset.cases = String(mise.blocs.reduce((s, b) => s + b.cases.length, 0));
      racine.dataset.format = c.format === 'paysage' ? 'paysage' : 'portrait';
      racine.dataset.allumees = [...lueurs.keys()].join(' ');
    }

    // Éclat qui s'éteint : la toile se redessine tant qu'une case brille.
    const animer = () => {
      if (arret) return;
      arret = ctx.anim.chaqueImage(() => {
        const maintenant = performance.now();
        for (const [k, t] of lueurs) if (maintenant - t >= DUREE_LUEUR) lueurs.delete(k);
        dessiner();
        if (!lueurs.size) {
          arret = null;
          return false;
        }
        return true;
      });
    };

    const monterTour = () => {
      const c = ctx.config;
      const entrees = tourPlanche(c.enchainement, page);
      const cle = JSON.stringify([entrees, c.enchainement?.transition, c.enchainement?.dureeTransition]);
      if (cle === cleTour && (tour || !entrees.length)) return;
      cleTour = cle;
      tour?.detruire();
      tour = null;
      racine.replaceChildren();
      if (!entrees.length) {
        racine.appendChild(toile);
        racine.dataset.tour = '0';
        return;
      }
      tour = vueTour(racine, entrees, { element: (_, i) => (i === 0 ? toile : null), transition: c.enchainement?.transition, duree: c.enchainement?.dureeTransition ?? 0.6, titre: 'planche' });
      racine.dataset.tour = String(entrees.length);
    };

    const appliquer = () => {
      monterTour();
      dessiner();
    };

    appliquer();
    ctx.surFin(() => {
      arret?.();
      tour?.detruire();
      cancelAnimationFrame(aRedessiner);
    });
    return {
      get mise() {
        return mise;
      },
      evenement(e) {
        if (ctx.config.animer === false || ctx.apercu) return;
        if (e?.type === 'like') {
          const t = performance.now();
          if (t - dernierLike < PAS_LIKES) return;
          dernierLike = t;
        }
        const cases = casesAllumees(ctx.config, e);
        if (!cases.length) return;
        const t = performance.now();
        for (const { bloc, cas } of cases) lueurs.set(`${bloc}:${cas}`, t);
        animer();
        dessiner();
      },
      config: appliquer,
    };
  },
};
