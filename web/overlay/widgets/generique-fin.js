// Générique de fin : le live qui se termine défile comme au cinéma —
// remerciement, durée, totaux, donateurs, likeurs, nouveaux abonnés, cadeaux.
import { alpha, police } from '../lib/clas-outils.js';
import { construireGenerique, DepartGenerique } from '../lib/eng-defile.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

const CSS = `
.gf { position: absolute; inset: 0; overflow: hidden; font-family: var(--gf-police); color: var(--gf-texte); }
.gf[data-etat="arret"] { visibility: hidden; }
.gf-fond { position: absolute; inset: 0; background: var(--gf-fond); }
.gf[data-decor="kyvite"] .gf-fond { background: radial-gradient(ellipse at 50% 120%, var(--gf-lueur), transparent 60%), var(--gf-fond); }
.gf-piste { position: absolute; left: 0; right: 0; top: 0; display: flex; flex-direction: column; align-items: center; gap: calc(var(--u) * 7);
  padding: 0 8%; text-align: center; will-change: transform; }
.gf-section { display: flex; flex-direction: column; align-items: center; gap: calc(var(--u) * 1.6); width: 100%; }
.gf-titre { font-weight: 900; font-size: calc(var(--u) * 5.2 * var(--gf-k)); letter-spacing: 0.12em; text-transform: uppercase; color: var(--gf-accent);
  margin-bottom: calc(var(--u) * 1.5); }
.gf-ligne { display: flex; justify-content: center; align-items: center; gap: calc(var(--u) * 2.4); width: 100%; font-size: calc(var(--u) * 4.4 * var(--gf-k)); font-weight: 600; }
.gf-ligne img { width: 1.6em; height: 1.6em; border-radius: 50%; object-fit: cover; }
.gf-ligne img.gf-cadeau { border-radius: 0; object-fit: contain; }
.gf-valeur { font-weight: 900; color: var(--gf-accent); font-variant-numeric: tabular-nums; }
.gf-section[data-id="merci"] .gf-ligne:first-child { font-size: calc(var(--u) * 8 * var(--gf-k)); font-weight: 900; }
.gf-section[data-id="fin"] .gf-ligne { font-size: calc(var(--u) * 7 * var(--gf-k)); font-weight: 900; color: var(--gf-accent); }
.gf-section[data-id="totaux"] .gf-ligne, .gf-section[data-id="donateurs"] .gf-ligne, .gf-section[data-id="likes"] .gf-ligne,
.gf-section[data-id="cadeaux"] .gf-ligne { justify-content: space-between; max-width: calc(var(--u) * 90); }
.gf-section:is([data-id="totaux"], [data-id="donateurs"], [data-id="likes"], [data-id="cadeaux"]) .gf-nom { flex: 1; text-align: left; }
`;

const HABITS = [
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
  { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleurAccent: '#3ee6ff', couleurFond: 'rgba(4, 8, 24, 0.9)' } },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: 'rgba(10, 10, 14, 0.92)', couleurAccent: '#ffffff' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurAccent: '#7a5cff', couleurFond: 'rgba(255, 255, 255, 0.94)' } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurAccent: '#ffc145', couleurFond: 'rgba(0, 0, 0, 0.95)' } },
];

export default {
  type: 'generique-fin',
  nom: 'Générique de fin',
  categorie: 'engagement',
  description: 'Un générique de fin qui défile : merci, durée, totaux, top donateurs, likeurs, nouveaux abonnés et cadeaux.',
  taille: { l: 1080, h: 1920 },
  defaut: {
    demarrage: 'finLive',
    fin: 'boucle',
    pause: 5,
    vitesse: 70,
    titre: 'Merci d’avoir regardé le live !',
    afficherDuree: true,
    totaux: { likes: true, points: true, cadeaux: true, followers: true, partages: true, messages: true },
    libelles: { likes: 'Likes', points: '', cadeaux: 'Cadeaux', followers: 'Nouveaux abonnés', partages: 'Partages', messages: 'Messages' },
    nbDonateurs: 10,
    nbLikes: 5,
    nbAbonnes: 30,
    titres: { totaux: 'Le live en chiffres', donateurs: 'Top donateurs', likes: 'Top likes', abonnes: 'Nouveaux abonnés', cadeaux: 'Cadeaux reçus' },
    texteFin: 'À très vite !',
    photos: true,
    taille: 100,
    decor: 'kyvite',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleurAccent: '#ff5bd6',
    couleurFond: 'rgba(14, 11, 28, 0.88)',
  },
  skins: HABITS,
  reglages: [
    {
      section: 'Départ',
      champs: [
        { cle: 'demarrage', type: 'choix', label: 'Démarrage', options: [['finLive', 'À la fin du live'], ['commande', 'Par une règle ou un bouton'], ['toujours', 'Tout de suite, en boucle']] },
        { cle: 'fin', type: 'choix', label: 'À la fin', options: [['boucle', 'Recommencer'], ['stop', 'S’arrêter']] },
        { cle: 'pause', type: 'nombre', label: 'Pause avant de recommencer', min: 0, max: 120, unite: 's', si: { cle: 'fin', egal: 'boucle' } },
        { cle: 'vitesse', type: 'nombre', label: 'Vitesse', min: 10, max: 400, unite: 'px/s' },
      ],
    },
    {
      section: 'Contenu',
      champs: [
        { cle: 'titre', type: 'texte', label: 'Remerciement', max: 120 },
        { cle: 'afficherDuree', type: 'interrupteur', label: 'Durée du live' },
        { cle: 'totaux.likes', type: 'interrupteur', label: 'Total des likes' },
        { cle: 'totaux.points', type: 'interrupteur', label: 'Total des points' },
        { cle: 'totaux.cadeaux', type: 'interrupteur', label: 'Total des cadeaux' },
        { cle: 'totaux.followers', type: 'interrupteur', label: 'Total des nouveaux abonnés' },
        { cle: 'totaux.partages', type: 'interrupteur', label: 'Total des partages' },
        { cle: 'totaux.messages', type: 'interrupteur', label: 'Total des messages' },
        { cle: 'nbDonateurs', type: 'nombre', label: 'Donateurs', min: 0, max: 20 },
        { cle: 'nbLikes', type: 'nombre', label: 'Likeurs', min: 0, max: 20 },
        { cle: 'nbAbonnes', type: 'nombre', label: 'Nouveaux abonnés', min: 0, max: 100 },
        { cle: 'texteFin', type: 'texte', label: 'Texte de fin', max: 120 },
        { cle: 'photos', type: 'interrupteur', label: 'Photos et images' },
      ],
    },
    {
      section: 'Titres et libellés',
      replie: true,
      champs: [
        { cle: 'titres.totaux', type: 'texte', label: 'Titre des totaux', max: 60 },
        { cle: 'titres.donateurs', type: 'texte', label: 'Titre des donateurs', max: 60 },
        { cle: 'titres.likes', type: 'texte', label: 'Titre des likes', max: 60 },
        { cle: 'titres.abonnes', type: 'texte', label: 'Titre des abonnés', max: 60 },
        { cle: 'titres.cadeaux', type: 'texte', label: 'Titre des cadeaux', max: 60 },
        { cle: 'libelles.likes', type: 'texte', label: 'Likes', max: 40 },
        { cle: 'libelles.points', type: 'texte', label: 'Points (vide : le libellé des points)', max: 40 },
        { cle: 'libelles.cadeaux', type: 'texte', label: 'Cadeaux', max: 40 },
        { cle: 'libelles.followers', type: 'texte', label: 'Nouveaux abonnés', max: 40 },
        { cle: 'libelles.partages', type: 'texte', label: 'Partages', max: 40 },
        { cle: 'libelles.messages', type: 'texte', label: 'Messages', max: 40 },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'taille', type: 'nombre', label: 'Taille du texte', min: 50, max: 200, unite: '%' },
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
        { cle: 'couleurFond', type: 'couleur', label: 'Fond', alpha: true },
      ],
    },
  ],
  actions: [
    { id: 'lancer', nom: 'Lancer le générique', params: [] },
    { id: 'arreter', nom: 'Arrêter', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'gf';
    racine.dataset.etat = 'arret';
    racine.dataset.demarrages = '0';
    const fond = doc.createElement('div');
    fond.className = 'gf-fond';
    const piste = doc.createElement('div');
    piste.className = 'gf-piste';
    racine.append(fond, piste);
    el.append(style, racine);
    const c = () => ctx.config;
    // Un démarrage « toujours » ou de démonstration boucle quoi qu'en dise `fin`.
    const enBoucle = () => ctx.demo || c().demarrage === 'toujours' || c().fin === 'boucle';
    const depart = new DepartGenerique(ctx.demo ? 'toujours' : c().demarrage, ctx.donnees);
    // Après la fin, l'instantané n'a plus les chiffres du live : le dernier qui les avait sert.
    let duLive = ctx.donnees?.live?.enDirect ? ctx.donnees : null;
    let finVue = 0;
    let course = null;
    let tic = 0;

    const ligne = (l) => {
      const n = doc.createElement('div');
      n.className = 'gf-ligne';
      const gauche = doc.createElement('span');
      gauche.className = 'gf-nom';
      if (c().photos && (l.user || l.gift)) {
        const i = doc.createElement('img');
        i.alt = '';
        i.src = l.user ? ctx.photo(l.user) : ctx.cadeau(l.gift);
        if (!l.user) i.className = 'gf-cadeau';
        n.appendChild(i);
      }
      gauche.textContent = l.texte;
      n.appendChild(gauche);
      if (l.valeur !== undefined) {
        const v = doc.createElement('span');
        v.className = 'gf-valeur';
        v.textContent = l.valeur;
        n.appendChild(v);
      }
      return n;
    };

    const dessiner = () => {
      const source = ctx.donnees?.live?.enDirect || !duLive ? ctx.donnees : duLive;
      const sections = construireGenerique(source, c(), { maintenant: finVue || Date.now(), libellePoints: ctx.points });
      piste.replaceChildren(
        ...sections.map((s) => {
          const b = doc.createElement('div');
          b.className = 'gf-section';
          b.dataset.id = s.id;
          if (s.titre) {
            const t = doc.createElement('div');
            t.className = 'gf-titre';
            t.textContent = s.titre;
            b.appendChild(t);
          }
          for (const l of s.lignes) b.appendChild(ligne(l));
          return b;
        }),
      );
    };

    const arreter = () => {
      clearTimeout(tic);
      course?.cancel();
      course = null;
      racine.dataset.etat = 'arret';
    };

    const lancer = () => {
      arreter();
      dessiner();
      racine.dataset.etat = 'defile';
      racine.dataset.demarrages = String(Number(racine.dataset.demarrages) + 1);
      const h = ctx.hauteur || el.clientHeight || 1;
      // Une vignette montre le générique arrêté sur son début.
      if (!piste.animate || ctx.apercu) {
        piste.style.transform = `translateY(${h * 0.1}px)`;
        return;
      }
      const p = piste.scrollHeight || 1;
      const v = nombreSur(c().vitesse, 70, 10, 400) * Math.max(0.3, h / 1000);
      course = piste.animate([{ transform: `translateY(${h}px)` }, { transform: `translateY(${-p}px)` }], { duration: ((h + p) / v) * 1000, easing: 'linear', fill: 'forwards' });
      course.onfinish = () => {
        course = null;
        racine.dataset.etat = 'arret';
        if (enBoucle()) tic = setTimeout(lancer, nombreSur(c().pause, 5, 0, 120) * 1000);
      };
    };

    const appliquer = () => {
      const cf = c();
      const accent = couleurSure(cf.couleurAccent, '#ff5bd6');
      const s = racine.style;
      s.setProperty('--gf-police', police(cf.police));
      s.setProperty('--gf-texte', couleurSure(cf.couleurTexte, '#ffffff'));
      s.setProperty('--gf-accent', accent);
      s.setProperty('--gf-fond', couleurSure(cf.couleurFond, 'rgba(14, 11, 28, 0.88)'));
      s.setProperty('--gf-lueur', alpha(accent, 0.35));
      s.setProperty('--gf-k', String(nombreSur(cf.taille, 100, 50, 200) / 100));
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(cf.decor) ? cf.decor : 'kyvite';
      if (!ctx.demo) depart.mode = cf.demarrage;
    };

    appliquer();
    if (depart.auDepart) lancer();
    ctx.surFin(arreter);
    return {
      depart,
      evenement(e) {
        if (!depart.evenement(e)) return;
        finVue = Date.now();
        lancer();
      },
      donnees(d) {
        if (depart.donnees(d)) {
          finVue = Date.now();
          lancer();
        }
        if (d?.live?.enDirect) {
          duLive = d;
          finVue = 0;
        }
      },
      commande(m) {
        if (m?.action === 'lancer') lancer();
        else if (m?.action === 'arreter') arreter();
      },
      config() {
        const avant = depart.mode;
        appliquer();
        // Passer à « toujours » lance le générique ; le quitter l'arrête.
        if (depart.mode !== avant && depart.mode === 'toujours') lancer();
        else if (depart.mode !== avant && avant === 'toujours') arreter();
      },
    };
  },
};
