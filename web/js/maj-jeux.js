// Panneaux des mises à jour des jeux, placés par la page des jeux : libellé du
// bouton de lancement, barre d'une tuile, grand panneau et journal de la page
// d'un jeu, badge, panneau et carnet de ce qui est en travail. Ce que le
// moteur écrit entre toujours comme texte.

import {
  barreTuileDonnees,
  carnetDonnees,
  enTravail,
  journalMajDonnees,
  majEnCours,
  panneauMajDonnees,
  panneauTravailDonnees,
  texteBoutonMaj,
} from './maj-jeux-calculs.js';
import { h } from './ui.js';

export { majEnCours, texteBoutonMaj };

const barre = (classe, largeur) => h('div', { class: classe }, h('div', { class: classe + '-plein', style: { width: `${largeur}%` } }));

export function barreTuile(j, maintenant = Date.now()) {
  const d = barreTuileDonnees(j, maintenant);
  if (!d) return null;
  return h('div', { class: 'maj-tuile', title: d.titre }, h('span', { class: 'maj-tuile-texte' }, d.texte), barre('maj-tuile-barre', d.largeur));
}

function notes(titre, lignes) {
  if (!lignes.length) return null;
  return h('div', { class: 'maj-notes' }, h('div', { class: 'maj-notes-titre' }, titre), h('ul', {}, ...lignes.map((l) => h('li', {}, l))));
}

export function panneauMaj(j, maintenant = Date.now()) {
  const d = panneauMajDonnees(j, maintenant);
  if (!d) return null;
  const enfants = [h('div', { class: 'maj-titre' }, d.titre), h('div', { class: 'maj-sous-titre' }, d.sousTitre)];
  if (d.enCours) {
    enfants.push(h('div', { class: 'maj-pourcent' }, `${d.pourcent} %`), barre('maj-barre', d.largeur), h('p', { class: 'maj-aide' }, d.aide));
  }
  const n = notes('Ce que fait cette mise à jour', d.notes);
  if (n) enfants.push(n);
  if (d.lignes.length) enfants.push(h('pre', { class: 'maj-lignes' }, d.lignes.join('\n')));
  return h('section', { class: 'maj-panneau' + (d.enCours ? ' en-cours' : ' fini') }, ...enfants);
}

export function journalMaj(j, maintenant = Date.now()) {
  const entrees = journalMajDonnees(j, maintenant);
  if (!entrees.length) return null;
  return h(
    'section',
    { class: 'maj-journal' },
    h('div', { class: 'maj-journal-titre' }, 'Journal des mises à jour'),
    h('div', { class: 'maj-journal-aide' }, 'Elles se font toutes seules, jeu fermé'),
    ...entrees.map((e) =>
      h('div', { class: 'maj-journal-ligne' }, h('b', {}, e.versions), ' ', h('span', { class: 'maj-quand' }, e.quand), e.notes ? h('div', { class: 'maj-journal-notes' }, e.notes) : ''),
    ),
  );
}

export function badgeTravail(j, vueUtilisateur = false) {
  if (!enTravail(j, vueUtilisateur)) return null;
  return h('span', { class: 'badge-travail', title: 'En travail chez toi, pas encore publié' }, '🧪 En travail');
}

export function panneauTravail(j, vueUtilisateur = false) {
  const d = panneauTravailDonnees(j, vueUtilisateur);
  if (!d) return null;
  const enfants = [h('div', { class: 'travail-titre' }, d.titre), h('div', { class: 'travail-ligne' }, d.ligne)];
  const n = notes('Ce qui partira à la publication', d.notes);
  if (n) enfants.push(n);
  enfants.push(h('p', { class: 'travail-aide' }, d.aide));
  return h('section', { class: 'travail-panneau' }, ...enfants);
}

export function carnetAPublier(d) {
  const c = carnetDonnees(d);
  if (!c) return null;
  return h(
    'section',
    { class: 'carnet-publier' },
    h('div', { class: 'carnet-titre' }, c.titre),
    h('div', { class: 'carnet-aide' }, c.aide),
    ...c.jeux.map((j) =>
      h(
        'button',
        { class: 'carnet-jeu', type: 'button', dataset: { id: j.id }, onclick: () => (location.hash = j.lien) },
        h('b', {}, j.nom),
        h('span', { class: 'carnet-version' }, j.version),
        j.notes ? h('span', { class: 'carnet-notes' }, j.notes) : '',
      ),
    ),
  );
}
