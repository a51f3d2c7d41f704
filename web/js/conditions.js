// Conditions d'utilisation à accepter une fois par version, page « À propos
// et règles » des réglages, et les pages du site de l'éditeur.

import { api } from './api.js';
import { BIBLIOTHEQUES, LICENCES, POLICES } from './licences-donnees.js';
import { logoNoyau } from './noyau.js';
import { bouton, essayer, fenetre, h, icone } from './ui.js';

export const VERSION_CONDITIONS = '2026-10-30';
// Le site de l'éditeur (accepté par /api/ouvrir).
export const SITE_EDITEUR = 'https://qvn-studio.com/';

export function ouvrirSite(chemin) {
  return essayer(() => api.post('ouvrir', { url: SITE_EDITEUR + String(chemin ?? '').replace(/^\//, '') }));
}

const REGLES = [
  ['tiktok', 'SOLK lit ton live TikTok par Euler Stream, avec ta propre clé. Il n’est lié ni à TikTok ni à Euler Stream : les règles de TikTok s’appliquent toujours.'],
  ['pieces', 'Tout se compte en points, jamais en argent.'],
  ['musique', 'Tu dois avoir le droit d’utiliser les sons, les images et les vidéos que tu diffuses.'],
  ['bouclier', 'Tu es responsable de ce que font tes règles (touches, programmes, jeux, webhooks) et de ce que montre ton live.'],
  ['personne', 'Les pseudos, photos et cadeaux de tes spectateurs restent sur ce PC : ne les partage pas, et oublie un spectateur qui le demande (depuis sa fiche).'],
];

const listeRegles = () => h('ul', { class: 'regles-bref' }, REGLES.map(([ico, texte]) => h('li', null, h('span', { class: 'regle-icone' }, icone(ico)), h('span', null, texte))));

let ouverte = false;

// La fenêtre des conditions, tant que la version acceptée n'est pas celle-ci.
export function accepterConditions(etat) {
  if (ouverte || etat?.reglages?.conditions?.acceptees === VERSION_CONDITIONS) return;
  ouverte = true;
  let acceptee = false;
  const f = fenetre({
    titre: 'Bienvenue dans SOLK',
    taille: 'moyenne',
    corps: [
      h('p', null, 'Avant de commencer, l’essentiel en quelques lignes :'),
      listeRegles(),
      h(
        'p',
        { class: 'liens-conditions' },
        bouton('Conditions d’utilisation', { classe: 'petit', icone: 'lien', onclick: () => ouvrirSite('conditions') }),
        bouton('Politique de confidentialité', { classe: 'petit', icone: 'lien', onclick: () => ouvrirSite('confidentialite') }),
      ),
    ],
    boutons: [
      bouton('J’accepte', {
        classe: 'principal',
        onclick: async () => {
          const conditions = { acceptees: VERSION_CONDITIONS, quand: Date.now() };
          const r = await essayer(() => api.put('reglages', { conditions }));
          if (r === undefined) return;
          etat.reglages = { ...(etat.reglages || {}), conditions };
          acceptee = true;
          f.fermer();
        },
      }),
    ],
    surFermer: () => {
      ouverte = false;
      // Fermée sans accepter : elle revient.
      if (!acceptee) setTimeout(() => accepterConditions(etat), 250);
    },
  });
}

async function montrerLicence(titre, fichier) {
  let texte;
  try {
    const r = await fetch('/licences/' + encodeURIComponent(fichier));
    if (!r.ok) throw new Error(String(r.status));
    texte = await r.text();
  } catch {
    texte = null;
  }
  const f = fenetre({
    titre,
    taille: 'grande',
    corps: texte === null ? h('p', { class: 'vide' }, 'Texte introuvable.') : h('pre', { class: 'texte-licence' }, texte),
    boutons: [bouton('Fermer', { onclick: () => f.fermer() })],
  });
}

export async function pageApropos(conteneur) {
  const ping = await api.get('ping').catch(() => null);
  const parLicence = Object.entries(LICENCES).map(([cle, l]) => {
    const familles = POLICES.filter((p) => p.l === cle);
    return h(
      'details',
      { class: 'apropos-licence', dataset: { licence: cle } },
      h('summary', null, `${l.nom} · ${familles.length} famille${familles.length > 1 ? 's' : ''}`),
      familles.length ? h('ul', null, familles.map((p) => h('li', null, h('strong', null, p.n), h('span', null, ' — ' + p.c)))) : h('p', { class: 'vide' }, 'Aucune police sous cette licence.'),
      bouton('Lire le texte de la licence', { classe: 'petit', onclick: () => montrerLicence(l.nom, l.fichier) }),
    );
  });
  conteneur.append(
    h(
      'section',
      { class: 'carte apropos-tete' },
      logoNoyau('apropos-logo'),
      h(
        'div',
        null,
        h('h2', null, 'SOLK'),
        h('p', { class: 'apropos-version' }, ping?.version ? 'Version ' + ping.version : 'Version inconnue'),
        h('p', null, 'SOLK anime ton live TikTok : règles, overlays et jeux. Il n’est affilié ni à TikTok, ni à Euler Stream, ni à MyInstants.'),
      ),
    ),
    h('section', { class: 'carte' }, h('h3', null, 'Les règles en bref'), listeRegles(), bouton('Lire les conditions d’utilisation', { icone: 'lien', onclick: () => ouvrirSite('conditions') })),
    h(
      'section',
      { class: 'carte' },
      h('h3', null, 'Tes données'),
      h(
        'ul',
        { class: 'apropos-donnees' },
        h('li', null, 'Tout reste sur ce PC ; ta clé Euler Stream y est gardée chiffrée.'),
        h('li', null, 'Pour lire ton live, SOLK parle à Euler Stream avec ta clé et ton pseudo TikTok.'),
        h('li', null, 'Une recherche de sons demande à MyInstants les sons qui correspondent.'),
        h('li', null, 'SOLK demande au site de QVN Studio si une nouvelle version existe ; lié à ton compte (c’est facultatif), il lui envoie l’état de ton live.'),
      ),
      h(
        'div',
        { class: 'apropos-boutons' },
        bouton('Politique de confidentialité', { icone: 'lien', onclick: () => ouvrirSite('confidentialite') }),
        bouton('Mentions légales', { icone: 'lien', onclick: () => ouvrirSite('mentions-legales') }),
      ),
    ),
    h(
      'section',
      { class: 'carte' },
      h('h3', null, 'Licences'),
      h('p', null, `${POLICES.length} famille${POLICES.length > 1 ? 's' : ''} de polices livrée${POLICES.length > 1 ? 's' : ''} avec SOLK.`),
      parLicence,
      h(
        'details',
        { class: 'apropos-licence', dataset: { licence: 'bibliotheques' } },
        h('summary', null, 'Bibliothèques'),
        h(
          'ul',
          null,
          BIBLIOTHEQUES.map((b) =>
            h(
              'li',
              null,
              h('strong', null, b.n),
              h('span', null, ` · ${b.type} — ${b.c} `),
              h('a', { href: '#', class: 'lien-licence', onclick: (e) => (e.preventDefault(), montrerLicence(b.n, b.l)) }, 'Lire la licence'),
            ),
          ),
        ),
      ),
    ),
  );
}
