// Textes et règles des fenêtres de transfert et de partage : code tapé,
// phrases des essais et des bilans. Sans DOM.

import { fmt } from './ui-calculs.js';

export const ATTENTE_SAISIE_TRANSFERT = 220;
export const ATTENTE_CODE = 350;
export const CODE_MAX = 14;
export const CODE_MIN = 8;

const pluriel = (n, un, plusieurs = un + 's') => `${fmt.nombre(n)} ${n > 1 ? plusieurs : un}`;

// Le code tel qu'il s'affiche : en capitales, 14 caractères au plus.
export const codeTape = (texte) => String(texte ?? '').toUpperCase().slice(0, CODE_MAX);
// Assez de lettres ou de chiffres pour être cherché.
export const codeCherchable = (code) => (String(code ?? '').match(/[\p{L}\p{N}]/gu) || []).length >= CODE_MIN;

// « A, B et C ».
export function liste(morceaux) {
  const l = morceaux.filter(Boolean);
  if (l.length <= 1) return l[0] || '';
  return `${l.slice(0, -1).join(', ')} et ${l.at(-1)}`;
}

function emporte(r) {
  return liste([
    r.regles ? pluriel(r.regles, 'règle') : '',
    r.overlays ? pluriel(r.overlays, 'overlay') : '',
    r.panneau ? 'le panneau des cadeaux' : '',
    r.reglages ? 'les réglages de la scène' : '',
  ]);
}

// La phrase de l'essai : ce qui part, comment, et où.
export function phraseEssai(r) {
  const quoi = emporte(r);
  const vers = r?.vers?.nouvelle ? `une nouvelle scène « ${r.vers.nom} »` : `« ${r?.vers?.nom ?? ''} »`;
  if (!quoi) return `Rien à ${r?.mode === 'deplacer' ? 'déplacer' : 'copier'} vers ${vers}.`;
  return `On ${r?.mode === 'deplacer' ? 'déplace' : 'copie'} ${quoi} vers ${vers}.`;
}

// Le bilan d'un transfert fait ; la sauvegarde n'est dite que si elle existe.
export function bilanTransfert(r) {
  const l = [];
  if (r.regles) l.push(pluriel(r.regles, 'règle') + (r.remplacees ? ` (dont ${pluriel(r.remplacees, 'remplacée')})` : ''));
  if (r.overlays) l.push(pluriel(r.overlays, 'overlay'));
  if (r.panneau) l.push('le panneau des cadeaux');
  if (r.reglages) l.push('les réglages');
  const lignes = [`${r.mode === 'deplacer' ? 'Déplacé' : 'Copié'} vers « ${r.vers?.nom ?? ''} » : ${liste(l) || 'rien'}.`];
  if (r.sautees) lignes.push(`${pluriel(r.sautees, 'doublon sauté', 'doublons sautés')}.`);
  if (r.sauvegarde) lignes.push('Une sauvegarde a été faite avant.');
  return lignes;
}

// Ce que contient un partage créé ou vu.
export function contenuPartage(r) {
  return liste([r.quoi === 'scene' ? pluriel(Number(r.regles) || 0, 'règle') : '', r.overlays ? pluriel(r.overlays, 'overlay') : '', r.medias ? pluriel(r.medias, 'fichier') : '']);
}
