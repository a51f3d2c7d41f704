// Contrôles des valeurs de configuration avant qu'elles entrent dans du HTML
// ou du CSS : une configuration peut venir d'un paquet partagé. N'importe rien
// du document.

export function echap(texte) {
  return String(texte ?? '').replace(
    /[&<>"']/g,
    (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c],
  );
}

const MOT_COULEUR = /^[a-z]{3,30}$/i;
const HEX = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FONCTION_COULEUR = /^(?:rgba?|hsla?)\(\s*[0-9.%+\-\s,/]+\)$/i;
const VARIABLE = /^var\(--[a-z0-9_-]+\)$/i;

function couleurSeule(v) {
  if (typeof v !== 'string') return '';
  const t = v.trim();
  return HEX.test(t) || FONCTION_COULEUR.test(t) || VARIABLE.test(t) || MOT_COULEUR.test(t) ? t : '';
}

// Une couleur CSS sans danger, sinon le repli (contrôlé lui aussi), sinon vide.
export function couleurSure(v, repli = '') {
  return couleurSeule(v) || couleurSeule(repli);
}

const FONCTIONS_INTERDITES = /(?:url|expression|image-set|image|element|cross-fade|paint|src)\s*\(/i;

// Une valeur CSS faite de lettres, chiffres, # . , % ( ) / + - et blancs, sans
// fonction qui charge ou évalue quelque chose.
export function valeurCssSure(v, repli = '') {
  const t = typeof v === 'number' && Number.isFinite(v) ? String(v) : typeof v === 'string' ? v.trim() : '';
  if (!t || !/^[a-z0-9#.,%()/+\-\s]+$/i.test(t) || FONCTIONS_INTERDITES.test(t)) return repli;
  return t;
}

// Nom de police : lettres, chiffres, blancs et traits d'union.
export function nomPoliceSur(v, repli = '') {
  const t = typeof v === 'string' ? v.trim() : '';
  return t && /^[\p{L}\p{N} -]+$/u.test(t) ? t : repli;
}

// Chemin du serveur commençant par une seule barre, sans remontée ni
// contre-oblique.
function cheminLocal(a) {
  if (!a.startsWith('/') || a.startsWith('//')) return false;
  if (/[\\\u0000-\u001f]/.test(a)) return false;
  const chemin = a.split(/[?#]/)[0];
  let decode = chemin;
  try {
    decode = decodeURIComponent(chemin);
  } catch {
    return false;
  }
  return !decode.split('/').some((s) => s === '..' || s === '.') && !decode.includes('//') && !decode.includes('\\');
}

const DATA_IMAGE = /^data:image\/(?:png|jpeg|gif|webp|avif|bmp|svg\+xml)[;,]/i;
const HTTPS = /^https:\/\/[^\s/\\]/i;

export function urlImageSure(v) {
  const a = typeof v === 'string' ? v.trim() : '';
  if (!a) return '';
  if (cheminLocal(a) || HTTPS.test(a) || DATA_IMAGE.test(a)) return a;
  return '';
}

// Adresse d'image en url("...") pour le CSS, ou « none ».
export function cssUrlSure(v) {
  const a = typeof v === 'string' ? v.trim() : '';
  const ok = urlImageSure(a) || (/^http:\/\/[^\s/\\]/i.test(a) || /^blob:/i.test(a) ? a : '');
  if (!ok) return 'none';
  const code = ok.replace(/["'\\\u0000-\u001f\u007f]/g, (c) => '%' + c.charCodeAt(0).toString(16).padStart(2, '0').toUpperCase());
  return `url("${code}")`;
}

// Son ou vidéo : sous /medias/ sans remontée, ou https.
export function urlMediaSure(v) {
  const a = typeof v === 'string' ? v.trim() : '';
  if (a.startsWith('/medias/') && cheminLocal(a)) return a;
  return HTTPS.test(a) ? a : '';
}

// Un nombre fini, sinon le repli ; borné quand min ou max est donné.
export function nombreSur(v, repli = 0, min = -Infinity, max = Infinity) {
  const n = typeof v === 'string' && v.trim() === '' ? NaN : Number(v);
  if (!Number.isFinite(n)) return repli;
  return Math.min(max, Math.max(min, n));
}
