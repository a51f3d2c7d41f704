// Calculs de « Mon live » et de la fenêtre épinglée : un événement du live en
// ligne de journal, texte des followers, combos de cadeaux, ensemble des
// viewers qui suivent, chronomètre, filtres de « Mes lives », moments forts du
// topo et fil « Tout ce qui s'est passé ». Sans DOM.

import { fmt } from './ui-calculs.js';
import { dateLongue, heureMinute } from './stats-calculs.js';

const nb = (v) => Number(v) || 0;

export const diamants = (v) => fmt.nombre(v);

// Un `evt` du hub en ligne de journal (`LigneLive`).
export function versLigne(e, maintenant = Date.now()) {
  const u = e?.user || {};
  const l = { t: nb(e?.ts) || maintenant, ty: String(e?.type || ''), i: String(u.id ?? ''), u: String(u.unique ?? ''), n: String(u.nick ?? ''), p: String(u.pic ?? ''), test: Boolean(e?.test) };
  if (l.ty === 'gift') {
    const g = e.gift || {};
    l.g = String(g.name ?? '');
    l.gi = String(g.img ?? '');
    l.c = nb(g.count) || 1;
    l.v = nb(g.coins) * l.c;
    l.k = String(g.groupe ?? '');
  } else if (l.ty === 'chat') l.m = String(e.comment ?? '');
  return l;
}

export const nomLigne = (l) => l?.n || l?.u || 'Quelqu’un';
export const cleSuivi = (l) => String(l?.i || l?.u || '');

// "+56 / −12" : tous ceux qui ont suivi pendant le live, puis ceux partis.
export function texteFollows(live) {
  const f = nb(live?.follows);
  const u = nb(live?.unfollows);
  return '+' + fmt.nombre(f + u) + (u ? ' / \u2212' + fmt.nombre(u) : '');
}

// Cadeau arrivé : une ligne de même clé de combo non vide est remplacée par la
// somme, mise en bas. Rend {lignes, remplacee (index ou -1)}.
export function fusionnerCombo(lignes, ligne) {
  const i = ligne.k ? lignes.findIndex((x) => x.ty === 'gift' && x.k === ligne.k) : -1;
  if (i < 0) return { lignes: [...lignes, ligne], remplacee: -1 };
  const ancienne = lignes[i];
  const somme = { ...ligne, c: nb(ancienne.c) + nb(ligne.c), v: nb(ancienne.v) + nb(ligne.v) };
  return { lignes: [...lignes.slice(0, i), ...lignes.slice(i + 1), somme], remplacee: i };
}

// Ensemble des viewers qui suivent pendant le live, refait depuis `follows`.
export class Suivis {
  constructor(lignes = []) {
    this.ens = new Set();
    for (const l of lignes || []) {
      if (l?.ty === 'follow') this.ens.add(cleSuivi(l));
      else if (l?.ty === 'unfollow') this.ens.delete(cleSuivi(l));
    }
  }
  // Vrai quand le follow compte (pas déjà suivi).
  suivre(l) {
    const k = cleSuivi(l);
    if (this.ens.has(k)) return false;
    this.ens.add(k);
    return true;
  }
  quitter(l) {
    this.ens.delete(String(l?.i || ''));
    this.ens.delete(String(l?.u || ''));
  }
  a(l) {
    return this.ens.has(cleSuivi(l));
  }
}

const deux = (n) => String(n).padStart(2, '0');
// H:MM:SS depuis le début.
export function chrono(debut, maintenant = Date.now()) {
  const s = Math.max(0, Math.floor((maintenant - nb(debut)) / 1000));
  return `${Math.floor(s / 3600)}:${deux(Math.floor((s % 3600) / 60))}:${deux(s % 60)}`;
}

// Le texte du bouton des lignes non lues.
export const texteNonLus = (n) => `${n} nouveau${n > 1 ? 'x' : ''} ↓`;

// Diamants par heure une fois le live vieux de 10 minutes ; null avant.
export function parHeure(points, secondes) {
  if (secondes < 600) return null;
  return nb(points) / (secondes / 3600);
}

// --- Mes lives -------------------------------------------------------------------

export const PERIODES_MESLIVES = [
  ['tout', 'Tous'],
  ['semaine', 'Cette semaine'],
  ['mois', 'Ce mois-ci'],
  ['annee', 'Cette année'],
];

export function debutPeriode(p, maintenant = new Date()) {
  const y = maintenant.getFullYear();
  if (p === 'semaine') {
    const d = new Date(y, maintenant.getMonth(), maintenant.getDate());
    return +new Date(y, d.getMonth(), d.getDate() - ((d.getDay() + 6) % 7));
  }
  if (p === 'mois') return +new Date(y, maintenant.getMonth(), 1);
  if (p === 'annee') return +new Date(y, 0, 1);
  return 0;
}

export function filtrerLives(lives, { periode = 'tout', q = '' } = {}, maintenant = new Date()) {
  const depuis = debutPeriode(periode, maintenant);
  const t = String(q || '').trim().toLowerCase();
  return (lives || []).filter((l) => nb(l.debut) >= depuis && (!t || dateLongue(l.debut).toLowerCase().includes(t)));
}

export function resumeLives(lives, maintenant = Date.now()) {
  let duree = 0;
  let pts = 0;
  let follows = 0;
  for (const l of lives) {
    duree += Math.max(0, Math.floor(((nb(l.fin) || maintenant) - nb(l.debut)) / 1000));
    pts += nb(l.pts);
    follows += nb(l.follows);
  }
  const n = lives.length;
  return `${n} live${n > 1 ? 's' : ''} · ${fmt.duree(duree)} en live · ${fmt.nombre(pts)} diamants reçus · +${fmt.nombre(follows)} followers`;
}

// --- Topo -------------------------------------------------------------------------

const gros = (g) => (nb(g.c) > 1 ? nb(g.c) + ' × ' : '') + (g.g || '');

// Les moments forts, triés par heure : [{t, icone, texte}].
export function momentsForts(topo) {
  const live = topo?.live || {};
  const serie = Array.isArray(live.serie) ? live.serie : [];
  const r = [];
  const maxDe = (col) => serie.reduce((m, row) => (nb(row[col]) > nb(m?.[col]) ? row : m), null);
  const pic = maxDe(1);
  if (pic && nb(pic[1]) > 0) r.push({ t: nb(pic[0]), icone: 'spectateurs', texte: `Pic de ${fmt.nombre(pic[1])} spectateurs` });
  const genereuse = maxDe(2);
  if (genereuse && nb(genereuse[2]) > 0) r.push({ t: nb(genereuse[0]), icone: 'diamant', texte: `La minute la plus généreuse : ${fmt.nombre(genereuse[2])} diamants` });
  const g = topo?.gros?.[0];
  if (g) r.push({ t: nb(g.t), icone: 'cadeau', texte: `Le plus gros cadeau : ${gros(g)} de ${nomLigne(g)} (${fmt.nombre(g.v)} diamants)` });
  const f = topo?.follows?.[0];
  if (f) r.push({ t: nb(f.t), icone: 'coeur', texte: 'Premier nouveau follower : ' + nomLigne(f) });
  const d = topo?.donateurs?.[0];
  if (d) r.push({ t: nb(d.premier), icone: 'trophee', texte: `Meilleur donateur : ${d.nick || d.unique || 'Quelqu’un'} avec ${fmt.nombre(d.pts)} diamants` });
  return r.sort((a, b) => a.t - b.t);
}

export const FILTRES_TIMELINE = {
  tout: () => true,
  messages: (l) => l.ty === 'chat',
  followers: (l) => ['follow', 'unfollow', 'subscribe', 'superfan', 'share'].includes(l.ty),
  cadeaux: (l) => l.ty === 'gift',
};

// Toutes les lignes du topo triées par heure, filtrées ; les 600 dernières.
export function timeline(topo, { filtre = 'tout', q = '', max = 600 } = {}) {
  const toutes = [];
  for (const k of ['cadeauxListe', 'messages', 'follows', 'unfollows', 'abonnes', 'partages']) if (Array.isArray(topo?.[k])) toutes.push(...topo[k]);
  toutes.sort((a, b) => nb(a.t) - nb(b.t));
  const t = String(q || '').trim().toLowerCase();
  const f = FILTRES_TIMELINE[filtre] || FILTRES_TIMELINE.tout;
  const gardees = toutes.filter((l) => f(l) && (!t || [l.n, l.u, l.m, l.g].some((x) => String(x || '').toLowerCase().includes(t))));
  return { lignes: gardees.slice(-max), total: gardees.length };
}

export { heureMinute };
