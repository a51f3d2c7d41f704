// Règles des cartes d'un spectateur (mon classement, score du spectateur) et
// du classement TikTok : portes, files, rangs, écarts, points de l'heure.
// Sans document.

import { alpha, champsFlammes, cleSpectateur, police } from './clas-outils.js';
import { couleurSure } from './sur.js';
import { pointsCadeau } from './int-commun.js';

// Rang et points d'un spectateur : ses `stats` (`rang`/`points`, ou
// `rangLive`/`pointsLive` pour le live), sinon sa ligne dans le classement
// de l'instantané. null sans rang.
export function rangDe(user, classement, donnees) {
  const live = classement === 'live';
  const s = user?.stats && typeof user.stats === 'object' ? user.stats : null;
  const rang = Number(live ? s?.rangLive : s?.rang) || 0;
  if (rang > 0) return { rang, points: Number(live ? s.pointsLive : s.points) || 0 };
  const liste = donnees?.classements?.[live ? 'live' : 'points'];
  const k = cleSpectateur(user);
  if (!k || !Array.isArray(liste)) return null;
  const i = liste.findIndex((x) => cleSpectateur(x?.user) === k);
  if (i < 0) return null;
  return { rang: Number(liste[i].rang) || i + 1, points: Number(liste[i].valeur) || 0 };
}

// La porte de « mon classement » : les sortes d'événements choisies, un
// spectateur au plus une fois par `ecart` secondes et jamais deux fois dans la
// file ; `montrer` passe outre l'écart.
export class PorteClassement {
  constructor({ declencheurs = {}, ecart = 45 } = {}) {
    this.declencheurs = declencheurs;
    this.ecart = ecart;
    this.vus = new Map();
    this.attente = [];
  }
  proposer(evt, maintenant = Date.now(), { forcer = false } = {}) {
    const k = cleSpectateur(evt?.user);
    if (!k) return false;
    if (!forcer && !this.declencheurs[evt.type]) return false;
    if (this.attente.some((e) => cleSpectateur(e.user) === k)) return false;
    const vu = this.vus.get(k);
    if (!forcer && vu !== undefined && maintenant - vu < this.ecart * 1000) return false;
    this.vus.set(k, maintenant);
    this.attente.push(evt);
    return true;
  }
  suivant() {
    return this.attente.shift() || null;
  }
  vider() {
    this.attente.length = 0;
  }
}

// La ligne juste devant dans le classement, et l'écart pour la dépasser
// (points manquants plus 1) ; null au premier rang, pour soi-même ou sans écart.
export function ecartDevant(user, rang, points, liste) {
  if (!(rang > 1) || !Array.isArray(liste)) return null;
  const devant = liste.find((x) => Number(x?.rang) === rang - 1) || liste[rang - 2];
  if (!devant || cleSpectateur(devant.user) === cleSpectateur(user)) return null;
  const ecart = (Number(devant.valeur) || 0) - (Number(points) || 0) + 1;
  return ecart > 0 ? { ecart, devant } : null;
}

// File du score du spectateur : une carte à la fois pendant `duree`, 20 en
// attente au plus ; un nouveau cadeau d'un spectateur déjà montré ou en attente
// remplace son événement (la carte montrée reste au moins 0,6 × duree de plus).
export class FileScore {
  constructor({ duree = 5, max = 20 } = {}) {
    this.duree = duree;
    this.max = max;
    this.attente = [];
    this.montre = null;
  }
  // Rend « montre » (la carte montrée est rechargée), « attente » ou « nouveau ».
  ajouter(evt, maintenant = Date.now()) {
    const k = cleSpectateur(evt?.user);
    if (this.montre && cleSpectateur(this.montre.evt.user) === k) {
      this.montre.evt = evt;
      this.montre.fin = Math.max(this.montre.fin, maintenant + 0.6 * this.duree * 1000);
      return 'montre';
    }
    const i = this.attente.findIndex((e) => cleSpectateur(e.user) === k);
    if (i >= 0) {
      this.attente[i] = evt;
      return 'attente';
    }
    this.attente.push(evt);
    while (this.attente.length > this.max) this.attente.shift();
    return 'nouveau';
  }
  // La carte à montrer maintenant (la suivante quand la montrée a fini).
  courant(maintenant = Date.now()) {
    if (this.montre && maintenant < this.montre.fin) return this.montre;
    this.montre = null;
    const evt = this.attente.shift();
    if (evt) this.montre = { evt, fin: maintenant + this.duree * 1000 };
    return this.montre;
  }
  vider() {
    this.attente.length = 0;
    this.montre = null;
  }
}

const GAMING = new Set(['10', '11', '20', '21', '22', '23', '24', '25']);

// Le classement TikTok montré : celui du type `quel`, ou en "auto" le
// classement Gaming le plus récent, sinon le plus récent de tous.
export function choisirRang(rangs, quel = 'auto') {
  const l = Array.isArray(rangs) ? rangs.filter((r) => r && typeof r === 'object') : [];
  if (quel !== 'auto') return l.find((r) => String(r.type) === String(quel)) || null;
  const recent = (liste) => liste.reduce((m, r) => (!m || (Number(r.maj) || 0) > (Number(m.maj) || 0) ? r : m), null);
  return recent(l.filter((r) => GAMING.has(String(r.type)))) || recent(l);
}

// Points de l'heure ou du jour : l'instantané ne les fait jamais baisser sauf
// à une nouvelle heure (`finHeure` changé) ; un cadeau les monte tout de suite,
// sauf un cadeau de test hors démonstration (il ne fait que sauter).
export class PointsGaming {
  constructor() {
    this.points = null;
    this.finHeure = null;
  }
  instantane(d, quoi = 'heure') {
    const v = Number(quoi === 'jour' ? d?.pointsJour : d?.pointsHeure) || 0;
    const fin = Number(d?.finHeure) || 0;
    const nouvelle = this.finHeure !== null && fin && fin !== this.finHeure;
    if (fin) this.finHeure = fin;
    if (this.points === null || nouvelle || v > this.points) this.points = v;
  }
  cadeau(evt, { demo = false } = {}) {
    const p = pointsCadeau(evt?.gift);
    if (!evt?.test || demo) this.points = (this.points ?? 0) + p;
    return p;
  }
}

// --- Habits et dessin communs des cartes -----------------------------------

export const DEFAUT_CARTE = Object.freeze({
  decor: 'kyvite',
  police: 'Inter',
  couleurTexte: '#ffffff',
  couleurAccent: '#3ee6ff',
  couleurFond: 'rgba(14, 11, 28, 0.86)',
  flammes: false,
  intensiteFlammes: 45,
  couleurFlamme1: '#3ee6ff',
  couleurFlamme2: '#1b4dff',
});

export const HABITS_CARTE = Object.freeze([
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
  { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleurAccent: '#3ee6ff', couleurFond: 'rgba(6, 10, 28, 0.9)', flammes: true, intensiteFlammes: 45, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: 'rgba(18, 17, 26, 0.94)' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurAccent: '#7a5cff', couleurFond: 'rgba(255, 255, 255, 0.96)' } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurAccent: '#ffc145', couleurFond: 'rgba(10, 10, 14, 0.95)' } },
]);

// Les cartes des classements ont aussi les trois thèmes des jeux du studio.
export const HABITS_CARTE_JEUX = Object.freeze([
  ...HABITS_CARTE,
  { id: 'jeu-puffcrate', nom: 'Puffcrate', jeu: 'puffcrate', config: { decor: 'jeu', decorJeu: 'puffcrate:haut', couleurAccent: '#ff7ccf', couleurFond: 'rgba(74, 38, 60, 0.9)' } },
  { id: 'jeu-melonbay', nom: 'Melon Bay', jeu: 'melonbay', config: { decor: 'jeu', decorJeu: 'melonbay:haut', couleurAccent: '#ff5b6e', couleurFond: 'rgba(14, 60, 80, 0.9)' } },
  { id: 'jeu-starhop', nom: 'Star Hop', jeu: 'starhop', config: { decor: 'jeu', decorJeu: 'starhop:haut', couleurAccent: '#ffe45c', couleurFond: 'rgba(30, 20, 70, 0.9)' } },
]);

export const SECTION_APPARENCE_CARTE = {
  section: 'Apparence',
  replie: true,
  champs: [
    { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
    { cle: 'police', type: 'police', label: 'Police' },
    { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
    { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
    { cle: 'couleurFond', type: 'couleur', label: 'Fond', alpha: true },
    ...champsFlammes(),
  ],
};

export const CSS_CARTE = `
.cc [hidden] { display: none !important; }
.cc { position: absolute; inset: 0; display: flex; align-items: center; justify-content: center; padding: 4%;
  box-sizing: border-box; font-family: var(--cc-police); color: var(--cc-texte); }
.cc-carte { position: relative; width: 100%; height: 100%; display: flex; align-items: center; gap: calc(var(--u) * 6);
  padding: 0 calc(var(--u) * 8); box-sizing: border-box; border-radius: calc(var(--u) * 12); background: var(--cc-fond);
  box-shadow: inset 0 0 0 2px var(--cc-bord), 0 calc(var(--u) * 3) calc(var(--u) * 10) rgba(0,0,0,0.35); overflow: hidden;
  transition: opacity 0.35s, transform 0.35s; }
.cc-carte.cc-cache { opacity: 0; transform: translateY(12%) scale(0.96); }
.cc[data-decor="jeu"] .cc-carte { border-radius: calc(var(--u) * 18); border: 3px solid var(--cc-accent); }
.cc[data-decor="tele"] .cc-carte { border-radius: 0; box-shadow: inset calc(var(--u) * 3) 0 0 var(--cc-accent); }
.cc-photo { flex: none; height: 62%; aspect-ratio: 1; border-radius: 50%; object-fit: cover; position: relative; z-index: 1;
  box-shadow: 0 0 0 3px var(--cc-accent); }
.cc-corps { position: relative; z-index: 1; flex: 1; min-width: 0; display: flex; flex-direction: column; gap: calc(var(--u) * 2); }
.cc-haut { display: flex; align-items: baseline; gap: 0.4em; min-width: 0; }
.cc-rang { font-weight: 900; font-size: calc(var(--u) * 24); line-height: 1; color: var(--cc-accent); white-space: nowrap; }
.cc-nom { font-weight: 800; font-size: calc(var(--u) * 13); white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.cc-ligne { font-weight: 600; font-size: calc(var(--u) * 9); opacity: 0.9; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.cc-ligne:empty { display: none; }
.cc-fort { font-weight: 900; color: var(--cc-accent); }
.cc[data-decor="kyvite"] .cc-carte::before { content: ''; position: absolute; inset: 0;
  background: radial-gradient(80% 120% at 0% 50%, var(--cc-lueur), transparent 60%); animation: cc-respire 3s ease-in-out infinite; }
@keyframes cc-respire { 50% { opacity: 0.4; } }
.cc .kyv-flammes { z-index: 0; }
`;

export function reglerCarte(racine, c) {
  const accent = couleurSure(c.couleurAccent, '#3ee6ff');
  const s = racine.style;
  s.setProperty('--cc-police', police(c.police));
  s.setProperty('--cc-texte', couleurSure(c.couleurTexte, '#ffffff'));
  s.setProperty('--cc-accent', accent);
  s.setProperty('--cc-fond', couleurSure(c.couleurFond, 'rgba(14, 11, 28, 0.86)'));
  s.setProperty('--cc-bord', alpha(accent, 0.4));
  s.setProperty('--cc-lueur', alpha(accent, 0.3));
  racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele', 'jeu'].includes(c.decor) ? c.decor : 'kyvite';
}
