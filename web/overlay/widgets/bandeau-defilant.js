// Bandeau défilant « EN DIRECT » : les derniers cadeaux, abonnés, partages,
// abonnements et messages, et un texte libre mêlé ou seul.
import { alpha, champsFlammes, flammes, police } from '../lib/clas-outils.js';
import { ListeBandeau, sequenceBandeau } from '../lib/eng-defile.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

const CSS = `
.bd { position: absolute; inset: 0; display: flex; align-items: center; font-family: var(--bd-police); color: var(--bd-texte); }
.bd-bande { position: relative; display: flex; align-items: stretch; width: 100%; height: 70%; background: var(--bd-fond);
  box-shadow: inset 0 0 0 1px var(--bd-bord); border-radius: calc(var(--uh) * 12); overflow: hidden; }
.bd[data-decor="tele"] .bd-bande, .bd[data-decor="sombre"] .bd-bande { border-radius: 0; }
.bd[data-decor="tele"] .bd-bande { box-shadow: inset 0 calc(var(--uh) * -5) 0 var(--bd-accent); }
.bd-badge { flex: none; display: flex; align-items: center; gap: 0.45em; padding: 0 1em; font-weight: 900; letter-spacing: 0.06em;
  font-size: calc(var(--uh) * 26); background: var(--bd-accent); color: #0b0a14; z-index: 1; }
.bd-badge::before { content: ''; width: 0.55em; height: 0.55em; border-radius: 50%; background: #ff2d55; box-shadow: 0 0 0 0.12em #fff; }
.bd-badge:empty, .bd-heure:empty { display: none; }
.bd-heure { flex: none; display: flex; align-items: center; padding: 0 0.9em; font-weight: 800; font-size: calc(var(--uh) * 26);
  font-variant-numeric: tabular-nums; background: rgba(0,0,0,0.25); z-index: 1; }
.bd-fenetre { position: relative; flex: 1; min-width: 0; overflow: hidden; }
.bd-piste { position: absolute; top: 0; bottom: 0; left: 0; display: flex; align-items: center; white-space: nowrap;
  font-size: calc(var(--uh) * 30 * var(--bd-k)); font-weight: 700; will-change: transform; }
.bd-item { padding: 0 0.2em; }
.bd-sep { padding: 0 0.7em; color: var(--bd-accent); }
.bd-libre { color: var(--bd-accent); font-weight: 800; }
`;

const HABITS = [
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
  { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleurAccent: '#3ee6ff', couleurFond: 'rgba(6, 10, 28, 0.92)', flammes: true, intensiteFlammes: 35, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: 'rgba(18, 17, 26, 0.94)' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurAccent: '#7a5cff', couleurFond: 'rgba(255, 255, 255, 0.96)' } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurAccent: '#ffc145', couleurFond: 'rgba(10, 10, 14, 0.95)' } },
];

export default {
  type: 'bandeau-defilant',
  nom: 'Bandeau défilant',
  categorie: 'engagement',
  description: 'Un bandeau « EN DIRECT » qui fait défiler les cadeaux, abonnés, partages, messages et un texte libre.',
  taille: { l: 1280, h: 90 },
  defaut: {
    sources: { cadeaux: true, follows: true, messages: false, partages: true, abonnements: true },
    minimum: 1,
    nbMax: 20,
    textes: {
      cadeau: '{pseudo} offre {nombre} × {cadeau}',
      follow: '{pseudo} s’abonne',
      share: '{pseudo} partage le live',
      subscribe: '{pseudo} rejoint les abonnés',
      message: '{pseudo} : {message}',
    },
    texteLibre: 'Bienvenue sur le live !\nAbonne-toi pour ne rien rater !',
    modeTexte: 'melange',
    texteTous: 5,
    badge: 'EN DIRECT',
    heure: false,
    vitesse: 120,
    taille: 100,
    decor: 'kyvite',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleurAccent: '#ff5bd6',
    couleurFond: 'rgba(14, 11, 28, 0.88)',
    flammes: false,
    intensiteFlammes: 35,
    couleurFlamme1: '#3ee6ff',
    couleurFlamme2: '#1b4dff',
  },
  skins: HABITS,
  reglages: [
    {
      section: 'Sources',
      champs: [
        { cle: 'sources.cadeaux', type: 'interrupteur', label: 'Cadeaux' },
        { cle: 'minimum', type: 'nombre', label: 'Cadeaux d’au moins', min: 1, max: 100000, si: 'sources.cadeaux' },
        { cle: 'sources.follows', type: 'interrupteur', label: 'Abonnés' },
        { cle: 'sources.partages', type: 'interrupteur', label: 'Partages' },
        { cle: 'sources.abonnements', type: 'interrupteur', label: 'Abonnements' },
        { cle: 'sources.messages', type: 'interrupteur', label: 'Messages du chat' },
        { cle: 'nbMax', type: 'nombre', label: 'Messages gardés', min: 1, max: 50 },
      ],
    },
    {
      section: 'Textes',
      replie: true,
      champs: [
        { cle: 'textes.cadeau', type: 'texte', label: 'Cadeau', variables: ['pseudo', 'nombre', 'cadeau', 'points'] },
        { cle: 'textes.follow', type: 'texte', label: 'Abonné', variables: ['pseudo'] },
        { cle: 'textes.share', type: 'texte', label: 'Partage', variables: ['pseudo'] },
        { cle: 'textes.subscribe', type: 'texte', label: 'Abonnement', variables: ['pseudo'] },
        { cle: 'textes.message', type: 'texte', label: 'Message', variables: ['pseudo', 'message'] },
      ],
    },
    {
      section: 'Texte libre',
      champs: [
        { cle: 'texteLibre', type: 'texte', label: 'Texte libre', multiligne: true, aide: 'Une ligne = un message.' },
        { cle: 'modeTexte', type: 'choix', label: 'Texte libre', options: [['aucun', 'Jamais'], ['melange', 'Mêlé aux messages'], ['seul', 'Seul']] },
        { cle: 'texteTous', type: 'nombre', label: 'Tous les … messages', min: 1, max: 50, si: { cle: 'modeTexte', egal: 'melange' } },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'badge', type: 'texte', label: 'Badge', max: 20 },
        { cle: 'heure', type: 'interrupteur', label: 'Heure' },
        { cle: 'vitesse', type: 'nombre', label: 'Vitesse', min: 20, max: 600, unite: 'px/s' },
        { cle: 'taille', type: 'nombre', label: 'Taille du texte', min: 50, max: 200, unite: '%' },
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
        { cle: 'couleurFond', type: 'couleur', label: 'Fond', alpha: true },
        ...champsFlammes(),
      ],
    },
  ],
  actions: [
    { id: 'texte', nom: 'Changer le texte libre', params: [{ cle: 'texte', type: 'texte', label: 'Texte', defaut: '' }] },
    { id: 'ajouter', nom: 'Ajouter un message', params: [{ cle: 'texte', type: 'texte', label: 'Message', defaut: '' }] },
    { id: 'vider', nom: 'Vider le bandeau', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'bd';
    const bande = doc.createElement('div');
    bande.className = 'bd-bande';
    const badge = doc.createElement('div');
    badge.className = 'bd-badge';
    const heure = doc.createElement('div');
    heure.className = 'bd-heure';
    const fenetre = doc.createElement('div');
    fenetre.className = 'bd-fenetre';
    const piste = doc.createElement('div');
    piste.className = 'bd-piste';
    fenetre.appendChild(piste);
    bande.append(badge, heure, fenetre);
    racine.appendChild(bande);
    el.append(style, racine);
    const c = () => ctx.config;
    const liste = new ListeBandeau(nombreSur(c().nbMax, 20, 1, 50));
    // Le texte libre d'une commande `texte` l'emporte sur le réglage.
    let libre = null;
    let course = null;
    let feu = null;
    let ticHeure = 0;
    let messagesDuPassage = 0;

    const texteLibre = () => (libre !== null ? libre : c().texteLibre);
    // Un passage : la piste refaite, puis elle traverse la fenêtre de droite à
    // gauche ; le premier part du bord gauche, pour se lire dès l'ouverture.
    const passer = (depuisBord = true) => {
      course?.cancel();
      course = null;
      const seq = sequenceBandeau(liste.items, texteLibre(), c().modeTexte, c().texteTous);
      const libres = new Set(sequenceBandeau([], texteLibre(), 'seul'));
      piste.replaceChildren();
      seq.forEach((t, i) => {
        if (i) {
          const s = doc.createElement('span');
          s.className = 'bd-sep';
          s.textContent = '•';
          piste.appendChild(s);
        }
        const n = doc.createElement('span');
        n.className = libres.has(t) && !liste.items.includes(t) ? 'bd-item bd-libre' : 'bd-item';
        n.textContent = t;
        piste.appendChild(n);
      });
      racine.dataset.texte = seq.join(' | ');
      racine.dataset.items = String(liste.items.length);
      messagesDuPassage = liste.items.length;
      if (!seq.length || !piste.animate) return;
      const l = fenetre.clientWidth || ctx.largeur || 1;
      const w = piste.scrollWidth || 1;
      const v = nombreSur(c().vitesse, 120, 20, 600) * Math.max(0.25, (ctx.hauteur || 90) / 90);
      const de = depuisBord ? l : 0;
      course = piste.animate([{ transform: `translateX(${de}px)` }, { transform: `translateX(${-w}px)` }], { duration: ((de + w) / v) * 1000, easing: 'linear' });
      course.onfinish = () => passer();
    };
    // Rien ne défile, ou seulement le texte libre : le nouveau message part
    // tout de suite ; sinon au prochain passage.
    const ajoute = () => {
      racine.dataset.items = String(liste.items.length);
      if (!course || !messagesDuPassage) passer();
    };

    const horloge = () => {
      clearTimeout(ticHeure);
      if (!c().heure) {
        heure.textContent = '';
        return;
      }
      const d = new Date();
      heure.textContent = `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
      ticHeure = setTimeout(horloge, 15000);
    };

    const appliquer = () => {
      const cf = c();
      const accent = couleurSure(cf.couleurAccent, '#ff5bd6');
      const s = racine.style;
      s.setProperty('--bd-police', police(cf.police));
      s.setProperty('--bd-texte', couleurSure(cf.couleurTexte, '#ffffff'));
      s.setProperty('--bd-accent', accent);
      s.setProperty('--bd-fond', couleurSure(cf.couleurFond, 'rgba(14, 11, 28, 0.88)'));
      s.setProperty('--bd-bord', alpha(accent, 0.35));
      s.setProperty('--bd-k', String(nombreSur(cf.taille, 100, 50, 200) / 100));
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(cf.decor) ? cf.decor : 'kyvite';
      badge.textContent = typeof cf.badge === 'string' ? cf.badge.slice(0, 20) : '';
      liste.nbMax = nombreSur(cf.nbMax, 20, 1, 50);
      liste.tailler();
      if (cf.flammes && !feu) feu = flammes(bande, {});
      if (!cf.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      if (feu) {
        bande.prepend(feu.toile);
        feu.fixer({ intensite: cf.intensiteFlammes, couleur1: cf.couleurFlamme1, couleur2: cf.couleurFlamme2, hauteur: 0.6 });
      }
      horloge();
    };

    appliquer();
    liste.remplir(ctx.donnees?.derniers, c());
    passer(false);
    ctx.surFin(() => {
      course?.cancel();
      clearTimeout(ticHeure);
      feu?.arreter();
    });
    return {
      liste,
      evenement(e) {
        if (liste.ajouter(e, c())) ajoute();
      },
      commande(m) {
        const t = typeof m?.params?.texte === 'string' ? m.params.texte : '';
        if (m?.action === 'texte') {
          libre = t;
          passer();
        } else if (m?.action === 'ajouter' && t.trim()) {
          liste.items.unshift(t.trim().slice(0, 200));
          liste.tailler();
          ajoute();
        } else if (m?.action === 'vider') {
          liste.vider();
          passer();
        }
      },
      config() {
        appliquer();
        passer();
      },
    };
  },
};
