// Alerte nouvel abonné : une alerte par abonné, et au choix par partage,
// abonnement payant et super fan ; un abonné n'est montré qu'une fois par live
// avec `unique`.
import { alpha, ICONES, icone as dessinIcone } from '../lib/clas-outils.js';
import { fauxEvenement } from '../lib/demo.js';
import { carteAlerte, debutDeLive, DEFAUT_ALERTE, FileAlertes, fusionMemeSpectateur, HABITS_ALERTE, SECTION_APPARENCE_ALERTE, VusDuLive } from '../lib/eng-commun.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

export const SORTES = Object.freeze(['follow', 'share', 'subscribe', 'superfan']);
const NOMS = { follow: 'Abonnés', share: 'Partages', subscribe: 'Abonnements', superfan: 'Super fans' };
const VARIABLES = ['pseudo', 'identifiant'];

const sorte = (actif, titre, sous, icone, couleur) => ({ actif, titre, texte: '{pseudo}', sous, icone, couleur, son: '', volume: 80 });

const champsSorte = (k) => ({
  section: NOMS[k],
  replie: k !== 'follow',
  champs: [
    { cle: `${k}.actif`, type: 'interrupteur', label: 'Montrer' },
    { cle: `${k}.titre`, type: 'texte', label: 'Titre', max: 60, variables: VARIABLES, si: `${k}.actif` },
    { cle: `${k}.texte`, type: 'texte', label: 'Texte', max: 80, variables: VARIABLES, si: `${k}.actif` },
    { cle: `${k}.sous`, type: 'texte', label: 'Sous-texte', max: 80, variables: VARIABLES, si: `${k}.actif` },
    { cle: `${k}.icone`, type: 'liste', label: 'Icône', options: [['', 'Aucune'], ...Object.keys(ICONES).map((n) => [n, n])], si: `${k}.actif` },
    { cle: `${k}.couleur`, type: 'couleur', label: 'Couleur', si: `${k}.actif` },
    { cle: `${k}.son`, type: 'son', label: 'Son', si: `${k}.actif` },
    { cle: `${k}.volume`, type: 'nombre', label: 'Volume', min: 0, max: 100, unite: '%', si: `${k}.son` },
  ],
});

export default {
  type: 'alerte-follow',
  nom: 'Alerte nouvel abonné',
  categorie: 'engagement',
  description: 'Une alerte pour chaque nouvel abonné, et au choix pour les partages, abonnements et super fans.',
  taille: { l: 600, h: 400 },
  defaut: {
    ...DEFAUT_ALERTE,
    couleurAccent: '#2fe39a',
    unique: true,
    duree: 4,
    attente: 20,
    follow: sorte(true, 'Nouvel abonné !', 'merci pour le follow', 'coeur', '#2fe39a'),
    share: sorte(false, 'Merci pour le partage !', 'a partagé le live', 'partage', '#b06ab3'),
    subscribe: sorte(false, 'Nouvel abonnement !', 'rejoint les abonnés du live', 'etoile', '#ffc145'),
    superfan: sorte(false, 'Super fan !', 'devient super fan', 'couronne', '#ff5bd6'),
  },
  skins: HABITS_ALERTE,
  reglages: [
    {
      section: 'Alertes',
      champs: [
        { cle: 'unique', type: 'interrupteur', label: 'Un abonné une seule fois par live', aide: 'Un désabonnement suivi d’un nouveau follow ne refait pas l’alerte.' },
        { cle: 'duree', type: 'nombre', label: 'Durée', min: 1, max: 30, unite: 's' },
        { cle: 'attente', type: 'nombre', label: 'Alertes en attente au plus', min: 1, max: 50 },
      ],
    },
    ...SORTES.map(champsSorte),
    SECTION_APPARENCE_ALERTE,
  ],
  actions: [
    { id: 'afficher', nom: 'Afficher l’alerte du spectateur', params: [] },
    { id: 'passer', nom: 'Passer', params: [] },
    { id: 'vider', nom: 'Vider la file', params: [] },
  ],
  creer(el, ctx) {
    const vue = carteAlerte(el, ctx);
    vue.racine.dataset.sorte = 'follow';
    const c = () => ctx.config;
    const reglesDe = (k) => (c()[k] && typeof c()[k] === 'object' ? c()[k] : {});
    const montrer = (item, { maj }) => {
      if (maj) return;
      const r = reglesDe(item.sorte);
      const accent = couleurSure(r.couleur, couleurSure(c().couleurAccent, '#2fe39a'));
      const s = vue.racine.style;
      s.setProperty('--al-accent', accent);
      s.setProperty('--al-bord', alpha(accent, 0.45));
      s.setProperty('--al-lueur', alpha(accent, 0.55));
      vue.racine.dataset.sorte = item.sorte;
      vue.remplir({
        image: ctx.photo(item.evt.user),
        l1: ctx.fmt.gabarit(r.titre, item.evt),
        l2: ctx.fmt.gabarit(r.texte, item.evt),
        l3: ctx.fmt.gabarit(r.sous, item.evt),
      });
      // L'icône en dessin : les émojis dépendent des polices de la machine.
      const l1 = vue.carte.querySelector('.al-l1');
      if (ICONES[r.icone] && l1.textContent) {
        const i = dessinIcone(el.ownerDocument, r.icone);
        Object.assign(i.style, { width: '0.9em', height: '0.9em', marginRight: '0.3em', verticalAlign: '-0.08em' });
        l1.prepend(i);
      }
      // Alertes montrées depuis l'ouverture et la dernière (tests, journal de la page).
      vue.racine.dataset.montrees = String(Number(vue.racine.dataset.montrees || 0) + 1);
      vue.racine.dataset.dernier = vue.racine.dataset.texte;
      vue.entrer();
      const son = r.son || c().son;
      if (son) ctx.son(son, nombreSur(r.son ? r.volume : c().volume, 80, 0, 100) / 100);
    };
    const file = new FileAlertes({
      max: nombreSur(c().attente, 20, 1, 50),
      fusion: fusionMemeSpectateur({ sorte: true }),
      montrer,
      cacher: () => vue.sortir(),
    });
    const vus = new VusDuLive();
    const ajouter = (evt, k) => file.ajouter({ evt, sorte: k, duree: nombreSur(c().duree, 4, 0.5, 120) * 1000 });
    vue.regler(c());
    // Démonstration : une première alerte tout de suite, sans attendre le faux follow.
    if (ctx.demo) ajouter(fauxEvenement('follow'), 'follow');
    ctx.surFin(() => file.vider());
    return {
      file,
      vus,
      evenement(e) {
        if (debutDeLive(e)) return vus.vider();
        if (!SORTES.includes(e?.type) || !e.user || !reglesDe(e.type).actif) return;
        if (e.type === 'follow' && c().unique && !ctx.demo && !vus.nouveau(e.user)) return;
        ajouter(e, e.type);
      },
      commande(m) {
        if (m?.action === 'afficher' && m.evt?.user) ajouter(m.evt, SORTES.includes(m.evt.type) ? m.evt.type : 'follow');
        else if (m?.action === 'passer') file.passer();
        else if (m?.action === 'vider') file.vider();
      },
      config() {
        file.max = nombreSur(c().attente, 20, 1, 50);
        vue.regler(c());
      },
    };
  },
};
