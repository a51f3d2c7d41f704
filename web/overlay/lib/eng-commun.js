// Moteur des alertes : une file montrée un élément à la fois, une fin qui peut
// reculer pendant qu'il se montre, 160 ms entre deux, un maximum d'éléments en
// attente (le plus ancien en attente tombe, jamais celui montré) et une règle
// de fusion essayée sur le montré puis sur chaque attente. L'horloge se donne
// (tests) ; le document n'est touché que par le dessin, à l'appel.

import { alpha, champsFlammes, flammes, police } from './clas-outils.js';
import { couleurSure } from './sur.js';

const HORLOGE = {
  maintenant: () => Date.now(),
  planifier: (f, ms) => setTimeout(f, ms),
  annuler: (id) => clearTimeout(id),
};

export const PAUSE_ALERTES = 160;

export class FileAlertes {
  // montrer(item) et cacher(item) dessinent ; fusion(cible, nouveau, {montre})
  // rend vrai quand `nouveau` est absorbé par `cible`.
  constructor({ max = 30, fusion = null, montrer = () => {}, cacher = () => {}, horloge = HORLOGE } = {}) {
    this.max = max;
    this.fusion = fusion;
    this.montrer = montrer;
    this.cacher = cacher;
    this.horloge = horloge;
    this.attente = [];
    this.courant = null;
    this.minuteur = null;
    this.pause = false;
  }

  // item : {duree (ms), …} ; rend "fusion", "attente" ou "montre".
  ajouter(item) {
    if (this.fusion) {
      if (this.courant && this.fusion(this.courant, item, { montre: true })) {
        this.#replanifier();
        this.montrer(this.courant, { maj: true });
        return 'fusion';
      }
      for (const a of this.attente) if (this.fusion(a, item, { montre: false })) return 'fusion';
    }
    this.attente.push(item);
    while (this.attente.length > this.max) this.attente.shift();
    if (!this.courant && !this.pause) {
      this.#suivant();
      return 'montre';
    }
    return 'attente';
  }

  // Recule (ou avance) la fin de l'élément montré.
  prolonger(fin) {
    if (!this.courant) return;
    this.courant.fin = fin;
    this.#replanifier();
  }

  passer() {
    if (this.courant) this.#finir();
  }

  vider() {
    this.attente.length = 0;
    this.passer();
  }

  get taille() {
    return this.attente.length;
  }

  #suivant() {
    const item = this.attente.shift();
    if (!item) return;
    const t = this.horloge.maintenant();
    item.debut = t;
    item.fin = t + Math.max(0, Number(item.duree) || 0);
    this.courant = item;
    this.montrer(item, { maj: false });
    this.#replanifier();
  }

  #replanifier() {
    if (this.minuteur !== null) this.horloge.annuler(this.minuteur);
    const reste = Math.max(0, this.courant.fin - this.horloge.maintenant());
    this.minuteur = this.horloge.planifier(() => this.#finir(), reste);
  }

  #finir() {
    if (this.minuteur !== null) this.horloge.annuler(this.minuteur);
    this.minuteur = null;
    const item = this.courant;
    this.courant = null;
    this.cacher(item);
    this.pause = true;
    this.horloge.planifier(() => {
      this.pause = false;
      if (!this.courant) this.#suivant();
    }, PAUSE_ALERTES);
  }
}

const cleUser = (u) => String(u?.id || u?.unique || '');
const cleGift = (g) => String(g?.id ? `id:${g.id}` : `n:${String(g?.name ?? '').trim().toLowerCase()}`);

// Fusion des alertes de cadeau : même spectateur (id, sinon identifiant) et
// même cadeau (id, sinon nom) ; les nombres s'ajoutent ; sur l'alerte montrée,
// la fin recule à max(fin, maintenant + 0,7 × duree) sans jamais dépasser
// début + 2,5 × max(duree, dureeGros).
export function fusionCadeau({ duree = 5000, dureeGros = 8000, maintenant = () => Date.now() } = {}) {
  return (cible, nouveau, { montre }) => {
    const a = cible.evt;
    const b = nouveau.evt;
    if (!cleUser(a?.user) || cleUser(a.user) !== cleUser(b?.user) || cleGift(a.gift) !== cleGift(b?.gift)) return false;
    cible.nombre = (cible.nombre || 1) + (nouveau.nombre || 1);
    if (montre) {
      const plafond = cible.debut + 2.5 * Math.max(duree, dureeGros);
      cible.fin = Math.min(plafond, Math.max(cible.fin, maintenant() + 0.7 * duree));
    }
    return true;
  };
}

// --- Dessin commun des alertes (le document n'est touché qu'à l'appel) ----

export const CSS_ALERTE = `
.al [hidden] { display: none !important; }
.al { position: absolute; inset: 0; display: flex; align-items: center; justify-content: center; padding: 4%;
  box-sizing: border-box; font-family: var(--al-police); color: var(--al-texte); }
.al-carte { position: relative; display: flex; flex-direction: column; align-items: center; gap: calc(var(--u) * 2);
  padding: calc(var(--u) * 6) calc(var(--u) * 10); border-radius: calc(var(--u) * 10); background: var(--al-fond);
  box-shadow: inset 0 0 0 2px var(--al-bord), 0 calc(var(--u) * 3) calc(var(--u) * 12) rgba(0,0,0,0.4); text-align: center;
  max-width: 100%; box-sizing: border-box; overflow: hidden; }
.al[data-decor="tele"] .al-carte { border-radius: 0; box-shadow: inset 0 calc(var(--u) * -3) 0 var(--al-accent); }
.al[data-decor="kyvite"] .al-carte::before { content: ''; position: absolute; inset: -50%; z-index: 0;
  background: conic-gradient(from 0deg, transparent 0 70%, var(--al-accent) 85%, transparent 100%); opacity: 0.3;
  animation: al-tour 5s linear infinite; }
@keyframes al-tour { to { transform: rotate(360deg); } }
.al[data-decor="kyvite"] .al-carte::after { content: ''; position: absolute; inset: 2px; border-radius: inherit; background: var(--al-fond); z-index: 0; }
.al-carte > * { position: relative; z-index: 1; }
.al-images { position: relative; height: calc(var(--u) * 34); aspect-ratio: 1; }
.al-images:empty { display: none; }
.al-image { width: 100%; height: 100%; object-fit: contain; filter: drop-shadow(0 0 calc(var(--u) * 4) var(--al-lueur)); }
.al-photo { position: absolute; right: -12%; bottom: -4%; width: 42%; height: 42%; border-radius: 50%; object-fit: cover;
  box-shadow: 0 0 0 3px var(--al-accent); }
.al-l1 { font-weight: 900; font-size: calc(var(--u) * 11); color: var(--al-accent); max-width: 100%; white-space: nowrap;
  overflow: hidden; text-overflow: ellipsis; }
.al-l2 { font-weight: 700; font-size: calc(var(--u) * 8); }
.al-l3 { font-weight: 800; font-size: calc(var(--u) * 7); opacity: 0.85; }
.al[data-sorte="texte"] .al-l1 { font-size: calc(var(--u) * 20); white-space: normal; }
.al[data-sorte="texte"] .al-l2 { font-size: calc(var(--u) * 11); }
.al-l1:empty, .al-l2:empty, .al-l3:empty { display: none; }
`;

export const HABITS_ALERTE = Object.freeze([
  { id: 'kyvite', nom: 'Kyvite', config: { decor: 'kyvite' } },
  { id: 'varda', nom: 'Varda', config: { decor: 'varda', couleurAccent: '#3ee6ff', couleurFond: 'rgba(6, 10, 28, 0.92)', flammes: true, intensiteFlammes: 50, couleurFlamme1: '#3ee6ff', couleurFlamme2: '#1b4dff' } },
  { id: 'classique-sombre', nom: 'Classique sombre', config: { decor: 'sombre', couleurFond: 'rgba(18, 17, 26, 0.94)' } },
  { id: 'classique-clair', nom: 'Classique clair', config: { decor: 'clair', couleurTexte: '#1a1726', couleurAccent: '#7a5cff', couleurFond: 'rgba(255, 255, 255, 0.96)' } },
  { id: 'tele', nom: 'Télé', config: { decor: 'tele', couleurAccent: '#ffc145', couleurFond: 'rgba(10, 10, 14, 0.95)' } },
]);

export const DEFAUT_ALERTE = Object.freeze({
  decor: 'kyvite',
  police: 'Inter',
  couleurTexte: '#ffffff',
  couleurAccent: '#ff5bd6',
  couleurFond: 'rgba(14, 11, 28, 0.9)',
  son: '',
  volume: 80,
  flammes: false,
  intensiteFlammes: 50,
  couleurFlamme1: '#3ee6ff',
  couleurFlamme2: '#1b4dff',
});

export const SECTION_APPARENCE_ALERTE = {
  section: 'Apparence',
  replie: true,
  champs: [
    { cle: 'decor', type: 'liste', label: 'Décor', options: [['kyvite', 'Kyvite'], ['varda', 'Varda'], ['sombre', 'Classique sombre'], ['clair', 'Classique clair'], ['tele', 'Télé']] },
    { cle: 'police', type: 'police', label: 'Police' },
    { cle: 'couleurTexte', type: 'couleur', label: 'Texte' },
    { cle: 'couleurAccent', type: 'couleur', label: 'Accent' },
    { cle: 'couleurFond', type: 'couleur', label: 'Fond', alpha: true },
    { cle: 'son', type: 'son', label: 'Son' },
    { cle: 'volume', type: 'nombre', label: 'Volume', min: 0, max: 100, unite: '%', si: 'son' },
    ...champsFlammes(),
  ],
};

// La carte d'alerte : {racine, carte, remplir({image, photo, l1, l2, l3}),
// entrer(), sortir(), regler(config)}.
export function carteAlerte(el, ctx) {
  const couleur = couleurSure;
  const doc = el.ownerDocument;
  const style = doc.createElement('style');
  style.textContent = CSS_ALERTE;
  const racine = doc.createElement('div');
  racine.className = 'al';
  const carte = doc.createElement('div');
  carte.className = 'al-carte';
  carte.hidden = true;
  const images = doc.createElement('div');
  images.className = 'al-images';
  const l1 = doc.createElement('div');
  l1.className = 'al-l1';
  const l2 = doc.createElement('div');
  l2.className = 'al-l2';
  const l3 = doc.createElement('div');
  l3.className = 'al-l3';
  carte.append(images, l1, l2, l3);
  racine.appendChild(carte);
  el.append(style, racine);
  let feu = null;
  ctx.surFin(() => feu?.arreter());
  return {
    racine,
    carte,
    regler(c) {
      const accent = couleur(c.couleurAccent, '#ff5bd6');
      const s = racine.style;
      s.setProperty('--al-police', police(c.police));
      s.setProperty('--al-texte', couleur(c.couleurTexte, '#ffffff'));
      s.setProperty('--al-accent', accent);
      s.setProperty('--al-fond', couleur(c.couleurFond, 'rgba(14, 11, 28, 0.9)'));
      s.setProperty('--al-bord', alpha(accent, 0.45));
      s.setProperty('--al-lueur', alpha(accent, 0.55));
      racine.dataset.decor = ['kyvite', 'varda', 'sombre', 'clair', 'tele'].includes(c.decor) ? c.decor : 'kyvite';
      if (c.flammes && !feu) feu = flammes(carte, {});
      if (!c.flammes && feu) {
        feu.arreter();
        feu = null;
      }
      if (feu) {
        carte.prepend(feu.toile);
        feu.fixer({ intensite: c.intensiteFlammes, couleur1: c.couleurFlamme1, couleur2: c.couleurFlamme2, hauteur: 0.45 });
      }
    },
    remplir({ image = '', photo = '', l1: t1 = '', l2: t2 = '', l3: t3 = '' }) {
      images.replaceChildren();
      if (image) {
        const i = doc.createElement('img');
        i.className = 'al-image';
        i.alt = '';
        i.src = image;
        images.appendChild(i);
      }
      if (photo) {
        const p = doc.createElement('img');
        p.className = 'al-photo';
        p.alt = '';
        p.src = photo;
        images.appendChild(p);
      }
      l1.textContent = t1;
      l2.textContent = t2;
      l3.textContent = t3;
      racine.dataset.texte = [t1, t2, t3].filter(Boolean).join(' | ');
    },
    entrer() {
      carte.hidden = false;
      carte.animate?.([{ transform: 'translateY(20%) scale(0.8)', opacity: 0 }, { transform: 'none', opacity: 1 }], { duration: 420, easing: 'cubic-bezier(.2,1.3,.4,1)' });
    },
    sortir() {
      const fin = () => {
        carte.hidden = true;
        delete racine.dataset.texte;
      };
      if (carte.animate) carte.animate([{ opacity: 1 }, { opacity: 0, transform: 'translateY(-10%)' }], { duration: 150 }).finished.then(fin, fin);
      else fin();
    },
  };
}

// --- Règles des alertes d'abonné, de niveau et de la carte de membre -------

// Clé d'un spectateur pour les fusions : id, sinon identifiant.
const cleFusion = (u) => String(u?.id || u?.unique || '');

// Alerte d'abonné et carte de membre : un élément (montré ou en attente) du
// même spectateur, et de la même sorte quand `sorte`, absorbe le nouveau.
export function fusionMemeSpectateur({ sorte = false } = {}) {
  return (cible, nouveau) => {
    const k = cleFusion(cible.evt?.user);
    return Boolean(k) && k === cleFusion(nouveau.evt?.user) && (!sorte || cible.sorte === nouveau.sorte);
  };
}

// Alerte de niveau : une attente (jamais celle montrée) du même spectateur
// prend le nouveau niveau et garde son ancien.
export function fusionNiveau() {
  return (cible, nouveau, { montre }) => {
    const k = cleFusion(cible.evt?.user);
    if (montre || !k || k !== cleFusion(nouveau.evt?.user)) return false;
    cible.niveau = nouveau.niveau;
    return true;
  };
}

// Niveau atteint d'un événement : `apres` de sa montée de niveau, sinon le
// niveau du spectateur ; 0 quand rien ne le dit.
export function niveauDe(evt) {
  const l = evt?.levelup && typeof evt.levelup === 'object' ? evt.levelup : {};
  for (const v of [l.apres, l.niveau, evt?.user?.niveau]) if (Number(v) > 0) return Math.floor(Number(v));
  return 0;
}

// Ancien niveau d'une montée : `avant`, sinon le nouveau moins un.
export function niveauAvant(evt) {
  const a = evt?.levelup?.avant;
  return a !== undefined && Number(a) >= 0 ? Math.floor(Number(a)) : Math.max(0, niveauDe(evt) - 1);
}

// Clé de spectateur des mémoires : id, identifiant, sinon pseudo.
const cleVu = (u) => String(u?.id || u?.unique || u?.nick || '').trim();

// Les abonnés déjà montrés pendant ce live (`max` clés au plus, la plus
// ancienne oubliée) ; `vider` au début d'un nouveau live.
export class VusDuLive {
  constructor(max = 5000) {
    this.max = max;
    this.cles = new Set();
  }
  // Vrai la première fois pour ce spectateur ; un spectateur sans clé passe.
  nouveau(user) {
    const k = cleVu(user);
    if (!k) return true;
    if (this.cles.has(k)) return false;
    this.cles.add(k);
    if (this.cles.size > this.max) this.cles.delete(this.cles.values().next().value);
    return true;
  }
  vider() {
    this.cles.clear();
  }
}

// Un événement « live » de début (ou de fin) d'un live.
export const debutDeLive = (evt) => evt?.type === 'live' && evt.live?.etat === 'debut';
export const finDeLive = (evt) => evt?.type === 'live' && evt.live?.etat === 'fin';

// Carte de membre : un message qui contient le mot-clé (toute casse) montre la
// carte de son auteur au plus une fois par `attente` secondes ; la mémoire
// garde les `max` derniers spectateurs.
export class PorteMembre {
  constructor({ motCle = '!carte', attente = 60, max = 500 } = {}) {
    this.motCle = motCle;
    this.attente = attente;
    this.max = max;
    this.vus = new Map();
  }
  declenche(evt) {
    const mot = String(this.motCle ?? '').trim().toLocaleLowerCase('fr');
    return evt?.type === 'chat' && Boolean(mot) && String(evt.comment ?? '').toLocaleLowerCase('fr').includes(mot);
  }
  // Vrai quand la carte se montre ; `forcer` (commande) passe outre l'attente.
  proposer(evt, maintenant = Date.now(), { forcer = false } = {}) {
    const k = cleVu(evt?.user);
    if (!k) return false;
    if (!forcer && !this.declenche(evt)) return false;
    const vu = this.vus.get(k);
    if (!forcer && vu !== undefined && maintenant - vu < this.attente * 1000) return false;
    this.vus.delete(k);
    this.vus.set(k, maintenant);
    if (this.vus.size > this.max) this.vus.delete(this.vus.keys().next().value);
    return true;
  }
}
