// Minuteur : un grand compte à rebours que les cadeaux font avancer ou
// reculer, avec une alerte à la fin. Le temps est celui du minuteur `temps`
// du serveur ; avant la première commande, le `depart` (5:00).
import { alpha, bulle, champsFlammes, flammes, police } from '../lib/clas-outils.js';
import { MinuteurLocal, tempsRestant } from '../lib/int-commun.js';
import { affichageMinuteur, CSS_MINUTEUR, texteTemps } from '../lib/int-minuteur.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

export const CSS_CADRE_MINUTEUR = `
${CSS_MINUTEUR}
.mn [hidden] { display: none !important; }
.mn { position: absolute; inset: 0; display: flex; flex-direction: column; align-items: center; justify-content: center;
  padding: 4%; box-sizing: border-box; font-family: var(--mn-police); }
.mn-boite { position: relative; width: 100%; height: 100%; display: flex; flex-direction: column; align-items: center;
  justify-content: center; border-radius: calc(var(--u) * 10); overflow: hidden; box-sizing: border-box; }
.mn[data-decor="kyvite"] .mn-boite, .mn[data-decor="varda"] .mn-boite, .mn[data-decor="sombre"] .mn-boite,
.mn[data-decor="clair"] .mn-boite, .mn[data-decor="tele"] .mn-boite { background: var(--mn-fond);
  box-shadow: inset 0 0 0 2px var(--mn-bord), 0 calc(var(--u) * 3) calc(var(--u) * 10) rgba(0,0,0,0.35); }
.mn[data-decor="tele"] .mn-boite { border-radius: 0; box-shadow: inset 0 calc(var(--u) * -3) 0 var(--mn-accent); }
.mn[data-decor="kyvite"] .mn-boite::before { content: ''; position: absolute; inset: 0;
  background: radial-gradient(120% 80% at 50% 120%, var(--mn-lueur), transparent 60%); animation: mn-respire 3.2s ease-in-out infinite; }
@keyframes mn-respire { 50% { opacity: 0.45; } }
.mn-titre { position: relative; z-index: 1; font-weight: 800; letter-spacing: 0.12em; text-transform: uppercase;
  font-size: calc(var(--u) * 9); color: var(--mn-accent); margin-bottom: calc(var(--u) * 2); }
.mn-titre:empty { display: none; }
.mn .mt-aff { position: relative; z-index: 1; font-size: calc(var(--u) * 40 * var(--mn-k)); height: auto; flex: 1; min-height: 0; }
.mn .mt-aff[data-style="anneau"] { font-size: calc(var(--u) * 70 * var(--mn-k)); }
.mn .mt-aff[data-style="anneau"] .mt-anneau { height: calc(var(--u) * 78); }
.mn-multi { position: absolute; z-index: 2; top: 6%; right: 5%; padding: 0.2em 0.6em; border-radius: 999px; font-weight: 900;
  font-size: calc(var(--u) * 9); background: #ffc145; color: #1a1200; }
.mn-multi[hidden] { display: none; }
.mn .kyv-flammes { z-index: 0; }
`;

const secondes = (defaut) => [{ cle: 'secondes', type: 'nombre', label: 'Secondes', defaut, min: 0, max: 86400 }];

export const ACTIONS_TEMPS = Object.freeze([
  { id: 'ajouter', nom: 'Ajouter du temps', op: 'minuteur.ajouter', cle: 'temps', params: secondes(30) },
  { id: 'retirer', nom: 'Retirer du temps', op: 'minuteur.retirer', cle: 'temps', params: secondes(10) },
  { id: 'definir', nom: 'Définir le temps', op: 'minuteur.definir', cle: 'temps', params: secondes(300) },
  { id: 'lancer', nom: 'Lancer', op: 'minuteur.lancer', cle: 'temps', params: [] },
  { id: 'pause', nom: 'Pause', op: 'minuteur.pause', cle: 'temps', params: [] },
  { id: 'remettre', nom: 'Remettre au départ', op: 'minuteur.remettre', cle: 'temps', params: [] },
]);

export const HABITS_MINUTEUR = [
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite', style: 'texte' } },
  {
    id: 'varda',
    nom: 'Varda',
    config: { decor: 'varda', style: 'anneau', couleurAccent: '#3ee6ff', couleurFond: 'rgba(6, 10, 28, 0.9)', flammes: true, intensiteFlammes: 55, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' },
  },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', style: 'flip', couleurFond: 'rgba(18, 17, 26, 0.92)' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', style: 'barre', couleurTexte: '#1a1726', couleurAccent: '#7a5cff', couleurFond: 'rgba(255, 255, 255, 0.95)' } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', style: 'texte', couleurAccent: '#ffc145', couleurFond: 'rgba(10, 10, 14, 0.94)' } },
];

export const DEFAUT_TEMPS = {
  depart: 300,
  titre: '',
  style: 'texte',
  format: 'auto',
  dixiemes: false,
  alerte: 10,
  aZero: 'clignoter',
  texteFin: 'TEMPS ÉCOULÉ !',
  bulles: true,
  taille: 100,
  decor: 'kyvite',
  police: 'Inter',
  couleurTexte: '#ffffff',
  couleurAccent: '#3ee6ff',
  couleurAlerte: '#ff5470',
  couleurFond: 'rgba(14, 11, 28, 0.82)',
  flammes: false,
  intensiteFlammes: 55,
  couleurFlamme1: '#3ee6ff',
  couleurFlamme2: '#1b4dff',
};

export const SECTIONS_TEMPS = [
  {
    section: 'Minuteur',
    champs: [
      { cle: 'depart', type: 'nombre', label: 'Durée de départ', min: 1, max: 7200, unite: 's' },
      { cle: 'titre', type: 'texte', label: 'Titre', max: 40 },
      { cle: 'style', type: 'choix', label: 'Style', options: [['texte', 'Texte'], ['anneau', 'Anneau'], ['flip', 'Cartes'], ['barre', 'Barre']] },
      { cle: 'format', type: 'choix', label: 'Format', options: [['auto', 'm:ss'], ['deux', 'mm:ss'], ['secondes', 'Secondes']] },
      { cle: 'dixiemes', type: 'interrupteur', label: 'Dixièmes sous 10 secondes' },
      { cle: 'bulles', type: 'interrupteur', label: 'Bulle du temps gagné ou perdu' },
    ],
  },
  {
    section: 'Fin',
    champs: [
      { cle: 'alerte', type: 'nombre', label: 'Alerte les dernières', min: 0, max: 120, unite: 's' },
      { cle: 'couleurAlerte', type: 'couleur', label: 'Couleur de l’alerte' },
      { cle: 'aZero', type: 'choix', label: 'À zéro', options: [['clignoter', 'Clignoter'], ['rien', 'Rester fixe']] },
      { cle: 'texteFin', type: 'texte', label: 'Texte de fin', max: 40 },
    ],
  },
  {
    section: 'Apparence',
    replie: true,
    champs: [
      { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé'], ['aucun', 'Sans fond']] },
      { cle: 'taille', type: 'nombre', label: 'Taille', min: 30, max: 200, pas: 5, unite: '%' },
      { cle: 'police', type: 'police', label: 'Police' },
      { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
      { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
      { cle: 'couleurFond', type: 'couleur', label: 'Fond', alpha: true },
      ...champsFlammes(),
    ],
  },
];

// Le cadre commun des deux minuteurs : boîte, titre, affichage, badge, flammes,
// et le temps lu du serveur (ou d'un minuteur local en démonstration).
export function cadreMinuteur(el, ctx) {
  const doc = el.ownerDocument;
  const style = doc.createElement('style');
  style.textContent = CSS_CADRE_MINUTEUR;
  const racine = doc.createElement('div');
  racine.className = 'mn';
  const boite = doc.createElement('div');
  boite.className = 'mn-boite';
  const titre = doc.createElement('div');
  titre.className = 'mn-titre';
  const multi = doc.createElement('div');
  multi.className = 'mn-multi';
  multi.hidden = true;
  boite.append(titre);
  const aff = affichageMinuteur(boite, {});
  racine.append(boite, multi);
  el.append(style, racine);
  let feu = null;
  let plafond = 0;
  const local = ctx.demo ? new MinuteurLocal(Number(ctx.config.depart) || 300) : null;
  local?.lancer();

  const minuteur = () => (local ? local.etat : ctx.etat.minuteurs?.temps || null);
  const depart = () => nombreSur(ctx.config.depart, 300, 0);
  const reste = (m = minuteur()) => (m ? tempsRestant(m) : depart());

  const regler = () => {
    const c = ctx.config;
    const s = racine.style;
    const accent = couleurSure(c.couleurAccent, '#3ee6ff');
    s.setProperty('--mn-police', police(c.police));
    s.setProperty('--mn-fond', couleurSure(c.couleurFond, 'rgba(14, 11, 28, 0.82)'));
    s.setProperty('--mn-bord', alpha(accent, 0.4));
    s.setProperty('--mn-accent', accent);
    s.setProperty('--mn-lueur', alpha(accent, 0.35));
    s.setProperty('--mn-k', String(nombreSur(c.taille, 100, 30, 200) / 100));
    racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele', 'aucun'].includes(c.decor) ? c.decor : 'kyvite';
    titre.textContent = String(c.titre ?? '');
    aff.regler({
      style: c.style,
      format: c.format,
      dixiemes: Boolean(c.dixiemes),
      alerte: c.alerte,
      couleurTexte: c.couleurTexte,
      couleurAccent: accent,
      couleurAlerte: c.couleurAlerte,
      aZero: c.aZero,
      texteFin: c.texteFin,
      finVisible: true,
    });
    if (c.flammes && !feu) feu = flammes(boite, {});
    if (!c.flammes && feu) {
      feu.arreter();
      feu = null;
    }
    if (feu) {
      boite.prepend(feu.toile);
      feu.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.55 });
    }
  };

  const dessiner = () => {
    const r = reste();
    plafond = Math.max(plafond, r, depart());
    aff.fixer(r, plafond);
    racine.dataset.temps = texteTemps(r, ctx.config.format);
    const vals = ctx.etat.valeurs || {};
    const m = Number(vals.multi) || 0;
    const tm = tempsRestant(ctx.etat.minuteurs?.multi) || 0;
    multi.hidden = !(m > 1 && tm > 0);
    if (!multi.hidden) multi.textContent = `×${ctx.fmt.nombre(m)} · ${texteTemps(tm)}`;
    return r;
  };

  // Bulle du temps gagné ou perdu (« +30 s », « −10 s »).
  const annoncerEcart = (ecart) => {
    if (!ctx.config.bulles || Math.abs(ecart) < 0.9) return;
    const s = Math.round(ecart);
    const texte = `${s > 0 ? '+' : '−'}${Math.abs(s)} s`;
    racine.dataset.bulle = texte;
    bulle(racine, texte, { couleur: s > 0 ? '#2fe39a' : '#ff5470', y: '4%' });
  };

  regler();
  return {
    racine,
    boite,
    local,
    minuteur,
    reste,
    regler,
    dessiner,
    annoncerEcart,
    arreter: () => feu?.arreter(),
  };
}

export default {
  type: 'minuteur',
  nom: 'Minuteur',
  categorie: 'interactif',
  description: 'Un grand compte à rebours que les cadeaux font avancer ou reculer, avec une alerte à la fin.',
  taille: { l: 560, h: 280 },
  defaut: { ...DEFAUT_TEMPS },
  skins: HABITS_MINUTEUR,
  reglages: SECTIONS_TEMPS,
  actions: [
    ...ACTIONS_TEMPS,
    { id: 'multi', nom: 'Multiplicateur', op: 'valeur.definir', cle: 'multi', params: [{ cle: 'valeur', type: 'nombre', label: 'Valeur', defaut: 2 }] },
    { id: 'multi-temps', nom: 'Durée du multiplicateur', op: 'minuteur.ajouter', cle: 'multi', params: secondes(30) },
    {
      id: 'multi-cumul',
      nom: 'Multiplicateur cumulé',
      op: 'minuteur.cumuler',
      cle: 'multi',
      params: [{ cle: 'valeur', type: 'nombre', label: 'Valeur', defaut: 1 }, ...secondes(60)],
    },
  ],
  creer(el, ctx) {
    const cadre = cadreMinuteur(el, ctx);
    let precedent = cadre.minuteur();
    let tic = 0;
    // Tant que le temps file, l'affichage suit (un dixième de seconde près).
    const boucle = () => {
      clearTimeout(tic);
      const r = cadre.dessiner();
      const m = cadre.minuteur();
      if (cadre.local && r <= 0) {
        // La démonstration repart quelques secondes après la fin.
        tic = setTimeout(() => {
          cadre.local.etat = { fin: 0, restant: Number(ctx.config.depart) || 300, marche: false };
          cadre.local.lancer();
          boucle();
        }, 4000);
        return;
      }
      if (m?.marche && r > 0) tic = setTimeout(boucle, ctx.config.dixiemes && r < 11 ? 100 : 250);
    };
    boucle();
    ctx.surFin(() => {
      clearTimeout(tic);
      cadre.arreter();
    });
    return {
      etat(etat) {
        const m = etat.minuteurs?.temps || null;
        // Le temps attendu d'après l'état précédent, contre le nouveau.
        if (precedent && m) cadre.annoncerEcart(tempsRestant(m) - tempsRestant(precedent));
        precedent = m;
        boucle();
      },
      evenement(e) {
        // Démonstration : les cadeaux ajoutent du temps.
        if (!cadre.local || e?.type !== 'gift' || !cadre.local.etat.marche) return;
        const s = Math.min(60, 5 * Math.max(1, Number(e.gift?.coins) || 1));
        cadre.local.ajouter(s);
        cadre.annoncerEcart(s);
        boucle();
      },
      config() {
        cadre.regler();
        boucle();
      },
    };
  },
};
