// Chat + cadeaux : un seul fil pour les messages, les cadeaux, les abonnés et
// les autres événements, chacun dans son style.
import { icone } from '../lib/clas-outils.js';
import { pointsCadeau } from '../lib/int-commun.js';
import {
  DEFAUT_APPARENCE_FIL,
  DejaVus,
  filEmpile,
  filtrerMessage,
  HABITS_FIL,
  reglerApparenceFil,
  SECTION_APPARENCE_FIL,
  SORTES_FIL,
  sorteAdmise,
} from '../lib/int-fil.js';
import { nombreSur } from '../lib/sur.js';

// Dessins plutôt qu'émojis : les logiciels de live n'ont pas tous leur police.
const ICONES = { follow: 'plus', subscribe: 'etoile', share: 'partage', join: 'personne', like: 'coeur' };
const NOMS_SORTES = [
  ['chat', 'Messages'],
  ['gift', 'Cadeaux'],
  ['follow', 'Nouveaux abonnés'],
  ['subscribe', 'Abonnements payants'],
  ['share', 'Partages'],
  ['join', 'Arrivées'],
  ['like', 'Likes'],
];

const span = (doc, classe, texte) => {
  const s = doc.createElement('span');
  s.className = classe;
  s.textContent = texte;
  return s;
};

export default {
  type: 'chat-cadeaux',
  nom: 'Chat + cadeaux',
  categorie: 'utilitaires',
  description: 'Un seul fil pour le chat, les cadeaux, les abonnés et les partages, chacun dans son style.',
  taille: { l: 420, h: 620 },
  defaut: {
    max: 9,
    sens: 'bas',
    vie: 0,
    types: { ...SORTES_FIL },
    photos: true,
    emotes: true,
    pseudoMax: 16,
    textes: {
      gift: 'envoie {nombre} × {cadeau}',
      follow: 'te suit maintenant',
      subscribe: 's’abonne au live',
      share: 'partage le live',
      join: 'rejoint le live',
      like: 'envoie {nombre} likes',
    },
    filtres: { masquerCommandes: true, liens: 'remplacer', motsInterdits: '', longueurMax: 160, grosEmojis: true, ignorer: '' },
    ...DEFAUT_APPARENCE_FIL,
  },
  skins: HABITS_FIL,
  reglages: [
    {
      section: 'Fil',
      champs: [
        ...NOMS_SORTES.map(([t, label]) => ({ cle: `types.${t}`, type: 'interrupteur', label })),
        { cle: 'max', type: 'nombre', label: 'Lignes montrées', min: 1, max: 30 },
        { cle: 'sens', type: 'choix', label: 'Les plus récentes', options: [['bas', 'En bas'], ['haut', 'En haut']] },
        { cle: 'vie', type: 'nombre', label: 'Disparaissent après (0 : jamais)', min: 0, max: 600, unite: 's' },
        { cle: 'photos', type: 'interrupteur', label: 'Photos' },
        { cle: 'emotes', type: 'interrupteur', label: 'Émotes' },
        { cle: 'pseudoMax', type: 'nombre', label: 'Longueur des pseudos', min: 4, max: 40 },
      ],
    },
    {
      section: 'Textes',
      replie: true,
      champs: [
        { cle: 'textes.gift', type: 'texte', label: 'Cadeau', variables: ['pseudo', 'nombre', 'cadeau', 'points'] },
        { cle: 'textes.follow', type: 'texte', label: 'Nouvel abonné', variables: ['pseudo'] },
        { cle: 'textes.subscribe', type: 'texte', label: 'Abonnement payant', variables: ['pseudo'] },
        { cle: 'textes.share', type: 'texte', label: 'Partage', variables: ['pseudo'] },
        { cle: 'textes.join', type: 'texte', label: 'Arrivée', variables: ['pseudo'] },
        { cle: 'textes.like', type: 'texte', label: 'Likes', variables: ['pseudo', 'nombre', 'total'] },
      ],
    },
    {
      section: 'Filtres du chat',
      replie: true,
      champs: [
        { cle: 'filtres.masquerCommandes', type: 'interrupteur', label: 'Cacher les commandes (! et /)' },
        { cle: 'filtres.liens', type: 'choix', label: 'Liens', options: [['non', 'Garder'], ['remplacer', 'Remplacer par 🔗'], ['cacher', 'Cacher le message']] },
        { cle: 'filtres.motsInterdits', type: 'texte', label: 'Mots interdits', multiligne: true, aide: 'Séparés par des virgules, des points-virgules ou des retours à la ligne.' },
        { cle: 'filtres.longueurMax', type: 'nombre', label: 'Longueur au plus (0 : sans limite)', min: 0, max: 500 },
        { cle: 'filtres.grosEmojis', type: 'interrupteur', label: 'Grands émojis seuls' },
        { cle: 'filtres.ignorer', type: 'texte', label: 'Spectateurs ignorés', multiligne: true, aide: 'Identifiants ou pseudos, avec ou sans @.' },
      ],
    },
    SECTION_APPARENCE_FIL,
  ],
  actions: [{ id: 'vider', nom: 'Vider le fil', params: [] }],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const fil = filEmpile(el);
    const vus = new DejaVus(500);
    const c = () => ctx.config;

    const ligne = (evt) => {
      const cf = c();
      const sorte = evt.type === 'emote' ? 'chat' : evt.type;
      let filtre = null;
      if (evt.type === 'chat') {
        filtre = filtrerMessage(evt.comment, cf.filtres, evt.user);
        if (!filtre) return null;
      } else if (evt.type === 'emote' && (!cf.emotes || !ctx.image(evt.emote?.img))) return null;
      const n = doc.createElement('div');
      n.className = 'fe-ligne';
      n.dataset.sorte = evt.type;
      if (sorte === 'gift') {
        const i = doc.createElement('img');
        i.className = 'fe-image';
        i.alt = '';
        i.src = ctx.cadeau(evt.gift);
        n.appendChild(i);
      } else if (cf.photos) {
        const p = doc.createElement('img');
        p.className = 'fe-photo';
        p.alt = '';
        p.src = ctx.photo(evt.user);
        n.appendChild(p);
      }
      const corps = doc.createElement('div');
      corps.className = 'fe-corps';
      const nom = span(doc, 'fe-nom', ctx.fmt.pseudo(evt.user, nombreSur(cf.pseudoMax, 16, 4, 40)));
      nom.style.color = ctx.fmt.couleurDe(nom.textContent)[0];
      const texte = doc.createElement('div');
      texte.className = filtre?.gros ? 'fe-texte fe-gros' : 'fe-texte';
      if (filtre) texte.textContent = filtre.texte;
      else if (evt.type === 'emote') {
        const img = doc.createElement('img');
        img.className = 'fe-emote';
        img.alt = '';
        img.src = ctx.image(evt.emote?.img);
        texte.appendChild(img);
      } else {
        const t = cf.textes && typeof cf.textes === 'object' ? cf.textes : {};
        const extra = sorte === 'gift' ? { points: ctx.fmt.nombre(pointsCadeau(evt.gift)), libelle: ctx.points } : {};
        texte.textContent = ctx.fmt.gabarit(t[sorte] ?? '', evt, extra);
      }
      corps.append(nom, texte);
      n.appendChild(corps);
      if (ICONES[sorte]) n.appendChild(icone(doc, ICONES[sorte], 'fe-icone'));
      return n;
    };

    const ajouter = (evt, anime = true) => {
      if (!sorteAdmise(evt, c().types) || !vus.nouveau(evt.id)) return;
      const n = ligne(evt);
      if (n) fil.ajouter(n, { sorte: evt.type }, anime);
    };

    const appliquer = () => {
      const cf = c();
      reglerApparenceFil(el, fil, cf);
      fil.regler({ max: nombreSur(cf.max, 9, 1, 30), vie: nombreSur(cf.vie, 0, 0, 3600), sens: cf.sens });
    };
    appliquer();
    // Au départ, les derniers éléments de l'instantané, dans l'ordre du temps.
    const d = ctx.donnees?.derniers || {};
    const depart = [
      ...(Array.isArray(d.messages) ? d.messages.map((e) => ({ type: 'chat', ...e })) : []),
      ...(Array.isArray(d.cadeaux) ? d.cadeaux.map((e) => ({ type: 'gift', ...e })) : []),
      ...(Array.isArray(d.follows) ? d.follows.map((e) => ({ type: 'follow', ...e })) : []),
    ].filter((e) => sorteAdmise(e, c().types));
    depart.sort((a, b) => (Number(a.ts) || 0) - (Number(b.ts) || 0));
    for (const e of depart.slice(-Math.round(nombreSur(c().max, 9, 1, 30)))) ajouter(e, false);
    ctx.surFin(() => {
      fil.vider();
      fil.feu?.arreter();
    });
    return {
      fil,
      evenement: (e) => ajouter(e),
      commande(m) {
        if (m?.action === 'vider') fil.vider();
      },
      config: appliquer,
    };
  },
};
