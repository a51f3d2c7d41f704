// Fils des widgets : le filtre des messages du chat, pur, et le fil empilé
// (les plus récents d'un côté, une vie au choix, les ids déjà vus ignorés),
// qui touche le document à l'appel.

import { alpha, champsFlammes, flammes, police } from './clas-outils.js';
import { couleurSure, nombreSur } from './sur.js';

const FINS = 'com|fr|net|org|io|gg|tv|ly|be|ch|me|co|app|link|xyz';
// Une adresse : http://, https://, www., ou un mot suivi d'une de ces fins
// (avec un chemin au besoin), en toute casse.
const LIEN = new RegExp(`(?:https?:\\/\\/\\S+|www\\.\\S+|[\\p{L}\\p{N}_-]+(?:\\.[\\p{L}\\p{N}_-]+)*\\.(?:${FINS})(?![\\p{L}\\p{N}_-])(?:\\/\\S*)?)`, 'giu');
const EMOJI_SEUL = /^(?:\p{Extended_Pictographic}|\p{Emoji_Modifier}|\p{Regional_Indicator}|\u200d|\ufe0f|\u20e3|\s)+$/u;

const liste = (texte, separateurs) =>
  String(texte ?? '')
    .split(separateurs)
    .map((m) => m.trim())
    .filter(Boolean);
const sansArobase = (t) => String(t ?? '').trim().toLowerCase().replace(/^@/, '');
const echapRegex = (t) => t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Filtre un message : null quand il ne se montre pas, sinon {texte, gros}.
export function filtrerMessage(message, filtres = {}, user = null) {
  const f = filtres && typeof filtres === 'object' ? filtres : {};
  const brut = String(message ?? '').trim();
  let t = brut;
  if (!t) return null;
  const ignores = new Set(liste(f.ignorer, /[,;\n\s]+/).map(sansArobase));
  if (user && [user.unique, user.nick].some((n) => n && ignores.has(sansArobase(n)))) return null;
  if (f.masquerCommandes && /^[!/]/.test(t)) return null;
  const liens = f.liens ?? 'non';
  if (liens === 'cacher') {
    LIEN.lastIndex = 0;
    if (LIEN.test(t)) return null;
  } else if (liens === 'remplacer') t = t.replace(LIEN, '🔗');
  for (const mot of liste(f.motsInterdits, /[,;\n]+/)) {
    const lettres = [...mot].filter((c) => /[\p{L}\p{N}]/u.test(c)).length || [...mot].length;
    t = t.replace(new RegExp(echapRegex(mot), 'giu'), '•'.repeat(Math.min(6, lettres)));
  }
  const max = Number(f.longueurMax ?? 160);
  const points = [...t];
  if (max > 0 && points.length > max) t = points.slice(0, max).join('') + '…';
  const gros = Boolean(f.grosEmojis ?? true) && [...brut].length <= 12 && EMOJI_SEUL.test(brut) && /\p{Extended_Pictographic}/u.test(brut);
  return { texte: t, gros };
}

// Mémoire des ids déjà vus (500 au plus).
export class DejaVus {
  constructor(max = 500) {
    this.max = max;
    this.ids = new Set();
  }
  // Vrai la première fois ; un événement sans id passe toujours.
  nouveau(id) {
    if (!id) return true;
    if (this.ids.has(id)) return false;
    this.ids.add(id);
    if (this.ids.size > this.max) this.ids.delete(this.ids.values().next().value);
    return true;
  }
}

// --- Fil empilé -----------------------------------------------------------

const HORLOGE = {
  maintenant: () => Date.now(),
  planifier: (f, ms) => setTimeout(f, ms),
  annuler: (id) => clearTimeout(id),
};

// Les lignes d'un fil, sans document : au plus `max` (les plus anciennes
// tombent), chacune retirée `vie` secondes après son arrivée (0 : jamais).
// `retiree(ligne)` est appelé pour chaque ligne qui s'en va.
export class LignesFil {
  constructor({ max = 9, vie = 0, retiree = () => {}, horloge = HORLOGE } = {}) {
    this.max = max;
    this.vie = vie;
    this.retiree = retiree;
    this.horloge = horloge;
    this.lignes = [];
  }

  ajouter(ligne) {
    ligne.t = this.horloge.maintenant();
    this.lignes.push(ligne);
    this.#viePour(ligne);
    this.tailler();
    return ligne;
  }

  // La ligne revit (regroupement) : son heure et sa vie repartent.
  rafraichir(ligne) {
    if (!this.lignes.includes(ligne)) return;
    ligne.t = this.horloge.maintenant();
    this.#viePour(ligne);
  }

  chercher(pred) {
    for (let i = this.lignes.length - 1; i >= 0; i--) if (pred(this.lignes[i])) return this.lignes[i];
    return null;
  }

  retirer(ligne) {
    const i = this.lignes.indexOf(ligne);
    if (i < 0) return;
    this.lignes.splice(i, 1);
    if (ligne.tic) this.horloge.annuler(ligne.tic);
    ligne.tic = null;
    this.retiree(ligne);
  }

  tailler() {
    const max = Math.max(1, Math.round(Number(this.max) || 1));
    while (this.lignes.length > max) this.retirer(this.lignes[0]);
  }

  vider() {
    for (const l of [...this.lignes]) this.retirer(l);
  }

  get taille() {
    return this.lignes.length;
  }

  #viePour(ligne) {
    if (ligne.tic) this.horloge.annuler(ligne.tic);
    ligne.tic = null;
    const vie = Number(this.vie) || 0;
    if (vie > 0) ligne.tic = this.horloge.planifier(() => this.retirer(ligne), vie * 1000);
  }
}

// Sortes d'événements du fil « chat + cadeaux » et leur réglage par défaut.
export const SORTES_FIL = Object.freeze({ chat: true, gift: true, follow: true, subscribe: true, share: true, join: false, like: false });

// Vrai quand l'événement a sa place dans le fil : sorte allumée dans `types`
// (réglage absent : celui par défaut), un cadeau qui apporte au moins une unité.
export function sorteAdmise(evt, types = {}) {
  const t = evt?.type === 'emote' ? 'chat' : evt?.type;
  if (!t || !Object.prototype.hasOwnProperty.call(SORTES_FIL, t)) return false;
  const oui = types && typeof types === 'object' && typeof types[t] === 'boolean' ? types[t] : SORTES_FIL[t];
  if (!oui) return false;
  if (t === 'gift') return Boolean(evt.gift) && Number(evt.gift.count ?? 1) > 0;
  return true;
}

const cleUserFil = (u) => String(u?.id || u?.unique || u?.nick || '');
const cleCadeauFil = (g) => (g?.id ? `id:${g.id}` : `n:${String(g?.name ?? '').trim().toLowerCase()}`);

// La ligne que continue un cadeau : même spectateur, même cadeau, arrivée
// ou rafraîchie il y a moins de `fenetre` ms.
export function ligneDeSerie(lignes, evt, maintenant, fenetre = 15000) {
  const u = cleUserFil(evt?.user);
  if (!u || !evt?.gift) return null;
  const g = cleCadeauFil(evt.gift);
  for (let i = lignes.length - 1; i >= 0; i--) {
    const l = lignes[i];
    if (l.user === u && l.cadeau === g && maintenant - l.t < fenetre) return l;
  }
  return null;
}

export const cleLigneCadeau = (evt) => ({ user: cleUserFil(evt?.user), cadeau: cleCadeauFil(evt?.gift) });

// Le fil dessiné : une colonne de lignes, les plus récentes du côté `sens`,
// qui entrent en glissant ; `data-lignes` dit combien il en montre.
export const CSS_FIL = `
.fe [hidden] { display: none !important; }
.fe { position: absolute; inset: 0; display: flex; flex-direction: column; justify-content: flex-end; gap: calc(var(--uw) * 1.6);
  padding: 3%; box-sizing: border-box; font-family: var(--fe-police); color: var(--fe-texte); overflow: hidden; }
.fe[data-sens="haut"] { flex-direction: column-reverse; justify-content: flex-end; }
.fe-ligne { display: flex; align-items: center; gap: calc(var(--uw) * 2.2); padding: calc(var(--uw) * 1.8) calc(var(--uw) * 2.8);
  border-radius: calc(var(--uw) * 3.5); background: var(--fe-fond); font-size: calc(var(--uw) * 4.2 * var(--fe-k));
  box-shadow: inset 0 0 0 1px var(--fe-bord); flex: none; will-change: transform; contain: layout paint style; }
.fe[data-decor="tele"] .fe-ligne { border-radius: 0; box-shadow: inset 0.25em 0 0 var(--fe-accent); }
.fe[data-decor="clair"] .fe-ligne { box-shadow: 0 0.15em 0.5em rgba(0,0,0,0.12); }
.fe-photo { flex: none; width: 2em; height: 2em; border-radius: 50%; object-fit: cover; }
.fe-image { flex: none; width: 2.2em; height: 2.2em; object-fit: contain; }
.fe-corps { min-width: 0; flex: 1; display: flex; flex-direction: column; gap: 0.12em; }
.fe-nom { font-weight: 800; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.fe-texte { font-weight: 500; overflow-wrap: anywhere; line-height: 1.25; }
.fe-texte.fe-gros { font-size: 2em; line-height: 1.1; }
.fe-nombre { flex: none; font-weight: 900; font-size: 1.2em; color: var(--fe-accent); }
.fe-points { flex: none; font-weight: 700; font-size: 0.8em; opacity: 0.8; }
.fe-icone { flex: none; width: 1.3em; height: 1.3em; color: var(--fe-accent); }
.fe-ligne[data-gros] { background: linear-gradient(90deg, var(--fe-gros), var(--fe-fond)); box-shadow: inset 0 0 0 2px var(--fe-accent); }
.fe-ligne[data-sorte="gift"] .fe-texte { color: var(--fe-accent); font-weight: 700; }
.fe-emote { height: 1.8em; }
`;

export function filEmpile(el, { horloge = HORLOGE } = {}) {
  const doc = el.ownerDocument;
  const style = doc.createElement('style');
  style.textContent = CSS_FIL;
  const racine = doc.createElement('div');
  racine.className = 'fe';
  racine.dataset.lignes = '0';
  el.append(style, racine);
  const compter = () => (racine.dataset.lignes = String(lignes.taille));
  const lignes = new LignesFil({
    horloge,
    retiree: (l) => {
      l.el?.remove();
      compter();
    },
  });
  return {
    racine,
    lignes,
    // Une ligne neuve ; `anime` faux pour le remplissage du départ.
    ajouter(noeud, donnees = {}, anime = true) {
      racine.appendChild(noeud);
      const l = lignes.ajouter({ el: noeud, ...donnees });
      if (anime) noeud.animate?.([{ transform: 'translateY(30%)', opacity: 0 }, { transform: 'none', opacity: 1 }], { duration: 300, easing: 'ease-out' });
      compter();
      return l;
    },
    regler({ max, vie, sens }) {
      lignes.max = max;
      lignes.vie = vie;
      racine.dataset.sens = sens === 'haut' ? 'haut' : 'bas';
      lignes.tailler();
      compter();
    },
    vider() {
      lignes.vider();
      compter();
    },
  };
}

// --- Apparence commune des fils ------------------------------------------

export const HABITS_FIL = Object.freeze([
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
  { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleurFond: 'rgba(6, 10, 28, 0.86)', flammes: true, intensiteFlammes: 40, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: 'rgba(18, 17, 26, 0.9)' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurAccent: '#7a5cff', couleurFond: 'rgba(255, 255, 255, 0.94)' } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurAccent: '#ffc145', couleurFond: 'rgba(10, 10, 14, 0.92)' } },
]);

export const DEFAUT_APPARENCE_FIL = Object.freeze({
  taille: 100,
  decor: 'kyvite',
  police: 'Inter',
  couleurTexte: '#ffffff',
  couleurAccent: '#ff5bd6',
  couleurFond: 'rgba(14, 11, 28, 0.78)',
  flammes: false,
  intensiteFlammes: 40,
  couleurFlamme1: '#3ee6ff',
  couleurFlamme2: '#1b4dff',
});

export const SECTION_APPARENCE_FIL = {
  section: 'Apparence',
  replie: true,
  champs: [
    { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
    { cle: 'taille', type: 'nombre', label: 'Taille', min: 50, max: 200, unite: '%' },
    { cle: 'police', type: 'police', label: 'Police' },
    { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
    { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
    { cle: 'couleurFond', type: 'couleur', label: 'Fond des lignes', alpha: true },
    ...champsFlammes(),
  ],
};

// Couleurs, police, décor et flammes d'un fil ; rend de quoi arrêter les flammes.
export function reglerApparenceFil(el, fil, cf) {
  const accent = couleurSure(cf.couleurAccent, '#ff5bd6');
  const s = fil.racine.style;
  s.setProperty('--fe-police', police(cf.police));
  s.setProperty('--fe-texte', couleurSure(cf.couleurTexte, '#ffffff'));
  s.setProperty('--fe-accent', accent);
  s.setProperty('--fe-fond', couleurSure(cf.couleurFond, 'rgba(14, 11, 28, 0.78)'));
  s.setProperty('--fe-bord', alpha(accent, 0.25));
  s.setProperty('--fe-gros', alpha(accent, 0.45));
  s.setProperty('--fe-k', String(nombreSur(cf.taille, 100, 50, 200) / 100));
  fil.racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(cf.decor) ? cf.decor : 'kyvite';
  fil.feu ??= null;
  if (cf.flammes && !fil.feu) fil.feu = flammes(el, {});
  if (!cf.flammes && fil.feu) {
    fil.feu.arreter();
    fil.feu = null;
  }
  if (fil.feu) {
    el.insertBefore(fil.feu.toile, fil.racine);
    fil.feu.fixer({ intensite: cf.intensiteFlammes, couleur1: cf.couleurFlamme1, couleur2: cf.couleurFlamme2, hauteur: 0.12 });
  }
}

