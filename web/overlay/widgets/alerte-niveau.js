// Alerte niveau supérieur : « NOUVEAU NIVEAU » quand un spectateur monte de
// niveau, à partir d'un niveau choisi.
import { fauxEvenement } from '../lib/demo.js';
import { carteAlerte, DEFAUT_ALERTE, FileAlertes, fusionNiveau, HABITS_ALERTE, niveauAvant, niveauDe, SECTION_APPARENCE_ALERTE } from '../lib/eng-commun.js';
import { nombreSur } from '../lib/sur.js';

const VARIABLES = ['pseudo', 'niveau', 'avant'];

// Vrai quand la montée se montre : niveau atteint d'au moins `niveauMin` (0 : tous).
export function niveauMontre(evt, niveauMin = 0) {
  const min = Math.max(0, Number(niveauMin) || 0);
  return evt?.type === 'levelup' && (min === 0 || niveauDe(evt) >= min);
}

export default {
  type: 'alerte-niveau',
  nom: 'Alerte niveau supérieur',
  categorie: 'engagement',
  description: '« NOUVEAU NIVEAU » : un spectateur qui passe au niveau supérieur.',
  taille: { l: 600, h: 400 },
  defaut: {
    ...DEFAUT_ALERTE,
    couleurAccent: '#4fa3ff',
    niveauMin: 0,
    duree: 4.5,
    titre: 'NOUVEAU NIVEAU',
    texte: 'Niveau {niveau}',
    sous: '{pseudo} passe au niveau {niveau}',
  },
  skins: HABITS_ALERTE,
  reglages: [
    {
      section: 'Alertes',
      champs: [
        { cle: 'niveauMin', type: 'nombre', label: 'À partir du niveau (0 : tous)', min: 0, max: 50 },
        { cle: 'duree', type: 'nombre', label: 'Durée', min: 1, max: 30, pas: 0.5, unite: 's' },
        { cle: 'titre', type: 'texte', label: 'Titre', max: 60, variables: VARIABLES },
        { cle: 'texte', type: 'texte', label: 'Texte', max: 60, variables: VARIABLES },
        { cle: 'sous', type: 'texte', label: 'Sous-texte', max: 80, variables: VARIABLES },
      ],
    },
    SECTION_APPARENCE_ALERTE,
  ],
  actions: [
    { id: 'afficher', nom: 'Afficher un niveau', params: [{ cle: 'niveau', type: 'nombre', label: 'Niveau (0 : celui du spectateur)', defaut: 0 }] },
    { id: 'cacher', nom: 'Cacher', params: [] },
  ],
  creer(el, ctx) {
    const vue = carteAlerte(el, ctx);
    vue.racine.dataset.sorte = 'niveau';
    const c = () => ctx.config;
    const file = new FileAlertes({
      max: 10,
      fusion: fusionNiveau(),
      montrer: (item, { maj }) => {
        if (maj) return;
        const extra = { niveau: item.niveau, avant: item.avant };
        vue.remplir({
          image: ctx.photo(item.evt.user),
          l1: ctx.fmt.gabarit(c().titre, item.evt, extra),
          l2: ctx.fmt.gabarit(c().texte, item.evt, extra),
          l3: ctx.fmt.gabarit(c().sous, item.evt, extra),
        });
        vue.racine.dataset.niveau = String(item.niveau);
        // Alertes montrées depuis l'ouverture et la dernière (tests, journal de la page).
        vue.racine.dataset.montrees = String(Number(vue.racine.dataset.montrees || 0) + 1);
        vue.racine.dataset.dernier = vue.racine.dataset.texte;
        vue.entrer();
        if (c().son) ctx.son(c().son, nombreSur(c().volume, 80, 0, 100) / 100);
      },
      cacher: () => vue.sortir(),
    });
    const ajouter = (evt, niveau = niveauDe(evt)) =>
      file.ajouter({ evt, niveau, avant: Math.min(niveauAvant(evt), Math.max(0, niveau - 1)), duree: nombreSur(c().duree, 4.5, 0.5, 120) * 1000 });
    vue.regler(c());
    if (ctx.demo) ajouter(fauxEvenement('levelup'));
    ctx.surFin(() => file.vider());
    return {
      file,
      evenement(e) {
        if (niveauMontre(e, c().niveauMin)) ajouter(e);
      },
      commande(m) {
        if (m?.action === 'afficher') {
          const n = Math.floor(Number(m.params?.niveau) || 0);
          const evt = m.evt && typeof m.evt === 'object' ? m.evt : {};
          ajouter(evt, n > 0 ? n : niveauDe(evt));
        } else if (m?.action === 'cacher') file.vider();
      },
      config: () => vue.regler(c()),
    };
  },
};
