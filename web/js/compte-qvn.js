// Compte QVN Studio dans la page : la carte des réglages (relié, code à taper,
// invitation), le bandeau tant que SOLK n'est pas relié, et celui de la clé
// Euler Stream. Tout texte venu du service entre comme texte.

import { api, imageDistante } from './api.js';
import { etatCompte, initialeCompte, ligneCompte, photoCompte } from './compte-qvn-calculs.js';
import { bouton, bulle, essayer, h, icone } from './ui.js';

export { etatCompte, initialeCompte, ligneCompte, photoCompte };

const RELECTURE_MS = 3000;

const lireVue = () => api.get('compte-qvn').then((v) => (v && typeof v === 'object' ? v : null), () => null);

// Une action du service ; son erreur devient la bulle d'erreur de la page.
const agir = (action) => essayer(() => api.post('compte-qvn/' + action));

function portrait(vue) {
  const badge = () => h('span', { class: 'compte-qvn-initiale', 'aria-hidden': 'true' }, initialeCompte(vue));
  const photo = photoCompte(vue);
  if (!photo) return badge();
  const img = h('img', { class: 'compte-qvn-photo', alt: '', width: 44, height: 44, referrerpolicy: 'no-referrer', src: imageDistante(photo) });
  img.addEventListener('error', () => img.replaceWith(badge()));
  return img;
}

function codeEnGrand(code) {
  return h('strong', { class: 'compte-qvn-code' }, code);
}

// La carte « Compte QVN Studio » des réglages › Connexion.
export function carteCompteQVN(ctx) {
  const corps = h('div', { class: 'compte-qvn-corps' });
  const carte = h('section', { class: 'carte compte-qvn-carte', dataset: { compte: 'chargement' } }, h('h3', null, icone('utilisateur'), h('span', null, 'Compte QVN Studio')), corps);

  const relire = async () => dessiner(await lireVue());
  const puisRelire = async (action) => {
    await agir(action);
    await relire();
  };

  function dessiner(vue) {
    if (!vue) {
      carte.dataset.compte = 'indisponible';
      corps.replaceChildren(h('p', { class: 'compte-qvn-muet' }, 'Compte QVN indisponible pour l’instant.'));
      return;
    }
    const etat = etatCompte(vue);
    carte.dataset.compte = etat;
    if (etat === 'relie') {
      corps.replaceChildren(
        h(
          'div',
          { class: 'compte-qvn-relie' },
          portrait(vue),
          h('div', { class: 'compte-qvn-qui' }, h('strong', null, 'Connecté avec QVN Studio'), h('small', null, ligneCompte(vue))),
          bouton('Se déconnecter', {
            onclick: async () => {
              if ((await essayer(() => api.post('compte-qvn/deconnexion'))) === undefined) return;
              bulle('SOLK n’est plus relié', 'ok');
              await relire();
            },
          }),
        ),
        h(
          'p',
          { class: 'compte-qvn-partage' },
          vue.partage === true
            ? 'QVN Studio voit quand tu es en live : ton pseudo, le nombre de spectateurs, le jeu et les points reçus. Jamais tes messages ni le contenu de ton live.'
            : 'Le compte QVN n’est pas encore prêt à recevoir tes lives : SOLK réessaiera tout seul.',
        ),
      );
      return;
    }
    if (etat === 'attente') {
      corps.replaceChildren(
        h('p', null, 'Ton navigateur s’est ouvert : connecte-toi (Google ou email), puis accepte. Si la page ne s’est pas ouverte, va sur la page ci-dessous et tape ce code :'),
        codeEnGrand(vue.attente.code),
        h('div', { class: 'compte-qvn-boutons' }, bouton('Rouvrir la page', { onclick: () => agir('rouvrir') }), bouton('Annuler', { onclick: () => puisRelire('annuler') })),
      );
      return;
    }
    corps.replaceChildren(
      h('p', null, 'Crée un compte QVN Studio gratuit (avec Google ou un email) et relie-le à SOLK : une minute suffit.'),
      typeof vue.erreur === 'string' && vue.erreur ? h('p', { class: 'compte-qvn-erreur rouge' }, vue.erreur) : null,
      bouton('Créer ou relier mon compte QVN', { classe: 'principal', onclick: () => puisRelire('connexion') }),
    );
  }

  ctx?.sur?.('compte-qvn', (vue) => dessiner(vue && typeof vue === 'object' ? vue : null));
  relire();
  return carte;
}

// Le grand bandeau tant que SOLK n'est pas relié ; vide une fois relié ou sans vue.
export function bandeauCompteQVN(ctx) {
  const zone = h('div', { class: 'bandeau-compte-qvn-zone' });
  let minuteur = null;
  const arreterRelecture = () => {
    clearTimeout(minuteur);
    minuteur = null;
  };

  const relire = async () => dessiner(await lireVue());

  function dessiner(vue) {
    arreterRelecture();
    const etat = vue ? etatCompte(vue) : 'relie';
    if (etat === 'relie') {
      zone.replaceChildren();
      return;
    }
    const action =
      etat === 'attente'
        ? h('div', { class: 'bandeau-action' }, h('span', null, 'Ton navigateur s’est ouvert : connecte-toi, puis accepte. Code :'), codeEnGrand(vue.attente.code), bouton('Rouvrir la page', { onclick: () => agir('rouvrir') }))
        : h(
            'div',
            { class: 'bandeau-action' },
            bouton('Créer mon compte QVN (gratuit)', {
              classe: 'principal',
              onclick: async () => {
                await agir('connexion');
                await relire();
              },
            }),
          );
    zone.replaceChildren(
      h(
        'section',
        { class: 'bandeau-obligatoire bandeau-compte-qvn', dataset: { compte: etat } },
        h('span', { class: 'bandeau-etiquette' }, 'Étape obligatoire'),
        h('h2', null, 'Crée ton compte QVN Studio pour profiter de SOLK'),
        h('p', null, 'Gratuit, avec Google ou un email, en 1 minute'),
        action,
      ),
    );
    // Pendant la liaison, relu toutes les 3 s tant qu'il est à l'écran : il part seul une fois relié.
    if (etat === 'attente')
      minuteur = setTimeout(() => {
        if (zone.isConnected) relire();
      }, RELECTURE_MS);
  }

  ctx?.sur?.('compte-qvn', (vue) => dessiner(vue && typeof vue === 'object' ? vue : null));
  ctx?.nettoyer?.(arreterRelecture);
  relire();
  return zone;
}

// Le grand bandeau tant qu'aucune clé Euler Stream n'est enregistrée ; vide sinon ou sans réponse.
export function bandeauCleEuler() {
  const zone = h('div', { class: 'bandeau-cle-euler-zone' });
  api.get('connexion').then(
    (v) => {
      zone.dataset.lu = 'oui';
      if (!v || typeof v !== 'object' || v.cleEnregistree === true) return;
      zone.replaceChildren(
        h(
          'section',
          { class: 'bandeau-obligatoire bandeau-cle-euler' },
          h('span', { class: 'bandeau-etiquette' }, 'Obligatoire'),
          h('h2', null, 'Ajoute ta clé Euler Stream pour brancher ton live'),
          h('p', null, 'Gratuite, en 1 minute sur le site d’Euler Stream'),
          h('p', null, 'Sans elle, SOLK ne lit pas ton live'),
          h(
            'div',
            { class: 'bandeau-action' },
            bouton('Ajouter ma clé', {
              classe: 'principal',
              onclick: () => {
                location.hash = '#/reglages/connexion';
              },
            }),
          ),
        ),
      );
    },
    () => {
      zone.dataset.lu = 'oui';
    },
  );
  return zone;
}
