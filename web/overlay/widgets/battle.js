// Battle d'équipes : deux à quatre équipes, une barre qui bouge, le temps
// restant, le multiplicateur, le MVP et le vainqueur. Le serveur compte :
// chaque instantané remplace la battle montrée, un événement de battle la met
// à jour tout de suite.
import { alpha, champsFlammes, confettis, flammes, police, remplir } from '../lib/clas-outils.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

// --- Calculs (sans document) ------------------------------------------------

const texteDe = (v) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const ETATS = new Set(['attente', 'en-cours', 'fini']);
const COULEURS = ['#3ee6ff', '#ff5bd6', '#ffd200', '#38ef7d'];

function equipeDe(e, i) {
  const o = e && typeof e === 'object' ? e : {};
  return {
    id: texteDe(o.id),
    nom: texteDe(o.nom) || `Équipe ${i + 1}`,
    couleur: texteDe(o.couleur),
    image: texteDe(o.image),
    motCle: texteDe(o.motCle),
    points: Number(o.points) || 0,
    membres: Number(o.membres) || 0,
    gagnant: o.gagnant === true,
  };
}

// La battle montrée par la page, tenue à jour par les instantanés et les
// événements « battle » de SOLK.
export class VueBattle {
  constructor() {
    this.etat = 'attente';
    this.fin = 0;
    this.multiplicateur = 1;
    this.multiFin = 0;
    this.equipes = [];
    this.mvp = null;
    this.gagnant = '';
  }

  // Un instantané remplace tout ; rend vrai quand il fait finir la battle.
  instantane(b) {
    if (!b || typeof b !== 'object') return false;
    const avant = this.etat;
    this.etat = ETATS.has(b.etat) ? b.etat : 'attente';
    this.fin = Number(b.fin) || 0;
    this.multiplicateur = Number(b.multiplicateur) > 0 ? Number(b.multiplicateur) : 1;
    this.multiFin = Number(b.multiFin) > 0 ? Number(b.multiFin) : 0;
    this.equipes = (Array.isArray(b.equipes) ? b.equipes : []).slice(0, 4).map(equipeDe);
    this.mvp = b.mvp && typeof b.mvp === 'object' ? b.mvp : null;
    this.gagnant = texteDe(b.gagnant);
    for (const e of this.equipes) e.gagnant = Boolean(this.gagnant) && e.id === this.gagnant;
    return avant === 'en-cours' && this.etat === 'fini';
  }

  // Un événement « battle » : seuls ceux de SOLK comptent (les battles du live
  // TikTok arrivent aussi en « battle », avec leurs propres scores). Rend vrai
  // quand il fait finir la battle.
  evenement(e) {
    const b = e?.type === 'battle' ? e.battle : null;
    if (!b || typeof b !== 'object' || b.source !== 'kyv') return false;
    const avant = this.etat;
    (Array.isArray(b.equipes) ? b.equipes : []).forEach((x, i) => {
      if (!x || typeof x !== 'object') return;
      const nom = texteDe(x.nom).trim();
      const t = (nom && this.equipes.find((q) => q.nom.trim() === nom)) || this.equipes[i];
      if (!t) return;
      if (x.points !== undefined) t.points = Number(x.points) || 0;
      if (typeof x.gagnant === 'boolean') t.gagnant = x.gagnant;
    });
    if (typeof b.gagnant === 'string' && b.gagnant) {
      this.gagnant = b.gagnant;
      if (!b.equipes) for (const t of this.equipes) t.gagnant = t.id === b.gagnant;
    }
    if (b.etat === 'fin') this.etat = 'fini';
    else if (b.etat === 'debut') this.etat = 'en-cours';
    return avant !== 'fini' && this.etat === 'fini';
  }

  // Secondes restantes d'une battle en cours.
  restant(maintenant = Date.now()) {
    return this.etat === 'en-cours' && this.fin > 0 ? Math.max(0, (this.fin - maintenant) / 1000) : 0;
  }

  // Le multiplicateur des cadeaux maintenant : 1 une fois sa fin passée,
  // même avant l'instantané suivant.
  multiActuel(maintenant = Date.now()) {
    return this.multiFin > 0 && maintenant >= this.multiFin ? 1 : this.multiplicateur;
  }

  // Part de la barre de chaque équipe (égales tant que personne n'a marqué).
  parts() {
    const pts = this.equipes.map((e) => Math.max(0, e.points));
    const total = pts.reduce((s, p) => s + p, 0);
    return pts.map((p) => (total > 0 ? p / total : 1 / Math.max(1, pts.length)));
  }

  // L'issue : {egalite: true}, {equipe}, ou null avant la fin.
  issue() {
    if (this.etat !== 'fini') return null;
    if (this.gagnant === 'egalite') return { egalite: true };
    const e = this.equipes.find((q) => q.gagnant) || this.equipes.find((q) => q.id === this.gagnant);
    return e ? { equipe: e } : { egalite: true };
  }
}

// --- Widget -----------------------------------------------------------------

const CSS = `
.bt { position: absolute; inset: 0; display: flex; flex-direction: column; gap: calc(var(--u) * 3); padding: 4% 4%;
  box-sizing: border-box; font-family: var(--bt-police); color: var(--bt-texte); }
.bt-fond { position: absolute; inset: 2%; border-radius: calc(var(--u) * 8); background: var(--bt-fond);
  box-shadow: inset 0 0 0 2px var(--bt-bord), 0 calc(var(--u) * 2) calc(var(--u) * 8) rgba(0,0,0,0.35); overflow: hidden; }
.bt[data-decor="tele"] .bt-fond { border-radius: 0; }
.bt[data-decor="kyvite"] .bt-fond::before { content: ''; position: absolute; inset: 0;
  background: linear-gradient(100deg, transparent 30%, rgba(255,255,255,0.08) 50%, transparent 70%); animation: bt-balaye 4s linear infinite; }
@keyframes bt-balaye { from { transform: translateX(-100%); } to { transform: translateX(100%); } }
.bt-haut { position: relative; z-index: 1; display: flex; align-items: center; justify-content: space-between; gap: 0.5em;
  font-weight: 900; font-size: calc(var(--u) * 9); }
.bt-temps { font-variant-numeric: tabular-nums; }
.bt-multi { padding: 0.1em 0.5em; border-radius: 999px; background: #ffc145; color: #1a1200; font-size: 0.8em; }
.bt-etat { font-size: 0.65em; opacity: 0.85; letter-spacing: 0.06em; text-transform: uppercase; }
.bt-barre { position: relative; z-index: 1; display: flex; height: calc(var(--u) * 14); border-radius: 999px; overflow: hidden;
  background: rgba(255,255,255,0.12); }
.bt-seg { height: 100%; transition: flex-grow 0.6s cubic-bezier(.2,.8,.2,1); min-width: 2%; }
.bt-equipes { position: relative; z-index: 1; flex: 1; min-height: 0; display: grid; grid-template-columns: repeat(var(--bt-n), 1fr); gap: calc(var(--u) * 3); }
.bt-eq { display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 0.2em; min-width: 0; border-radius: calc(var(--u) * 5);
  padding: 0.3em; background: rgba(255,255,255,0.05); box-shadow: inset 0 0 0 2px var(--bt-c); transition: transform 0.4s; }
.bt-eq[data-gagnant] { transform: scale(1.06); box-shadow: inset 0 0 0 4px var(--bt-c), 0 0 calc(var(--u) * 6) var(--bt-c); }
.bt-eq img { width: calc(var(--u) * 14); height: calc(var(--u) * 14); border-radius: 50%; object-fit: cover; }
.bt-eq img[src=""] { display: none; }
.bt-nom { font-weight: 800; font-size: calc(var(--u) * 6); max-width: 100%; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; color: var(--bt-c); }
.bt-points { font-weight: 900; font-size: calc(var(--u) * 10); font-variant-numeric: tabular-nums; }
.bt-mot, .bt-membres { font-size: calc(var(--u) * 4); opacity: 0.85; white-space: nowrap; }
.bt-mvp { position: relative; z-index: 1; display: flex; align-items: center; justify-content: center; gap: 0.4em; font-weight: 800; font-size: calc(var(--u) * 5); }
.bt-mvp img { width: 1.8em; height: 1.8em; border-radius: 50%; object-fit: cover; }
.bt-mvp b { color: #ffd200; }
.bt-attente { position: relative; z-index: 1; text-align: center; font-weight: 800; font-size: calc(var(--u) * 6); opacity: 0.9; }
.bt-annonce { position: absolute; inset: 0; z-index: 5; display: grid; place-items: center; text-align: center; background: rgba(0,0,0,0.55);
  font-weight: 900; font-size: calc(var(--u) * 14); color: #fff; }
.bt-annonce small { display: block; font-size: 0.5em; color: var(--bt-c, #ffd200); }
.bt [hidden] { display: none !important; }
.bt .kyv-flammes { z-index: 0; }
`;

export default {
  type: 'battle',
  nom: "Battle d'équipes",
  categorie: 'battle',
  description: 'Deux à quatre équipes : une barre qui bouge, le temps restant, le multiplicateur, le MVP et le vainqueur.',
  taille: { l: 900, h: 420 },
  defaut: {
    afficherTemps: true,
    afficherMotCle: true,
    afficherMembres: true,
    afficherMvp: true,
    textes: { attente: 'La battle va commencer', motCle: 'Tape « {mot} »', victoire: 'Victoire', egalite: 'Égalité !', mvp: 'MVP' },
    annonce: { auto: true, duree: 6, confettis: true },
    decor: 'kyvite',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleurFond: 'rgba(14, 11, 28, 0.85)',
    flammes: false,
    intensiteFlammes: 55,
    couleurFlamme1: '#3ee6ff',
    couleurFlamme2: '#1b4dff',
  },
  skins: [
    { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
    { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleurFond: 'rgba(6, 10, 28, 0.9)', flammes: true, intensiteFlammes: 55, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } },
    { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: 'rgba(18, 17, 26, 0.92)' } },
    { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurFond: 'rgba(255, 255, 255, 0.95)' } },
    { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurFond: 'rgba(10, 10, 14, 0.94)' } },
  ],
  reglages: [
    {
      section: 'Affichage',
      champs: [
        { cle: 'afficherTemps', type: 'interrupteur', label: 'Temps restant' },
        { cle: 'afficherMotCle', type: 'interrupteur', label: 'Mot-clé de chaque équipe' },
        { cle: 'afficherMembres', type: 'interrupteur', label: 'Nombre de membres' },
        { cle: 'afficherMvp', type: 'interrupteur', label: 'MVP' },
        { cle: 'annonce.auto', type: 'interrupteur', label: 'Annoncer la fin tout seul' },
        { cle: 'annonce.duree', type: 'nombre', label: 'Durée de l’annonce', min: 2, max: 30, unite: 's' },
      ],
    },
    {
      section: 'Textes',
      champs: [
        { cle: 'textes.attente', type: 'texte', label: 'Avant le départ', max: 60 },
        { cle: 'textes.motCle', type: 'texte', label: 'Mot-clé', variables: ['mot'], max: 40 },
        { cle: 'textes.victoire', type: 'texte', label: 'Victoire', max: 30 },
        { cle: 'textes.egalite', type: 'texte', label: 'Égalité', max: 30 },
        { cle: 'textes.mvp', type: 'texte', label: 'MVP', max: 20 },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurFond', type: 'couleur', label: 'Fond', alpha: true },
        ...champsFlammes(),
      ],
    },
  ],
  actions: [{ id: 'annoncer', nom: 'Annoncer le résultat', params: [] }],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'bt';
    const fond = doc.createElement('div');
    fond.className = 'bt-fond';
    const haut = doc.createElement('div');
    haut.className = 'bt-haut';
    const etatTxt = doc.createElement('span');
    etatTxt.className = 'bt-etat';
    const temps = doc.createElement('span');
    temps.className = 'bt-temps';
    const multi = doc.createElement('span');
    multi.className = 'bt-multi';
    haut.append(etatTxt, temps, multi);
    const barre = doc.createElement('div');
    barre.className = 'bt-barre';
    const grille = doc.createElement('div');
    grille.className = 'bt-equipes';
    const attente = doc.createElement('div');
    attente.className = 'bt-attente';
    const mvp = doc.createElement('div');
    mvp.className = 'bt-mvp';
    const annonce = doc.createElement('div');
    annonce.className = 'bt-annonce';
    annonce.hidden = true;
    racine.append(fond, haut, barre, grille, attente, mvp, annonce);
    el.append(style, racine);

    const vue = new VueBattle();
    vue.instantane(ctx.donnees?.battle);
    let feu = null;
    let minuteurAnnonce = 0;
    let minuteurTemps = 0;

    const couleur = (e, i) => couleurSure(e.couleur, COULEURS[i % COULEURS.length]);

    const dessiner = () => {
      const c = ctx.config;
      const t = c.textes || {};
      racine.dataset.etat = vue.etat;
      racine.style.setProperty('--bt-n', String(Math.max(1, vue.equipes.length)));
      etatTxt.textContent = vue.etat === 'fini' ? 'Terminée' : vue.etat === 'en-cours' ? 'En cours' : 'En attente';
      // L'événement de départ arrive parfois avant l'instantané qui porte la fin.
      temps.hidden = !(c.afficherTemps !== false && vue.etat === 'en-cours' && vue.fin > 0);
      temps.textContent = ctx.fmt.duree(Math.ceil(vue.restant()));
      multi.hidden = !(vue.multiActuel() > 1);
      multi.textContent = `×${ctx.fmt.nombre(vue.multiplicateur)}`;
      const parts = vue.parts();
      barre.replaceChildren(
        ...vue.equipes.map((e, i) => {
          const s = doc.createElement('div');
          s.className = 'bt-seg';
          s.style.flexGrow = String(parts[i]);
          s.style.background = couleur(e, i);
          return s;
        }),
      );
      grille.replaceChildren(
        ...vue.equipes.map((e, i) => {
          const carte = doc.createElement('div');
          carte.className = 'bt-eq';
          carte.dataset.id = e.id;
          carte.style.setProperty('--bt-c', couleur(e, i));
          if (e.gagnant) carte.dataset.gagnant = '1';
          const img = doc.createElement('img');
          img.alt = '';
          img.src = ctx.image(e.image) || '';
          const nom = doc.createElement('div');
          nom.className = 'bt-nom';
          nom.textContent = e.nom;
          const pts = doc.createElement('div');
          pts.className = 'bt-points';
          pts.textContent = ctx.fmt.nombre(e.points);
          carte.append(img, nom, pts);
          if (c.afficherMotCle !== false && e.motCle) {
            const mot = doc.createElement('div');
            mot.className = 'bt-mot';
            mot.textContent = remplir(t.motCle, { mot: e.motCle });
            carte.appendChild(mot);
          }
          if (c.afficherMembres !== false) {
            const m = doc.createElement('div');
            m.className = 'bt-membres';
            m.textContent = `${ctx.fmt.nombre(e.membres)} membre${e.membres > 1 ? 's' : ''}`;
            carte.appendChild(m);
          }
          return carte;
        }),
      );
      attente.hidden = vue.etat !== 'attente';
      attente.textContent = String(t.attente ?? '');
      mvp.replaceChildren();
      mvp.hidden = !(c.afficherMvp !== false && vue.mvp);
      if (vue.mvp) {
        const img = doc.createElement('img');
        img.alt = '';
        img.src = ctx.photo(vue.mvp);
        const b = doc.createElement('b');
        b.textContent = String(t.mvp ?? 'MVP');
        const n = doc.createElement('span');
        n.textContent = ctx.fmt.pseudo(vue.mvp, 18);
        mvp.append(img, b, n);
      }
    };

    const annoncer = () => {
      const c = ctx.config;
      const t = c.textes || {};
      const issue = vue.issue();
      if (!issue) return;
      annonce.replaceChildren();
      const d = doc.createElement('div');
      if (issue.egalite) {
        d.textContent = String(t.egalite ?? 'Égalité !');
        annonce.style.removeProperty('--bt-c');
        racine.dataset.annonce = 'egalite';
      } else {
        const i = vue.equipes.indexOf(issue.equipe);
        d.textContent = String(t.victoire ?? 'Victoire');
        const s = doc.createElement('small');
        s.textContent = issue.equipe.nom;
        d.appendChild(s);
        annonce.style.setProperty('--bt-c', couleur(issue.equipe, i));
        racine.dataset.annonce = issue.equipe.id || issue.equipe.nom;
      }
      annonce.appendChild(d);
      annonce.hidden = false;
      if (c.annonce?.confettis !== false) confettis(racine);
      clearTimeout(minuteurAnnonce);
      minuteurAnnonce = setTimeout(() => {
        annonce.hidden = true;
        delete racine.dataset.annonce;
      }, nombreSur(c.annonce?.duree, 6, 1, 60) * 1000);
    };

    const apres = (fini) => {
      dessiner();
      if (fini && ctx.config.annonce?.auto !== false) annoncer();
    };

    const appliquer = () => {
      const c = ctx.config;
      const s = racine.style;
      s.setProperty('--bt-police', police(c.police));
      s.setProperty('--bt-texte', couleurSure(c.couleurTexte, '#ffffff'));
      s.setProperty('--bt-fond', couleurSure(c.couleurFond, 'rgba(14, 11, 28, 0.85)'));
      s.setProperty('--bt-bord', alpha(couleurSure(c.couleurTexte, '#ffffff'), 0.18));
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(c.decor) ? c.decor : 'kyvite';
      if (c.flammes && !feu) feu = flammes(fond, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      feu?.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.3 });
      dessiner();
    };

    appliquer();
    // Le temps restant se redessine chaque seconde pendant la battle.
    minuteurTemps = setInterval(() => {
      if (vue.etat === 'en-cours') temps.textContent = ctx.fmt.duree(Math.ceil(vue.restant()));
      if (!multi.hidden && vue.multiActuel() <= 1) multi.hidden = true;
    }, 250);
    ctx.surFin(() => {
      clearInterval(minuteurTemps);
      clearTimeout(minuteurAnnonce);
      feu?.arreter();
    });
    return {
      vue,
      donnees(d) {
        apres(vue.instantane(d?.battle));
      },
      evenement(e) {
        // En démonstration, les faux cadeaux font bouger les scores.
        if (ctx.demo && e?.type === 'gift' && vue.equipes.length) {
          const t = vue.equipes[Math.floor(Math.random() * vue.equipes.length)];
          t.points += (Number(e.gift?.coins) || 1) * Math.max(1, Number(e.gift?.count) || 1);
          dessiner();
          return;
        }
        apres(vue.evenement(e));
      },
      commande(m) {
        if (m?.action === 'annoncer') annoncer();
      },
      config: appliquer,
    };
  },
};
