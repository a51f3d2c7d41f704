// Onglet des VIP d'un jeu, sans DOM : nom d'un son, média d'entrée d'un VIP,
// @ nettoyé et cherchable, VIP des autres jeux à reprendre, cartes ouvertes.

// "/medias/0123456789-Ma%20musique.mp3?v=2" → "Ma musique".
export function nomDuSon(adresse) {
  const sansQuery = String(adresse ?? '').split(/[?#]/)[0];
  let dernier = sansQuery.split('/').filter(Boolean).pop() || '';
  try {
    dernier = decodeURIComponent(dernier);
  } catch {
    /* séquence cassée : texte brut */
  }
  const nom = dernier.replace(/^[0-9a-f]{6,}-/i, '').replace(/\.[^.]*$/, '');
  return nom || 'son';
}

export const estVideo = (adresse) => /\.(mp4|webm|mov|m4v)$/i.test(String(adresse ?? '').split(/[?#]/)[0]);

// {media, attente, video} : le média à lui, ou l'attente d'un média choisi sans fichier.
export function mediaVip(v) {
  const mode = v?.entreeMode === 'media';
  const media = mode && v?.entreeMedia ? v.entreeMedia : '';
  return { media, attente: mode && !v?.entreeMedia, video: Boolean(media) && estVideo(media) };
}

export const nomVip = (v) => v?.nom || v?.pseudo || '';

export const pseudoNet = (t) =>
  String(t ?? '')
    .trim()
    .replace(/^@/, '')
    .trim();

// Le @ pour la recherche de photo : en minuscules, 2 à 30 lettres, chiffres, points ou soulignés.
export function pseudoCherchable(t) {
  const p = pseudoNet(t).toLowerCase();
  return /^[a-z0-9._]{2,30}$/.test(p) ? p : '';
}

// Les VIP des autres jeux dont le @ n'est pas encore VIP ici, un par @ (le premier vu).
export function vipsAReprendre(tous, jeu, ici = []) {
  const pris = new Set(ici.map((v) => String(v.pseudo || '').toLowerCase()));
  const r = [];
  for (const v of Array.isArray(tous) ? tous : []) {
    const p = String(v?.pseudo || '').toLowerCase();
    if (!p || v.jeu === jeu || pris.has(p)) continue;
    pris.add(p);
    r.push(v);
  }
  return r;
}

export function lireOuverts(texte) {
  try {
    const l = JSON.parse(texte || '[]');
    return Array.isArray(l) ? l.map(String) : [];
  } catch {
    return [];
  }
}
