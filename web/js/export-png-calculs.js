// Calculs de l'export d'une planche en PNG : ligne de résumé du dialogue,
// taille des canevas, noms des fichiers des blocs, cadre des pixels visibles
// d'un bloc et sa marge. Sans DOM.

export const CHOIX_EXPORT = [
  ['planche', 'La planche entière'],
  ['blocs', 'Chaque bloc à part'],
  ['deux', 'Les deux'],
];

export const LIBELLES_TYPES = { colonne: 'Colonne', tableau: 'Tableau', winlose: 'WIN-LOSE', texte: 'Texte', bandeau: 'Bandeau' };

export const nomDossier = (nom) => String(nom ?? '').trim() || 'Planche';

// Type d'un bloc : `type`, sinon la `sorte` des planches (les deux colonnes en une).
export const typeBloc = (b) => {
  const t = String(b?.type ?? b?.sorte ?? '');
  return t.startsWith('colonne') ? 'colonne' : t;
};

// Les blocs à exporter : au moins une case, ou un texte.
export const blocsAExporter = (planche) => (Array.isArray(planche?.blocs) ? planche.blocs : []).filter((b) => typeBloc(b) === 'texte' || (Array.isArray(b?.cases) && b.cases.length > 0));

export function nombreImages(choix, nBlocs) {
  return (choix === 'blocs' ? 0 : 1) + (choix === 'planche' ? 0 : nBlocs);
}

export function resumeExport({ choix, echelle, largeur, hauteur, nBlocs, nom }) {
  const n = nombreImages(choix, nBlocs);
  let t = `${n} image${n > 1 ? 's' : ''} PNG, fond transparent`;
  if (choix !== 'blocs') t += ` · la planche entière en ${Math.round(largeur * echelle)} × ${Math.round(hauteur * echelle)}`;
  return t + `. Rangées dans Téléchargements › SOLK › ${nomDossier(nom)}.`;
}

export const tailleCanevas = (l, h, echelle) => ({ l: Math.max(1, Math.round(l * echelle)), h: Math.max(1, Math.round(h * echelle)) });

// Noms des fichiers des blocs, dans l'ordre : " 2", " 3"… aux homonymes.
export function nomsBlocs(blocs, dossier) {
  const vus = new Map();
  return blocs.map((b) => {
    const base = (String(b?.titre ?? '').trim() || String(b?.nom ?? '').trim() || LIBELLES_TYPES[typeBloc(b)] || 'Bloc').trim();
    const n = (vus.get(base) || 0) + 1;
    vus.set(base, n);
    return `${dossier} - ${base}${n > 1 ? ' ' + n : ''}`;
  });
}

// Plus petit rectangle des pixels d'alpha au-dessus de `seuil` dans un tableau
// RGBA de l × h ; null quand rien n'est dessiné.
export function cadreVisible(rgba, l, h, seuil = 2) {
  let x0 = l;
  let y0 = h;
  let x1 = -1;
  let y1 = -1;
  for (let y = 0; y < h; y++) {
    const ligne = y * l * 4;
    for (let x = 0; x < l; x++) {
      if (rgba[ligne + x * 4 + 3] <= seuil) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
  }
  if (x1 < 0) return null;
  return { x: x0, y: y0, l: x1 - x0 + 1, h: y1 - y0 + 1 };
}

// Le rectangle élargi de `marge` de chaque côté, dans le canevas.
export function elargir(r, marge, l, h) {
  const m = Math.round(marge);
  const x = Math.max(0, r.x - m);
  const y = Math.max(0, r.y - m);
  return { x, y, l: Math.min(l, r.x + r.l + m) - x, h: Math.min(h, r.y + r.h + m) - y };
}
