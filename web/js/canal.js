// Bouton des canaux de publication dans la barre du haut, en mode
// administrateur seulement : quelle version de SOLK tourne (la mienne en
// travail ou celle des utilisateurs), et le passage de l'une à l'autre.

import { api } from './api.js';
import { cartesCanal, dateFabrique, emojiCanal, enTravail, infobulleCanal, textePastille } from './canal-calculs.js';
import { bouton, bulle, fenetre, h } from './ui.js';

export { dateFabrique, textePastille };

let pastille = null;

function carteChoix(c, choisir) {
  const fin = c.courante
    ? h('span', { class: 'canal-dessus' }, '✓ Tu es dessus')
    : c.disponible
      ? bouton('Passer sur celle-ci', { classe: 'principal', onclick: () => choisir(c.canal) })
      : h('span', { class: 'canal-absente' }, 'Pas encore fabriquée');
  return h(
    'div',
    { class: 'canal-carte' + (c.courante ? ' courante' : '') + (!c.courante && !c.disponible ? ' absente' : ''), dataset: { canal: c.canal } },
    h('span', { class: 'canal-emoji', 'aria-hidden': 'true' }, c.emoji),
    h('strong', null, c.titre),
    h('span', { class: 'canal-version' }, c.version),
    h('small', null, c.detail),
    fin,
  );
}

function ouvrirChoix(etat) {
  const corps = h('div', { class: 'canal-choix' });
  const f = fenetre({ titre: 'Quelle version de SOLK ?', corps });
  const choisir = async (canal) => {
    let r;
    try {
      r = await api.post('canal', { canal });
    } catch (e) {
      bulle(e?.message || String(e), 'erreur', 5200);
      return;
    }
    if (!r?.redemarre) {
      f.fermer();
      return;
    }
    corps.replaceChildren(
      h('div', { class: 'canal-relance' }, h('span', { class: 'canal-emoji', 'aria-hidden': 'true' }, '🔄'), h('strong', null, 'SOLK se relance…'), h('p', null, 'Il revient tout seul dans quelques secondes.')),
    );
  };
  corps.replaceChildren(
    h('div', { class: 'canal-cartes' }, cartesCanal(etat).map((c) => carteChoix(c, choisir))),
    h('p', { class: 'canal-note' }, 'Mêmes scènes et liens · SOLK se relance · pas pendant un live'),
  );
  return f;
}

// Le bouton, fait une fois et caché tant que /api/canal ne dit pas `oska`.
export function boutonCanal() {
  if (pastille) return pastille;
  let etat = null;
  pastille = h('button', { type: 'button', class: 'canal-pastille', hidden: true, onclick: () => etat && ouvrirChoix(etat) });
  api.get('canal').then(
    (e) => {
      if (!e || typeof e !== 'object' || e.oska !== true) return;
      etat = e;
      const travail = enTravail(e);
      pastille.classList.toggle('travail', travail);
      pastille.title = infobulleCanal(e);
      pastille.replaceChildren(h('span', { class: 'canal-emoji', 'aria-hidden': 'true' }, emojiCanal(e)), h('span', null, textePastille(e)));
      if (travail) document.documentElement.classList.add('canal-travail');
      pastille.hidden = false;
    },
    () => {},
  );
  return pastille;
}
