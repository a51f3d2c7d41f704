// Enchaînement des objectifs : l'objectif en cours d'une liste préparée
// (image, titre, compte, barre des photos de ceux qui l'ont rempli, jauge de
// likes), une fête et un film de remerciement à chaque objectif atteint, puis
// le suivant ; au verso, les paliers débloqués. Le serveur compte tout.
import { alpha, champsFlammes, confettis, degrade, fabrique, flammes, minuteries, police, remplir } from '../lib/clas-outils.js';
import {
  avancerDemo,
  casesBarre,
  equipeDe,
  FetesVues,
  IMAGES,
  palierDe,
  SORTES,
  sujetEtape,
  totalPoints,
  vueEnchainement,
} from '../lib/ench-commun.js';
import { CSS_CINEMA, jouerCinema } from '../lib/ench-cinema.js';
import { creerJaugeLikes, CSS_LIKES, jaugeLikes } from '../lib/ench-likes.js';
import { CSS_VERSO, dessinerVerso } from '../lib/ench-verso.js';
import { SPECTATEURS } from '../lib/demo.js';
import { couleurSure, nombreSur, urlMediaSure } from '../lib/sur.js';

export { IMAGES };

const ROSE = { id: 5655, name: 'Rose', nom: 'Rose', img: '/img/cadeaux/rose.svg', coins: 1 };
const COEUR = { id: 0, name: 'Heart Me', nom: 'Cœur', img: '/img/cadeaux/coeur.svg', coins: 1 };
// Les étapes montrées tant que la liste est vide.
export const ETAPES_DEFAUT = Object.freeze([
  { quoi: 'cadeau', cadeau: ROSE, objectif: 20 },
  { quoi: 'likes', objectif: 500 },
  { quoi: 'cadeau', cadeau: COEUR, objectif: 30, likes: 300 },
  { quoi: 'abonnes', objectif: 10 },
]);

const CSS = `
.el { position: absolute; inset: 0; perspective: 1400px; font-family: var(--el-police); color: var(--el-texte); }
.el-carte { position: absolute; inset: 3%; transform-style: preserve-3d; transition: transform 0.9s cubic-bezier(.3,.7,.2,1); }
.el-carte.el-retourne { transform: rotateY(180deg); }
.el-fond { position: absolute; inset: 0; border-radius: calc(var(--u) * 10); background: var(--el-fond);
  box-shadow: inset 0 0 0 2px var(--el-bord), 0 calc(var(--u) * 3) calc(var(--u) * 10) rgba(0,0,0,0.35); overflow: hidden; }
.el-face { position: absolute; inset: 0; display: flex; align-items: center; gap: calc(var(--u) * 6); padding: 4% 5%;
  box-sizing: border-box; backface-visibility: hidden; }
.el[data-decor="tele"] .el-fond { border-radius: 0; box-shadow: inset 0 calc(var(--u) * -3) 0 var(--el-c1); }
.el-img { position: relative; flex: none; height: 70%; aspect-ratio: 1; display: grid; place-items: center; }
.el-img img { width: 100%; height: 100%; object-fit: contain; }
.el[data-decor="kyvite"] .el-img::before { content: ''; position: absolute; inset: 0; border-radius: 50%;
  background: radial-gradient(circle, var(--el-lueur), transparent 70%); animation: el-halo 2.6s ease-in-out infinite; }
@keyframes el-halo { 50% { transform: scale(1.15); opacity: 0.5; } }
.el-corps { flex: 1; min-width: 0; display: flex; flex-direction: column; gap: calc(var(--u) * 3); }
.el-tete { display: flex; align-items: baseline; gap: calc(var(--u) * 4); }
.el-titre { flex: 1; min-width: 0; font-weight: 800; font-size: calc(var(--u) * 11); white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.el-num { font-weight: 700; opacity: 0.75; font-size: calc(var(--u) * 7); }
.el-compte { font-weight: 900; font-size: calc(var(--u) * 17); line-height: 1; font-variant-numeric: tabular-nums; }
.el-barre { display: flex; gap: 2px; height: calc(var(--u) * 10); border-radius: 999px; overflow: hidden; background: rgba(255,255,255,0.12); }
.el-case { flex: 1; min-width: 0; background-size: cover; background-position: center; }
.el-case.el-pleine { background-color: var(--el-c1); background-image: var(--el-degrade); }
.el-case img { width: 100%; height: 100%; object-fit: cover; display: block; }
.el[data-decor="clair"] .el-barre { background: rgba(0,0,0,0.1); }
.el-diamants { font-weight: 700; font-size: calc(var(--u) * 6); opacity: 0.85; }
.el-fin { flex: 1; text-align: center; font-weight: 900; font-size: calc(var(--u) * 16); }
.el-ruban { position: absolute; left: 50%; top: 50%; z-index: 25; transform: translate(-50%, -50%) rotate(-4deg) scale(0);
  padding: calc(var(--u) * 3) calc(var(--u) * 10); font-weight: 900; font-size: calc(var(--u) * 13); white-space: nowrap;
  color: #241400; background: linear-gradient(90deg, #ffd86b, #ffb020, #ffd86b); border-radius: calc(var(--u) * 3);
  box-shadow: 0 calc(var(--u) * 2) calc(var(--u) * 8) rgba(0,0,0,0.45); transition: transform 0.45s cubic-bezier(.2,.9,.3,1.4); }
.el-ruban.el-vue { transform: translate(-50%, -50%) rotate(-4deg) scale(1); }
.el .kyv-flammes { z-index: 0; }
${CSS_LIKES}
${CSS_VERSO}
${CSS_CINEMA}
`;

const SKINS = [
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
  {
    id: 'varda',
    nom: 'Varda',
    config: { decor: 'varda', couleur1: '#3ee6ff', couleur2: '#1b4dff', couleurFond: 'rgba(6, 10, 28, 0.9)', flammes: true, intensiteFlammes: 55, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' },
  },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: 'rgba(18, 17, 26, 0.92)' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurFond: 'rgba(255, 255, 255, 0.95)' } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleur1: '#ffc145', couleur2: '#ff5470', couleurFond: 'rgba(10, 10, 14, 0.94)' } },
];

// Les champs d'une étape, partagés avec le mode cartes.
export function champsEtape(cartes = false) {
  return [
    { cle: 'quoi', type: 'choix', label: 'Compte', options: SORTES },
    { cle: 'cadeau', type: 'cadeau', label: 'Cadeau', si: { cle: 'quoi', egal: ['cadeau', ''] } },
    { cle: 'objectif', type: 'nombre', label: 'Objectif', min: 1, max: 1000000 },
    { cle: 'likes', type: 'nombre', label: 'Likes en plus', min: 0, max: 10000000, si: { cle: 'quoi', pas: 'likes' }, aide: '0 : aucun.' },
    { cle: 'titre', type: 'texte', label: 'Titre', max: 60 },
    ...(cartes ? [{ cle: 'image', type: 'carte', label: 'Image de la carte' }] : []),
  ];
}

const param = (defaut) => [{ cle: 'valeur', type: 'nombre', label: 'Valeur', defaut }];

// Les actions des deux enchaînements ; `cartes` retire le verso et le film.
export function actionsEnchainement(cartes = false) {
  return [
    { id: 'ajouter', nom: 'Ajouter', op: 'enchainement.ajouter', cle: 'compte', params: param(1) },
    { id: 'retirer', nom: 'Retirer', op: 'enchainement.retirer', cle: 'compte', params: param(1) },
    { id: 'suivant', nom: 'Étape suivante', op: 'enchainement.suivant', cle: 'etape', params: [] },
    { id: 'precedent', nom: 'Étape précédente', op: 'enchainement.precedent', cle: 'etape', params: [] },
    { id: 'aller', nom: 'Aller à l’étape', op: 'enchainement.aller', cle: 'etape', params: [{ cle: 'valeur', type: 'nombre', label: 'Étape', defaut: 1 }] },
    { id: 'recommencer', nom: 'Recommencer', op: 'enchainement.recommencer', cle: 'etape', params: [] },
    ...(cartes ? [] : [{ id: 'retourner', nom: 'Retourner', params: [] }, { id: 'cinematique', nom: 'Film de remerciement', params: [] }]),
    { id: 'feter', nom: 'Fêter', params: [] },
    { id: 'simuler', nom: 'Simuler un objectif atteint', params: [] },
  ];
}

// Faux contributeurs de « simuler ».
export const fauxContributeurs = (n = 5) => SPECTATEURS.slice(0, n).map((u) => ({ ...u }));

export default {
  type: 'enchainement-objectifs',
  nom: 'Enchaînement des objectifs',
  categorie: 'compteurs',
  description: 'Des objectifs préparés, atteints l’un après l’autre, avec la fête et les photos de ceux qui les ont remplis.',
  taille: { l: 680, h: 260 },
  bilans: true,
  simuler: 'Simuler un objectif atteint',
  defaut: {
    etapes: [],
    fin: 'rester',
    report: false,
    collection: false,
    titre: '{nom} du jour',
    texte: '{compte}/{objectif}',
    afficherEtape: true,
    texteEtape: '{n}/{total}',
    texteFin: 'Objectifs atteints !',
    texteAtteint: 'OBJECTIF ATTEINT !',
    texteLikes: '❤ {compte} / {objectif} likes',
    likesCri: 'LIKES !',
    barrePhotos: true,
    fete: true,
    son: '',
    volume: 0.8,
    cinematique: true,
    cinemaTexte: 'Bravo à vous !',
    cinemaDuree: 4,
    pause: 3,
    verso: true,
    versoMax: 6,
    versoToutes: 60,
    versoDuree: 8,
    versoTitre: 'Paliers débloqués',
    diamants: false,
    texteDiamants: '{recu} / {total} points',
    decor: 'kyvite',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleur1: '#ff5bd6',
    couleur2: '#ffb36b',
    couleurFond: 'rgba(14, 11, 28, 0.82)',
    flammes: false,
    intensiteFlammes: 55,
    couleurFlamme1: '#3ee6ff',
    couleurFlamme2: '#1b4dff',
  },
  skins: SKINS,
  reglages: [
    {
      section: 'Étapes',
      champs: [
        { cle: 'etapes', type: 'tableau', label: 'Étapes', compact: true, max: 100, champs: champsEtape(), defaut: { quoi: 'cadeau', objectif: 10, likes: 0, titre: '' } },
        { cle: 'fin', type: 'choix', label: 'Après la dernière', options: [['rester', 'Rester fini'], ['boucle', 'Recommencer']] },
        { cle: 'report', type: 'interrupteur', label: 'Le surplus compte pour la suivante' },
        { cle: 'collection', type: 'interrupteur', label: 'Donner une carte à ceux qui ont aidé' },
      ],
    },
    {
      section: 'Textes',
      champs: [
        { cle: 'titre', type: 'texte', label: 'Titre', variables: ['nom'] },
        { cle: 'texte', type: 'texte', label: 'Compte', variables: ['compte', 'objectif', 'reste'] },
        { cle: 'afficherEtape', type: 'interrupteur', label: 'Numéro de l’étape' },
        { cle: 'texteEtape', type: 'texte', label: 'Numéro', variables: ['n', 'total'], si: 'afficherEtape' },
        { cle: 'texteLikes', type: 'texte', label: 'Jauge de likes', variables: ['compte', 'objectif', 'reste'] },
        { cle: 'likesCri', type: 'texte', label: 'Likes atteints' },
        { cle: 'texteAtteint', type: 'texte', label: 'Objectif atteint' },
        { cle: 'texteFin', type: 'texte', label: 'Tous atteints' },
        { cle: 'diamants', type: 'interrupteur', label: 'Total en points' },
        { cle: 'texteDiamants', type: 'texte', label: 'Total', variables: ['recu', 'total'], si: 'diamants' },
      ],
    },
    {
      section: 'Fête',
      champs: [
        { cle: 'fete', type: 'interrupteur', label: 'Confettis' },
        { cle: 'son', type: 'son', label: 'Son' },
        { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 1, pas: 0.05 },
        { cle: 'cinematique', type: 'interrupteur', label: 'Film de remerciement' },
        { cle: 'cinemaTexte', type: 'texte', label: 'Texte du film', si: 'cinematique' },
        { cle: 'cinemaDuree', type: 'nombre', label: 'Durée du film', min: 1, max: 20, unite: 's', si: 'cinematique' },
        { cle: 'pause', type: 'nombre', label: 'Pause avant le suivant', min: 0, max: 20, unite: 's' },
        { cle: 'barrePhotos', type: 'interrupteur', label: 'Photos dans la barre' },
      ],
    },
    {
      section: 'Verso',
      replie: true,
      champs: [
        { cle: 'verso', type: 'interrupteur', label: 'Se retourner tout seul' },
        { cle: 'versoToutes', type: 'nombre', label: 'Toutes les', min: 10, max: 600, unite: 's', si: 'verso' },
        { cle: 'versoDuree', type: 'nombre', label: 'Pendant', min: 2, max: 60, unite: 's', si: 'verso' },
        { cle: 'versoMax', type: 'nombre', label: 'Paliers montrés', min: 1, max: 12 },
        { cle: 'versoTitre', type: 'texte', label: 'Titre du verso' },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleur1', type: 'couleur', label: 'Début de la barre' },
        { cle: 'couleur2', type: 'couleur', label: 'Fin de la barre' },
        { cle: 'couleurFond', type: 'couleur', label: 'Fond', alpha: true },
        ...champsFlammes(),
      ],
    },
  ],
  actions: actionsEnchainement(false),
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const fait = fabrique(doc);
    const style = fait('style');
    style.textContent = CSS;
    const racine = fait('div', 'el');
    const carte = fait('div', 'el-carte', racine);
    const fond = fait('div', 'el-fond', carte);
    const face = fait('div', 'el-face', carte);
    const verso = fait('div', 'el-verso', carte);
    const boiteImg = fait('div', 'el-img', face);
    const img = fait('img', '', boiteImg);
    img.alt = '';
    const corps = fait('div', 'el-corps', face);
    const tete = fait('div', 'el-tete', corps);
    const titre = fait('div', 'el-titre', tete);
    const num = fait('div', 'el-num', tete);
    const compte = fait('div', 'el-compte', corps);
    const barre = fait('div', 'el-barre', corps);
    const jauge = creerJaugeLikes(doc, corps);
    const diamants = fait('div', 'el-diamants', corps);
    const fin = fait('div', 'el-fin', face);
    const ruban = fait('div', 'el-ruban', racine);
    el.append(style, racine);

    const vues = new FetesVues();
    let etat = ctx.etat;
    // Pendant une fête, l'étape fêtée reste montrée pleine.
    let tenue = null;
    let feu = null;
    let retourne = false;
    let finRetour = null;
    const minutes = minuteries();
    const { plus, attendre } = minutes;

    const vueCourante = () => {
      const v = vueEnchainement(ctx.config, etat.valeurs, { parDefaut: ETAPES_DEFAUT, fmt: ctx.fmt.nombre });
      if (tenue === null) return v;
      const objectif = tenue.objectif ?? 1;
      return { ...vueEnchainement(ctx.config, { etape: tenue.index, compte: objectif, compteLikes: 1e15 }, { parDefaut: ETAPES_DEFAUT, fmt: ctx.fmt.nombre }), tenue: true };
    };

    const dessinerBarre = (v) => {
      const n = Math.min(60, Math.max(1, Math.trunc(v.objectif)));
      const gens = v.tenue ? [] : casesBarre(etat);
      const pleines = v.tenue ? n : Math.min(n, gens.length);
      const photos = ctx.config.barrePhotos !== false;
      const cases = [];
      for (let i = 0; i < n; i++) {
        const c = doc.createElement('div');
        c.className = i < pleines ? 'el-case el-pleine' : 'el-case';
        const u = gens[i];
        if (photos && i < pleines && u) {
          const p = doc.createElement('img');
          p.alt = '';
          p.src = ctx.photo(u);
          c.appendChild(p);
        }
        cases.push(c);
      }
      barre.replaceChildren(...cases);
    };

    const dessiner = () => {
      const c = ctx.config;
      const v = vueCourante();
      racine.dataset.fini = v.fini ? '1' : '0';
      racine.dataset.etape = String(v.index);
      for (const e of [boiteImg, corps]) e.style.display = v.fini ? 'none' : '';
      fin.style.display = v.fini ? '' : 'none';
      if (v.fini) {
        fin.textContent = v.texteFin;
        return;
      }
      const sujet = sujetEtape(v.etape);
      img.src = sujet.cadeau ? ctx.cadeau(sujet.cadeau) : sujet.image;
      titre.textContent = v.titre;
      num.textContent = v.texteEtape;
      compte.textContent = v.texte;
      racine.dataset.compte = String(v.compte);
      racine.dataset.plein = v.plein ? '1' : '0';
      dessinerBarre(v);
      jauge.maj(jaugeLikes(v, c, ctx.fmt.nombre));
      const t = totalPoints(c, etat.valeurs, ETAPES_DEFAUT);
      diamants.style.display = c.diamants ? '' : 'none';
      diamants.textContent = remplir(c.texteDiamants, { recu: ctx.fmt.nombre(t.recu), total: ctx.fmt.nombre(t.total) });
    };

    const retourner = (secondes) => {
      dessinerVerso(verso, ctx, etat.paliers, { titre: String(ctx.config.versoTitre ?? ''), max: ctx.config.versoMax });
      retourne = true;
      carte.classList.add('el-retourne');
      clearTimeout(finRetour);
      finRetour = setTimeout(() => {
        retourne = false;
        carte.classList.remove('el-retourne');
      }, Math.max(1, Number(secondes) || 8) * 1000);
    };

    // Une fête à la fois : ruban, confettis et son, film, pause, puis le suivant.
    const fetes = [];
    let enFete = false;
    const feter = async (index, gens) => {
      fetes.push({ index, gens });
      if (enFete) return;
      enFete = true;
      while (fetes.length) {
        const f = fetes.shift();
        const c = ctx.config;
        if (retourne) {
          clearTimeout(finRetour);
          retourne = false;
          carte.classList.remove('el-retourne');
        }
        tenue = { index: f.index, objectif: vueEnchainement(c, { etape: f.index }, { parDefaut: ETAPES_DEFAUT }).objectif };
        dessiner();
        ruban.textContent = String(c.texteAtteint ?? '');
        ruban.classList.add('el-vue');
        racine.dataset.fete = String(f.index);
        if (c.fete !== false) confettis(racine);
        if (c.son && urlMediaSure(c.son)) ctx.son(c.son, nombreSur(c.volume, 0.8, 0, 1));
        await attendre(1800);
        ruban.classList.remove('el-vue');
        if (c.cinematique && f.gens.length) {
          await jouerCinema(racine, ctx, f.gens, { texte: String(c.cinemaTexte ?? ''), secondes: nombreSur(c.cinemaDuree, 4, 1, 30) });
        }
        await attendre(nombreSur(c.pause, 3, 0, 30) * 1000);
        tenue = null;
        delete racine.dataset.fete;
        face.animate?.([{ transform: 'translateX(30%)', opacity: 0 }, { transform: 'none', opacity: 1 }], { duration: 500, easing: 'ease-out' });
        dessiner();
      }
      enFete = false;
    };

    const lireEtat = (e) => {
      etat = e;
      const f = vues.lire(etat.valeurs);
      if (f) feter(f.etape, equipeDe(palierDe(etat.paliers, f.etape)));
      dessiner();
    };

    const appliquer = () => {
      const c = ctx.config;
      const c1 = couleurSure(c.couleur1, '#ff5bd6');
      const s = racine.style;
      s.setProperty('--el-police', police(c.police));
      s.setProperty('--el-texte', couleurSure(c.couleurTexte, '#ffffff'));
      s.setProperty('--el-fond', couleurSure(c.couleurFond, 'rgba(14, 11, 28, 0.82)'));
      s.setProperty('--el-degrade', degrade({ de: c1, a: couleurSure(c.couleur2, c1), angle: 90 }));
      s.setProperty('--el-bord', alpha(c1, 0.45));
      s.setProperty('--el-lueur', alpha(c1, 0.55));
      s.setProperty('--el-c1', c1);
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(c.decor) ? c.decor : 'kyvite';
      if (c.flammes && !feu) feu = flammes(fond, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      feu?.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.3 });
      dessiner();
    };

    // Le verso tout seul, toutes les `versoToutes` secondes.
    let minuterieVerso = null;
    const planifierVerso = () => {
      clearInterval(minuterieVerso);
      minuterieVerso = null;
      if (!ctx.config.verso || ctx.apercu) return;
      minuterieVerso = setInterval(() => {
        if (!enFete) retourner(ctx.config.versoDuree);
      }, nombreSur(ctx.config.versoToutes, 60, 10, 3600) * 1000);
    };

    lireEtat(ctx.etat);
    appliquer();
    planifierVerso();
    ctx.surFin(() => {
      feu?.arreter();
      clearInterval(minuterieVerso);
      clearTimeout(finRetour);
      minutes.vider();
    });
    return {
      evenement(e) {
        if (ctx.demo) lireEtat(avancerDemo(ctx.config, etat, e, ETAPES_DEFAUT));
      },
      etat: lireEtat,
      commande(m) {
        const a = m?.action;
        if (a === 'retourner') retourner(ctx.config.versoDuree);
        else if (a === 'feter') confettis(racine);
        else if (a === 'cinematique') {
          const i = Math.max(0, Math.trunc(Number(etat.valeurs.dernierAtteint)) || 0);
          const gens = equipeDe(palierDe(etat.paliers, i));
          jouerCinema(racine, ctx, gens.length ? gens : fauxContributeurs(), {
            texte: String(ctx.config.cinemaTexte ?? ''),
            secondes: nombreSur(ctx.config.cinemaDuree, 4, 1, 30),
          });
        } else if (a === 'simuler') {
          const v = vueEnchainement(ctx.config, etat.valeurs, { parDefaut: ETAPES_DEFAUT });
          if (!v.fini) feter(v.index, fauxContributeurs());
        }
      },
      config() {
        appliquer();
        planifierVerso();
      },
    };
  },
};
