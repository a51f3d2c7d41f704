// Alerte cadeau : une grande alerte animée par cadeau (photo, cadeau, nombre,
// points), les séries d'un même spectateur fusionnées.
import { carteAlerte, DEFAUT_ALERTE, FileAlertes, fusionCadeau, HABITS_ALERTE, SECTION_APPARENCE_ALERTE } from '../lib/eng-commun.js';
import { pointsCadeau } from '../lib/int-commun.js';
import { nombreSur } from '../lib/sur.js';

export default {
  type: 'alerte-cadeau',
  nom: 'Alerte cadeau',
  categorie: 'engagement',
  description: 'Une grande alerte animée pour chaque cadeau, avec la photo, le cadeau et les points.',
  taille: { l: 600, h: 400 },
  defaut: {
    ...DEFAUT_ALERTE,
    mode: 'auto',
    minimum: 1,
    regrouper: true,
    duree: 5,
    dureeGros: 8,
    grosCadeau: 1000,
    attente: 15,
    textes: { l1: '{pseudo}', l2: 'fait briller le live avec {nombre} × {cadeau}', l3: '+{points} {libelle}' },
  },
  skins: HABITS_ALERTE,
  reglages: [
    {
      section: 'Alertes',
      champs: [
        { cle: 'mode', type: 'choix', label: 'Déclenchement', options: [['auto', 'Chaque cadeau'], ['regles', 'Par les règles']] },
        { cle: 'minimum', type: 'nombre', label: 'Cadeaux d’au moins', min: 1, max: 100000, si: { cle: 'mode', egal: 'auto' } },
        { cle: 'regrouper', type: 'interrupteur', label: 'Regrouper les séries d’un même spectateur' },
        { cle: 'duree', type: 'nombre', label: 'Durée', min: 1, max: 30, unite: 's' },
        { cle: 'dureeGros', type: 'nombre', label: 'Durée d’un gros cadeau', min: 1, max: 60, unite: 's' },
        { cle: 'grosCadeau', type: 'nombre', label: 'Gros cadeau à partir de', min: 1, max: 100000 },
        { cle: 'attente', type: 'nombre', label: 'Alertes en attente au plus', min: 1, max: 50 },
      ],
    },
    {
      section: 'Textes',
      champs: [
        { cle: 'textes.l1', type: 'texte', label: 'Première ligne', variables: ['pseudo', 'nombre', 'cadeau', 'points', 'libelle'] },
        { cle: 'textes.l2', type: 'texte', label: 'Deuxième ligne', variables: ['pseudo', 'nombre', 'cadeau', 'points', 'libelle'] },
        { cle: 'textes.l3', type: 'texte', label: 'Troisième ligne', variables: ['pseudo', 'nombre', 'cadeau', 'points', 'libelle'] },
      ],
    },
    SECTION_APPARENCE_ALERTE,
  ],
  actions: [
    { id: 'afficher', nom: 'Afficher l’alerte du cadeau', params: [] },
    { id: 'passer', nom: 'Passer', params: [] },
    { id: 'vider', nom: 'Vider la file', params: [] },
  ],
  creer(el, ctx) {
    const vue = carteAlerte(el, ctx);
    const c = () => ctx.config;
    const duree = (evt) => {
      const gros = pointsCadeau(evt.gift) >= nombreSur(c().grosCadeau, 1000, 1);
      return nombreSur(gros ? c().dureeGros : c().duree, gros ? 8 : 5, 0.5, 120) * 1000;
    };
    const montrer = (item, { maj }) => {
      const t = c().textes && typeof c().textes === 'object' ? c().textes : {};
      const g = { ...item.evt.gift, count: item.nombre };
      const evt = { ...item.evt, gift: g };
      const extra = { nombre: item.nombre, points: ctx.fmt.nombre(pointsCadeau(g)), libelle: ctx.points };
      vue.remplir({
        image: ctx.cadeau(g),
        photo: ctx.photo(evt.user),
        l1: ctx.fmt.gabarit(t.l1, evt, extra),
        l2: ctx.fmt.gabarit(t.l2, evt, extra),
        l3: ctx.fmt.gabarit(t.l3, evt, extra),
      });
      if (!maj) {
        vue.entrer();
        if (c().son) ctx.son(c().son, nombreSur(c().volume, 80, 0, 100) / 100);
      }
    };
    const file = new FileAlertes({
      max: nombreSur(c().attente, 15, 1, 50),
      fusion: (a, b, o) => Boolean(c().regrouper) && fusionCadeau({ duree: nombreSur(c().duree, 5, 0.5) * 1000, dureeGros: nombreSur(c().dureeGros, 8, 0.5) * 1000 })(a, b, o),
      montrer,
      cacher: () => vue.sortir(),
    });
    let fauxGardes = 0;
    const ajouter = (evt) => {
      if (!evt?.gift) return;
      file.ajouter({ evt, nombre: Math.max(1, Number(evt.gift.count) || 1), duree: duree(evt) });
    };
    vue.regler(c());
    ctx.surFin(() => file.vider());
    return {
      file,
      evenement(e) {
        if (e?.type !== 'gift' || c().mode !== 'auto') return;
        // En démonstration, une fausse alerte sur deux : un rythme plus lent.
        if (ctx.demo && fauxGardes++ % 2) return;
        if (pointsCadeau(e.gift) < nombreSur(c().minimum, 1, 0)) return;
        ajouter(e);
      },
      commande(m) {
        if (m?.action === 'afficher' && m.evt?.gift) ajouter(m.evt);
        else if (m?.action === 'passer') file.passer();
        else if (m?.action === 'vider') file.vider();
      },
      config() {
        file.max = nombreSur(c().attente, 15, 1, 50);
        vue.regler(c());
      },
    };
  },
};
