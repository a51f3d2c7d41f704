// Événements du studio dans la page : lecture gardée 60 s, carte d'un
// événement, zone des cartes, notification dans la fenêtre (une à la fois,
// marquée vue dès qu'elle s'affiche).

import { api, imageDistante } from './api.js';
import { compteARebours, plageEvenement } from './evenements-calculs.js';
import { h, icone } from './ui.js';

export { compteARebours };

const GARDE_MS = 60000;
let lu = null;
let luQuand = 0;

export async function lireEvenements(forcer = false) {
  if (!forcer && lu && Date.now() - luQuand < GARDE_MS) return lu;
  const r = await api.get('evenements' + (forcer ? '?forcer=1' : ''));
  lu = r && typeof r === 'object' ? r : { evenements: [], aMontrer: [] };
  luQuand = Date.now();
  return lu;
}

const teinte = (e) => (e?.couleur ? { '--evt-couleur': e.couleur } : null);
const ouvrirJeu = (jeu) => {
  location.hash = '#/jeux/' + encodeURIComponent(jeu);
};

export function carteEvenement(e, { lien } = {}) {
  const image = imageDistante(e.image);
  return h(
    'article',
    { class: 'carte-evt', style: teinte(e), dataset: { id: e.id, phase: e.phase } },
    image ? h('img', { class: 'carte-evt-image', src: image, alt: '', loading: 'lazy' }) : h('span', { class: 'carte-evt-image sans' }, icone('etoile')),
    h(
      'div',
      { class: 'carte-evt-corps' },
      h('span', { class: 'carte-evt-badge' }, 'Événement · ' + (e.nomJeu || 'Jeu QVN')),
      h(
        'span',
        { class: 'carte-evt-compte' },
        e.phase === 'pendant' ? h('span', { class: 'point-pulse', 'aria-hidden': 'true' }) : icone('sablier'),
        compteARebours(e),
      ),
      h('h3', { class: 'carte-evt-titre' }, e.titre || ''),
      e.sousTitre ? h('p', { class: 'carte-evt-sous' }, e.sousTitre) : null,
      h('p', { class: 'carte-evt-dates' }, plageEvenement(e)),
      e.texte ? h('p', { class: 'carte-evt-texte' }, e.texte) : null,
      Array.isArray(e.points) && e.points.length ? h('ul', { class: 'carte-evt-points' }, e.points.map((p) => h('li', null, p))) : null,
      h(
        'footer',
        { class: 'carte-evt-pied' },
        e.ou ? h('span', { class: 'carte-evt-ou' }, icone('tiktok'), e.ou) : h('span'),
        lien ? h('button', { type: 'button', class: 'btn', onclick: () => ouvrirJeu(e.jeu) }, 'Voir le jeu') : null,
      ),
    ),
  );
}

export function zoneEvenements({ jeu, lien } = {}) {
  const zone = h('section', { class: 'zone-evenements', hidden: true });
  lireEvenements(false)
    .then((r) => {
      const liste = (Array.isArray(r?.evenements) ? r.evenements : []).filter((e) => !jeu || e.jeu === jeu);
      zone.replaceChildren(...liste.map((e) => carteEvenement(e, { lien })));
      zone.hidden = !liste.length;
    })
    .catch(() => zone.replaceChildren());
  return zone;
}

// --- Notification dans la fenêtre ------------------------------------------------

let ouverte = null;

function montrer(a) {
  const e = a.evenement || {};
  const image = imageDistante(e.image);
  const fermer = () => {
    carte.remove();
    ouverte = null;
  };
  const carte = h(
    'div',
    { class: 'notif-evt', role: 'status', style: teinte(e), dataset: { id: a.id, etape: a.etape } },
    image ? h('img', { class: 'notif-evt-image', src: image, alt: '' }) : h('span', { class: 'notif-evt-image sans' }, icone('etoile')),
    h(
      'div',
      { class: 'notif-evt-corps' },
      h('small', null, a.etape === 'debut' ? 'C’est parti !' : 'Nouvel événement · ' + (e.nomJeu || 'Jeu QVN')),
      h('strong', null, a.message || ''),
      h(
        'div',
        { class: 'notif-evt-boutons' },
        h('button', { type: 'button', class: 'btn btn-principal', onclick: () => (fermer(), ouvrirJeu(e.jeu)) }, 'Voir l’événement'),
        h('button', { type: 'button', class: 'btn', onclick: fermer }, 'Plus tard'),
      ),
    ),
    h('button', { type: 'button', class: 'btn-icone notif-evt-fermer', title: 'Fermer', 'aria-label': 'Fermer', onclick: fermer }, icone('croix')),
  );
  ouverte = carte;
  document.body.append(carte);
  // Vue dès qu'elle s'affiche, même fermée sans clic.
  api.post('evenements/vu', { id: a.id, etape: a.etape }).catch(() => {});
}

// `sur` : l'abonnement au flux du serveur ; `direct()` : la page sait que le live est en direct.
export function brancherNotifsEvenements({ sur, direct = () => false } = {}) {
  const verifier = async () => {
    if (direct() || ouverte) return;
    let r;
    try {
      r = await lireEvenements(true);
    } catch {
      return;
    }
    if (r?.direct || ouverte || !Array.isArray(r?.aMontrer) || !r.aMontrer.length) return;
    montrer(r.aMontrer[0]);
  };
  setTimeout(verifier, 2500);
  const minuteur = setInterval(verifier, 10 * 60000);
  let avant = null;
  const couper = sur?.('etat', (d) => {
    const e = d?.connexion?.etat;
    if (avant === 'direct' && e !== 'direct') setTimeout(verifier, 5000);
    avant = e;
  });
  return () => {
    clearInterval(minuteur);
    couper?.();
  };
}
