// Compteur de victoires : le nombre de WIN, vert ou rouge selon le signe, avec
// un objectif au choix et le badge d'un multiplicateur limité dans le temps.
import { habitsCompteur } from '../lib/clas-compteur.js';
import { alpha, champsFlammes, confettis, degrade, flammes, nuance, police, remplir } from '../lib/clas-outils.js';
import { tempsRestant } from '../lib/int-commun.js';
import { texteTemps } from '../lib/int-minuteur.js';
import { couleurSure, nombreSur } from '../lib/sur.js';

// Objectif du compteur : la valeur `objectif` du serveur, sinon le réglage
// (100 quand il n'est pas au-dessus de 0) ; avec `suivant`, le prochain
// multiple au-dessus de la valeur.
export function cibleWin(valeur, valeurServeur, reglage, suivant) {
  let o = Number(valeurServeur) > 0 ? Number(valeurServeur) : Number(reglage) > 0 ? Number(reglage) : 100;
  const v = Number(valeur) || 0;
  if (suivant && v >= o) o = (Math.floor(v / o) + 1) * o;
  return o;
}

const CSS = `
.cw [hidden] { display: none !important; }
.cw { position: absolute; inset: 0; display: flex; align-items: center; justify-content: center; padding: 4%;
  box-sizing: border-box; font-family: var(--cw-police); color: var(--cw-texte); }
.cw-boite { position: relative; display: flex; flex-direction: column; align-items: center; gap: calc(var(--u) * 3);
  padding: calc(var(--u) * 7) calc(var(--u) * 16); border-radius: calc(var(--u) * 14); background: var(--cw-fond);
  box-shadow: inset 0 0 0 2px var(--cw-bord), 0 calc(var(--u) * 3) calc(var(--u) * 10) rgba(0,0,0,0.35); min-width: 40%;
  box-sizing: border-box; overflow: hidden; }
.cw[data-decor="tele"] .cw-boite { border-radius: 0; box-shadow: inset 0 calc(var(--u) * -3) 0 var(--cw-signe); }
.cw[data-decor="jeu"] .cw-boite { border: 3px solid var(--cw-accent2); border-radius: calc(var(--u) * 20); }
.cw-ligne { position: relative; z-index: 1; display: flex; align-items: baseline; gap: 0.25em; line-height: 1; }
.cw-nombre { font-weight: 900; font-size: calc(var(--u) * 34); font-variant-numeric: tabular-nums; color: var(--cw-signe);
  text-shadow: 0 0 calc(var(--u) * 5) var(--cw-lueur); }
.cw-sur { font-weight: 800; font-size: calc(var(--u) * 20); opacity: 0.8; }
.cw-titre { position: relative; z-index: 1; font-weight: 900; letter-spacing: 0.2em; font-size: calc(var(--u) * 10);
  color: var(--cw-signe); }
.cw-obj { position: relative; z-index: 1; width: 100%; display: flex; flex-direction: column; gap: calc(var(--u) * 2); align-items: center; }
.cw-obj-texte { font-weight: 700; font-size: calc(var(--u) * 10); opacity: 0.9; }
.cw-piste { width: 100%; min-width: calc(var(--u) * 100); height: calc(var(--u) * 8); border-radius: 999px; background: rgba(255,255,255,0.15); overflow: hidden; }
.cw-rempli { height: 100%; background: var(--cw-degrade); transform-origin: left; transition: transform 0.6s ease-out; }
.cw-multi { position: absolute; z-index: 2; top: 6%; right: 5%; padding: 0.2em 0.6em; border-radius: 999px; font-weight: 900;
  font-size: calc(var(--u) * 10); background: #ffc145; color: #1a1200; box-shadow: 0 0 calc(var(--u) * 4) rgba(255,193,69,0.7);
  animation: cw-pulse 1.1s ease-in-out infinite; }
.cw-multi[hidden] { display: none; }
@keyframes cw-pulse { 50% { transform: scale(1.08); } }
.cw .kyv-flammes { z-index: 0; }
`;

const param = (defaut) => [{ cle: 'valeur', type: 'nombre', label: 'Valeur', defaut }];
const secondes = (defaut) => [{ cle: 'secondes', type: 'nombre', label: 'Secondes', defaut }];

// Les habits des compteurs, aux couleurs des victoires.
const SKINS = habitsCompteur('#2fe39a', '#3ee6ff').map((h) => {
  const config = { ...h.config };
  if (h.id === 'classique-clair') config.couleurTexte = '#1a1726';
  return { ...h, config };
});

export default {
  type: 'compteur-win',
  nom: 'Compteur de victoires',
  categorie: 'compteurs',
  description: 'Le nombre de victoires, vert ou rouge selon le signe, avec un objectif et un multiplicateur.',
  taille: { l: 480, h: 300 },
  defaut: {
    depart: 0,
    titre: 'WIN',
    titreLose: 'LOSE',
    negatif: true,
    couleurSigne: true,
    couleurWin: '#2fe39a',
    couleurLose: '#ff5470',
    objectif: { afficher: false, valeur: 100, suivant: false, forme: 'compteur', texte: 'Objectif : {n} / {objectif}' },
    afficherMulti: true,
    decor: 'kyvite',
    police: 'Inter',
    couleurTexte: '#ffffff',
    couleurAccent: '#2fe39a',
    couleurAccent2: '#3ee6ff',
    couleurFond: 'rgba(14, 11, 28, 0.82)',
    flammes: false,
    intensiteFlammes: 60,
    couleurFlamme1: '#3ee6ff',
    couleurFlamme2: '#1b4dff',
  },
  skins: SKINS,
  reglages: [
    {
      section: 'Compteur',
      champs: [
        { cle: 'titre', type: 'texte', label: 'Titre', max: 20 },
        { cle: 'depart', type: 'nombre', label: 'Départ', min: -1000, max: 1000 },
        { cle: 'negatif', type: 'interrupteur', label: 'Autoriser les valeurs négatives' },
        { cle: 'couleurSigne', type: 'interrupteur', label: 'Vert au-dessus de zéro, rouge en dessous' },
        { cle: 'couleurWin', type: 'couleur', label: 'Couleur des victoires', si: 'couleurSigne' },
        { cle: 'couleurLose', type: 'couleur', label: 'Couleur sous zéro', si: 'couleurSigne' },
        { cle: 'titreLose', type: 'texte', label: 'Titre sous zéro', max: 20, si: 'couleurSigne' },
        { cle: 'afficherMulti', type: 'interrupteur', label: 'Badge du multiplicateur' },
      ],
    },
    {
      section: 'Objectif',
      champs: [
        { cle: 'objectif.afficher', type: 'interrupteur', label: 'Afficher un objectif' },
        { cle: 'objectif.valeur', type: 'nombre', label: 'Objectif', min: 1, max: 10000, si: 'objectif.afficher' },
        { cle: 'objectif.suivant', type: 'interrupteur', label: 'Passer au multiple suivant une fois atteint', si: 'objectif.afficher' },
        {
          cle: 'objectif.forme',
          type: 'choix',
          label: 'Forme',
          options: [['compteur', '7 / 10'], ['barre', 'Barre'], ['texte', 'Texte'], ['barre-seule', 'Barre seule']],
          si: 'objectif.afficher',
        },
        { cle: 'objectif.texte', type: 'texte', label: 'Texte', variables: ['n', 'objectif', 'reste'], si: { cle: 'objectif.forme', egal: ['texte', 'barre'] } },
      ],
    },
    {
      section: 'Apparence',
      replie: true,
      champs: [
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé'], ['jeu', 'Thème de jeu']] },
        { cle: 'police', type: 'police', label: 'Police' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
        { cle: 'couleurFond', type: 'couleur', label: 'Fond', alpha: true },
        ...champsFlammes(),
      ],
    },
  ],
  actions: [
    { id: 'ajouter', nom: 'Ajouter une victoire', op: 'valeur.ajouter', cle: 'wins', params: param(1) },
    { id: 'retirer', nom: 'Retirer une victoire', op: 'valeur.retirer', cle: 'wins', params: param(1) },
    { id: 'definir', nom: 'Définir', op: 'valeur.definir', cle: 'wins', params: param(0) },
    { id: 'remettre', nom: 'Remettre au départ', op: 'valeur.remettre', cle: 'wins', params: [] },
    { id: 'objectif', nom: 'Changer l’objectif', op: 'valeur.definir', cle: 'objectif', params: param(100) },
    { id: 'multi', nom: 'Multiplicateur', op: 'valeur.definir', cle: 'multi', params: param(2) },
    { id: 'multi-temps', nom: 'Durée du multiplicateur', op: 'minuteur.ajouter', cle: 'multi', params: secondes(30) },
    {
      id: 'multi-cumul',
      nom: 'Multiplicateur cumulé',
      op: 'minuteur.cumuler',
      cle: 'multi',
      params: [...param(2), ...secondes(60)],
    },
  ],
  creer(el, ctx) {
    const doc = el.ownerDocument;
    const style = doc.createElement('style');
    style.textContent = CSS;
    const racine = doc.createElement('div');
    racine.className = 'cw';
    const boite = doc.createElement('div');
    boite.className = 'cw-boite';
    const ligne = doc.createElement('div');
    ligne.className = 'cw-ligne';
    const nombre = doc.createElement('span');
    nombre.className = 'cw-nombre';
    const sur = doc.createElement('span');
    sur.className = 'cw-sur';
    ligne.append(nombre, sur);
    const titre = doc.createElement('div');
    titre.className = 'cw-titre';
    const obj = doc.createElement('div');
    obj.className = 'cw-obj';
    const objTexte = doc.createElement('div');
    objTexte.className = 'cw-obj-texte';
    const piste = doc.createElement('div');
    piste.className = 'cw-piste';
    const rempli = doc.createElement('div');
    rempli.className = 'cw-rempli';
    piste.appendChild(rempli);
    obj.append(objTexte, piste);
    const multi = doc.createElement('div');
    multi.className = 'cw-multi';
    boite.append(ligne, titre, obj);
    racine.append(boite, multi);
    el.append(style, racine);

    // Démonstration : victoires et multiplicateur simulés.
    const demo = { wins: 7, multi: 2, fin: Date.now() + 25000 };
    let feu = null;
    let montre = null;
    let tic = 0;

    const valeurs = () => ctx.etat.valeurs || {};
    const wins = () => {
      if (ctx.demo) return demo.wins;
      const v = valeurs();
      return Object.prototype.hasOwnProperty.call(v, 'wins') ? Number(v.wins) || 0 : Number(ctx.config.depart) || 0;
    };

    const appliquer = () => {
      const c = ctx.config;
      const s = racine.style;
      const accent = couleurSure(c.couleurAccent, '#2fe39a');
      s.setProperty('--cw-police', police(c.police));
      s.setProperty('--cw-texte', couleurSure(c.couleurTexte, '#ffffff'));
      s.setProperty('--cw-fond', couleurSure(c.couleurFond, 'rgba(14, 11, 28, 0.82)'));
      s.setProperty('--cw-bord', alpha(accent, 0.45));
      s.setProperty('--cw-accent2', couleurSure(c.couleurAccent2, accent));
      s.setProperty('--cw-degrade', degrade({ de: accent, a: nuance(accent, 0.4), angle: 90 }));
      racine.dataset.decor = ['kyvite', 'sombre', 'clair', 'tele', 'jeu'].includes(c.decor) ? c.decor : 'kyvite';
      if (c.flammes && !feu) feu = flammes(boite, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      if (feu) {
        boite.prepend(feu.toile);
        feu.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.35 });
      }
      dessiner();
    };

    const dessiner = () => {
      const c = ctx.config;
      const n = wins();
      const negatif = n < 0;
      const couleur = c.couleurSigne
        ? couleurSure(negatif ? c.couleurLose : c.couleurWin, negatif ? '#ff5470' : '#2fe39a')
        : couleurSure(c.couleurTexte, '#ffffff');
      racine.style.setProperty('--cw-signe', couleur);
      racine.style.setProperty('--cw-lueur', alpha(couleur, 0.5));
      racine.dataset.signe = negatif ? 'moins' : 'plus';
      titre.textContent = String((c.couleurSigne && negatif ? c.titreLose : c.titre) ?? '');
      const o = c.objectif && typeof c.objectif === 'object' ? c.objectif : {};
      const cible = cibleWin(n, valeurs().objectif, o.valeur, o.suivant);
      const forme = ['compteur', 'barre', 'texte', 'barre-seule'].includes(o.forme) ? o.forme : 'compteur';
      const avec = Boolean(o.afficher);
      nombre.textContent = ctx.fmt.nombre(n);
      ligne.hidden = avec && forme === 'barre-seule';
      sur.textContent = avec && forme === 'compteur' ? `/ ${ctx.fmt.nombre(cible)}` : '';
      obj.hidden = !avec || forme === 'compteur';
      piste.hidden = forme === 'texte';
      const texte = remplir(o.texte, { n: ctx.fmt.nombre(n), objectif: ctx.fmt.nombre(cible), reste: ctx.fmt.nombre(Math.max(0, cible - n)) });
      objTexte.textContent = forme === 'barre-seule' ? `${ctx.fmt.nombre(n)} / ${ctx.fmt.nombre(cible)}` : texte;
      objTexte.hidden = forme === 'barre' && !o.texte;
      rempli.style.transform = `scaleX(${Math.max(0, Math.min(1, n / cible))})`;
      racine.dataset.valeur = String(n);
      racine.dataset.cible = String(cible);
      if (montre !== null && n > montre)
        ligne.animate?.([{ transform: 'scale(1)' }, { transform: 'scale(1.18)', offset: 0.3 }, { transform: 'scale(1)' }], { duration: 450 });
      montre = n;
      dessinerMulti();
    };

    // Badge du multiplicateur : la valeur `multi` (2 sans elle) tant que le
    // minuteur `multi` a du temps.
    const dessinerMulti = () => {
      const reste = ctx.demo
        ? Math.max(0, (demo.fin - Date.now()) / 1000)
        : tempsRestant(ctx.etat.minuteurs?.multi) || 0;
      const m = ctx.demo ? demo.multi : Number(valeurs().multi) > 0 ? Number(valeurs().multi) : 2;
      const vu = Boolean(ctx.config.afficherMulti) && reste > 0;
      multi.hidden = !vu;
      if (vu) multi.textContent = `×${ctx.fmt.nombre(m)} · ${texteTemps(reste)}`;
      clearTimeout(tic);
      if (vu) tic = setTimeout(dessinerMulti, 250);
    };

    appliquer();
    ctx.surFin(() => {
      clearTimeout(tic);
      feu?.arreter();
    });
    return {
      evenement(e) {
        if (!ctx.demo || e?.type !== 'gift') return;
        demo.wins += Math.random() < 0.8 ? 1 : -2;
        if (Date.now() > demo.fin) demo.fin = Date.now() + 20000;
        dessiner();
      },
      etat: () => dessiner(),
      config: appliquer,
      commande(m) {
        if (m?.action === 'feter') confettis(racine);
      },
    };
  },
};
