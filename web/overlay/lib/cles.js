// Clés de texte des pages, la même règle que le serveur (une seule copie côté
// pages : overlays et application l'importent d'ici). Sans DOM.

// Minuscules complètes, puis ces 28 lettres ramenées à leur forme simple.
const PLIS = new Map(Object.entries({
  à: 'a', â: 'a', ä: 'a', á: 'a', ã: 'a', å: 'a', ç: 'c', é: 'e', è: 'e', ê: 'e', ë: 'e', î: 'i', ï: 'i', í: 'i',
  ì: 'i', ô: 'o', ö: 'o', ó: 'o', ò: 'o', õ: 'o', ù: 'u', û: 'u', ü: 'u', ú: 'u', ÿ: 'y', ñ: 'n', œ: 'oe', æ: 'ae',
}));

export function sansAccents(texte) {
  let sortie = '';
  for (const c of String(texte ?? '').toLowerCase()) sortie += PLIS.get(c) ?? c;
  return sortie;
}

// Table à elle, plus courte : œ, æ, å, ì, ò sortent de la clé ("Cœur" donne "cur").
const ACCENTS_PLATS = new Map(Object.entries({
  à: 'a', â: 'a', ä: 'a', á: 'a', ã: 'a', ç: 'c', é: 'e', è: 'e', ê: 'e', ë: 'e', î: 'i', ï: 'i', í: 'i', ô: 'o',
  ö: 'o', ó: 'o', õ: 'o', ù: 'u', û: 'u', ü: 'u', ú: 'u', ñ: 'n', ÿ: 'y',
}));

// Les blancs Unicode du serveur (White_Space) : pas U+FEFF, que trim() ôterait.
const BLANCS = '\\t-\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000';
const ROGNAGE = new RegExp(`^[${BLANCS}]+|[${BLANCS}]+$`, 'gu');

// Clé de nom d'un cadeau : rognée, en minuscules, sans un "eu ", puis "uk ",
// puis "us " en tête (chacun une fois), lettres à plat, seulement a-z et 0-9.
export function cleNom(nom) {
  let reste = String(nom ?? '').replace(ROGNAGE, '').toLowerCase();
  for (const prefixe of ['eu ', 'uk ', 'us ']) if (reste.startsWith(prefixe)) reste = reste.slice(prefixe.length);
  let cle = '';
  for (const c of reste) {
    const p = ACCENTS_PLATS.get(c) ?? c;
    if ((p >= 'a' && p <= 'z') || (p >= '0' && p <= '9')) cle += p;
  }
  return cle;
}
