// Barre d'objectif : une barre qui se remplit, fête l'objectif atteint et passe
// d'elle-même au suivant.
import { alpha, champsFlammes, confettis, degrade, flammes, niveauObjectif, nuance, police, remplir } from '../lib/clas-outils.js';
import { pointsCadeau } from '../lib/int-commun.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

const SOURCES = [
  ['likes', 'Likes du live'],
  ['followers', 'Abonnés du live'],
  ['points', 'Points du live'],
  ['partages', 'Partages du live'],
  ['cadeaux', 'Cadeaux du live'],
  ['manuel', 'Manuel (règles et boutons)'],
];

const CSS = `
.bo { position: absolute; inset: 0; display: flex; flex-direction: column; justify-content: center; gap: calc(var(--u) * 4);
  padding: 4% 5%; box-sizing: border-box; font-family: var(--bo-police); color: var(--bo-texte); }
.bo-tete { display: flex; justify-content: space-between; align-items: baseline; gap: 1em; font-weight: 800;
  font-size: calc(var(--uh) * 15); white-space: nowrap; }
.bo-titre { overflow: hidden; text-overflow: ellipsis; }
.bo-chiffres { font-variant-numeric: tabular-nums; }
.bo-piste { position: relative; height: calc(var(--uh) * 34); border-radius: 999px; overflow: hidden;
  background: var(--bo-fond); box-shadow: inset 0 0 0 2px var(--bo-bord); }
.bo-rempli { position: absolute; left: 0; top: 0; bottom: 0; width: 100%; border-radius: inherit; background: var(--bo-degrade);
  transform-origin: left center; transform: scaleX(0); transition: transform 0.8s cubic-bezier(.2,.8,.2,1); }
.bo-reflet { position: absolute; inset: 0; background: linear-gradient(180deg, rgba(255,255,255,0.28), transparent 55%); }
.bo-texte { position: absolute; inset: 0; display: grid; place-items: center; font-weight: 900;
  font-size: calc(var(--uh) * 15); text-shadow: 0 1px 3px rgba(0,0,0,0.6); white-space: nowrap; }
.bo[data-decor="kyvite"] .bo-rempli::after { content: ''; position: absolute; inset: 0;
  background: linear-gradient(100deg, transparent 30%, rgba(255,255,255,0.45) 50%, transparent 70%);
  background-size: 250% 100%; animation: bo-brille 2.8s linear infinite; }
@keyframes bo-brille { from { background-position: 150% 0; } to { background-position: -100% 0; } }
.bo[data-decor="clair"] .bo-texte { text-shadow: none; color: #1a1726; }
.bo[data-decor="tele"] .bo-piste { border-radius: 0; }
.bo[data-decor="tele"] .bo-tete { text-transform: uppercase; letter-spacing: 0.1em; }
.bo-piste .kyv-flammes { z-index: 0; }
.bo-fete .bo-piste { animation: none; }
`;

const param = (defaut) => [{ cle: 'valeur', type: 'nombre', label: 'Valeur', defaut }];

const SKINS = [
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
  {
    id: 'varda',
    nom: 'Varda',
    config: { decor: 'varda', couleur1: '#3ee6ff', couleur2: '#1b4dff', couleurFond: 'rgba(6, 10, 28, 0.9)', flammes: true, intensiteFlammes: 60, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' },
  },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleur1: '#7a5cff', couleur2: '#7a5cff', couleurFond: 'rgba(18, 17, 26, 0.92)' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleur1: '#ff5bd6', couleur2: '#ff5bd6', couleurTexte: '#ffffff', couleurFond: 'rgba(255, 255, 255, 0.95)' } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleur1: '#ffc145', couleur2: '#ff5470', couleurFond: 'rgba(10, 10, 14, 0.94)' } },
];

export default {
  type: 'barre-objectif',
  nom: 'Barre d’objectif',
  categorie: 'compteurs',
  description: 'Une barre qui se remplit vers un objectif, le fête et passe toute seule au suivant.',
  taille: { l: 800, h: 160 },
  defaut: {
    titre: 'Objectif likes',
    source: 'likes',
    depart: 0,
    objectif: 1000,
    suivant: 'ajouter',
    pas: 1000,
    texte: '{valeur} / {objectif}',
    texteAtteint: 'Objectif atteint !',
    barreDepuis: 'precedent',
    fete: true,
    son: '',
    volume: 80,
    decor: 'kyvite',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleur1: '#3ee6ff',
    couleur2: '#ff5bd6',
    couleurFond: 'rgba(14, 11, 28, 0.82)',
    flammes: false,
    intensiteFlammes: 60,
    couleurFlamme1: '#3ee6ff',
    couleurFlamme2: '#1b4dff',
  },
  skins: SKINS,
  reglages: [
    {
      section: 'Objectif',
      champs: [
        { cle: 'titre', type: 'texte', label: 'Titre', max: 60 },
        { cle: 'source', type: 'liste', label: 'Ce qui remplit la barre', options: SOURCES },
        { cle: 'objectif', type: 'nombre', label: 'Premier objectif', min: 1, max: 100000, pas: 1 },
        {
          cle: 'suivant',
          type: 'liste',
          label: 'Une fois atteint',
          options: [['ajouter', 'Ajouter un pas'], ['doubler', 'Doubler'], ['rester', 'Rester pleine'], ['boucle', 'Recommencer à zéro']],
        },
        { cle: 'pas', type: 'nombre', label: 'Pas', min: 1, max: 100000, si: { cle: 'suivant', egal: 'ajouter' } },
        { cle: 'depart', type: 'nombre', label: 'Valeur manuelle de départ', min: 0, max: 100000 },
        { cle: 'barreDepuis', type: 'choix', label: 'La barre compte', options: [['precedent', 'Depuis le palier précédent'], ['zero', 'Depuis zéro']] },
      ],
    },
    {
      section: 'Textes',
      champs: [
        { cle: 'texte', type: 'texte', label: 'Texte de la barre', variables: ['valeur', 'objectif', 'pourcent', 'reste'] },
        { cle: 'texteAtteint', type: 'texte', label: 'Texte une fois pleine', si: { cle: 'suivant', egal: 'rester' } },
      ],
    },
    {
      section: 'Fête',
      replie: true,
      champs: [
        { cle: 'fete', type: 'interrupteur', label: 'Confettis à chaque objectif' },
        { cle: 'son', type: 'son', label: 'Son', si: 'fete' },
        { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 100, unite: '%', si: 'son' },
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
    { id: 'ajouter', nom: 'Ajouter', op: 'valeur.ajouter', cle: 'valeur', params: param(1) },
    { id: 'retirer', nom: 'Retirer', op: 'valeur.retirer', cle: 'valeur', params: param(1) },
    { id: 'definir', nom: 'Définir', op: 'valeur.definir', cle: 'valeur', params: param(0) },
    { id: 'remettre', nom: 'Remettre au départ', op: 'valeur.remettre', cle: 'valeur', params: [] },
    { id: 'objectif', nom: 'Changer l’objectif', op: 'valeur.definir', cle: 'objectif', params: param(100) },
    { id: 'feter', nom: 'Fêter', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'bo';
    const tete = doc.createElement('div');
    tete.className = 'bo-tete';
    const titre = doc.createElement('div');
    titre.className = 'bo-titre';
    const chiffres = doc.createElement('div');
    chiffres.className = 'bo-chiffres';
    tete.append(titre, chiffres);
    const piste = doc.createElement('div');
    piste.className = 'bo-piste';
    const rempli = doc.createElement('div');
    rempli.className = 'bo-rempli';
    const reflet = doc.createElement('div');
    reflet.className = 'bo-reflet';
    const texte = doc.createElement('div');
    texte.className = 'bo-texte';
    piste.append(rempli, reflet, texte);
    racine.append(tete, piste);
    el.append(style, racine);

    // Démonstration : chiffres simulés à partir des faux événements.
    const demo = { likes: 640, followers: 12, points: 720, partages: 4, cadeaux: 30, manuel: 0 };
    let niveau = null;
    let feu = null;
    let fete = 0;

    const valeur = () => {
      const c = ctx.config;
      const v = ctx.etat.valeurs;
      const manuel = Object.prototype.hasOwnProperty.call(v, 'valeur') ? Number(v.valeur) || 0 : Number(c.depart) || 0;
      if (c.source === 'manuel') return manuel + (ctx.demo ? demo.manuel : 0);
      const live = ctx.demo ? demo : ctx.donnees?.live || {};
      return (Number(live[c.source]) || 0) + manuel;
    };

    const appliquer = () => {
      const c = ctx.config;
      const s = racine.style;
      const c1 = couleurSure(c.couleur1, '#3ee6ff');
      const c2 = couleurSure(c.couleur2, c1);
      s.setProperty('--bo-police', police(c.police));
      s.setProperty('--bo-texte', couleurSure(c.couleurTexte, '#ffffff'));
      s.setProperty('--bo-degrade', degrade({ de: c1, a: c2, angle: 90 }));
      s.setProperty('--bo-fond', couleurSure(c.couleurFond, 'rgba(14, 11, 28, 0.82)'));
      s.setProperty('--bo-bord', alpha(c1, 0.4));
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(c.decor) ? c.decor : 'kyvite';
      // Sur le clair, le titre reste lisible au-dessus d'un fond quelconque.
      tete.style.color = racine.dataset.decor === 'clair' ? nuance(c1, -0.5) : '';
      if (c.flammes && !feu) feu = flammes(piste, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      if (feu) {
        piste.prepend(feu.toile);
        feu.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 1 });
      }
      dessiner(false);
    };

    const dessiner = (peutFeter = true) => {
      const c = ctx.config;
      const v = valeur();
      const o = Number(ctx.etat.valeurs.objectif) > 0 ? Number(ctx.etat.valeurs.objectif) : nombreSur(c.objectif, 1000, 1);
      const n = niveauObjectif(v, o, c.suivant, nombreSur(c.pas, o, 0), c.barreDepuis);
      const valeurs = {
        valeur: ctx.fmt.nombre(n.affiche),
        objectif: ctx.fmt.nombre(n.objectif),
        pourcent: String(Math.floor(n.pourcent)),
        reste: ctx.fmt.nombre(Math.max(0, n.objectif - n.affiche)),
      };
      titre.textContent = String(c.titre ?? '');
      chiffres.textContent = `${Math.floor(n.pourcent)} %`;
      const monte = niveau !== null && n.niveau > niveau && peutFeter;
      niveau = n.niveau;
      racine.dataset.objectif = String(n.objectif);
      racine.dataset.valeur = String(n.affiche);
      if (monte) feter(c.texteAtteint);
      if (Date.now() < fete) return;
      texte.textContent = n.plein && c.texteAtteint ? remplir(c.texteAtteint, valeurs) : remplir(c.texte, valeurs);
      rempli.style.transform = `scaleX(${n.pourcent / 100})`;
    };

    // Un palier atteint : barre pleine et confettis, puis l'objectif suivant.
    const feter = (message) => {
      const c = ctx.config;
      rempli.style.transform = 'scaleX(1)';
      texte.textContent = String(message || c.texteAtteint || '');
      fete = Date.now() + 1800;
      if (c.fete) {
        confettis(racine, { couleurs: [couleurSure(c.couleur1, '#3ee6ff'), couleurSure(c.couleur2, '#ff5bd6'), '#ffe45c', '#ffffff'] });
        if (c.son) ctx.son(c.son, nombreSur(c.volume, 80, 0, 100) / 100);
      }
      setTimeout(() => {
        fete = 0;
        dessiner(false);
      }, 1850);
    };

    appliquer();
    ctx.surFin(() => feu?.arreter());
    return {
      evenement(e) {
        if (!ctx.demo || !e) return;
        if (e.type === 'like') demo.likes += Math.max(1, Number(e.likes?.count) || 1) * 6;
        else if (e.type === 'follow') demo.followers += 1;
        else if (e.type === 'share') demo.partages += 1;
        else if (e.type === 'gift') {
          demo.points += pointsCadeau(e.gift) * 8;
          demo.cadeaux += Math.max(1, Number(e.gift?.count) || 1);
          demo.manuel += 5;
        } else return;
        dessiner();
      },
      donnees: () => dessiner(),
      etat: () => dessiner(),
      config: appliquer,
      commande(m) {
        if (m?.action === 'feter') feter(ctx.config.texteAtteint);
      },
    };
  },
};
