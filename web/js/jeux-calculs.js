// Côté page des jeux compagnons : vue des jeux, noms et emojis des actions,
// pages de chaque jeu, adresse webhook d'une action (lue, construite comme le
// moteur l'attend, un réglage changé sans toucher au reste), résumés des
// réglages, lecture d'une réaction comme action de jeu. Sans DOM.

import { sansAccents } from '../overlay/lib/cles.js';
import { fmt } from './ui-calculs.js';

export const ADRESSE_MOTEUR = 'http://127.0.0.1:8098';
// Nom public qui revient sur 127.0.0.1 : TikTok LIVE Studio refuse l'adresse nue.
const HOTE_JOKER = '127.0.0.1.nip.io';
export const DUREE_VUE = 3500;

const texteVide = (v) => v === undefined || v === null || v === '';

// --- Vue des jeux ---------------------------------------------------------------

// L'entrée "vip" sort des actions ; les actions d'un groupe « VIP… » sont aussi dans `actionsVip`.
export function preparerVue(reponse) {
  const v = { ...(reponse || {}) };
  v.jeux = (Array.isArray(v.jeux) ? v.jeux : []).map((j) => {
    const actions = Array.isArray(j?.actions) ? j.actions : [];
    const vip = actions.find((a) => a?.id === 'vip');
    const reste = actions.filter((a) => a?.id !== 'vip');
    return { ...j, vip, actions: reste, actionsVip: reste.filter((a) => /^vip(?![\p{L}\p{N}_])/iu.test(String(a?.groupe || ''))) };
  });
  return v;
}

// Une vue lue il y a moins de 3,5 s resservie telle quelle ; un échec donne une vue vide.
export function cacheJeux(lire, maintenant = () => Date.now()) {
  let vue = null;
  let quand = 0;
  return {
    async charger(forcer = false) {
      if (!forcer && vue && maintenant() - quand < DUREE_VUE) return vue;
      try {
        vue = preparerVue(await lire(forcer));
      } catch (e) {
        vue = { jeux: [], connecte: false, erreur: String(e?.message || e), moteur: {} };
      }
      quand = maintenant();
      return vue;
    },
    oublier() {
      quand = -Infinity;
    },
  };
}

export const jeuParId = (vue, id) => (vue?.jeux || []).find((j) => j?.id === id) || null;
export const actionDe = (jeu, id) => (jeu?.actions || []).find((a) => a?.id === id) || null;

// --- Noms -----------------------------------------------------------------------

const RUN_EMOJI = /^([\p{Extended_Pictographic}\p{Regional_Indicator}\u200D\uFE0F\u20E3#*0-9]+)\s*/u;
const PICTO = /[\p{Extended_Pictographic}\p{Regional_Indicator}]/u;

export function decouperNom(texte) {
  const t = String(texte ?? '').trim();
  const m = RUN_EMOJI.exec(t);
  if (m && PICTO.test(m[1])) {
    const reste = t.slice(m[0].length).trim();
    return { emoji: m[1], nom: reste || t };
  }
  return { emoji: '', nom: t };
}

export const nomAction = (action) => decouperNom(action?.nom || String(action?.id || '').replace(/-/g, ' ')).nom;

// --- Pages des jeux -------------------------------------------------------------

// Clés des fenêtres que le moteur ouvre (routes /api/belfry/fenetre et /api/heap/fenetre).
export const JEUX_FENETRE = { 'belfry-one': 'belfry', 'heap-one': 'heap' };

const banniere = { page: 'banniere', emoji: '🎨', titre: 'Bannière du jeu', desc: 'Le bandeau QVN dessiné dans la partie', sorte: 'jeu', lien: '' };
const PAGES_JEUX = {
  'supermarket-simulator': [banniere],
  'megastore-simulator': [banniere],
  'egging-on': [banniere],
  'belfry-one': [
    { page: 'regles', emoji: '📖', titre: 'Les règles', desc: 'Ce que fait chaque cadeau dans la partie', sorte: 'reglages', lien: '' },
    { page: JEUX_FENETRE['belfry-one'], emoji: '⚙️', titre: 'Réglages du clocher', desc: 'Hauteur, vitesse, effets… avec la partie en aperçu', sorte: 'reglages', lien: '/jeu/' + JEUX_FENETRE['belfry-one'] },
  ],
  'heap-one': [{ page: JEUX_FENETRE['heap-one'], emoji: '⚙️', titre: 'Réglages de Pile Doodle', desc: 'Vitesse de la dalle, sommet, timing…', sorte: 'reglages', lien: '/jeu/' + JEUX_FENETRE['heap-one'] }],
};

export const pagesDuJeu = (id) => (PAGES_JEUX[id] || []).filter((p) => p.sorte === 'jeu' || p.sorte === 'reglages');
export const pageDuJeu = (id, page) => pagesDuJeu(id).find((p) => p.page === page) || null;

export function liensOverlay(vue, id, page) {
  const p = pageDuJeu(id, page);
  if (!p?.lien) return null;
  const base = String(vue?.adresse || ADRESSE_MOTEUR).replace(/\/$/, '');
  const obs = base + p.lien.replaceAll('{jeu}', encodeURIComponent(id));
  const tiktok = obs.replace(/:\/\/(127\.0\.0\.1|localhost)/, '://' + HOTE_JOKER);
  return { obs, tiktok: tiktok.split('?')[0] };
}

// --- Adresse webhook d'une action ------------------------------------------------

const HOOK = /^(https?:\/\/[^/?#]+)\/hook\/([a-z0-9][a-z0-9-]*)\/([a-z0-9][a-z0-9-]*)(?:\/[^?#]*)?(?:\?([^#]*))?(?:#.*)?$/i;

// "+" lu comme une espace, puis décodé ; une séquence cassée reste brute.
function decoder(t) {
  try {
    return decodeURIComponent(t.replace(/\+/g, ' '));
  } catch {
    return t;
  }
}

export function analyserWebhook(adresse) {
  const m = HOOK.exec(String(adresse ?? '').trim());
  if (!m) return null;
  const r = { base: m[1], jeu: m[2], action: m[3], cle: '', params: {}, ordre: [] };
  for (const morceau of (m[4] || '').split('&')) {
    if (!morceau) continue;
    const i = morceau.indexOf('=');
    const nom = decoder(i < 0 ? morceau : morceau.slice(0, i));
    const valeur = i < 0 ? '' : decoder(morceau.slice(i + 1));
    if (nom === 'key') r.cle = valeur;
    else {
      r.params[nom] = valeur;
      r.ordre.push(nom);
    }
  }
  return r;
}

const paire = (nom, v) => encodeURIComponent(nom) + '=' + encodeURIComponent(typeof v === 'object' ? JSON.stringify(v) : String(v));

const idDe = (x) => (typeof x === 'string' ? x : x?.id || '');

export function webhookAction(vue, jeu, action, valeurs) {
  const v = valeurs || (typeof action === 'object' && action?.params) || {};
  const champs = (typeof action === 'object' && action?.fields) || {};
  const paires = Object.entries(v)
    .filter(([nom, x]) => nom && !champs[nom]?.reglageLogiciel && !texteVide(x))
    .map(([nom, x]) => paire(nom, x));
  const adresse = `${vue?.adresse || ADRESSE_MOTEUR}/hook/${idDe(jeu)}/${idDe(action)}?key=${vue?.cle ?? ''}`;
  return paires.length ? adresse + '&' + paires.join('&') : adresse;
}

// Seule la paire du réglage change ; la clé et l'ordre des autres restent à l'octet près.
export function changerReglageWebhook(adresse, nom, valeur) {
  const a = String(adresse ?? '');
  const q = a.indexOf('?');
  const chemin = q < 0 ? a : a.slice(0, q);
  const morceaux = q < 0 ? [] : a.slice(q + 1).split('&');
  const vide = texteVide(valeur);
  let vu = false;
  const gardes = [];
  for (const m of morceaux) {
    const i = m.indexOf('=');
    if (m && decoder(i < 0 ? m : m.slice(0, i)) === nom) {
      if (!vu && !vide) gardes.push(paire(nom, valeur));
      vu = true;
    } else gardes.push(m);
  }
  if (!vu && !vide) gardes.push(paire(nom, valeur));
  return gardes.length ? chemin + '?' + gardes.join('&') : chemin;
}

// --- Réglages d'une action --------------------------------------------------------

// [{valeur, label}] depuis des paires, des objets ou des valeurs simples.
export function optionsReglage(options) {
  return (Array.isArray(options) ? options : []).map((o) => {
    if (Array.isArray(o)) return { valeur: o[0], label: String(o[1] ?? o[0]) };
    if (o && typeof o === 'object') return { valeur: o.value, label: String(o.label ?? o.value) };
    return { valeur: o, label: String(o) };
  });
}

const DECIMAL = /^-?\d+(\.\d+)?$/;

function nombreFr(n) {
  const x = Number(n);
  if (!Number.isFinite(x)) return String(n);
  if (Number.isInteger(x)) return fmt.nombre(x);
  const [e, d] = String(Math.abs(x)).split('.');
  return (x < 0 ? '-' : '') + fmt.nombre(Number(e)) + ',' + d;
}

export function resumeReglages(action, valeurs) {
  const champs = action?.fields || {};
  const morceaux = [];
  for (const [nom, v] of Object.entries(valeurs || {})) {
    if (texteVide(v)) continue;
    const c = champs[nom] || {};
    let t = '';
    if (c.type === 'boolean') t = v === true || v === 'true' ? c.label || nom : '';
    else if (c.type === 'select') {
      const o = optionsReglage(c.options).find((x) => String(x.valeur) === String(v));
      t = o ? decouperNom(o.label).nom : String(v);
    } else if (c.type === 'number' || (typeof v === 'string' && DECIMAL.test(v)) || typeof v === 'number') t = nombreFr(v) + (c.unit ? ' ' + c.unit : '');
    else {
      const s = typeof v === 'object' ? JSON.stringify(v) : String(v);
      t = s.length <= 24 ? s : '';
    }
    if (t) morceaux.push(t);
  }
  return morceaux.slice(0, 3).join(' · ');
}

// Les champs de réglage d'une action, décrits pour les dessiner.
export function descriptionsChamps(action, valeurs = {}) {
  return Object.entries(action?.fields || {}).map(([cle, c]) => {
    const types = { boolean: 'boolean', select: 'select', number: 'number', son: 'son', image: 'image', media: 'media' };
    const type = types[c?.type] || 'text';
    const options = type === 'select' ? optionsReglage(c.options) : [];
    return {
      cle,
      type,
      label: c?.label || cle,
      aide: [c?.help, c?.verrou ? 'Réglage verrouillé.' : ''].filter(Boolean).join(' '),
      options,
      recherche: options.length > 8,
      min: c?.min,
      max: c?.max,
      pas: c?.step,
      unite: c?.unit || '',
      verrou: !!c?.verrou,
      valeur: valeurs?.[cle],
    };
  });
}

// --- Réaction vue comme action de jeu ----------------------------------------------

const ALIAS = { minecraft: { 'anim-victoires': 'victoire', 'anim-defaites': 'defaite' } };

// {jeuId, actionId} d'une réaction (webhook de jeu ou qvn), sans la vue.
export function cibleJeu(reaction) {
  if (reaction?.type === 'webhook') {
    const w = analyserWebhook(reaction.url);
    return w ? { jeuId: w.jeu, actionId: w.action, params: w.params } : null;
  }
  if (reaction?.type === 'qvn' && reaction.jeu) return { jeuId: reaction.jeu, actionId: reaction.action || '', params: reaction.params || {} };
  return null;
}

export function lireActionJeu(reaction, vue) {
  const c = cibleJeu(reaction);
  if (!c) return null;
  const jeu = jeuParId(vue, c.jeuId);
  let action = actionDe(jeu, c.actionId);
  let params = c.params;
  if (!action && ALIAS[c.jeuId]?.[c.actionId]) {
    action = actionDe(jeu, ALIAS[c.jeuId][c.actionId]);
    // Par l'alias, seuls comptent les réglages de l'action trouvée.
    if (action) params = Object.fromEntries(Object.entries(params).filter(([k]) => k in (action.fields || {})));
  }
  const { emoji, nom } = decouperNom(action?.nom || reaction.nomAction || c.actionId.replace(/-/g, ' '));
  return { jeuId: c.jeuId, actionId: c.actionId, jeu, action, params, emoji, nom, detail: resumeReglages(action, params), nomJeu: jeu?.nom || reaction.nomJeu || c.jeuId };
}

// Le `jeu` de la scène, sinon celui que ses réactions visent le plus (le premier vu en cas d'égalité).
export function jeuDeScene(scene) {
  if (scene?.jeu) return scene.jeu;
  const comptes = new Map();
  for (const r of scene?.regles || []) for (const a of r?.reactions || []) {
    const c = cibleJeu(a);
    if (c) comptes.set(c.jeuId, (comptes.get(c.jeuId) || 0) + 1);
  }
  let meilleur = '';
  let n = 0;
  for (const [id, k] of comptes) if (k > n) [meilleur, n] = [id, k];
  return meilleur;
}

// La règle toute faite qui lie des cadeaux à une action de jeu.
export function regleAction(vue, jeu, action, cadeaux, valeurs) {
  const nom = nomAction(action);
  return {
    nom,
    actif: true,
    visible: true,
    description: nom.slice(0, 60),
    declencheur: { type: 'gift', mode: 'specifique', cadeaux: cadeaux || [], quantite: 'chaque' },
    conditions: [],
    reactions: [{ type: 'webhook', methode: 'POST', url: webhookAction(vue, jeu, action, valeurs) }],
  };
}

// Pour montrer une adresse sans sa clé.
export const masquerCle = (adresse) => String(adresse ?? '').replace(/([?&]key=)[^&#]*/i, '$1•••');

// --- Page des jeux ------------------------------------------------------------------

const cleTexte = (t) => sansAccents(String(t ?? '').trim());

export const jeuEnCours = (etat) => Boolean(etat?.jeu && (etat.jeu.enCours === true || etat.jeu.etat === 'ok' || etat.jeu.bouton?.action === 'fermer-jeu'));

// État court d'un jeu : {texte, teinte ("ok", "warn" ou ""), enCours}.
export function etatCourt(etat) {
  if (!etat?.jeu) return { texte: 'Prêt', teinte: '', enCours: false };
  const enCours = jeuEnCours(etat);
  const p = etat.plugin?.etat;
  if ((p === 'err' || p === 'warn') && !enCours) return { texte: etat.plugin.titre || 'Plugin à installer', teinte: 'warn', enCours };
  if (enCours) return { texte: 'En cours', teinte: etat.jeu.etat === 'warn' ? 'warn' : 'ok', enCours };
  return { texte: 'Fermé', teinte: '', enCours };
}

export const signatureJeu = (jeu, vue) => JSON.stringify([jeu?.id, jeu?.nom, jeu?.image, jeu?.imagePortrait, jeu?.etat, vue?.agents]);

export const moteurEnMarche = (vue) => Boolean(vue?.moteur?.enMarche || vue?.connecte);

// Titre, sous-titre et barre de la carte d'installation, depuis l'état du paquet.
export function etatInstallation(p = {}) {
  const etat = p.etat || '';
  const total = Number(p.total) || 0;
  const fait = Number(p.fait) || 0;
  const pourcent = total > 0 ? Math.min(100, Math.round((fait / total) * 100)) : 0;
  const mo = (o) => Math.round(o / 1048576);
  if (etat === 'telechargement')
    return { titre: `Téléchargement des jeux… ${pourcent} %`, sous: `${mo(fait)} / ${mo(total)} Mo · tu peux continuer à utiliser SOLK pendant ce temps`, barre: pourcent };
  if (etat === 'installation') return { titre: 'Installation des jeux…', sous: 'Encore quelques secondes : rien à faire de ton côté.', barre: 100 };
  if (etat === 'verification') return { titre: 'Je prépare l’installation des jeux…', sous: '', barre: 4 };
  if (etat === 'erreur') return { titre: 'L’installation des jeux n’a pas marché', sous: p.message || 'Réessaie dans un instant.', barre: null, bouton: 'Réessayer' };
  return {
    titre: 'Installer les jeux',
    sous: 'Supermarket, Egging On, Belfry One et les autres : SOLK les installe tout seul, environ 70 Mo, rien d’autre à installer.',
    barre: null,
    bouton: 'Installer les jeux maintenant',
  };
}

// Clés changées entre deux jeux de réglages, sans celles que le logiciel fixe.
export function clesChangees(action, avant = {}, apres = {}) {
  const champs = action?.fields || {};
  const texte = (v) => (v === undefined || v === null ? '' : typeof v === 'object' ? JSON.stringify(v) : String(v));
  const cles = [...new Set([...Object.keys(avant || {}), ...Object.keys(apres || {})])];
  return cles.filter((k) => !champs[k]?.reglageLogiciel && texte(avant?.[k]) !== texte(apres?.[k]));
}

// Une règle dont un webhook de ce jeu et de cette action prend les nouvelles valeurs ; null sans changement.
export function reporterReglages(regle, jeuId, actionId, cles, valeurs) {
  let change = false;
  const reactions = (regle?.reactions || []).map((a) => {
    const w = a?.type === 'webhook' ? analyserWebhook(a.url) : null;
    if (!w || w.jeu !== jeuId || w.action !== actionId) return a;
    let url = a.url;
    for (const k of cles) url = changerReglageWebhook(url, k, valeurs?.[k]);
    if (url === a.url) return a;
    change = true;
    return { ...a, url };
  });
  return change ? { ...regle, reactions } : null;
}

// Familles de la liste : studio dans l'ordre du catalogue, moddés par nom.
export function famillesJeux(jeux = []) {
  const qvn = jeux.filter((j) => j?.famille === 'qvn');
  const moddes = jeux.filter((j) => j?.famille !== 'qvn').sort((a, b) => String(a?.nom || '').localeCompare(String(b?.nom || ''), 'fr'));
  return [
    { id: 'qvn', titre: 'Jeux QVN', sous: 'Créés par QVN Studio, rien que pour tes lives', jeux: qvn },
    { id: 'moddes', titre: 'Jeux moddés', sous: 'Des jeux du commerce, avec le mod QVN', jeux: moddes },
  ].filter((f) => f.jeux.length);
}

const estHook = (url) => /^https?:\/\/[^/?#]+/i.test(String(url || '')) && String(url).includes('/hook/');

// Règles à créer pour un « lier » d'une page de réglages : {regles, deja}.
export function reglesALier(entrees, catalogue = [], existantes = []) {
  const vues = new Set(existantes.map(([c, u]) => cleTexte(c) + '\n' + u));
  const regles = [];
  let deja = 0;
  for (const e of Array.isArray(entrees) ? entrees : []) {
    if (!e || !estHook(e.url)) continue;
    const trouve =
      (e.cadeauId !== undefined && e.cadeauId !== '' && catalogue.find((c) => String(c.id) === String(e.cadeauId))) ||
      catalogue.find((c) => cleTexte(c.nom) === cleTexte(e.cadeau) || cleTexte(c.name) === cleTexte(e.cadeau));
    const cadeau = trouve
      ? { id: trouve.id, name: trouve.name || trouve.nom, nom: trouve.nom, img: trouve.img, coins: trouve.coins }
      : { id: e.cadeauId, name: e.cadeau, nom: e.cadeau, coins: e.coins };
    const cle = cleTexte(cadeau.name) + '\n' + e.url;
    const cleFr = cleTexte(cadeau.nom) + '\n' + e.url;
    if (vues.has(cle) || vues.has(cleFr)) {
      deja++;
      continue;
    }
    vues.add(cle);
    const nom = String(e.nom || cadeau.nom || cadeau.name || '').slice(0, 60);
    regles.push({
      nom,
      actif: true,
      visible: true,
      description: String(e.nom || '').slice(0, 60),
      declencheur: { type: 'gift', mode: 'specifique', cadeaux: [cadeau], quantite: 'chaque' },
      conditions: [],
      reactions: [{ type: 'webhook', methode: 'POST', url: e.url }],
    });
  }
  return { regles, deja };
}

// Paires (nom de cadeau, adresse) des webhooks d'une scène.
export function liensExistants(scene) {
  const paires = [];
  for (const r of scene?.regles || []) {
    const d = r?.declencheur || {};
    const cadeaux = [...(Array.isArray(d.cadeaux) ? d.cadeaux : []), ...(d.cadeau ? [d.cadeau] : [])];
    for (const a of r?.reactions || [])
      if (a?.type === 'webhook' && a.url) for (const c of cadeaux) for (const n of new Set([c?.name, c?.nom, typeof c === 'string' ? c : ''].filter(Boolean))) paires.push([n, a.url]);
  }
  return paires;
}
