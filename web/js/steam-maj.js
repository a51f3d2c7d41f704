// Veille Steam dans la page : l'état (oska, attente) relu par GET /api/steam-maj
// et poussé aux abonnés ; la cloche de la barre, son panneau, ses lignes et la
// carte d'un jeu de la page des jeux.

import { api, imageDistante } from './api.js';
import { dateMaj, detailLigne, infobulleCloche, introPanneau } from './steam-maj-calculs.js';
import { bouton, boutonIcone, bulle, essayer, fenetre, h, icone } from './ui.js';

export { dateMaj };

let etatSteam = { oska: false, attente: [] };
const abonnes = new Set();

function pousser() {
  for (const f of [...abonnes]) f(etatSteam);
}

// Une lecture ratée garde l'état d'avant.
export async function relireSteam() {
  try {
    const r = await api.get('steam-maj');
    if (r && typeof r === 'object') etatSteam = { oska: Boolean(r.oska), attente: Array.isArray(r.attente) ? r.attente : [] };
  } catch {
    /* état gardé */
  }
  pousser();
  return etatSteam;
}

async function poster(corps) {
  const r = await api.post('steam-maj', corps);
  if (r && typeof r === 'object') etatSteam = { oska: Boolean(r.oska), attente: Array.isArray(r.attente) ? r.attente : [] };
  pousser();
  return r;
}

const ouvrirJeu = (jeu) => {
  location.hash = '#/jeux/' + encodeURIComponent(jeu);
};
const ouvrirNotes = (lien) => essayer(() => api.post('ouvrir', { url: lien }));
export const marquerVerifie = (jeu) => essayer(() => poster({ jeu }), 'Noté : le jeu est vérifié');

let images = null;
function imagesDesJeux() {
  images ??= api.get('jeux').then(
    (r) => {
      const m = new Map();
      for (const j of Array.isArray(r?.jeux) ? r.jeux : []) m.set(j.id, j.image || j.imageSecours || '');
      return m;
    },
    () => new Map(),
  );
  return images;
}

function vignette(m) {
  const el = h('span', { class: 'steam-vignette' }, icone('manette'));
  imagesDesJeux().then((imgs) => {
    const src = imageDistante(imgs.get(m.jeu));
    if (!src) return;
    const img = h('img', { src, alt: '', onerror: () => img.replaceWith(icone('manette')) });
    el.replaceChildren(img);
  });
  return el;
}

export function ligneMaj(m, { surFermer } = {}) {
  return h(
    'div',
    { class: 'steam-ligne', dataset: { jeu: m.jeu } },
    vignette(m),
    h('div', { class: 'steam-ligne-textes' }, h('strong', null, m.nom || m.jeu), h('small', null, detailLigne(m))),
    h(
      'div',
      { class: 'steam-ligne-boutons' },
      boutonIcone('manette', 'Ouvrir le jeu dans SOLK', () => (surFermer?.(), ouvrirJeu(m.jeu)), 'rond'),
      m.lien ? boutonIcone('lien', 'Les notes de la mise à jour (Steam)', () => ouvrirNotes(m.lien), 'rond') : null,
      boutonIcone('check', 'C’est vérifié : le mod marche', () => marquerVerifie(m.jeu), 'rond steam-verifie'),
    ),
  );
}

export function ouvrirPanneauSteam() {
  const corps = h('div', { class: 'steam-panneau' });
  let f = null;
  const dessiner = (e) => {
    const n = e.attente.length;
    corps.replaceChildren(
      h('p', { class: 'steam-intro' }, introPanneau(n)),
      ...e.attente.map((m) => ligneMaj(m, { surFermer: () => f?.fermer() })),
      h(
        'div',
        { class: 'steam-panneau-bas' },
        bouton('Regarder Steam maintenant', { icone: 'rafraichir', onclick: () => essayer(() => poster({ regarder: true }), 'SOLK regarde Steam (environ 20 secondes)') }),
        n > 1 ? bouton('Tout est vérifié', { classe: 'btn-principal', icone: 'check', onclick: () => essayer(() => poster({ tous: true })).then(() => f?.fermer()) }) : null,
      ),
    );
  };
  abonnes.add(dessiner);
  dessiner(etatSteam);
  f = fenetre({ titre: 'Mises à jour Steam', corps, surFermer: () => abonnes.delete(dessiner) });
  return f;
}

export function clocheSteam() {
  const badge = h('span', { class: 'steam-badge', hidden: true });
  const cloche = h('button', { type: 'button', class: 'btn-icone cloche-steam', hidden: true, onclick: () => ouvrirPanneauSteam() }, icone('alerte'), badge);
  const dessiner = (e) => {
    const n = e.attente.length;
    cloche.hidden = !e.oska;
    cloche.title = infobulleCloche(n);
    cloche.setAttribute('aria-label', infobulleCloche(n));
    badge.textContent = String(n);
    badge.hidden = !n;
    cloche.classList.toggle('sonne', n > 0);
  };
  abonnes.add(dessiner);
  dessiner(etatSteam);
  relireSteam();
  setInterval(() => {
    if (!document.hidden) relireSteam();
  }, 60000);
  return cloche;
}

export function carteMaj(m, { compact, surFermer } = {}) {
  return h(
    'div',
    { class: 'carte-steam' + (compact ? ' compacte' : ''), dataset: { jeu: m.jeu } },
    h('strong', null, compact ? 'Mis à jour par Steam' : m.nom || m.jeu),
    h('p', null, 'Nouvelle version ' + dateMaj(m.quand) + (m.surCePC ? ' · déjà installée sur ce PC' : ' · Steam l’installera au prochain lancement')),
    m.titre ? h('p', { class: 'carte-steam-titre' }, '« ' + m.titre + ' »') : null,
    h('p', { class: 'carte-steam-conseil' }, 'Lance le jeu et essaie une action : si le mod QVN répond, tout va bien.'),
    h(
      'div',
      { class: 'carte-steam-boutons' },
      compact ? null : bouton('Ouvrir le jeu', { onclick: () => ouvrirJeu(m.jeu) }),
      m.lien ? bouton('Les notes', { icone: 'lien', onclick: () => ouvrirNotes(m.lien) }) : null,
      bouton('C’est vérifié', { classe: 'btn-principal', icone: 'check', onclick: () => marquerVerifie(m.jeu).then(() => surFermer?.()) }),
    ),
  );
}
