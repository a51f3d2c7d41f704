// Styles de texte tout prêts (roue, blocs de texte des planches) : police,
// couleur ou dégradé, contour, ombre et lueur. Les valeurs passent par les
// contrôles de sur.js avant d'entrer dans du CSS. N'importe rien du document.

import { couleurSure, nombreSur } from './sur.js';
import { police } from './clas-outils.js';

// Un style : {id, nom, police, graisse, couleur, degrade (deux couleurs ou
// vide), contour (en px pour 100 px de texte), couleurContour, ombre, lueur}.
export const STYLES_TEXTE = Object.freeze(
  [
    { id: 'net', nom: 'Net', couleur: '#ffffff', contour: 0, ombre: true },
    { id: 'neon', nom: 'Néon', couleur: '#e9fbff', lueur: '#3ee6ff', contour: 0 },
    { id: 'bonbon', nom: 'Bonbon', couleur: '#ffffff', degrade: ['#ff5bd6', '#ffb36b'], contour: 6, couleurContour: '#3a0d33' },
    { id: 'or', nom: 'Or', couleur: '#ffd76a', degrade: ['#fff3b0', '#e0a400'], contour: 5, couleurContour: '#4a3100', ombre: true },
    { id: 'bd', nom: 'BD', couleur: '#ffe45c', contour: 10, couleurContour: '#111111', ombre: true, graisse: 900 },
    { id: 'glace', nom: 'Glace', couleur: '#dff6ff', degrade: ['#ffffff', '#7fd8ff'], lueur: '#7fd8ff', contour: 3, couleurContour: '#0b2a44' },
    { id: 'sobre-noir', nom: 'Sobre noir', couleur: '#15131c', contour: 0, graisse: 700 },
  ].map((s) => Object.freeze({ police: 'Inter', graisse: 800, degrade: null, couleurContour: '#000000', ombre: false, lueur: '', ...s })),
);

export function styleTexte(id) {
  return STYLES_TEXTE.find((s) => s.id === id) || STYLES_TEXTE[0];
}

// Propriétés CSS d'un style (objet de propriétés à poser une à une), pour un
// texte de `taille` px. Le dégradé passe par background-clip.
export function cssTexte(style, taille = 100) {
  const s = style && typeof style === 'object' ? style : STYLES_TEXTE[0];
  const couleur = couleurSure(s.couleur, '#ffffff');
  const contour = nombreSur(s.contour, 0, 0, 20) * (nombreSur(taille, 100, 1, 2000) / 100);
  const ombres = [];
  if (s.ombre) ombres.push('0 0.06em 0.12em rgba(0,0,0,0.55)');
  const lueur = couleurSure(s.lueur);
  if (lueur) ombres.push(`0 0 0.18em ${lueur}`, `0 0 0.45em ${lueur}`);
  const css = {
    'font-family': police(s.police),
    'font-weight': String(nombreSur(s.graisse, 800, 100, 900)),
    color: couleur,
    'text-shadow': ombres.join(', ') || 'none',
    '-webkit-text-stroke': contour > 0 ? `${Math.round(contour * 10) / 10}px ${couleurSure(s.couleurContour, '#000000')}` : '0',
    'paint-order': 'stroke fill',
  };
  const [d1, d2] = Array.isArray(s.degrade) ? s.degrade.map((c) => couleurSure(c)) : [];
  if (d1 && d2) {
    css['background-image'] = `linear-gradient(180deg, ${d1}, ${d2})`;
    css['-webkit-background-clip'] = 'text';
    css['background-clip'] = 'text';
    css.color = 'transparent';
  }
  return css;
}

// Réglages d'un style sous la clé `cle` d'une configuration : ce que posent
// les thèmes de texte de l'éditeur en un clic.
export function reglagesStyle(style, cle = 'textes') {
  const s = style && typeof style === 'object' ? style : STYLES_TEXTE[0];
  return {
    [cle]: {
      style: s.id,
      police: s.police,
      couleur: s.couleur,
      degrade: Array.isArray(s.degrade) ? [...s.degrade] : [],
      contour: s.contour,
      couleurContour: s.couleurContour,
      ombre: Boolean(s.ombre),
      lueur: s.lueur || '',
    },
  };
}

// Les thèmes de texte d'un widget (`themesTexte`) : un par style.
export function themesTexte(cle = 'textes') {
  return STYLES_TEXTE.map((s) => ({ id: s.id, nom: s.nom, config: reglagesStyle(s, cle) }));
}
