// Moteur des compteurs (likes, abonnés, partages, spectateurs) : la base vient
// de l'instantané, les événements la font bouger entre deux instantanés, un
// instantané en retard ne la fait jamais baisser (sauf pour les spectateurs ou
// un nouveau live). Défauts, sections de réglages, actions et habits communs,
// puis le dessin d'un compteur.

import {
  alpha,
  bulle,
  confettis,
  CSS_ODOMETRE,
  flammes,
  icone,
  iconesMontantes,
  nuance,
  Odometre,
  police,
  remplir,
} from './clas-outils.js';
import { couleurSure, nombreSur } from './sur.js';

const lireNombre = (v) => {
  const n = typeof v === 'string' && v.trim() === '' ? NaN : Number(v);
  return Number.isFinite(n) ? n : 0;
};

// La base d'un compteur. `monotone` : un instantané plus bas est ignoré tant
// que l'heure de début du live ne change pas.
export class MoteurCompteur {
  constructor({ monotone = true } = {}) {
    this.monotone = monotone;
    this.base = null;
    this.debut = undefined;
  }
  // Valeur lue dans l'instantané (`live` déjà choisi) ; rend vrai si la base change.
  instantane(valeur, debut) {
    const v = lireNombre(valeur);
    const d = Number(debut);
    const nouveauLive = Number.isFinite(d) && d > 0 && d !== this.debut;
    if (nouveauLive) this.debut = d;
    const avant = this.base;
    if (this.base === null || !this.monotone || nouveauLive || v >= this.base) this.base = v;
    return this.base !== avant;
  }
  // Like : le total courant quand il est donné, sinon le nombre (1 au moins).
  likes(l, { sansTotal = false } = {}) {
    const total = Number(l?.total);
    if (!sansTotal && Number.isFinite(total) && total > 0) this.base = total;
    else this.base = (this.base ?? 0) + Math.max(1, Number(l?.count) || 1);
  }
  ajouter(n = 1) {
    this.base = (this.base ?? 0) + n;
  }
  fixer(v) {
    this.base = lireNombre(v);
  }
  // Valeur montrée : base + départ + bonus ; null tant que la base est inconnue.
  valeur(depart = 0, ajout = 0) {
    if (this.base === null) return null;
    return this.base + lireNombre(depart) + lireNombre(ajout);
  }
}

// --- Réglages communs -----------------------------------------------------

export const DEFAUT_COMPTEUR = Object.freeze({
  libelle: 'Likes',
  afficherLibelle: true,
  depart: 0,
  format: 'complet',
  forme: 'carte',
  icone: 'coeur',
  decor: 'kyvite',
  taille: 100,
  police: 'Inter',
  policeNombre: 'Inter',
  couleurTexte: '#ffffff',
  couleurAccent: '#ff5bd6',
  couleurAccent2: '#7a5cff',
  couleurFond: 'rgba(14, 11, 28, 0.82)',
  position: 'centre',
  alignement: 'centre',
  effets: true,
  battement: true,
  bulle: true,
  particules: true,
  flammes: false,
  intensiteFlammes: 60,
  couleurFlamme1: '#3ee6ff',
  couleurFlamme2: '#1b4dff',
});

export const ICONES_COMPTEUR = [
  ['coeur', 'Cœur'],
  ['personne', 'Personne'],
  ['partage', 'Partage'],
  ['oeil', 'Œil'],
  ['etoile', 'Étoile'],
  ['feu', 'Flamme'],
  ['aucune', 'Aucune'],
];

export function sectionsCompteur({ extra = false, source = false, direct = false } = {}) {
  const contenu = [
    { cle: 'libelle', type: 'texte', label: 'Libellé', max: 40 },
    { cle: 'afficherLibelle', type: 'interrupteur', label: 'Afficher le libellé' },
    { cle: 'depart', type: 'nombre', label: 'Ajouter au départ', min: 0, max: 100000, pas: 1 },
    { cle: 'format', type: 'choix', label: 'Format', options: [['complet', '15 368'], ['court', '15,4 k']] },
  ];
  if (source)
    contenu.unshift({
      cle: 'source',
      type: 'choix',
      label: 'Compter',
      options: [['live', 'Abonnés du live'], ['total', 'Total du compte']],
    });
  if (extra)
    contenu.push({
      cle: 'texteExtra',
      type: 'texte',
      label: 'Texte après chacun',
      max: 60,
      variables: ['pseudo'],
      aide: 'Montré 5 secondes sous le nombre. {pseudo} : le nom du spectateur.',
    });
  if (direct) contenu.push({ cle: 'direct', type: 'interrupteur', label: 'Point rouge « EN DIRECT »' });
  return [
    { section: 'Contenu', champs: contenu },
    {
      section: 'Apparence',
      champs: [
        { cle: 'forme', type: 'choix', label: 'Forme', options: [['carte', 'Carte'], ['pilule', 'Pilule'], ['nu', 'Sans fond'], ['varda', 'Varda']] },
        { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite (lueur animée)'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
        { cle: 'icone', type: 'liste', label: 'Icône', options: ICONES_COMPTEUR },
        { cle: 'taille', type: 'nombre', label: 'Taille', min: 30, max: 200, pas: 5, unite: '%' },
        { cle: 'position', type: 'choix', label: 'Position', options: [['haut', 'Haut'], ['centre', 'Centre'], ['bas', 'Bas']] },
        { cle: 'alignement', type: 'choix', label: 'Alignement', options: [['gauche', 'Gauche'], ['centre', 'Centre'], ['droite', 'Droite']] },
      ],
    },
    {
      section: 'Couleurs et polices',
      replie: true,
      champs: [
        { cle: 'police', type: 'police', label: 'Police du libellé' },
        { cle: 'policeNombre', type: 'police', label: 'Police du nombre' },
        { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
        { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
        { cle: 'couleurAccent2', type: 'couleur', label: 'Second accent' },
        { cle: 'couleurFond', type: 'couleur', label: 'Fond', alpha: true },
      ],
    },
    {
      section: 'Effets',
      replie: true,
      champs: [
        { cle: 'effets', type: 'interrupteur', label: 'Effets à chaque hausse' },
        { cle: 'battement', type: 'interrupteur', label: 'Battement et vague de lumière', si: 'effets' },
        { cle: 'bulle', type: 'interrupteur', label: 'Bulle du nombre ajouté', si: 'effets' },
        { cle: 'particules', type: 'interrupteur', label: 'Petites icônes qui montent', si: 'effets' },
      ],
    },
    {
      section: 'Flammes',
      replie: true,
      champs: [
        { cle: 'flammes', type: 'interrupteur', label: 'Flammes bleues' },
        { cle: 'intensiteFlammes', type: 'nombre', label: 'Intensité', min: 0, max: 100, unite: '%', si: 'flammes' },
        { cle: 'couleurFlamme1', type: 'couleur', label: 'Couleur du cœur', si: 'flammes' },
        { cle: 'couleurFlamme2', type: 'couleur', label: 'Couleur du pied', si: 'flammes' },
      ],
    },
  ];
}

const param = (defaut) => [{ cle: 'valeur', type: 'nombre', label: 'Valeur', defaut }];

// Les quatre actions d'un compteur (le bonus `ajout` tenu par le serveur).
export const ACTIONS_COMPTEUR = Object.freeze([
  { id: 'ajouter', nom: 'Ajouter au compteur', op: 'valeur.ajouter', cle: 'ajout', params: param(1) },
  { id: 'retirer', nom: 'Retirer du compteur', op: 'valeur.retirer', cle: 'ajout', params: param(1) },
  { id: 'definir-bonus', nom: 'Définir le bonus', op: 'valeur.definir', cle: 'ajout', params: param(0) },
  { id: 'feter', nom: 'Fêter', params: [] },
]);

// Habits en familles : Kyvite, Varda, trois looks simples, trois thèmes de jeux.
export function habitsCompteur(accent = '#ff5bd6', accent2 = '#7a5cff', { jeux = true } = {}) {
  const h = [
    { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite', forme: 'carte', couleurAccent: accent, couleurAccent2: accent2 } },
    {
      id: 'varda',
      nom: 'Varda',
      config: {
        decor: 'kyvite', forme: 'varda', couleurAccent: '#3ee6ff', couleurAccent2: '#1b4dff', couleurFond: 'rgba(6, 10, 28, 0.9)',
        flammes: true, intensiteFlammes: 65, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff',
      },
    },
    { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', forme: 'carte', couleurFond: 'rgba(18, 17, 26, 0.92)' } },
    { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', forme: 'carte', couleurTexte: '#1a1726', couleurFond: 'rgba(255, 255, 255, 0.95)' } },
    { id: 'tele', nom: 'Télé', config: { decor: 'tele', forme: 'carte', couleurFond: 'rgba(10, 10, 14, 0.94)' } },
  ];
  if (jeux)
    h.push(
      { id: 'jeu-puffcrate', nom: 'Puffcrate', jeu: 'puffcrate', config: { decor: 'jeu', decorJeu: 'puffcrate', couleurAccent: '#ff7ccf', couleurAccent2: '#c98a4b', couleurFond: 'rgba(74, 38, 60, 0.9)', police: 'Inter' } },
      { id: 'jeu-melonbay', nom: 'Melon Bay', jeu: 'melonbay', config: { decor: 'jeu', decorJeu: 'melonbay', couleurAccent: '#ff5b6e', couleurAccent2: '#39b7e8', couleurFond: 'rgba(14, 60, 80, 0.9)' } },
      { id: 'jeu-starhop', nom: 'Star Hop', jeu: 'starhop', config: { decor: 'jeu', decorJeu: 'starhop', couleurAccent: '#ffe45c', couleurAccent2: '#8a6cff', couleurFond: 'rgba(30, 20, 70, 0.9)' } },
    );
  return h;
}

// --- Dessin ---------------------------------------------------------------

export const CSS_COMPTEUR = `
${CSS_ODOMETRE}
.cpt [hidden] { display: none !important; }
.cpt { position: absolute; inset: 0; display: flex; padding: 4%; box-sizing: border-box;
  font-family: var(--cpt-police); color: var(--cpt-texte); }
.cpt[data-position="haut"] { align-items: flex-start; }
.cpt[data-position="centre"] { align-items: center; }
.cpt[data-position="bas"] { align-items: flex-end; }
.cpt[data-alignement="gauche"] { justify-content: flex-start; }
.cpt[data-alignement="centre"] { justify-content: center; }
.cpt[data-alignement="droite"] { justify-content: flex-end; }
.cpt-boite { position: relative; display: flex; align-items: center; gap: calc(var(--u) * 7 * var(--cpt-k));
  padding: calc(var(--u) * 8 * var(--cpt-k)) calc(var(--u) * 14 * var(--cpt-k)); border-radius: calc(var(--u) * 14 * var(--cpt-k));
  background: var(--cpt-fond); overflow: hidden; max-width: 100%; box-sizing: border-box; }
.cpt[data-forme="pilule"] .cpt-boite { border-radius: 999px; }
.cpt[data-forme="nu"] .cpt-boite { background: none; box-shadow: none !important; border: none !important; }
.cpt[data-forme="nu"] .cpt-boite::before { display: none; }
.cpt-icone { flex: none; width: calc(var(--u) * 34 * var(--cpt-k)); height: calc(var(--u) * 34 * var(--cpt-k)); color: var(--cpt-accent);
  display: grid; place-items: center; position: relative; z-index: 1; }
.cpt-icone svg { width: 100%; height: 100%; filter: drop-shadow(0 0 calc(var(--u) * 3) var(--cpt-lueur)); }
.cpt-icone:empty { display: none; }
.cpt-corps { display: flex; flex-direction: column; min-width: 0; position: relative; z-index: 1; }
.cpt[data-alignement="centre"] .cpt-corps { align-items: center; }
.cpt[data-alignement="droite"] .cpt-corps { align-items: flex-end; }
.cpt-libelle { font-weight: 700; font-size: calc(var(--u) * 11 * var(--cpt-k)); letter-spacing: 0.04em; opacity: 0.85;
  white-space: nowrap; overflow: hidden; text-overflow: ellipsis; max-width: 100%; }
.cpt-nombre { font-family: var(--cpt-police-nombre); font-weight: 900; font-size: calc(var(--u) * 30 * var(--cpt-k));
  line-height: 1; letter-spacing: -0.01em; }
.cpt-extra { font-weight: 600; font-size: calc(var(--u) * 9 * var(--cpt-k)); color: var(--cpt-accent); white-space: nowrap;
  max-height: 0; opacity: 0; transition: max-height 0.3s, opacity 0.3s; }
.cpt-extra.cpt-vu { max-height: 2em; opacity: 1; }
.cpt-direct { display: inline-flex; align-items: center; gap: 0.4em; font-weight: 800; font-size: calc(var(--u) * 8 * var(--cpt-k));
  letter-spacing: 0.08em; color: inherit; }
.cpt-direct::before { content: ''; width: 0.7em; height: 0.7em; border-radius: 50%; background: #ff3045;
  box-shadow: 0 0 0.6em #ff3045; animation: cpt-pouls 1.4s ease-in-out infinite; }
@keyframes cpt-pouls { 50% { transform: scale(0.6); opacity: 0.5; } }
.cpt-bat .cpt-icone svg { animation: cpt-bat 1.2s ease-in-out infinite; }
@keyframes cpt-bat { 0%, 40%, 100% { transform: scale(1); } 15% { transform: scale(1.16); } 28% { transform: scale(0.96); } }
/* Kyvite : verre sombre et liseré en dégradé qui tourne. */
.cpt[data-decor="kyvite"] .cpt-boite, .cpt[data-decor="jeu"] .cpt-boite {
  box-shadow: 0 calc(var(--u) * 3) calc(var(--u) * 12) rgba(0,0,0,0.35), inset 0 0 0 2px var(--cpt-bord); }
.cpt[data-decor="kyvite"] .cpt-boite::before { content: ''; position: absolute; inset: -60%; z-index: 0;
  background: conic-gradient(from 0deg, transparent 0 70%, var(--cpt-accent) 80%, var(--cpt-accent2) 90%, transparent 100%);
  opacity: 0.35; animation: cpt-tour 6s linear infinite; }
.cpt[data-decor="kyvite"] .cpt-boite::after { content: ''; position: absolute; inset: 2px; border-radius: inherit;
  background: var(--cpt-fond); z-index: 0; }
@keyframes cpt-tour { to { transform: rotate(360deg); } }
.cpt[data-forme="nu"] .cpt-boite::after { display: none; }
.cpt[data-decor="kyvite"] .cpt-nombre { color: var(--cpt-texte); text-shadow: 0 0 calc(var(--u) * 5) var(--cpt-lueur); }
/* Varda : nuit bleue et flammes au pied. */
.cpt[data-forme="varda"] .cpt-boite { border-radius: calc(var(--u) * 6 * var(--cpt-k));
  box-shadow: 0 0 calc(var(--u) * 10) rgba(62, 230, 255, 0.35), inset 0 0 0 1px rgba(62, 230, 255, 0.5); }
.cpt[data-forme="varda"] .cpt-nombre { text-shadow: 0 0 calc(var(--u) * 4) var(--cpt-accent); color: var(--cpt-texte); }
.cpt[data-forme="varda"] .cpt-libelle { text-transform: uppercase; letter-spacing: 0.18em; color: var(--cpt-accent); opacity: 1; }
.cpt .kyv-flammes { z-index: 0; opacity: 0.9; }
/* Looks simples : rien qui boucle. */
.cpt[data-decor="sombre"] .cpt-boite { box-shadow: 0 calc(var(--u) * 2) calc(var(--u) * 8) rgba(0,0,0,0.35); }
.cpt[data-decor="clair"] .cpt-boite { box-shadow: 0 calc(var(--u) * 2) calc(var(--u) * 8) rgba(0,0,0,0.18); }
.cpt[data-decor="clair"] .cpt-icone svg, .cpt[data-decor="sombre"] .cpt-icone svg, .cpt[data-decor="tele"] .cpt-icone svg { filter: none; }
.cpt[data-decor="tele"] .cpt-boite { border-radius: 0; padding-left: calc(var(--u) * 50 * var(--cpt-k));
  border-bottom: calc(var(--u) * 2.5 * var(--cpt-k)) solid var(--cpt-accent); }
.cpt[data-decor="tele"] .cpt-icone { position: absolute; left: 0; top: 0; bottom: 0; height: auto; background: var(--cpt-accent);
  color: #0b0a14; width: calc(var(--u) * 40 * var(--cpt-k)); padding: 0 calc(var(--u) * 7 * var(--cpt-k)); box-sizing: border-box; }
.cpt[data-decor="tele"] .cpt-libelle { text-transform: uppercase; letter-spacing: 0.14em; }
.cpt[data-decor="jeu"] .cpt-boite { border-radius: calc(var(--u) * 18 * var(--cpt-k)); border: 3px solid var(--cpt-accent2); }
.cpt[data-decor="jeu"] .cpt-nombre { color: var(--cpt-accent); text-shadow: 0 3px 0 var(--cpt-accent2-sombre); }
.cpt-bosse { animation: none; }
`;

// Dessine un compteur dans `el`. `def` : {
//   valeurInstantane(donnees, config) → [valeur, debut],
//   evenement(moteur, e, ctx) → {ajoute, user} | null,
//   monotone, icone, extra (texte après chacun), direct }.
export function creerCompteur(el, ctx, def) {
  const doc = el.ownerDocument;
  const moteur = new MoteurCompteur({ monotone: def.monotone !== false });
  const style = doc.createElement('style');
  style.textContent = CSS_COMPTEUR;
  const racine = doc.createElement('div');
  racine.className = 'cpt';
  const boite = doc.createElement('div');
  boite.className = 'cpt-boite';
  const ic = doc.createElement('div');
  ic.className = 'cpt-icone';
  const corps = doc.createElement('div');
  corps.className = 'cpt-corps';
  const libelle = doc.createElement('div');
  libelle.className = 'cpt-libelle';
  const nombre = doc.createElement('div');
  nombre.className = 'cpt-nombre';
  const extra = doc.createElement('div');
  extra.className = 'cpt-extra';
  const direct = doc.createElement('div');
  direct.className = 'cpt-direct';
  direct.textContent = 'EN DIRECT';
  corps.append(libelle, nombre, extra);
  boite.append(ic, corps);
  racine.appendChild(boite);
  el.append(style, racine);

  const c = () => ctx.config;
  const odo = new Odometre(nombre, { duree: 850, format: (n) => (c().format === 'court' ? ctx.fmt.court(n) : ctx.fmt.nombre(n)) });
  let feu = null;
  let montre = null;
  let minuteurExtra = 0;
  let derniereSource = def.source?.(c()) ?? '';

  const appliquer = () => {
    const cf = c();
    const accent = couleurSure(cf.couleurAccent, '#ff5bd6');
    const accent2 = couleurSure(cf.couleurAccent2, '#7a5cff');
    const s = racine.style;
    s.setProperty('--cpt-k', String(nombreSur(cf.taille, 100, 30, 200) / 100));
    s.setProperty('--cpt-police', police(cf.police));
    s.setProperty('--cpt-police-nombre', police(cf.policeNombre, 'Inter'));
    s.setProperty('--cpt-texte', couleurSure(cf.couleurTexte, '#ffffff'));
    s.setProperty('--cpt-accent', accent);
    s.setProperty('--cpt-accent2', accent2);
    s.setProperty('--cpt-accent-clair', nuance(accent, 0.35));
    s.setProperty('--cpt-accent2-sombre', nuance(accent2, -0.45));
    s.setProperty('--cpt-lueur', alpha(accent, 0.6));
    s.setProperty('--cpt-bord', alpha(accent, 0.45));
    s.setProperty('--cpt-fond', couleurSure(cf.couleurFond, 'rgba(14, 11, 28, 0.82)'));
    const decor = ['kyvite', 'sombre', 'clair', 'tele', 'jeu'].includes(cf.decor) ? cf.decor : 'kyvite';
    racine.dataset.decor = decor;
    racine.dataset.forme = ['carte', 'pilule', 'nu', 'varda'].includes(cf.forme) ? cf.forme : 'carte';
    racine.dataset.position = ['haut', 'centre', 'bas'].includes(cf.position) ? cf.position : 'centre';
    racine.dataset.alignement = ['gauche', 'centre', 'droite'].includes(cf.alignement) ? cf.alignement : 'centre';
    libelle.textContent = String(cf.libelle ?? '');
    libelle.hidden = !cf.afficherLibelle || !libelle.textContent;
    ic.replaceChildren();
    const nomIcone = typeof cf.icone === 'string' ? cf.icone : def.icone;
    if (nomIcone !== 'aucune') ic.appendChild(icone(doc, nomIcone || def.icone));
    // Le cœur bat en boucle (décor : la veille l'endort).
    racine.classList.toggle('cpt-bat', Boolean(def.bat && cf.effets && cf.battement && decor !== 'sombre' && decor !== 'clair' && decor !== 'tele'));
    if (def.direct && cf.direct) corps.prepend(direct);
    else direct.remove();
    const avecFeu = Boolean(cf.flammes);
    if (avecFeu && !feu) feu = flammes(boite, {});
    if (!avecFeu && feu) {
      feu.arreter();
      feu = null;
    }
    feu?.fixer({ intensite: cf.intensiteFlammes, couleur1: cf.couleurFlamme1, couleur2: cf.couleurFlamme2, hauteur: 0.7 });
    if (feu) boite.prepend(feu.toile);
    odo.texte = null;
    dessiner(false);
  };

  const dessiner = (anime = true) => {
    const cf = c();
    const v = moteur.valeur(cf.depart, ctx.etat?.valeurs?.ajout);
    racine.dataset.valeur = v === null ? '' : String(v);
    if (v === null) {
      odo.fixer(null, false);
      montre = null;
      return;
    }
    const avant = montre;
    montre = v;
    odo.fixer(v, anime && avant !== null);
    if (anime && avant !== null && v > avant && cf.effets) celebrerHausse(v - avant);
  };

  const celebrerHausse = (n) => {
    const cf = c();
    if (cf.battement)
      boite.animate?.(
        [
          { transform: 'scale(1)', filter: 'brightness(1)' },
          { transform: 'scale(1.07)', filter: 'brightness(1.35)', offset: 0.3 },
          { transform: 'scale(1)', filter: 'brightness(1)' },
        ],
        { duration: 520, easing: 'ease-out' },
      );
    if (cf.bulle) bulle(racine, `+${ctx.fmt.court(n)}`, { couleur: couleurSure(cf.couleurAccent, '#ff5bd6'), y: '8%' });
    if (cf.particules) iconesMontantes(racine, typeof cf.icone === 'string' && cf.icone !== 'aucune' ? cf.icone : def.icone, {
      nombre: Math.min(8, 2 + Math.round(Math.log10(n + 1) * 3)),
      couleur: cf.couleurAccent,
    });
  };

  const montrerExtra = (user) => {
    const cf = c();
    if (!def.extra || !cf.texteExtra) return;
    extra.textContent = remplir(cf.texteExtra, { pseudo: ctx.fmt.pseudo(user, 18) });
    extra.classList.add('cpt-vu');
    clearTimeout(minuteurExtra);
    minuteurExtra = setTimeout(() => extra.classList.remove('cpt-vu'), 5000);
  };

  const lireInstantane = (d) => {
    const [v, debut] = def.valeurInstantane(d || {}, c());
    moteur.instantane(v, debut);
  };

  lireInstantane(ctx.donnees);
  appliquer();
  ctx.surFin(() => {
    clearTimeout(minuteurExtra);
    feu?.arreter();
  });

  return {
    moteur,
    evenement(e) {
      if (!e || typeof e !== 'object') return;
      const r = def.evenement(moteur, e, ctx);
      if (!r) return;
      dessiner(true);
      if (r.user) montrerExtra(r.user);
    },
    donnees(d) {
      lireInstantane(d);
      dessiner(true);
    },
    etat() {
      dessiner(true);
    },
    commande(m) {
      if (m?.action === 'feter') confettis(racine, { couleurs: [c().couleurAccent, c().couleurAccent2, '#ffffff', '#ffe45c'].map((x) => couleurSure(x, '#ffffff')) });
    },
    config() {
      // Une autre source : la base repart de l'instantané.
      const source = def.source?.(c()) ?? '';
      if (source !== derniereSource) moteur.base = null;
      derniereSource = source;
      lireInstantane(ctx.donnees);
      appliquer();
    },
  };
}
