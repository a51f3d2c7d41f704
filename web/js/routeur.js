// Espaces et pages de l'application, lecture du hash et routeur. Sans DOM :
// le chargeur des modules et la vue sont donnés, node --test les remplace.

export const ESPACES = [
  {
    id: 'direct',
    label: 'En direct',
    icone: 'live',
    couleur: '#ff4f7b',
    sousTitre: 'Ton live et ce que font tes règles',
    pages: [
      { id: 'accueil', label: 'Tableau de bord', icone: 'accueil' },
      { id: 'journal', label: 'Journal', icone: 'journal' },
    ],
  },
  {
    id: 'monlive',
    label: 'Mon live',
    icone: 'radio',
    couleur: '#2fe3c2',
    sousTitre: 'Ton live en ce moment et les précédents',
    pages: [
      { id: 'monlive', label: 'En ce moment', icone: 'radio' },
      { id: 'meslives', label: 'Mes lives', icone: 'calendrier' },
    ],
  },
  {
    id: 'jeux',
    label: 'Jeux',
    icone: 'manette',
    couleur: '#6f95ff',
    sousTitre: 'Tes jeux et leurs actions',
    pages: [{ id: 'jeux', label: 'Mes jeux', icone: 'manette' }],
  },
  {
    id: 'scenes',
    label: 'Mes scènes',
    icone: 'scene',
    couleur: '#ff8a3d',
    sousTitre: 'Règles, overlays et écrans',
    pages: [{ id: 'scenes', label: 'Mes scènes', icone: 'scene' }],
  },
  {
    id: 'communaute',
    label: 'Communauté',
    icone: 'spectateurs',
    couleur: '#ffd54a',
    sousTitre: 'Tes spectateurs et tes chiffres',
    pages: [
      { id: 'classement', label: 'Top spectateurs', icone: 'trophee' },
      { id: 'analytics', label: 'Statistiques', icone: 'graphique' },
      { id: 'cartes', label: 'Cartes obtenues', icone: 'carte' },
    ],
  },
];

export const COULEUR_REGLAGES = '#8b7bff';

export const PAGES_REGLAGES = [
  { id: 'reglages/connexion', label: 'Connexion au live', icone: 'cle' },
  { id: 'reglages/apparence', label: 'Apparence', icone: 'couleur' },
  { id: 'reglages/general', label: 'Général', icone: 'reglages' },
  { id: 'reglages/apropos', label: 'À propos et règles', icone: 'info' },
  { id: 'moteur', label: 'Moteur des jeux', icone: 'robot' },
];

// Fichier js/pages/<fichier>.js de chaque page.
export const FICHIERS = {
  accueil: 'accueil',
  reglages: 'reglages',
  scenes: 'scenes',
  scene: 'scene',
  journal: 'journal',
  overlays: 'overlays',
  galerie: 'overlays',
  overlay: 'overlay',
  planche: 'planche',
  cartes: 'cartes-obtenues',
  ecrans: 'ecrans',
  ecran: 'ecrans',
  monlive: 'monlive',
  meslives: 'monlive',
  topo: 'monlive',
  classement: 'classement',
  analytics: 'analytics',
  live: 'analytics',
  jeux: 'jeux',
  moteur: 'jeux',
  // Réglages de la voix et des programmes pilotés, ouverts depuis « Général ».
  tts: 'tts',
  plugins: 'plugins',
};

// Pages de détail rangées sous une page de liste pour les menus.
export const PARENTS = { scene: 'scenes', overlays: 'scenes', galerie: 'scenes', overlay: 'scenes', planche: 'scenes', ecrans: 'scenes', ecran: 'scenes', live: 'analytics', topo: 'meslives', tts: 'reglages/general', plugins: 'reglages/general' };

export const TITRE_IMPORT = "Cette page ne s'ouvre pas";
export const TITRE_RENDU = 'Oups, un souci sur cette page';

// "#/scene/a%20b" → {id: 'scene', args: ['a b']} ; une page inconnue donne l'accueil.
export function lireHash(hash) {
  const segments = String(hash ?? '')
    .replace(/^#\/?/, '')
    .split('/')
    .filter(Boolean)
    .map((s) => {
      try {
        return decodeURIComponent(s);
      } catch {
        return s;
      }
    });
  const [id, ...args] = segments;
  if (!id || !(id in FICHIERS)) return { id: 'accueil', args: [] };
  return { id, args };
}

export const pageDeMenu = (id) => PARENTS[id] || id;

// L'espace d'une page, ou null (pages de réglages).
export function espaceDe(id) {
  const p = pageDeMenu(id);
  return ESPACES.find((e) => e.pages.some((x) => x.id === p)) || null;
}

export const estReglages = (id) => ['reglages', 'moteur', 'tts', 'plugins'].includes(id);

// vue : quitter() (nettoyages et `quitter` de l'ancienne page), preparer(id, args)
// (menus), conteneur() (zone neuve), contexte(id), echec(conteneur, titre, erreur).
// charger(fichier) : le module de la page (import dynamique dans la page).
export class Routeur {
  constructor({ charger, vue }) {
    this.charger = charger;
    this.vue = vue;
    this.modules = new Map();
    this.numero = 0;
    this.actuelle = null;
  }

  module(id) {
    const f = FICHIERS[id];
    if (!this.modules.has(f)) {
      const p = Promise.resolve()
        .then(() => this.charger(f))
        .catch((e) => {
          this.modules.delete(f);
          throw e;
        });
      this.modules.set(f, p);
    }
    return this.modules.get(f);
  }

  async aller(hash) {
    const n = ++this.numero;
    const { id, args } = lireHash(hash);
    this.vue.quitter(this.actuelle);
    this.actuelle = null;
    this.vue.preparer(id, args);
    let mod;
    try {
      mod = await this.module(id);
    } catch (e) {
      if (n !== this.numero) return false;
      this.vue.echec(this.vue.conteneur(), TITRE_IMPORT, e);
      return false;
    }
    if (n !== this.numero) return false;
    const page = mod?.default || mod;
    const c = this.vue.conteneur();
    this.actuelle = page;
    try {
      if (typeof page?.rendre !== 'function') throw new Error("la page n'a pas de rendre");
      await page.rendre(c, args, this.vue.contexte(id, args));
    } catch (e) {
      if (n !== this.numero) return false;
      this.vue.echec(c, TITRE_RENDU, e);
      return false;
    }
    return n === this.numero;
  }
}

// Entrées de la palette : les mots de la requête tous dans le titre, le
// sous-titre et le groupe (casse et accents pliés) ; sans requête, les
// entrées `cachee` disparaissent ; 40 au plus.
export function filtrerPalette(entrees, requete, { plier, max = 40 } = {}) {
  const mots = plier(String(requete ?? ''))
    .split(/\s+/)
    .filter(Boolean);
  const r = [];
  for (const e of entrees) {
    if (!mots.length && e.cachee) continue;
    const t = plier(`${e.titre} ${e.sous || ''} ${e.groupe}`);
    if (mots.every((m) => t.includes(m))) r.push(e);
    if (r.length >= max) break;
  }
  return r;
}
