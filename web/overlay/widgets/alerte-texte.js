// Alerte texte : un texte libre envoyé par une règle, avec les repères de
// l'événement qui l'a déclenchée.
import { carteAlerte, DEFAUT_ALERTE, FileAlertes, HABITS_ALERTE, SECTION_APPARENCE_ALERTE } from '../lib/eng-commun.js';
import { pointsCadeau } from '../lib/int-commun.js';
import { nombreSur } from '../lib/sur.js';

const EXEMPLES = ['Merci {pseudo} !', 'Bienvenue {pseudo} 👋', 'Objectif atteint !'];

export default {
  type: 'alerte-texte',
  nom: 'Alerte texte',
  categorie: 'engagement',
  description: 'Un texte libre qu’une règle envoie, avec le nom du spectateur et les autres repères.',
  taille: { l: 640, h: 240 },
  defaut: { ...DEFAUT_ALERTE, texte: 'Merci {pseudo} !', sousTexte: '', duree: 5, couleurAccent: '#3ee6ff' },
  skins: HABITS_ALERTE,
  reglages: [
    {
      section: 'Texte',
      champs: [
        { cle: 'texte', type: 'texte', label: 'Texte', variables: ['pseudo', 'nombre', 'cadeau', 'points', 'libelle', 'message', 'niveau'] },
        { cle: 'sousTexte', type: 'texte', label: 'Sous-texte', variables: ['pseudo', 'nombre', 'cadeau', 'points', 'libelle', 'message', 'niveau'] },
        { cle: 'duree', type: 'nombre', label: 'Durée', min: 1, max: 60, unite: 's', aide: 'Chaque règle peut donner son texte et sa durée.' },
      ],
    },
    SECTION_APPARENCE_ALERTE,
  ],
  actions: [
    {
      id: 'afficher',
      nom: 'Afficher un texte',
      params: [
        { cle: 'texte', type: 'texte', label: 'Texte', defaut: '' },
        { cle: 'sousTexte', type: 'texte', label: 'Sous-texte', defaut: '' },
        { cle: 'duree', type: 'nombre', label: 'Durée (s)', defaut: 0 },
      ],
    },
    { id: 'cacher', nom: 'Cacher', params: [] },
  ],
  creer(el, ctx) {
    const vue = carteAlerte(el, ctx);
    vue.racine.dataset.sorte = 'texte';
    const c = () => ctx.config;
    const file = new FileAlertes({
      max: 10,
      montrer: (item) => {
        vue.remplir({ l1: item.texte, l2: item.sous });
        vue.entrer();
        if (c().son) ctx.son(c().son, nombreSur(c().volume, 80, 0, 100) / 100);
      },
      cacher: () => vue.sortir(),
    });
    // Chaque paramètre retombe sur le réglage ; les repères se remplissent ici.
    const afficher = (params = {}, evt = null) => {
      const p = params && typeof params === 'object' ? params : {};
      const texte = typeof p.texte === 'string' && p.texte.trim() ? p.texte : c().texte;
      const sous = typeof p.sousTexte === 'string' && p.sousTexte.trim() ? p.sousTexte : c().sousTexte;
      const duree = Number(p.duree) > 0 ? Number(p.duree) : nombreSur(c().duree, 5, 0.5, 600);
      const extra = { libelle: ctx.points, ...(evt?.gift ? { points: ctx.fmt.nombre(pointsCadeau(evt.gift)) } : {}) };
      file.ajouter({ texte: ctx.fmt.gabarit(texte, evt, extra), sous: ctx.fmt.gabarit(sous, evt, extra), duree: duree * 1000 });
    };
    vue.regler(c());
    let tic = 0;
    // Démonstration : des exemples à la suite.
    const exemple = (i = 0) => {
      const user = { nick: ['Lina', 'Théo', 'Camille'][i % 3] };
      afficher({ texte: EXEMPLES[i % EXEMPLES.length], duree: 4 }, { user });
      tic = setTimeout(() => exemple(i + 1), 4400);
    };
    if (ctx.demo) exemple();
    ctx.surFin(() => {
      clearTimeout(tic);
      file.vider();
    });
    return {
      file,
      commande(m) {
        if (m?.action === 'afficher') afficher(m.params, m.evt);
        else if (m?.action === 'cacher') file.vider();
      },
      config: () => vue.regler(c()),
    };
  },
};
