// Mise en page du tableau d'un live (bilan des objectifs) : rangées des
// objectifs atteints, contributeurs sans doublon, pastille n/t, photos qui
// tiennent et le « +N » des autres, noms coupés, date et nom du fichier. Sans DOM.

import { fmt } from './ui-calculs.js';

export const LARGEUR = 1200;
export const MARGE = 56;
export const HAUT_ENTETE = 250;
export const HAUT_PIED = 90;
export const NOM_MAX_PX = 330;
export const X_NOM = MARGE + 56 + 60 + 16;
export const X_PHOTOS = X_NOM + NOM_MAX_PX + 24;

const nb = (v) => Number(v) || 0;
const deux = (n) => String(n).padStart(2, '0');
const JOURS = ['dimanche', 'lundi', 'mardi', 'mercredi', 'jeudi', 'vendredi', 'samedi'];
const MOIS = ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août', 'septembre', 'octobre', 'novembre', 'décembre'];

// « jeudi 26 décembre 2024 à 21h30 ».
export function dateLongueHeure(ms) {
  const d = new Date(nb(ms));
  return `${JOURS[d.getDay()]} ${d.getDate()} ${MOIS[d.getMonth()]} ${d.getFullYear()} à ${d.getHours()}h${deux(d.getMinutes())}`;
}

export function nomFichierTableau(ms) {
  const d = new Date(nb(ms));
  return `Tableau du live ${d.getFullYear()}-${deux(d.getMonth() + 1)}-${deux(d.getDate())} ${deux(d.getHours())}h${deux(d.getMinutes())}`;
}

export const cleUser = (u) => String(u?.id || u?.unique || u?.nick || '');
export const nomUser = (u) => u?.nick || u?.unique || 'Quelqu’un';

// Le `user` du palier puis son `equipe`, sans doublon.
export function contributeurs(palier) {
  const vus = new Set();
  const r = [];
  for (const u of [palier?.user, ...(Array.isArray(palier?.equipe) ? palier.equipe : [])]) {
    const k = cleUser(u);
    if (!u || !k || vus.has(k)) continue;
    vus.add(k);
    r.push(u);
  }
  return r;
}

// Coupe `texte` avec « … » pour tenir dans `max` px selon `mesurer`.
export function couper(texte, max, mesurer) {
  const t = String(texte ?? '');
  if (mesurer(t) <= max) return t;
  let n = t.length;
  while (n > 0 && mesurer(t.slice(0, n) + '…') > max) n--;
  return t.slice(0, n).trimEnd() + '…';
}

// Photos qui tiennent dans `place` px (taille, pas) ; la dernière place dit
// « +N » quand elles ne tiennent pas toutes.
export function photosRangee(k, { place = LARGEUR - MARGE - X_PHOTOS, taille = 64, pas = 50 } = {}) {
  const tiennent = Math.max(1, Math.floor((place - taille) / pas) + 1);
  if (k <= tiennent) return { montrees: k, reste: 0 };
  return { montrees: tiennent - 1, reste: k - (tiennent - 1) };
}

// Les images du widget sont rangées au pluriel : une étape « cadeau » prend « cadeaux ».
const PLURIELS = { cadeau: 'cadeaux', partage: 'partages', abonne: 'abonnes', like: 'likes' };

// Mise en page complète ; `images` : les images par défaut des sortes d'étapes.
export function miseEnPageTableau(d, images = {}) {
  const etapes = Array.isArray(d?.etapes) ? d.etapes : [];
  const atteints = (Array.isArray(d?.paliers) ? d.paliers : []).filter((p) => p && p.quoi !== 'jauge-likes');
  const serre = atteints.length > 12;
  const hautRangee = serre ? 92 : 132;
  const hauteur = HAUT_ENTETE + Math.max(1, atteints.length) * hautRangee + HAUT_PIED;
  const indexes = new Set(atteints.map((p) => nb(p.etape)));
  const t = etapes.length || indexes.size;
  const n = Math.min(indexes.size, t);
  const photo = serre ? { taille: 48, pas: 38 } : { taille: 64, pas: 50 };
  const rangees = atteints.map((p, i) => {
    const e = etapes[nb(p.etape)] || {};
    const qui = contributeurs(p);
    return {
      numero: i + 1,
      y: HAUT_ENTETE + i * hautRangee,
      nom: p.nom || e.nom || 'Objectif ' + (nb(p.etape) + 1),
      img: p.img || e.img || images[p.quoi] || images[PLURIELS[p.quoi]] || '',
      heure: p.ts ? `${deux(new Date(nb(p.ts)).getHours())}:${deux(new Date(nb(p.ts)).getMinutes())}` : '',
      personnes: `${qui.length} personne${qui.length > 1 ? 's' : ''}`,
      contributeurs: qui,
      photos: photosRangee(qui.length, photo),
    };
  });
  const points = nb(d?.totaux?.points);
  return {
    largeur: LARGEUR,
    hauteur,
    hautRangee,
    serre,
    tailleImage: serre ? 44 : 60,
    photo,
    titre: d?.titre || 'Enchaînement des objectifs',
    date: (() => {
      const s = dateLongueHeure(d?.debut);
      return s[0].toUpperCase() + s.slice(1);
    })(),
    pastille: `${n}/${t} objectifs`,
    points: points > 0 ? fmt.nombre(points) + ' points reçus' : '',
    rangees,
    vide: atteints.length ? '' : 'Aucun objectif atteint pendant ce live.',
  };
}

// La ligne d'un résumé sous sa date.
export const ligneResume = (s) => `${nb(s?.paliers)}/${nb(s?.etapes)} objectifs atteints · ${nb(s?.personnes)} participants`;
