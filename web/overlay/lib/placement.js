// Calculs de la page d'écran : échelle et centrage de la toile, clé et place
// de chaque cadre. N'importe rien du document.

export function tailleToile(ecran) {
  const l = Number(ecran?.l) > 0 ? Number(ecran.l) : 1080;
  const h = Number(ecran?.h) > 0 ? Number(ecran.h) : 1920;
  return { l, h };
}

// Échelle s et décalage qui centrent la toile L × H dans la fenêtre.
export function echelle(fenetreL, fenetreH, l, h) {
  const s = Math.min(fenetreL / l, fenetreH / h);
  return { s, x: (fenetreL - l * s) / 2, y: (fenetreH - h * s) / 2 };
}

const nombre = (v, defaut) => (typeof v === 'number' && Number.isFinite(v) ? v : defaut);

// Clé d'un élément : son id, sinon son overlay, deux-points et son rang.
export function cleElement(el, index) {
  return typeof el?.id === 'string' && el.id ? el.id : `${el?.overlay}:${index}`;
}

// Adresse du cadre d'un overlay, muette sur l'aperçu.
export function adresseCadre(overlay, apercu) {
  return `/o/${encodeURIComponent(overlay)}${apercu ? '/apercu' : ''}`;
}

// Les cadres à montrer, dans l'ordre : éléments sans overlay sautés.
export function cadres(ecran, apercu = false) {
  const elements = Array.isArray(ecran?.elements) ? ecran.elements : [];
  const r = [];
  elements.forEach((el, i) => {
    if (!el || typeof el !== 'object' || typeof el.overlay !== 'string' || !el.overlay) return;
    r.push({
      cle: cleElement(el, i),
      adresse: adresseCadre(el.overlay, apercu),
      titre: typeof el.nom === 'string' && el.nom ? el.nom : 'overlay',
      x: nombre(el.x, 0),
      y: nombre(el.y, 0),
      l: Math.max(1, nombre(el.l, 400)),
      h: Math.max(1, nombre(el.h, 300)),
      z: nombre(el.z, i) + 1,
      opacite: Math.min(1, Math.max(0, nombre(el.opacite, 1))),
      visible: el.visible !== false,
    });
  });
  return r;
}

// Ce qui compte pour savoir si une lecture change l'écran appliqué.
export function empreinteEcran(ecran) {
  return JSON.stringify([ecran?.l ?? null, ecran?.h ?? null, ecran?.fond ?? null, ecran?.elements ?? null]);
}
