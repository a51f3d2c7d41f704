// Carte « Les actions de la scène » de l'éditeur d'une roue : chaque règle à
// action de la scène de la roue, cochée, devient une part ; la roue qui
// s'arrête dessus lance la règle pour celui qui l'a fait tourner.

import { api, imageDistante } from './api.js';
import { resumeReaction } from './commun.js';
import { chargerJeux } from './jeux.js';
import { cocher, decocher, garderActions, toutEnlever, toutMettre, tuilesRoue } from './roue-actions.js';
import { bouton, h, icone } from './ui.js';

// o : l'overlay (avec sa `scene`) ; lire() rend les parts actuelles,
// ecrire(parts) les remplace. Rend {el, maj} : maj() redessine les coches.
export function carteRoue(o, { lire, ecrire }) {
  let tuiles = null;
  const corps = h('div', { class: 'roue-actions-corps' });
  const el = h(
    'section',
    { class: 'carte carte-roue' },
    h('h3', null, 'Les actions de la scène'),
    h('p', { class: 'champ-aide' }, 'Coche une action : elle devient une part de la roue, et quand la roue s’arrête dessus, l’action part pour celui qui l’a fait tourner.'),
    corps,
  );
  const appliquer = (f) => ecrire(f(lire()));
  const maj = () => {
    if (!tuiles) return;
    const parts = Array.isArray(lire()) ? lire() : [];
    const dedans = new Set(parts.map((p) => p?.regle).filter(Boolean));
    corps.replaceChildren(
      tuiles.length
        ? [
            h(
              'div',
              { class: 'roue-actions-boutons' },
              bouton('Tout mettre', { classe: 'petit', onclick: () => appliquer((p) => toutMettre(p, tuiles)) }),
              bouton('Tout enlever', { classe: 'petit', onclick: () => appliquer(toutEnlever) }),
              bouton('Garder seulement les actions', { classe: 'petit', onclick: () => appliquer(garderActions) }),
            ),
            h(
              'div',
              { class: 'roue-actions-grille' },
              tuiles.map((t) =>
                h(
                  'label',
                  { class: 'roue-action' + (dedans.has(t.regle) ? ' actif' : ''), dataset: { regle: t.regle } },
                  h('input', {
                    type: 'checkbox',
                    checked: dedans.has(t.regle),
                    onchange: (e) => appliquer((p) => (e.currentTarget.checked ? cocher(p, t) : decocher(p, t.regle))),
                  }),
                  t.image ? h('img', { src: imageDistante(t.image), alt: '' }) : h('span', { class: 'roue-action-sans' }, icone('eclair')),
                  h('span', { class: 'roue-action-texte' }, t.texte),
                ),
              ),
            ),
          ]
        : h('p', { class: 'vide' }, 'Cette scène n’a pas encore de règle avec une action.'),
      parts.length < 2 ? h('p', { class: 'roue-avertissement', role: 'status' }, icone('alerte'), 'Il faut au moins deux parts pour que la roue tourne.') : null,
    );
  };
  Promise.all([api.get('scenes/' + encodeURIComponent(o.scene)), chargerJeux().catch(() => null)])
    .then(([scene, vue]) => {
      tuiles = tuilesRoue(scene, o.id, { vue, resumer: resumeReaction });
      maj();
    })
    .catch(() => corps.replaceChildren(h('p', { class: 'vide' }, 'Les règles de la scène ne se lisent pas pour l’instant.')));
  return { el, maj };
}
