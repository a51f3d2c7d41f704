// Sondage du chat : les spectateurs votent en écrivant un mot-clé ou un
// numéro. En attente, ouvert, terminé ; le résultat se montre à la fin.
import { alpha, champsFlammes, confettis, flammes, police, remplir } from '../lib/clas-outils.js';
import { sansAccents } from '../lib/cles.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

// --- Calculs (sans document) ------------------------------------------------

const plier = (t) => sansAccents(t).trim();
const BLANC = /\s/u;

// L'option (index) pour qui vote un message, -1 sinon : le mot-clé seul, le
// mot-clé suivi d'un blanc, ou « ! » et le mot-clé ; avec `accepterNumero`,
// un premier mot qui est le numéro de l'option (à partir de 1).
export function voteDe(message, options, accepterNumero = false) {
  const m = plier(message);
  if (!m || !Array.isArray(options)) return -1;
  for (let i = 0; i < options.length; i++) {
    const k = plier(options[i]?.motCle);
    if (!k) continue;
    if (m === k || m === '!' + k || (m.startsWith(k) && BLANC.test(m.charAt(k.length)))) return i;
  }
  if (accepterNumero) {
    const premier = m.split(/\s+/u)[0];
    if (/^[0-9]+$/.test(premier)) {
      const n = Number(premier);
      if (n >= 1 && n <= options.length) return n - 1;
    }
  }
  return -1;
}

const cleVotant = (user) => {
  const u = user && typeof user === 'object' ? user : {};
  return [u.id, u.unique].map((v) => (v === undefined || v === null ? '' : String(v).trim())).find(Boolean) || '';
};

export class Sondage {
  constructor(maintenant = () => Date.now()) {
    this.maintenant = maintenant;
    this.etat = 'attente';
    this.fin = 0;
    this.votes = [];
    this.votants = new Map();
  }
  lancer(nbOptions, secondes = 0) {
    this.etat = 'ouvert';
    this.votes = new Array(Math.max(0, nbOptions)).fill(0);
    this.votants.clear();
    const s = Number(secondes) || 0;
    this.fin = s > 0 ? this.maintenant() + s * 1000 : 0;
  }
  arreter() {
    if (this.etat !== 'ouvert') return false;
    this.etat = 'fini';
    this.fin = 0;
    return true;
  }
  remettre() {
    this.etat = 'attente';
    this.fin = 0;
    this.votes = this.votes.map(() => 0);
    this.votants.clear();
  }
  // Rend vrai quand le temps vient de finir le sondage.
  tic() {
    if (this.etat === 'ouvert' && this.fin > 0 && this.maintenant() >= this.fin) return this.arreter();
    return false;
  }
  restant() {
    return this.etat === 'ouvert' && this.fin > 0 ? Math.max(0, (this.fin - this.maintenant()) / 1000) : 0;
  }
  // Un message du chat ; rend l'option votée, ou -1 quand il ne compte pas.
  message(evt, options, { accepterNumero = false, unVote = true, changerVote = false } = {}) {
    if (this.etat !== 'ouvert') return -1;
    const i = voteDe(evt?.comment, options, accepterNumero);
    if (i < 0 || i >= this.votes.length) return -1;
    const qui = cleVotant(evt?.user);
    if (unVote && qui) {
      const avant = this.votants.get(qui);
      if (avant !== undefined) {
        if (!changerVote || avant === i) return -1;
        this.votes[avant] = Math.max(0, this.votes[avant] - 1);
      }
      this.votants.set(qui, i);
    }
    this.votes[i]++;
    return i;
  }
  total() {
    return this.votes.reduce((s, v) => s + v, 0);
  }
  pourcents() {
    const t = this.total();
    return this.votes.map((v) => (t > 0 ? Math.round((v / t) * 100) : 0));
  }
  // Les options en tête (plusieurs en cas d'égalité), aucune sans vote.
  enTete() {
    const max = Math.max(0, ...this.votes);
    return max > 0 ? this.votes.flatMap((v, i) => (v === max ? [i] : [])) : [];
  }
}

// --- Widget -----------------------------------------------------------------

const COULEURS = ['#ff5bd6', '#3ee6ff', '#ffd200', '#38ef7d', '#7a5cff', '#ff7a45'];

const CSS = `
.sd { position: absolute; inset: 0; display: flex; flex-direction: column; gap: calc(var(--u) * 3); padding: 5%; box-sizing: border-box;
  font-family: var(--sd-police); color: var(--sd-texte); }
.sd-fond { position: absolute; inset: 2%; border-radius: calc(var(--u) * 7); background: var(--sd-fond);
  box-shadow: inset 0 0 0 2px var(--sd-bord), 0 calc(var(--u) * 2) calc(var(--u) * 8) rgba(0,0,0,0.35); overflow: hidden; }
.sd[data-decor="tele"] .sd-fond { border-radius: 0; }
.sd[data-decor="kyvite"] .sd-fond::after { content: ''; position: absolute; inset: 0; background: radial-gradient(80% 60% at 50% 0%, var(--sd-lueur), transparent 70%);
  animation: sd-respire 3.4s ease-in-out infinite; }
@keyframes sd-respire { 50% { opacity: 0.5; } }
.sd-haut { position: relative; z-index: 1; display: flex; justify-content: space-between; align-items: baseline; gap: 0.5em; }
.sd-question { font-weight: 900; font-size: calc(var(--u) * 7.5); line-height: 1.1; }
.sd-temps { font-weight: 800; font-size: calc(var(--u) * 6); font-variant-numeric: tabular-nums; opacity: 0.9; }
.sd-options { position: relative; z-index: 1; flex: 1; min-height: 0; display: flex; flex-direction: column; justify-content: center; gap: calc(var(--u) * 2.5); }
.sd-opt { position: relative; border-radius: calc(var(--u) * 3); overflow: hidden; background: rgba(255,255,255,0.08); padding: 0.45em 0.7em;
  display: flex; align-items: center; gap: 0.6em; font-size: calc(var(--u) * 5.5); font-weight: 800; }
.sd[data-decor="clair"] .sd-opt { background: rgba(0,0,0,0.06); }
.sd-rempli { position: absolute; inset: 0; transform-origin: left; background: var(--sd-c); opacity: 0.55; transform: scaleX(0);
  transition: transform 0.6s cubic-bezier(.2,.8,.2,1); }
.sd-opt > span { position: relative; }
.sd-mot { padding: 0.05em 0.45em; border-radius: 0.4em; background: rgba(0,0,0,0.35); color: #fff; font-size: 0.85em; }
.sd-texte { flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.sd-pct { font-variant-numeric: tabular-nums; }
.sd-opt[data-tete] { box-shadow: inset 0 0 0 3px var(--sd-c); }
.sd-bas { position: relative; z-index: 1; text-align: center; font-weight: 800; font-size: calc(var(--u) * 5); opacity: 0.9; }
.sd .kyv-flammes { z-index: 0; }
`;

const HABITS = [
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
  { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleurFond: 'rgba(6, 10, 28, 0.9)', flammes: true, intensiteFlammes: 55, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: 'rgba(18, 17, 26, 0.92)' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurFond: 'rgba(255, 255, 255, 0.95)' } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurFond: 'rgba(10, 10, 14, 0.94)' } },
];

export default {
  type: 'sondage',
  nom: 'Sondage du chat',
  categorie: 'interactif',
  description: 'Un sondage du chat : les spectateurs votent en écrivant un mot-clé ou un numéro.',
  taille: { l: 640, h: 480 },
  defaut: {
    question: 'On joue à quoi ensuite ?',
    options: [
      { texte: 'Encore une partie', motCle: '1', couleur: '#ff5bd6' },
      { texte: 'Un autre jeu', motCle: '2', couleur: '#3ee6ff' },
      { texte: 'Discussion', motCle: '3', couleur: '#ffd200' },
    ],
    demarrage: 'auto',
    duree: 60,
    accepterNumero: true,
    unVote: true,
    changerVote: false,
    afficherMotCle: true,
    texteAttente: 'Le sondage va commencer',
    texteOuvert: 'Écris le numéro ou le mot-clé dans le chat',
    texteFini: 'Résultat : {option}',
    texteEgalite: 'Égalité !',
    decor: 'kyvite',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleurFond: 'rgba(14, 11, 28, 0.85)',
    flammes: false,
    intensiteFlammes: 55,
    couleurFlamme1: '#3ee6ff',
    couleurFlamme2: '#1b4dff',
  },
  skins: HABITS,
  reglages: [
    {
      section: 'Sondage',
      champs: [
        { cle: 'question', type: 'texte', label: 'Question', max: 80 },
        {
          cle: 'options',
          type: 'tableau',
          label: 'Options',
          compact: true,
          defaut: { texte: 'Nouvelle option', motCle: '', couleur: '#7a5cff' },
          champs: [
            { cle: 'texte', type: 'texte', label: 'Texte', max: 40 },
            { cle: 'motCle', type: 'texte', label: 'Mot-clé', max: 20 },
            { cle: 'couleur', type: 'couleur', label: 'Couleur' },
          ],
        },
        { cle: 'demarrage', type: 'choix', label: 'Démarrage', options: [['auto', 'Tout de suite'], ['commande', 'Sur commande']] },
        { cle: 'duree', type: 'nombre', label: 'Durée (0 : jusqu’à l’arrêt)', min: 0, max: 3600, unite: 's' },
        { cle: 'accepterNumero', type: 'interrupteur', label: 'Voter par le numéro' },
        { cle: 'unVote', type: 'interrupteur', label: 'Un vote par spectateur' },
        { cle: 'changerVote', type: 'interrupteur', label: 'Changer son vote', si: 'unVote' },
      ],
    },
    {
      section: 'Textes',
      champs: [
        { cle: 'texteAttente', type: 'texte', label: 'En attente', max: 80 },
        { cle: 'texteOuvert', type: 'texte', label: 'Pendant le vote', max: 80 },
        { cle: 'texteFini', type: 'texte', label: 'Résultat', variables: ['option', 'votes'], max: 80 },
        { cle: 'texteEgalite', type: 'texte', label: 'Égalité', max: 40 },
        { cle: 'afficherMotCle', type: 'interrupteur', label: 'Montrer les mots-clés' },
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
  actions: [
    { id: 'lancer', nom: 'Lancer', params: [{ cle: 'duree', type: 'nombre', label: 'Durée (s)', defaut: 60, min: 0, max: 3600 }] },
    { id: 'arreter', nom: 'Arrêter', params: [] },
    { id: 'remettre', nom: 'Remettre en attente', params: [] },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'sd';
    const fond = doc.createElement('div');
    fond.className = 'sd-fond';
    const haut = doc.createElement('div');
    haut.className = 'sd-haut';
    const question = doc.createElement('div');
    question.className = 'sd-question';
    const temps = doc.createElement('div');
    temps.className = 'sd-temps';
    haut.append(question, temps);
    const liste = doc.createElement('div');
    liste.className = 'sd-options';
    const bas = doc.createElement('div');
    bas.className = 'sd-bas';
    racine.append(fond, haut, liste, bas);
    el.append(style, racine);

    const sondage = new Sondage();
    let feu = null;
    const options = () => (Array.isArray(ctx.config.options) ? ctx.config.options.filter((o) => o && typeof o === 'object') : []);

    const dessiner = () => {
      const c = ctx.config;
      const opts = options();
      if (sondage.votes.length !== opts.length) sondage.votes = opts.map((_, i) => sondage.votes[i] || 0);
      racine.dataset.etat = sondage.etat;
      question.textContent = String(c.question ?? '');
      temps.hidden = !(sondage.etat === 'ouvert' && sondage.fin > 0);
      temps.textContent = ctx.fmt.duree(Math.ceil(sondage.restant()));
      const pct = sondage.pourcents();
      const tete = sondage.etat === 'fini' ? sondage.enTete() : [];
      liste.replaceChildren(
        ...opts.map((o, i) => {
          const ligne = doc.createElement('div');
          ligne.className = 'sd-opt';
          ligne.dataset.votes = String(sondage.votes[i] || 0);
          ligne.style.setProperty('--sd-c', couleurSure(o.couleur, COULEURS[i % COULEURS.length]));
          if (tete.includes(i)) ligne.dataset.tete = '1';
          const rempli = doc.createElement('div');
          rempli.className = 'sd-rempli';
          rempli.style.transform = `scaleX(${pct[i] / 100})`;
          ligne.appendChild(rempli);
          if (c.afficherMotCle !== false && String(o.motCle ?? '').trim()) {
            const mot = doc.createElement('span');
            mot.className = 'sd-mot';
            mot.textContent = String(o.motCle).trim();
            ligne.appendChild(mot);
          }
          const t = doc.createElement('span');
          t.className = 'sd-texte';
          t.textContent = String(o.texte ?? '');
          const p = doc.createElement('span');
          p.className = 'sd-pct';
          p.textContent = `${pct[i]} %`;
          ligne.append(t, p);
          return ligne;
        }),
      );
      if (sondage.etat === 'attente') bas.textContent = String(c.texteAttente ?? '');
      else if (sondage.etat === 'ouvert') bas.textContent = `${String(c.texteOuvert ?? '')} · ${ctx.fmt.nombre(sondage.total())} vote${sondage.total() > 1 ? 's' : ''}`;
      else if (tete.length === 1) bas.textContent = remplir(c.texteFini, { option: String(opts[tete[0]]?.texte ?? ''), votes: ctx.fmt.nombre(sondage.votes[tete[0]]) });
      else bas.textContent = tete.length > 1 ? String(c.texteEgalite ?? '') : remplir(c.texteFini, { option: '—', votes: '0' });
    };

    const finir = () => {
      dessiner();
      confettis(racine);
    };

    const lancer = (secondes) => {
      sondage.lancer(options().length, secondes);
      dessiner();
    };

    const appliquer = () => {
      const c = ctx.config;
      const s = racine.style;
      const texte = couleurSure(c.couleurTexte, '#ffffff');
      s.setProperty('--sd-police', police(c.police));
      s.setProperty('--sd-texte', texte);
      s.setProperty('--sd-fond', couleurSure(c.couleurFond, 'rgba(14, 11, 28, 0.85)'));
      s.setProperty('--sd-bord', alpha(texte, 0.18));
      s.setProperty('--sd-lueur', alpha(couleurSure(options()[0]?.couleur, '#ff5bd6'), 0.35));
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
    if (ctx.config.demarrage !== 'commande' || ctx.demo) lancer(nombreSur(ctx.config.duree, 60, 0));
    const minuteur = setInterval(() => {
      if (sondage.tic()) finir();
      else if (sondage.etat === 'ouvert' && sondage.fin > 0) temps.textContent = ctx.fmt.duree(Math.ceil(sondage.restant()));
    }, 250);
    ctx.surFin(() => {
      clearInterval(minuteur);
      feu?.arreter();
    });
    return {
      sondage,
      evenement(e) {
        if (e?.type !== 'chat') return;
        const c = ctx.config;
        const opts = options();
        // En démonstration, les faux messages votent au hasard.
        const evt = ctx.demo ? { ...e, comment: String(1 + Math.floor(Math.random() * Math.max(1, opts.length))) } : e;
        const choix = { accepterNumero: c.accepterNumero !== false || ctx.demo, unVote: c.unVote !== false && !ctx.demo, changerVote: Boolean(c.changerVote) };
        if (sondage.message(evt, ctx.demo ? opts.map((_, i) => ({ motCle: String(i + 1) })) : opts, choix) >= 0) dessiner();
      },
      commande(m) {
        const a = m?.action;
        if (a === 'lancer') {
          // La durée de la commande quand elle est lisible, sinon le réglage.
          const v = m.params?.duree;
          const d = v !== undefined && v !== null && v !== '' && Number.isFinite(Number(v)) ? Math.max(0, Number(v)) : nombreSur(ctx.config.duree, 60, 0);
          lancer(d);
        } else if (a === 'arreter') {
          if (sondage.arreter()) finir();
        } else if (a === 'remettre') {
          sondage.remettre();
          dessiner();
        }
      },
      config: appliquer,
    };
  },
};
