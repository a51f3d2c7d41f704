// Puces de catégories du choix des cadeaux : la liste fixe des puces, ce qu'un
// cadeau y range, et une rangée de boutons. N'importe rien : les calculs se
// testent sous node, le dessin ne touche que le document du conteneur donné.

export const CATEGORIES_CADEAUX = Object.freeze([
  { id: 'tous', libelle: 'Tous', emoji: '' },
  { id: 'arena', libelle: 'Gaming Arena', emoji: '🕹️' },
  { id: 'gaming', libelle: 'Gaming', emoji: '🎮' },
  { id: 'legende', libelle: 'Légende du gaming', emoji: '🏆' },
  { id: 'fest', libelle: 'LIVE Fest', emoji: '🎪' },
  { id: 'halloween', libelle: 'Halloween', emoji: '🎃' },
  { id: 'noel', libelle: 'Noël', emoji: '🎄' },
  { id: 'ramadan', libelle: 'Ramadan', emoji: '🌙' },
  { id: 'valentin', libelle: 'Saint-Valentin', emoji: '💘' },
  { id: 'paques', libelle: 'Pâques', emoji: '🐰' },
  { id: 'anniversaire', libelle: 'Anniversaires', emoji: '🎂' },
  { id: 'nouvelan', libelle: 'Nouvel An', emoji: '🎆' },
  { id: 'monde', libelle: 'Autres pays', emoji: '🌍' },
].map((c) => Object.freeze(c)));

// Vrai quand le cadeau (forme de GET /api/cadeaux) est dans la puce `id`.
export function dansCategorie(cadeau, id) {
  if (id === 'tous') return true;
  if (!cadeau || typeof cadeau !== 'object') return false;
  // Un cadeau du catalogue (il a un slug) qui n'est pas proposé en France.
  if (id === 'monde') return Boolean(cadeau.slug) && !cadeau.fr;
  return Array.isArray(cadeau.cats) && cadeau.cats.includes(id);
}

// Les puces qui ont au moins un cadeau, dans l'ordre de la liste, avec leur nombre.
export function puces(cadeaux) {
  const liste = Array.isArray(cadeaux) ? cadeaux : [];
  const r = [];
  for (const c of CATEGORIES_CADEAUX) {
    let nombre = 0;
    for (const k of liste) if (dansCategorie(k, c.id)) nombre++;
    if (nombre > 0) r.push({ ...c, nombre });
  }
  return r;
}

// Les cadeaux de la puce `id`, dans leur ordre.
export function filtrerCategorie(cadeaux, id) {
  return (Array.isArray(cadeaux) ? cadeaux : []).filter((k) => dansCategorie(k, id));
}

// Dessine dans `conteneur` une rangée de boutons (emoji, libellé, nombre), la
// puce `actuelle` marquée ; un clic appelle `choisir(id)`. Les textes passent
// par textContent, jamais par du HTML.
export function dessinerCategories(conteneur, cadeaux, actuelle, choisir) {
  const doc = conteneur.ownerDocument;
  const boutons = puces(cadeaux).map((p) => {
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = p.id === actuelle ? 'puce-cadeaux active' : 'puce-cadeaux';
    b.setAttribute('aria-pressed', p.id === actuelle ? 'true' : 'false');
    b.dataset.categorie = p.id;
    const libelle = doc.createElement('span');
    libelle.textContent = p.emoji ? `${p.emoji} ${p.libelle}` : p.libelle;
    const nombre = doc.createElement('span');
    nombre.className = 'nombre';
    nombre.textContent = String(p.nombre);
    b.append(libelle, nombre);
    b.addEventListener('click', () => choisir(p.id));
    return b;
  });
  conteneur.replaceChildren(...boutons);
  return boutons.length;
}
