// Champ « planches » des formulaires d'overlay : la suite de planches de
// cadeaux d'un enchaînement (overlay, secondes 1 à 600), sans la planche
// réglée ; l'ajout les range par scène, la sienne d'abord, avec recherche.

import { api } from './api.js';
import { bouton, boutonIcone, enregistrerTypeChamp, fenetre, h, recherche } from './ui.js';
import { groupesPlanches } from './overlays-calculs.js';

let courant = { id: '', scene: '' };
// L'overlay dont le formulaire est ouvert (exclu des choix).
export const poserOverlayCourant = (o) => (courant = { id: o?.id || '', scene: o?.scene || '' });

const borner = (s) => Math.min(600, Math.max(1, Math.round(Number(s)) || 5));

function choisir(deja) {
  return new Promise(async (resolve) => {
    const [o, s] = await Promise.all([api.get('overlays').catch(() => null), api.get('scenes').catch(() => null)]);
    const overlays = Array.isArray(o?.overlays) ? o.overlays : [];
    const scenes = Array.isArray(s) ? s : s?.scenes || [];
    let fait = null;
    const corps = h('div', { class: 'choix-planches' });
    const dessiner = (q = '') =>
      corps.replaceChildren(
        ...groupesPlanches(overlays, scenes, courant, q).map((g) =>
          h('div', { class: 'groupe-planches' }, h('h4', null, g.nom), g.planches.map((p) => bouton(p.nom || p.id, { classe: 'petit' + (deja.includes(p.id) ? ' actif' : ''), onclick: () => ((fait = p.id), f.fermer()) }))),
        ),
      );
    const f = fenetre({ titre: 'Ajouter une planche', taille: 'moyenne', corps: [recherche('Chercher une planche', dessiner), corps], surFermer: () => resolve(fait) });
    dessiner();
  });
}

enregistrerTypeChamp('planches', (c, valeur, changer) => {
  let liste = (Array.isArray(valeur) ? valeur : []).filter((x) => x && x.overlay).map((x) => ({ overlay: x.overlay, secondes: borner(x.secondes ?? 5) }));
  const el = h('div', { class: 'champ-planches' });
  const publier = () => changer(liste.map((x) => ({ ...x })));
  const dessiner = () =>
    el.replaceChildren(
      ...liste.map((x, i) =>
        h(
          'div',
          { class: 'ligne-planche', dataset: { overlay: x.overlay } },
          h('span', { class: 'nom-planche' }, x.overlay),
          h('input', { type: 'number', class: 'saisie', min: '1', max: '600', value: String(x.secondes), onchange: (e) => ((x.secondes = borner(e.currentTarget.value)), (e.currentTarget.value = String(x.secondes)), publier()) }),
          boutonIcone('haut', 'Monter', () => i > 0 && (([liste[i - 1], liste[i]] = [liste[i], liste[i - 1]]), publier(), dessiner())),
          boutonIcone('poubelle', 'Retirer', () => (liste.splice(i, 1), publier(), dessiner()), 'rouge'),
        ),
      ),
      bouton('Ajouter une planche', {
        icone: 'ajouter',
        onclick: async () => {
          const id = await choisir(liste.map((x) => x.overlay));
          if (!id) return;
          liste.push({ overlay: id, secondes: 5 });
          publier();
          dessiner();
        },
      }),
    );
  dessiner();
  // Les noms des planches, quand la liste répond.
  api
    .get('overlays')
    .then((r) => {
      const noms = new Map((r?.overlays || []).map((o) => [o.id, o.nom]));
      for (const n of el.querySelectorAll('.ligne-planche')) n.querySelector('.nom-planche').textContent = noms.get(n.dataset.overlay) || n.dataset.overlay;
    })
    .catch(() => {});
  return el;
});
