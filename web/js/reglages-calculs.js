// Calculs des réglages de connexion : ligne du forfait Euler Stream, encoche
// des jetons, badges d'état et de clé. Sans DOM.

import { fmt } from './ui-calculs.js';

const deux = (n) => String(n).padStart(2, '0');
const hhmm = (ms) => {
  const d = new Date(ms);
  return `${deux(d.getHours())}:${deux(d.getMinutes())}`;
};
const memeJour = (a, b) => {
  const x = new Date(a);
  const y = new Date(b);
  return x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth() && x.getDate() === y.getDate();
};
const pluriel = (n, mot) => mot + (n > 1 ? 's' : '');

// Aucune fenêtre lue tant qu'aucune n'a de plafond.
const fenetreLue = (f) => Boolean(f) && ['jour', 'heure', 'minute'].some((k) => Number(f[k]?.max) > 0);

const FIN_FORFAIT = " Chaque connexion au live en dépense une ; SOLK n'en dépense plus en attendant le live.";

export function ligneForfait(forfait, maintenant = Date.now()) {
  if (!fenetreLue(forfait)) {
    const debut = forfait?.erreur ? `Forfait Euler Stream : ${forfait.erreur}.` : 'Forfait Euler Stream : pas encore lu.';
    return debut + FIN_FORFAIT;
  }
  const j = forfait.jour || {};
  const restant = Math.max(0, Number(j.restant) || 0);
  let t = `Forfait Euler Stream : ${fmt.nombre(restant)} ${pluriel(restant, 'requête')} ${pluriel(restant, 'restante')} aujourd'hui sur ${fmt.nombre(j.max || 0)}`;
  const reprise = Number(j.reprise) || 0;
  if (reprise) t += ` · remise à zéro ${memeJour(reprise, maintenant) ? '' : 'demain '}à ${hhmm(reprise)}`;
  t += '.';
  if (forfait.epuise) t += " ÉPUISÉ : Euler refuse les connexions jusqu'à la reprise.";
  return t + FIN_FORFAIT;
}

// L'encoche des jetons du jour, ou null sans fenêtre ou sans plafond.
export function encocheJetons(jour) {
  const max = Number(jour?.max) || 0;
  if (!jour || max <= 0) return null;
  const restant = Math.max(0, Number(jour.restant) || 0);
  const part = Math.min(1, restant / max);
  const couleur = part > 0.3 ? '#3ddc84' : part > 0.1 ? '#ffb547' : '#ff5a5a';
  let titre = `Jetons gratuits Euler Stream : ${fmt.nombre(restant)} sur ${fmt.nombre(max)} aujourd’hui. Chaque branchement au live en utilise un.`;
  if (Number(jour.reprise)) titre += ` Remis à ${fmt.nombre(max)} à ${hhmm(Number(jour.reprise))}`;
  return { restant, max, part, couleur, texte: `${fmt.nombre(restant)} / ${fmt.nombre(max)} jetons`, titre };
}

export const BADGES_ETAT = {
  hors: 'Pas connecté',
  connexion: 'Connexion en cours…',
  attente: 'Connecté : SOLK attend ton live',
  direct: 'En direct !',
  erreur: 'Problème',
};
export const badgeEtat = (etat) => BADGES_ETAT[etat] || String(etat ?? '');

export function ligneCle(cleSource) {
  if (cleSource === 'propre') return { badge: 'Ta propre clé', rouge: false, texte: 'SOLK lit ton live avec ta propre clé Euler Stream.' };
  return { badge: 'Clé manquante', rouge: true, texte: 'Ta clé Euler Stream est OBLIGATOIRE : sans elle, SOLK ne lit pas ton live. Colle-la ci-dessous.' };
}
