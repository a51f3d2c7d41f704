// Ce qui défile : les messages du bandeau (sources, phrases, texte libre mêlé)
// et le générique de fin (départ selon `demarrage`, sections tirées de
// l'instantané). Sans document.

import { gabarit, nombre, pseudo } from './fmt.js';
import { DejaVus, filtrerMessage } from './int-fil.js';
import { pointsCadeau } from './int-commun.js';

// --- Bandeau défilant -------------------------------------------------------

const SOURCE_DE = { gift: 'cadeaux', follow: 'follows', share: 'partages', subscribe: 'abonnements', chat: 'messages' };
const TEXTE_DE = { gift: 'cadeau', follow: 'follow', share: 'share', subscribe: 'subscribe', chat: 'message' };
// Les messages du chat passent par le filtre commun : ni commande ni lien.
const FILTRE_BANDEAU = { masquerCommandes: true, liens: 'remplacer', longueurMax: 90, grosEmojis: false };

// La phrase d'un événement pour le bandeau, ou null quand sa source est
// coupée (ou un cadeau sous `minimum` points, ou un message filtré).
export function phraseBandeau(evt, config = {}) {
  const source = SOURCE_DE[evt?.type];
  const sources = config.sources && typeof config.sources === 'object' ? config.sources : {};
  if (!source || !sources[source] || !evt.user) return null;
  if (evt.type === 'gift' && (!evt.gift || pointsCadeau(evt.gift) < Math.max(0, Number(config.minimum) || 0))) return null;
  let e = evt;
  if (evt.type === 'chat') {
    const f = filtrerMessage(evt.comment, FILTRE_BANDEAU, evt.user);
    if (!f) return null;
    e = { ...evt, comment: f.texte };
  }
  const textes = config.textes && typeof config.textes === 'object' ? config.textes : {};
  const t = gabarit(textes[TEXTE_DE[evt.type]], e).trim();
  return t || null;
}

// Les derniers messages du bandeau, les plus récents en tête, `nbMax` au plus ;
// un événement déjà vu (même id) n'entre pas deux fois.
export class ListeBandeau {
  constructor(nbMax = 20) {
    this.nbMax = nbMax;
    this.items = [];
    this.vus = new DejaVus(500);
  }
  ajouter(evt, config) {
    if (!this.vus.nouveau(evt?.id)) return false;
    const t = phraseBandeau(evt, config);
    if (!t) return false;
    this.items.unshift(t);
    this.tailler();
    return true;
  }
  // Remplissage depuis l'instantané : cadeaux, follows et messages, du plus
  // ancien au plus récent.
  remplir(derniers, config) {
    const d = derniers && typeof derniers === 'object' ? derniers : {};
    const tous = ['cadeaux', 'follows', 'messages']
      .flatMap((k) => (Array.isArray(d[k]) ? d[k] : []).map((e) => (k === 'messages' && e && !e.type ? { type: 'chat', ...e } : e)))
      .filter((e) => e && typeof e === 'object')
      .sort((a, b) => (Number(a.ts) || 0) - (Number(b.ts) || 0));
    for (const e of tous) this.ajouter(e, config);
  }
  tailler() {
    this.items.length = Math.min(this.items.length, Math.max(1, Math.round(Number(this.nbMax) || 20)));
  }
  vider() {
    this.items.length = 0;
  }
}

// Lignes du texte libre : une ligne = un message.
export const lignesLibres = (texte) =>
  String(texte ?? '')
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter(Boolean);

// Un passage du bandeau. "aucun" : les messages seuls ; "seul" : le texte
// libre seul ; "melange" : une ligne libre tous les `texteTous` messages, et
// en fin de passage (quand plus rien n'attend), ou seule quand il n'y a rien.
export function sequenceBandeau(items, texteLibre, modeTexte = 'melange', texteTous = 5) {
  const lignes = lignesLibres(texteLibre);
  if (modeTexte === 'seul') return lignes;
  if (modeTexte !== 'melange' || !lignes.length) return [...items];
  if (!items.length) return lignes;
  const tous = Math.max(1, Math.round(Number(texteTous) || 5));
  const r = [];
  let j = 0;
  items.forEach((t, i) => {
    r.push(t);
    if ((i + 1) % tous === 0) r.push(lignes[j++ % lignes.length]);
  });
  if (items.length % tous !== 0) r.push(lignes[j % lignes.length]);
  return r;
}
