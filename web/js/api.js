// Client de l'API locale : requêtes avec le jeton du démarrage (ou le cookie
// posé par "/"), envoi brut des fichiers, catalogue des cadeaux partagé,
// adresses d'images par le proxy, et le flux unique des messages du serveur.
// Aucun accès au document au chargement : node peut importer ce module.

const PAS_DE_REPONSE = 'SOLK ne répond pas. Il redémarre peut-être : réessaie dans un instant.';
const RELOAD_MS = 60000;
const CLE_RELU = 'kyv-relu';

const fenetre = () => (typeof window === 'undefined' ? undefined : window);

function entetes(json) {
  const e = {};
  const jeton = fenetre()?.KYV_JETON;
  if (jeton) e['X-KYV-Jeton'] = jeton;
  if (json) e['Content-Type'] = 'application/json';
  return e;
}

// Un nouveau jeton : la page se recharge, une fois par minute au plus.
function recharger() {
  const w = fenetre();
  if (!w) return;
  let dernier = 0;
  try {
    dernier = Number(w.sessionStorage.getItem(CLE_RELU)) || 0;
  } catch {
    /* stockage refusé */
  }
  const maintenant = Date.now();
  if (dernier && maintenant - dernier < RELOAD_MS) return;
  try {
    w.sessionStorage.setItem(CLE_RELU, String(maintenant));
  } catch {
    /* stockage refusé : on recharge quand même */
  }
  w.location.reload();
}

async function lireReponse(r) {
  const t = await r.text().catch(() => '');
  if (!t) return null;
  try {
    return JSON.parse(t);
  } catch {
    return null;
  }
}

async function verifier(r) {
  if (r.status === 401) recharger();
  const corps = await lireReponse(r);
  if (r.status < 200 || r.status > 299) {
    const texte = corps && typeof corps === 'object' && typeof corps.erreur === 'string' && corps.erreur;
    throw new Error(texte || `Erreur ${r.status}`);
  }
  return corps;
}

async function requete(methode, chemin, corps) {
  const p = String(chemin ?? '').replace(/^\//, '');
  const avecCorps = corps !== undefined;
  let r;
  try {
    r = await fetch('/api/' + p, {
      method: methode,
      credentials: 'same-origin',
      headers: entetes(avecCorps),
      body: avecCorps ? JSON.stringify(corps) : undefined,
    });
  } catch {
    throw new Error(PAS_DE_REPONSE);
  }
  const res = await verifier(r);
  if (methode !== 'GET') fenetre()?.dispatchEvent(new CustomEvent('kyv-ecrit', { detail: p }));
  return res;
}

export const api = {
  get: (chemin) => requete('GET', chemin),
  post: (chemin, corps = {}) => requete('POST', chemin, corps),
  put: (chemin, corps = {}) => requete('PUT', chemin, corps),
  del: (chemin) => requete('DELETE', chemin),
};

// Fichier envoyé tel quel ; rend l'adresse du média rangé.
export async function envoyerFichier(fichier) {
  let r;
  try {
    r = await fetch('/api/medias/brut?nom=' + encodeURIComponent(fichier?.name || 'fichier'), {
      method: 'POST',
      credentials: 'same-origin',
      headers: { ...entetes(false), 'Content-Type': 'application/octet-stream' },
      body: fichier,
    });
  } catch {
    throw new Error(PAS_DE_REPONSE);
  }
  const res = await verifier(r);
  if (!res || typeof res.url !== 'string' || !res.url) throw new Error("Le fichier n'a pas été rangé");
  fenetre()?.dispatchEvent(new CustomEvent('kyv-ecrit', { detail: 'medias/brut' }));
  return res.url;
}

let catalogue = null;
// La liste des cadeaux, demandée une fois pour toutes les pages.
export function catalogueCadeaux(forcer = false) {
  if (!catalogue || forcer) {
    catalogue = api.get('cadeaux').then(
      (l) => (Array.isArray(l) ? l : []),
      () => [],
    );
  }
  return catalogue;
}

// Une image du dehors passe par le proxy local. "//hôte" et "/\hôte" viendraient
// du dehors sous l'air d'un chemin local : elles sont refusées.
export function imageDistante(adresse) {
  const a = String(adresse ?? '').trim();
  if (!a) return '';
  if (a.startsWith('//') || a.startsWith('/\\')) return '';
  if (a.startsWith('data:') || a.startsWith('blob:') || a.startsWith('/')) return a;
  return '/img?u=' + encodeURIComponent(a);
}

// --- Flux des messages du serveur -----------------------------------------------

const auditeurs = new Map();
let source = null;
let dernierEtat = null;
const REOUVERTURE_MS = 2000;

function distribuer(type, d) {
  for (const f of [...(auditeurs.get(type) || [])]) {
    try {
      f(d);
    } catch (e) {
      console.error('auditeur', type, e);
    }
  }
  for (const f of [...(auditeurs.get('*') || [])]) {
    try {
      f(type, d);
    } catch (e) {
      console.error('auditeur *', e);
    }
  }
}

function ouvrir() {
  const es = new EventSource('/api/flux', { withCredentials: true });
  source = es;
  es.onopen = () => distribuer('connecte', true);
  es.onmessage = (m) => {
    let msg;
    try {
      msg = JSON.parse(m.data);
    } catch {
      return;
    }
    if (!msg || typeof msg !== 'object' || typeof msg.t !== 'string') return;
    if (msg.t === 'etat') dernierEtat = msg.d;
    distribuer(msg.t, msg.d);
  };
  es.onerror = () => {
    distribuer('connecte', false);
    if (es.readyState !== EventSource.CLOSED) return;
    // Fermé pour de bon (un 401 après un redémarrage) : un appel fait jouer la
    // règle du 401, puis le flux est rouvert après une pause.
    if (source === es) source = null;
    api.get('etat').catch(() => {});
    setTimeout(() => {
      if (!source) ouvrir();
    }, REOUVERTURE_MS);
  };
}

export function brancherFlux() {
  if (!source) ouvrir();
}

export function sur(type, f) {
  if (!auditeurs.has(type)) auditeurs.set(type, new Set());
  auditeurs.get(type).add(f);
  return () => auditeurs.get(type)?.delete(f);
}

export const etatActuel = () => dernierEtat;
