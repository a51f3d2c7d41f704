// Raretés des cartes : ordre, noms, symboles et couleurs, choix offerts pour
// une étape, et la règle du serveur (mêmes seuils) qui donne la rareté d'une
// étape. La seule copie côté page. Sans document.

export const RARETES = Object.freeze([
  { id: 'commune', nom: 'Commune', symbole: '●', couleur: '#c3cad6', ordre: 0 },
  { id: 'rare', nom: 'Rare', symbole: '◆', couleur: '#3ea8ff', ordre: 1 },
  { id: 'legendaire', nom: 'Légendaire', symbole: '★', couleur: '#ffb020', ordre: 2 },
  { id: 'brillante', nom: 'Brillante', symbole: '✦', couleur: '#ff5bd6', ordre: 3 },
  { id: 'ultra', nom: 'Ultra', symbole: '✸', couleur: '#b06bff', ordre: 4 },
]);

export const SEUILS = Object.freeze({ rare: 30, legendaire: 500, brillante: 5000, ultra: 20000 });

// Les choix d'une étape : « auto » suit le prix du cadeau.
export const CHOIX_RARETE = Object.freeze([
  ['auto', 'Selon le prix du cadeau'],
  ...RARETES.map((r) => [r.id, `${r.nom} ${r.symbole}`]),
]);

export function rareteDe(id) {
  return RARETES.find((r) => r.id === id) || RARETES[1];
}

// Nombre lu comme le serveur : nombre JSON, texte de nombre, vrai vaut 1.
function nombre(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (v === true) return 1;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v.trim());
    return Number.isFinite(n) ? n : null;
  }
  return null;
}
const objet = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});

// Le premier nombre trouvé aux clés, 0 sinon.
function premier(o, cles) {
  for (const k of cles) {
    const n = nombre(o[k]);
    if (n !== null) return n;
  }
  return 0;
}

// Seuils d'une configuration : chacun remplacé quand il y est au-dessus de 0.
export function seuilsDe(config) {
  const c = objet(config);
  const s = (cle, defaut) => {
    const n = premier(c, [cle]);
    return n > 0 ? n : defaut;
  };
  return {
    rare: s('seuilRare', SEUILS.rare),
    legendaire: s('seuilLegendaire', SEUILS.legendaire),
    brillante: s('seuilBrillante', SEUILS.brillante),
    ultra: s('seuilUltra', SEUILS.ultra),
  };
}

// Rareté d'une étape : la sienne quand elle est connue, par le prix du cadeau
// pour « auto », « rare » sinon.
export function rareteDeEtape(etape, config) {
  const e = objet(etape);
  const r = typeof e.rarete === 'string' ? e.rarete : '';
  if (RARETES.some((x) => x.id === r)) return r;
  if (r !== 'auto') return 'rare';
  const s = seuilsDe(config);
  const quoi = typeof e.quoi === 'string' ? e.quoi : '';
  const prix = quoi === '' || quoi === 'cadeau' ? premier(objet(e.cadeau), ['coins', 'diamond_count', 'diamants', 'pts']) : 0;
  if (prix >= s.ultra) return 'ultra';
  if (prix >= s.brillante) return 'brillante';
  if (prix >= s.legendaire) return 'legendaire';
  if (prix >= s.rare) return 'rare';
  return 'commune';
}
