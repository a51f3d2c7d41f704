// Calculs de la page « Mes scènes » : nom libre d'une nouvelle scène, compte
// rendu d'un import, nom du fichier exporté, image acceptée. Sans DOM.

// Le nom, ou le nom suivi de " 2", " 3"… jusqu'à un nom libre (sans la casse).
export function nomLibre(base, noms) {
  const pris = new Set((noms || []).map((n) => String(n ?? '').toLowerCase()));
  if (!pris.has(String(base).toLowerCase())) return base;
  for (let i = 2; ; i++) if (!pris.has(`${base} ${i}`.toLowerCase())) return `${base} ${i}`;
}

const pluriel = (n, mot) => `${n} ${mot}${n > 1 ? 's' : ''}`;

export function texteImport(rapport) {
  const r = rapport || {};
  let t = `Scène importée : ${pluriel(Number(r.regles) || 0, 'règle')}`;
  if (Number(r.reactionsIgnorees) > 0) t += ` · ${pluriel(Number(r.reactionsIgnorees), 'réaction')} à refaire`;
  return t;
}

const SENSIBLES = { programme: 'programme', clavier: 'touche du clavier', rcon: 'commande Minecraft', webhook: 'webhook', son: 'son' };

// Les sortes de réactions éteintes à l'import pour être relues.
export function reactionsARelire(scene) {
  const sortes = new Set();
  for (const r of scene?.regles || []) for (const a of r?.reactions || []) if (a?.aVerifier) sortes.add(SENSIBLES[a.type] || a.type);
  return [...sortes];
}

export const nomExport = (nom) => `SOLK - ${nom}.json`;

export const TYPES_IMAGE = ['image/png', 'image/jpeg', 'image/gif', 'image/webp'];
export const MAX_IMAGE = 15000000;
// "" quand l'image convient, sinon le texte du refus.
export function refusImage(type, taille) {
  if (!TYPES_IMAGE.includes(type)) return 'Image PNG, JPEG, GIF ou WebP seulement';
  if (taille > MAX_IMAGE) return 'Image trop lourde (15 Mo au plus)';
  return '';
}
