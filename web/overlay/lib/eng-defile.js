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

// --- Générique de fin -------------------------------------------------------

// Quand le générique part. "commande" : seulement par `lancer` ; "toujours" :
// tout de suite (et en boucle) ; "finLive" : à l'événement « live » de fin, ou
// quand `live.enDirect` de l'instantané passe de vrai à faux — une seule fois
// par live : ni l'instantané suivant ni un second événement ne le relancent,
// seul un nouveau live (un autre `live.debut`, ou l'événement de début) le réarme.
export class DepartGenerique {
  constructor(mode = 'finLive', donnees = null) {
    this.mode = mode;
    const l = donnees?.live;
    this.enDirect = typeof l?.enDirect === 'boolean' ? l.enDirect : null;
    this.debut = Number(l?.debut) || 0;
    this.lance = false;
    this.debutLance = 0;
  }
  get auDepart() {
    return this.mode === 'toujours';
  }
  #lancer() {
    if (this.lance) return false;
    this.lance = true;
    this.debutLance = this.debut;
    return true;
  }
  // Vrai quand l'événement fait partir le générique.
  evenement(evt) {
    if (evt?.type !== 'live') return false;
    if (evt.live?.etat === 'debut') {
      this.lance = false;
      return false;
    }
    return this.mode === 'finLive' && evt.live?.etat === 'fin' && this.#lancer();
  }
  // Vrai quand le nouvel instantané fait partir le générique.
  donnees(d) {
    const l = d?.live;
    if (!l || typeof l !== 'object') return false;
    const avant = this.enDirect;
    if (typeof l.enDirect === 'boolean') this.enDirect = l.enDirect;
    if (Number(l.debut) > 0) this.debut = Number(l.debut);
    if (l.enDirect === true && this.lance && this.debut && this.debut !== this.debutLance) this.lance = false;
    return this.mode === 'finLive' && avant === true && l.enDirect === false && this.#lancer();
  }
}

// Durée en mots : « 1 h 23 min », « 47 min », « 30 s ».
export function dureeEnMots(ms) {
  const s = Math.max(0, Math.floor((Number(ms) || 0) / 1000));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (h) return `${h} h ${String(m).padStart(2, '0')} min`;
  if (m) return `${m} min`;
  return `${s} s`;
}

const majuscule = (t) => String(t ?? '').replace(/^\p{Ll}/u, (c) => c.toLocaleUpperCase('fr'));
const TOTAUX = ['likes', 'points', 'cadeaux', 'followers', 'partages', 'messages'];
const cleDe = (u) => String(u?.id || u?.unique || u?.nick || '').trim();

// Les sections du générique tirées de l'instantané : remerciement, durée,
// totaux, donateurs et likeurs du live, derniers abonnés, cadeaux regroupés
// par nom (les plus précieux d'abord), texte de fin. Une section vide tombe.
export function construireGenerique(donnees, config = {}, { maintenant = Date.now(), libellePoints = 'points' } = {}) {
  const d = donnees && typeof donnees === 'object' ? donnees : {};
  const live = d.live && typeof d.live === 'object' ? d.live : {};
  const cf = config && typeof config === 'object' ? config : {};
  const titres = cf.titres && typeof cf.titres === 'object' ? cf.titres : {};
  const libelles = cf.libelles && typeof cf.libelles === 'object' ? cf.libelles : {};
  const totaux = cf.totaux && typeof cf.totaux === 'object' ? cf.totaux : {};
  const borneN = (v, repli, max) => Math.max(0, Math.min(max, Math.round(Number(v ?? repli)) || 0));
  const sections = [];
  const ajouter = (id, titre, lignes) => {
    if (lignes.length) sections.push({ id, titre: String(titre ?? ''), lignes });
  };
  const entete = [];
  if (cf.titre) entete.push({ texte: String(cf.titre) });
  if (cf.afficherDuree !== false && Number(live.debut) > 0) entete.push({ texte: `Durée du live : ${dureeEnMots((Number(live.fin) || maintenant) - Number(live.debut))}` });
  ajouter('merci', '', entete);
  ajouter(
    'totaux',
    titres.totaux,
    TOTAUX.filter((k) => totaux[k] && Number.isFinite(Number(live[k]))).map((k) => ({
      texte: String(libelles[k] || (k === 'points' ? majuscule(libellePoints) : k)),
      valeur: nombre(live[k]),
    })),
  );
  const rangs = (liste, n) =>
    (Array.isArray(liste) ? liste : []).slice(0, n).map((r, i) => ({ texte: `${i + 1}. ${pseudo(r?.user, 20)}`, valeur: nombre(r?.valeur), user: r?.user }));
  const cl = d.classements && typeof d.classements === 'object' ? d.classements : {};
  ajouter('donateurs', titres.donateurs, rangs(cl.live, borneN(cf.nbDonateurs, 10, 20)));
  ajouter('likes', titres.likes, rangs(cl.liveLikes, borneN(cf.nbLikes, 5, 20)));
  const dern = d.derniers && typeof d.derniers === 'object' ? d.derniers : {};
  const vus = new Set();
  const abonnes = [];
  for (const e of [...(Array.isArray(dern.follows) ? dern.follows : [])].reverse()) {
    const k = cleDe(e?.user);
    if (!k || vus.has(k)) continue;
    vus.add(k);
    abonnes.push({ texte: pseudo(e.user, 20), user: e.user });
  }
  ajouter('abonnes', titres.abonnes, abonnes.slice(0, borneN(cf.nbAbonnes, 30, 100)));
  const parNom = new Map();
  for (const e of Array.isArray(dern.cadeaux) ? dern.cadeaux : []) {
    const g = e?.gift;
    const nom = String(g?.name ?? '').trim();
    if (!nom) continue;
    const x = parNom.get(nom.toLowerCase()) || { nom, nombre: 0, points: 0, gift: g };
    x.nombre += Math.max(1, Number(g.count) || 1);
    x.points += pointsCadeau(g);
    parNom.set(nom.toLowerCase(), x);
  }
  ajouter(
    'cadeaux',
    titres.cadeaux,
    [...parNom.values()].sort((a, b) => b.points - a.points || b.nombre - a.nombre).map((x) => ({ texte: `${x.nombre} × ${x.nom}`, valeur: nombre(x.points), gift: x.gift })),
  );
  if (cf.texteFin) ajouter('fin', '', [{ texte: String(cf.texteFin) }]);
  return sections;
}
