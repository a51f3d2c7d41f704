// Tuto vidéo de SOLK : la fenêtre qui le joue et sa carte du tableau de bord.
// La vidéo et son affiche sont sur le site de l'éditeur.

import { SITE_EDITEUR } from './conditions.js';
import { bouton, fenetre, h, icone } from './ui.js';

export const VIDEO_TUTO = SITE_EDITEUR + 'solk/tuto.mp4';
export const AFFICHE_TUTO = SITE_EDITEUR + 'solk/tuto.jpg';
const TITRE = 'Bien démarrer avec SOLK';
const DESCRIPTION = 'Brancher ton live, créer une scène et ses règles, poser un overlay : tout en moins de trois minutes.';

export function ouvrirTuto() {
  const video = h('video', { class: 'tuto-video', src: VIDEO_TUTO, poster: AFFICHE_TUTO, controls: true, autoplay: true, playsinline: true, preload: 'metadata' });
  fenetre({
    titre: 'Le tuto SOLK en vidéo',
    taille: 'grande',
    corps: [video, h('p', null, DESCRIPTION), h('p', { class: 'champ-aide' }, 'Il faut être connecté à internet pour la regarder.')],
    surFermer: () => video.pause(),
  });
}

export function carteTuto() {
  return h(
    'button',
    { type: 'button', class: 'carte-tuto carte', onclick: ouvrirTuto },
    h('span', { class: 'tuto-affiche' }, h('img', { src: AFFICHE_TUTO, alt: '', loading: 'lazy', onerror: (e) => (e.currentTarget.style.visibility = 'hidden') }), h('span', { class: 'tuto-lecture' }, icone('lecture'))),
    h('span', { class: 'tuto-textes' }, h('small', null, 'Tuto vidéo · 2 min 50'), h('strong', null, TITRE), h('span', null, DESCRIPTION)),
    h('span', { class: 'btn principal' }, 'Regarder'),
  );
}
