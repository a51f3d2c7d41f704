// Bloc des nouvelles d'un jeu (fiche du jeu) : dernières mises à jour,
// événements à venir (ceux publiés par le studio devant), vidéo du site.

import { api } from './api.js';
import { actusDuJeu, badgeEvenementActu, dateCourte, dateEvenementActu, fichierDuSite } from './evenements-calculs.js';
import { lireEvenements } from './evenements.js';
import { h } from './ui.js';

// La base fixe du site des vidéos, celle des nouvelles.
const BASE_SITE = 'https://qvn-studio.com/telechargements';

export function blocActus(jeuId, { base = BASE_SITE } = {}) {
  const bloc = h('section', { class: 'bloc-actus' }, h('p', { class: 'actus-chargement' }, 'Chargement des nouvelles…'));
  Promise.all([api.get('jeux/actus'), lireEvenements(false).catch(() => ({ evenements: [] }))])
    .then(([doc, evts]) => {
      if (!doc || typeof doc !== 'object') throw new Error('illisible');
      const { majs, avenir, video } = actusDuJeu(doc, jeuId, evts?.evenements);
      const enfants = [];
      const url = fichierDuSite(video?.url, base, '.mp4');
      if (url) {
        const poster = fichierDuSite(video.image, base, '.jpg');
        enfants.push(
          h('div', { class: 'actus-video' }, h('h3', null, video.titre || 'Le jeu en vidéo'), h('video', { src: url, controls: true, preload: 'metadata', poster: poster || null })),
        );
      }
      const colMajs = majs.length
        ? majs.map((m, i) =>
            h(
              'article',
              { class: 'actus-maj' },
              h('div', { class: 'actus-maj-tete' }, m.version ? h('strong', null, 'Version ' + m.version) : null, h('span', null, dateCourte(m.date)), i === 0 ? h('span', { class: 'badge' }, 'Nouveau') : null),
              m.titre ? h('p', null, m.titre) : null,
              Array.isArray(m.notes) && m.notes.length ? h('ul', null, m.notes.slice(0, 5).map((n) => h('li', null, String(n)))) : null,
            ),
          )
        : [h('p', { class: 'actus-vide' }, 'Pas encore de nouveauté annoncée.')];
      const colEvts = avenir.length
        ? avenir.map((e) => {
            const badge = badgeEvenementActu(e);
            return h(
              'article',
              { class: 'actus-evt' },
              h('div', { class: 'actus-evt-tete' }, h('span', null, dateEvenementActu(e)), badge ? h('span', { class: 'badge' }, badge) : null),
              h('strong', null, e.titre || 'Événement'),
              e.texte ? h('p', null, e.texte) : null,
              e.ou ? h('small', null, e.ou) : null,
            );
          })
        : [h('p', { class: 'actus-vide' }, 'Aucun événement prévu pour l’instant. Reviens bientôt !')];
      enfants.push(
        h(
          'div',
          { class: 'actus-colonnes' },
          h('div', { class: 'actus-colonne' }, h('h3', null, 'Dernières mises à jour'), ...colMajs),
          h('div', { class: 'actus-colonne' }, h('h3', null, 'Événements à venir'), ...colEvts),
        ),
      );
      bloc.replaceChildren(...enfants);
    })
    .catch(() => bloc.replaceChildren(h('p', { class: 'actus-vide' }, 'Les nouvelles du jeu ne sont pas disponibles (pas de connexion à internet ?).')));
  return bloc;
}
