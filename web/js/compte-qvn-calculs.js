// Compte QVN Studio, sans document : l'état de la vue (relié, liaison en
// cours, libre), l'initiale du badge, la photo permise et la ligne d'adresse.

// "relie", "attente" (un code à taper) ou "libre".
export function etatCompte(vue) {
  if (!vue || typeof vue !== 'object') return 'libre';
  if (vue.connecte === true) return 'relie';
  if (vue.attente && typeof vue.attente === 'object' && typeof vue.attente.code === 'string' && vue.attente.code) return 'attente';
  return 'libre';
}

const texte = (v) => (typeof v === 'string' ? v.trim() : '');

// La première lettre du nom, sinon de l'e-mail, en capitale ; "?" sans l'un ni l'autre.
export function initialeCompte(vue) {
  const t = texte(vue?.nom) || texte(vue?.email);
  const premiere = [...t][0];
  return premiere ? premiere.toLocaleUpperCase('fr') : '?';
}

// Seule une adresse https:// donne une photo ; "" sinon.
export function photoCompte(vue) {
  const p = texte(vue?.photo);
  return p.startsWith('https://') && p.length > 8 ? p : '';
}

// L'adresse (sinon l'e-mail), suivie de " · avec Google" quand le compte passe par Google.
export function ligneCompte(vue) {
  const a = texte(vue?.adresse) || texte(vue?.email);
  return a + (vue?.via === 'google' ? ' · avec Google' : '');
}
