// Carte « Le classeur des cartes » d'une collection : l'album (chaque carte
// et son nombre de possesseurs), les collectionneurs et leurs cartes, et le
// classeur vidé sur confirmation.

import { api, imageDistante } from './api.js';
import { lireClasseur, ligneCartes, resumeClasseur, texteProprietaires } from './classeur-calculs.js';
import { avatar, bouton, confirmer, essayer, fmt, h, icone } from './ui.js';
import { rareteDe } from '../overlay/lib/raretes.js';

const MONTRES = 20;

const tuile = (c) => {
  const rd = rareteDe(c.rarete);
  return h(
    'div',
    { class: 'classeur-carte' + (c.ancienne ? ' ancienne' : '') + (c.proprietaires ? '' : ' sans'), dataset: { cle: c.cle }, style: { '--rarete': rd.couleur } },
    c.numero ? h('span', { class: 'album-numero' }, `#${c.numero}`) : null,
    c.img ? h('img', { src: imageDistante(c.img), alt: '', loading: 'lazy' }) : h('span', { class: 'classeur-sans-image' }, icone('carte')),
    h('strong', { class: 'album-nom' }, c.nom),
    h('span', { class: 'album-rarete' }, `${rd.symbole} ${rd.nom}`),
    h('small', { class: 'classeur-proprietaires' }, texteProprietaires(c.proprietaires)),
    c.ancienne ? h('small', { class: 'classeur-ancienne' }, 'Ancienne carte') : null,
  );
};

const collectionneur = (g) =>
  h(
    'details',
    { class: 'classeur-personne' },
    h(
      'summary',
      null,
      avatar(g.user.pic, g.user.nick || g.user.unique || '?', 28),
      h('span', { class: 'classeur-personne-nom' }, g.user.nick || g.user.unique || 'Quelqu’un'),
      h('span', { class: 'classeur-personne-nb' }, `${fmt.nombre(g.nb)} ${g.nb > 1 ? 'cartes' : 'carte'}`),
      g.maj ? h('small', null, fmt.relatif(g.maj)) : null,
    ),
    h('p', { class: 'champ-aide' }, ligneCartes(g)),
  );

// La carte du classeur d'un overlay {id, nom}.
export function carteClasseur(overlay) {
  const id = encodeURIComponent(overlay?.id || '');
  const corps = h('div', { class: 'classeur-corps' });
  const resume = h('p', { class: 'classeur-resume' });
  const vider = bouton('Vider le classeur', {
    icone: 'poubelle',
    classe: 'rouge petit',
    onclick: async () => {
      const ok = await confirmer('Vider le classeur ?', `Toutes les cartes des collectionneurs de « ${overlay?.nom || 'cette collection'} » disparaissent. Les tableaux des lives restent.`, { oui: 'Vider', danger: true });
      if (!ok) return;
      if ((await essayer(() => api.post(`collections/${id}/vider`, {}), 'Classeur vidé')) !== undefined) charger();
    },
  });
  const carte = h(
    'section',
    { class: 'carte carte-classeur' },
    h('div', { class: 'classeur-tete' }, h('h3', null, 'Le classeur des cartes'), vider),
    h('p', { class: 'champ-aide' }, 'Chaque carte obtenue va dans le classeur de ceux qui ont aidé, et y reste d’un live à l’autre.'),
    resume,
    corps,
  );
  const charger = () =>
    api
      .get('collections/' + id)
      .then((r) => {
        const c = lireClasseur(r);
        resume.textContent = resumeClasseur(c);
        vider.disabled = !c.gens.length;
        corps.replaceChildren(
          c.cartes.length ? h('div', { class: 'classeur-grille' }, c.cartes.map(tuile)) : h('p', { class: 'vide' }, 'Pas encore de carte : ajoute des étapes à la collection.'),
          h('h4', null, 'Les collectionneurs'),
          c.gens.length
            ? h(
                'div',
                { class: 'classeur-gens' },
                c.gens.slice(0, MONTRES).map(collectionneur),
                c.gens.length > MONTRES ? h('p', { class: 'champ-aide' }, `et ${fmt.nombre(c.gens.length - MONTRES)} de plus`) : null,
              )
            : h('p', { class: 'vide' }, 'Personne n’a encore de carte : le classeur se remplit quand un objectif est atteint.'),
        );
      })
      .catch(() => {
        resume.textContent = '';
        vider.disabled = true;
        corps.replaceChildren(h('p', { class: 'vide' }, 'Le classeur ne se lit pas pour l’instant.'));
      });
  charger();
  return carte;
}
