// Textes sans document de la veille Steam : dates, infobulle de la cloche,
// introduction du panneau, détail d'une ligne.

import { MOIS_COURTS, joursEntre } from './evenements-calculs.js';

const aDeux = (n) => String(n).padStart(2, '0');

// « aujourd’hui à 09h05 », « hier à 23h59 », « le 3 mars à 14h00 » ; vide pour 0.
export function dateMaj(ms, maintenant = Date.now()) {
  if (!ms) return '';
  const d = new Date(ms);
  const n = joursEntre(ms, maintenant);
  const debut = n === 0 ? 'aujourd’hui à ' : n === 1 ? 'hier à ' : `le ${d.getDate()} ${MOIS_COURTS[d.getMonth()]} à `;
  return debut + `${aDeux(d.getHours())}h${aDeux(d.getMinutes())}`;
}

export function infobulleCloche(n) {
  if (!n) return 'Mises à jour Steam de tes jeux moddés : rien à vérifier';
  return `${n} jeu${n > 1 ? 'x' : ''} moddé${n > 1 ? 's' : ''} mis à jour par Steam : à vérifier`;
}

export function introPanneau(n) {
  if (!n) return 'Rien à vérifier : aucun de tes jeux moddés n’a été mis à jour depuis ta dernière vérification. SOLK regarde Steam toutes les 30 minutes.';
  return `${n} jeu${n > 1 ? 'x' : ''} mis à jour par Steam. Lance-le, essaie une action, puis ✓ quand le mod marche.`;
}

export function detailLigne(m, maintenant = Date.now()) {
  let s = dateMaj(m.quand, maintenant) + (m.surCePC ? ' · installée' : ' · à télécharger par Steam');
  if (m.titre) s += ' · « ' + m.titre + ' »';
  return s;
}
