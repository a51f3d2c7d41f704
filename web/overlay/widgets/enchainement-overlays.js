// Enchaînement de planches : plusieurs planches tour à tour au même endroit,
// chacune le temps qui lui est donné, chacune dans un cadre de sa propre page.
// Créé depuis la liste des planches, pas depuis la galerie.
import { contextePage, entreesValides, TRANSITIONS, vueTour } from '../lib/enchainement-vue.js';
import { nombreSur } from '../lib/sur.js';

const CSS = `
.eo { position: absolute; inset: 0; }
.eo-demo { position: absolute; inset: 8%; display: grid; place-items: center; border-radius: 24px; font: 900 calc(var(--u) * 9) Inter, sans-serif;
  color: #fff; box-shadow: inset 0 0 0 3px rgba(255,255,255,0.5); }
.eo-vide { position: absolute; inset: 0; display: grid; place-items: center; color: rgba(255,255,255,0.7); font: 700 calc(var(--u) * 5) Inter, sans-serif; }
`;

const DEMO = [['Planche 1', '#7a5cff'], ['Planche 2', '#ff5bd6'], ['Planche 3', '#2fa8ff']];

export default {
  type: 'enchainement-overlays',
  nom: 'Enchaînement de planches',
  categorie: 'utilitaires',
  description: 'Plusieurs planches tour à tour au même endroit, chacune le temps qui lui est donné.',
  taille: { l: 1080, h: 1920 },
  cache: true,
  defaut: {
    etapes: [],
    secondesDefaut: 5,
    transition: 'fondu',
    dureeTransition: 0.6,
    pastilles: true,
  },
  skins: [{ id: 'kyvite', nom: 'Kyvite', config: {} }],
  reglages: [
    {
      section: 'Enchaînement',
      champs: [
        { cle: 'etapes', type: 'planches', label: 'Planches' },
        { cle: 'secondesDefaut', type: 'nombre', label: 'Durée par défaut', min: 1, max: 600, unite: 's' },
        { cle: 'transition', type: 'choix', label: 'Transition', options: [['fondu', 'Fondu'], ['glisse', 'Glisse'], ['zoom', 'Zoom'], ['aucune', 'Aucune']] },
        { cle: 'dureeTransition', type: 'nombre', label: 'Durée de la transition', min: 0, max: 3, pas: 0.1, unite: 's' },
        { cle: 'pastilles', type: 'interrupteur', label: 'Pastilles' },
      ],
    },
  ],
  actions: [
    { id: 'suivant', nom: 'Planche suivante', params: [] },
    { id: 'precedent', nom: 'Planche précédente', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const loc = doc.defaultView?.location;
    const page = contextePage(loc?.pathname, loc?.search);
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'eo';
    el.append(style, racine);
    let tour = null;
    let cle = '';

    const appliquer = () => {
      const c = ctx.config;
      const secondes = nombreSur(c.secondesDefaut, 5, 1, 3600);
      let entrees = entreesValides(c.etapes, page, secondes);
      // La démonstration montre des planches dessinées, sans serveur derrière.
      const demo = ctx.demo && !entrees.length;
      if (demo) entrees = DEMO.map(([n]) => ({ overlay: n, secondes: 2.5, adresse: '' }));
      const nouvelle = JSON.stringify([entrees, c.transition, c.dureeTransition, c.pastilles]);
      if (nouvelle === cle) return;
      cle = nouvelle;
      tour?.detruire();
      tour = null;
      racine.replaceChildren();
      racine.dataset.entrees = String(entrees.length);
      if (!entrees.length) {
        const v = doc.createElement('div');
        v.className = 'eo-vide';
        v.textContent = 'Aucune planche à montrer';
        racine.appendChild(v);
        return;
      }
      const transition = TRANSITIONS.includes(c.transition) ? c.transition : 'fondu';
      const duree = nombreSur(c.dureeTransition, 0.6, 0, 10);
      const options = { transition, duree, pastilles: c.pastilles !== false, titre: 'planche' };
      tour = vueTour(racine, entrees, demo ? { ...options, element: (_, i) => carteDemo(i) } : options);
    };

    const carteDemo = (i) => {
      const d = doc.createElement('div');
      d.className = 'eo-demo';
      d.textContent = DEMO[i][0];
      d.style.background = DEMO[i][1];
      return d;
    };

    appliquer();
    ctx.surFin(() => tour?.detruire());
    return {
      commande(m) {
        if (m?.action === 'suivant') tour?.suivant();
        else if (m?.action === 'precedent') tour?.precedent();
      },
      config: appliquer,
    };
  },
};
