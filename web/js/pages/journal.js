// Page « Journal » : les événements du live à gauche, ce que les règles ont
// fait à droite, les plus récents en haut.

import { api } from '../api.js';
import { ligneEvenement, ligneReaction } from '../commun.js';
import { choix, essayer, h } from '../ui.js';

const MAX = 200;

const FILTRES = {
  // Sans les arrivées : ni join ni viewers.
  sansArrivees: (t) => t !== 'join' && t !== 'viewers',
  tout: () => true,
  cadeaux: (t) => !['join', 'viewers', 'chat', 'like', 'follow', 'share', 'emote'].includes(t),
};

function garder(liste, max) {
  while (liste.children.length > max) liste.lastElementChild.remove();
}

export default {
  async rendre(conteneur, args, ctx) {
    let filtre = 'sansArrivees';
    const evenements = h('div', { class: 'journal-liste', dataset: { liste: 'live' } });
    const reactions = h('div', { class: 'journal-liste', dataset: { liste: 'reactions' } });
    const videLive = h('p', { class: 'vide' }, 'Les événements du live apparaissent ici dès qu’ils arrivent.');
    const videReactions = h('p', { class: 'vide' }, 'Rien pour l’instant : tes règles n’ont encore rien fait.');
    const appliquerFiltre = () => {
      for (const l of evenements.children) l.hidden = !FILTRES[filtre](l.dataset.type);
      videLive.hidden = [...evenements.children].some((l) => !l.hidden);
    };
    conteneur.append(
      h('div', { class: 'entete-page' }, h('div', null, h('h1', null, 'Journal'), h('p', null, 'Ce qui arrive sur ton live, et ce que SOLK en a fait.'))),
      h(
        'div',
        { class: 'journal' },
        h(
          'section',
          { class: 'journal-colonne' },
          h(
            'div',
            { class: 'journal-tete' },
            h('h2', null, 'Le live'),
            choix(
              [
                ['sansArrivees', 'Sans les arrivées'],
                ['tout', 'Tout'],
                ['cadeaux', 'Cadeaux seulement'],
              ],
              filtre,
              (v) => {
                filtre = v;
                appliquerFiltre();
              },
            ),
          ),
          videLive,
          evenements,
        ),
        h('section', { class: 'journal-colonne' }, h('div', { class: 'journal-tete' }, h('h2', null, "Ce qu'SOLK a fait")), videReactions, reactions),
      ),
    );
    ctx.sur('evt', (e) => {
      if (!e || typeof e !== 'object') return;
      const l = ligneEvenement(e);
      evenements.prepend(l);
      garder(evenements, MAX);
      appliquerFiltre();
    });
    const ajouterReaction = (r, enHaut) => {
      const l = ligneReaction(r);
      if (enHaut) reactions.prepend(l);
      else reactions.append(l);
      videReactions.hidden = true;
    };
    ctx.sur('reaction', (r) => {
      if (!r || typeof r !== 'object') return;
      ajouterReaction(r, true);
      garder(reactions, MAX);
    });
    appliquerFiltre();
    // Le serveur rend le plus ancien d'abord : les 80 derniers, du plus récent au plus ancien.
    const journal = await essayer(() => api.get('journal'));
    if (Array.isArray(journal)) for (const r of journal.slice(-80).reverse()) ajouterReaction(r, false);
    garder(reactions, MAX);
  },
};
