// Objectif d'un cadeau : « Cœur du jour 13/20 », un cadeau compté vers un
// objectif, avec son image. La page compte elle-même les cadeaux reçus depuis
// son chargement et les ajoute à la valeur du serveur (mode « auto »).
import { alpha, champsFlammes, confettis, degrade, flammes, niveauObjectif, police, remplir } from '../lib/clas-outils.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

const nomSimple = (t) => (typeof t === 'string' ? t.trim().toLowerCase() : '');
const avantTilde = (a) => (typeof a === 'string' ? a.split('~')[0] : '');

// Le cadeau reçu est-il celui de l'objectif ? Ids égaux, ou son nom égal au
// `name`, `en` ou `nom` du réglage, ou la même image avant « ~ ».
export function cadeauVise(recu, vise) {
  if (!recu || !vise || typeof recu !== 'object' || typeof vise !== 'object') return false;
  const id = Number(recu.id);
  if (id && id === Number(vise.id)) return true;
  const nom = nomSimple(recu.name);
  if (nom && [vise.name, vise.en, vise.nom].some((n) => nomSimple(n) === nom)) return true;
  const img = avantTilde(recu.img);
  return Boolean(img) && img === avantTilde(vise.img);
}

// Le compte montré : valeur du serveur (ou `depart`) plus le compte de la page
// en « auto » ; une baisse du serveur, ou son retour au départ, remet le compte
// de la page à 0.
export class CompteCadeau {
  constructor(depart = 0) {
    this.depart = Number(depart) || 0;
    this.serveur = null;
    this.page = 0;
  }
  lireServeur(valeurs) {
    const present = valeurs && Object.prototype.hasOwnProperty.call(valeurs, 'compte');
    const v = present ? Number(valeurs.compte) || 0 : null;
    const avant = this.serveur;
    if (v !== null && ((avant !== null && v < avant) || (v === this.depart && avant !== this.depart))) this.page = 0;
    this.serveur = v;
  }
  recu(gift) {
    this.page += Math.max(1, Number(gift?.count) || 1);
  }
  remettre() {
    this.page = 0;
  }
  total(mode = 'auto') {
    const base = this.serveur ?? this.depart;
    return mode === 'regles' ? base : base + this.page;
  }
}

const CSS = `
.oc { position: absolute; inset: 0; display: flex; align-items: center; gap: calc(var(--u) * 8); padding: 4% 5%;
  box-sizing: border-box; font-family: var(--oc-police); color: var(--oc-texte); }
.oc-carte { position: absolute; inset: 3%; border-radius: calc(var(--u) * 16); background: var(--oc-fond);
  box-shadow: inset 0 0 0 2px var(--oc-bord), 0 calc(var(--u) * 3) calc(var(--u) * 10) rgba(0,0,0,0.35); overflow: hidden; }
.oc[data-decor="tele"] .oc-carte { border-radius: 0; box-shadow: inset 0 calc(var(--u) * -3) 0 var(--oc-c1); }
.oc-img { position: relative; flex: none; height: 78%; aspect-ratio: 1; display: grid; place-items: center; z-index: 1; }
.oc-img img { width: 100%; height: 100%; object-fit: contain; filter: drop-shadow(0 0 calc(var(--u) * 4) var(--oc-lueur)); }
.oc[data-decor="kyvite"] .oc-img::before { content: ''; position: absolute; inset: 4%; border-radius: 50%;
  background: radial-gradient(circle, var(--oc-lueur), transparent 70%); animation: oc-halo 2.4s ease-in-out infinite; }
@keyframes oc-halo { 50% { transform: scale(1.15); opacity: 0.55; } }
.oc-corps { position: relative; z-index: 1; flex: 1; min-width: 0; display: flex; flex-direction: column; gap: calc(var(--u) * 4); }
.oc-titre { font-weight: 800; font-size: calc(var(--u) * 15); white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.oc-compte { font-weight: 900; font-size: calc(var(--u) * 26); line-height: 1; font-variant-numeric: tabular-nums; }
.oc-piste { height: calc(var(--u) * 10); border-radius: 999px; background: rgba(255,255,255,0.14); overflow: hidden; }
.oc-rempli { height: 100%; width: 100%; background: var(--oc-degrade); border-radius: inherit; transform-origin: left;
  transform: scaleX(0); transition: transform 0.7s cubic-bezier(.2,.8,.2,1); }
.oc[data-decor="clair"] .oc-piste { background: rgba(0,0,0,0.1); }
.oc .kyv-flammes { z-index: 0; }
`;

const param = (defaut) => [{ cle: 'valeur', type: 'nombre', label: 'Valeur', defaut }];

export default {
  type: 'objectif-cadeau',
  nom: 'Objectif d’un cadeau',
  categorie: 'compteurs',
  description: 'Un cadeau compté vers un objectif, avec son image : « Cœur du jour 13/20 ».',
  taille: { l: 620, h: 200 },
  defaut: {
    cadeau: { id: 0, name: 'Heart Me', nom: 'Cœur', img: '/img/cadeaux/coeur.svg', coins: 1 },
    nomAffiche: '',
    comptage: 'auto',
    depart: 0,
    objectif: 20,
    suivant: 'ajouter',
    pas: 20,
    titre: '{cadeau} du jour',
    texte: '{compte}/{objectif}',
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
  skins: [
    { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
    { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleur1: '#3ee6ff', couleur2: '#1b4dff', couleurFond: 'rgba(6, 10, 28, 0.9)', flammes: true, intensiteFlammes: 55, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } },
    { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: 'rgba(18, 17, 26, 0.92)' } },
    { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurFond: 'rgba(255, 255, 255, 0.95)' } },
    { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleur1: '#ffc145', couleur2: '#ff5470', couleurFond: 'rgba(10, 10, 14, 0.94)' } },
  ],
  reglages: [
    {
      section: 'Cadeau',
      champs: [
        { cle: 'cadeau', type: 'cadeau', label: 'Cadeau compté' },
        { cle: 'nomAffiche', type: 'texte', label: 'Nom affiché', aide: 'Remplace le nom du cadeau dans le titre.', max: 40 },
        {
          cle: 'comptage',
          type: 'choix',
          label: 'Comptage',
          options: [['auto', 'Automatique'], ['regles', 'Par les règles']],
          aide: 'Par les règles : seule la valeur du serveur compte, elle survit au rechargement de la source.',
        },
        { cle: 'depart', type: 'nombre', label: 'Départ', min: 0, max: 100000 },
      ],
    },
    {
      section: 'Objectif',
      champs: [
        { cle: 'objectif', type: 'nombre', label: 'Premier objectif', min: 1, max: 100000 },
        { cle: 'suivant', type: 'liste', label: 'Une fois atteint', options: [['ajouter', 'Ajouter un pas'], ['doubler', 'Doubler'], ['rester', 'Rester plein'], ['boucle', 'Recommencer à zéro']] },
        { cle: 'pas', type: 'nombre', label: 'Pas', min: 1, max: 100000, si: { cle: 'suivant', egal: 'ajouter' } },
      ],
    },
    {
      section: 'Textes',
      champs: [
        { cle: 'titre', type: 'texte', label: 'Titre', variables: ['cadeau'] },
        { cle: 'texte', type: 'texte', label: 'Compte', variables: ['compte', 'objectif', 'reste'] },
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
  actions: [
    { id: 'ajouter', nom: 'Ajouter', op: 'valeur.ajouter', cle: 'compte', params: param(1) },
    { id: 'retirer', nom: 'Retirer', op: 'valeur.retirer', cle: 'compte', params: param(1) },
    { id: 'definir', nom: 'Définir', op: 'valeur.definir', cle: 'compte', params: param(0) },
    { id: 'remettre', nom: 'Remettre au départ', op: 'valeur.remettre', cle: 'compte', params: [] },
    { id: 'objectif', nom: 'Changer l’objectif', op: 'valeur.definir', cle: 'objectif', params: param(20) },
    { id: 'feter', nom: 'Fêter', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'oc';
    const carte = doc.createElement('div');
    carte.className = 'oc-carte';
    const boiteImg = doc.createElement('div');
    boiteImg.className = 'oc-img';
    const img = doc.createElement('img');
    img.alt = '';
    boiteImg.appendChild(img);
    const corps = doc.createElement('div');
    corps.className = 'oc-corps';
    const titre = doc.createElement('div');
    titre.className = 'oc-titre';
    const compte = doc.createElement('div');
    compte.className = 'oc-compte';
    const piste = doc.createElement('div');
    piste.className = 'oc-piste';
    const rempli = doc.createElement('div');
    rempli.className = 'oc-rempli';
    piste.appendChild(rempli);
    corps.append(titre, compte, piste);
    racine.append(carte, boiteImg, corps);
    el.append(style, racine);

    const compteur = new CompteCadeau(ctx.config.depart);
    compteur.lireServeur(ctx.etat.valeurs);
    // La démonstration part d'un compte parlant.
    if (ctx.demo) compteur.page = 13;
    let niveau = null;
    let feu = null;

    const appliquer = () => {
      const c = ctx.config;
      const c1 = couleurSure(c.couleur1, '#ff5bd6');
      const s = racine.style;
      s.setProperty('--oc-police', police(c.police));
      s.setProperty('--oc-texte', couleurSure(c.couleurTexte, '#ffffff'));
      s.setProperty('--oc-fond', couleurSure(c.couleurFond, 'rgba(14, 11, 28, 0.82)'));
      s.setProperty('--oc-degrade', degrade({ de: c1, a: couleurSure(c.couleur2, c1), angle: 90 }));
      s.setProperty('--oc-bord', alpha(c1, 0.45));
      s.setProperty('--oc-lueur', alpha(c1, 0.55));
      s.setProperty('--oc-c1', c1);
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(c.decor) ? c.decor : 'kyvite';
      compteur.depart = Number(c.depart) || 0;
      img.src = ctx.cadeau(c.cadeau);
      if (c.flammes && !feu) feu = flammes(carte, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      feu?.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.32 });
      dessiner(false);
    };

    const dessiner = (peutFeter = true) => {
      const c = ctx.config;
      const total = compteur.total(c.comptage === 'regles' ? 'regles' : 'auto');
      const o = Number(ctx.etat.valeurs.objectif) > 0 ? Number(ctx.etat.valeurs.objectif) : nombreSur(c.objectif, 20, 1);
      const n = niveauObjectif(total, o, c.suivant, nombreSur(c.pas, o, 0), 'precedent');
      const cadeau = c.cadeau && typeof c.cadeau === 'object' ? c.cadeau : {};
      const nom = String(c.nomAffiche || cadeau.nom || cadeau.name || 'Cadeau');
      titre.textContent = remplir(c.titre, { cadeau: nom });
      compte.textContent = remplir(c.texte, {
        compte: ctx.fmt.nombre(n.affiche),
        objectif: ctx.fmt.nombre(n.objectif),
        reste: ctx.fmt.nombre(Math.max(0, n.objectif - n.affiche)),
      });
      racine.dataset.compte = String(n.affiche);
      rempli.style.transform = `scaleX(${n.pourcent / 100})`;
      if (niveau !== null && n.niveau > niveau && peutFeter) confettis(racine);
      niveau = n.niveau;
    };

    const sauter = () =>
      boiteImg.animate?.(
        [{ transform: 'scale(1)' }, { transform: 'scale(1.25) rotate(-6deg)', offset: 0.35 }, { transform: 'scale(1)' }],
        { duration: 480, easing: 'ease-out' },
      );

    appliquer();
    ctx.surFin(() => feu?.arreter());
    return {
      compteur,
      evenement(e) {
        if (e?.type !== 'gift') return;
        // En démonstration, chaque faux cadeau compte pour montrer le mouvement.
        if (!ctx.demo && !cadeauVise(e.gift, ctx.config.cadeau)) return;
        if (ctx.config.comptage !== 'regles') compteur.recu(e.gift);
        sauter();
        dessiner();
      },
      etat(etat) {
        compteur.lireServeur(etat.valeurs);
        dessiner();
      },
      commande(m) {
        if (m?.action === 'remettre') {
          compteur.remettre();
          dessiner(false);
        } else if (m?.action === 'feter') confettis(racine);
      },
      config: appliquer,
    };
  },
};
