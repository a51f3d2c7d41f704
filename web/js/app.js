// Coque de l'application : barre du haut et capsule du live, menu de gauche,
// routeur, panneau « Le direct » et son testeur, palette, thèmes, raccourcis,
// fenêtre des nouveautés. Les pages sont des modules js/pages/<fichier>.js.

import { api, brancherFlux, catalogueCadeaux, imageDistante, sur } from './api.js';
import { ligneEvenement, ligneReaction, resumeReaction } from './commun.js';
import { brancherNotifsEvenements } from './evenements.js';
import { boutonCanal } from './canal.js';
import { clocheSteam } from './steam-maj.js';
import { accepterConditions } from './conditions.js';
import { jouerIntro } from './intro.js';
import { ouvrirTuto } from './tuto.js';
import { logoNoyau } from './noyau.js';
import { demarrerSynchroPlanches } from './overlay-scene.js';
import { chargerJeux } from './jeux.js';
import { COULEUR_REGLAGES, ESPACES, espaceDe, estReglages, filtrerPalette, pageDeMenu, PAGES_REGLAGES, Routeur } from './routeur.js';
import { avatar, bouton, boutonIcone, bulle, demander, essayer, fenetre, fmt, h, icone, menu } from './ui.js';
import { sansAccents } from '../overlay/lib/cles.js';
import { ecrireLocal, lireLocal } from './stockage.js';

const W = window;
const racine = document.documentElement;

export const etat = { connexion: null, live: null, sceneActive: '', scenes: [], reglages: {}, page: null, nettoyer: [] };
W.KYV = etat;

const stockage = { lire: (k) => lireLocal(k), ecrire: ecrireLocal };

// --- Bus local ---------------------------------------------------------------------

const busLocal = new Map();
export function surLocal(type, f) {
  if (!busLocal.has(type)) busLocal.set(type, new Set());
  busLocal.get(type).add(f);
  return () => busLocal.get(type)?.delete(f);
}
export function emettreLocal(type, d) {
  for (const f of [...(busLocal.get(type) || [])]) {
    try {
      f(d);
    } catch (e) {
      console.error('bus local', type, e);
    }
  }
}

// --- Apparence ----------------------------------------------------------------------

const THEMES = ['lagon', 'braise', 'emeraude', 'minuit', 'varda'];

export function appliquerApparence(reglages = etat.reglages) {
  const a = reglages?.apparence || {};
  racine.classList.toggle('reduit', Boolean(a.reduite));
  for (const t of THEMES) racine.classList.toggle('theme-' + t, a.theme === t);
  if (a.theme === 'varda') document.fonts?.ready?.then(() => placerCurseur());
}
document.addEventListener('visibilitychange', () => racine.classList.toggle('cache', document.hidden));

// --- Éléments fixes -----------------------------------------------------------------

const el = {};

function construireCadre() {
  el.barre = document.getElementById('barre');
  el.sousBarre = document.getElementById('sous-barre');
  el.zone = document.getElementById('zone-page');
  el.panneau = document.getElementById('panneau-direct');
}

// --- Barre du haut et capsule --------------------------------------------------------

const LIBELLES_ETAT = { hors: 'Hors ligne', connexion: 'Connexion…', attente: 'Attente du live', direct: 'En direct', erreur: 'Problème' };

const etatConnexion = () => {
  const e = etat.connexion?.etat;
  return e in LIBELLES_ETAT ? e : 'hors';
};

function libelleEtat() {
  const e = etatConnexion();
  if (e === 'connexion' && String(etat.connexion?.message || '').startsWith('Ton live démarre')) return 'Le live démarre…';
  return LIBELLES_ETAT[e];
}

const pseudoActuel = () => etat.connexion?.pseudo || etat.reglages?.connexion?.pseudo || '';

function profilRetenu() {
  try {
    return JSON.parse(stockage.lire('kyv-profil-tiktok') || 'null');
  } catch {
    return null;
  }
}

function nomAffiche() {
  const p = profilRetenu();
  const pseudo = pseudoActuel();
  if (p?.nom && pseudo && p.pseudo === pseudo) return p.nom;
  return pseudo ? '@' + pseudo : 'Ton live';
}

function photoAffichee() {
  const hote = etat.connexion?.hote;
  if (hote?.photo) return imageDistante(hote.photo);
  const p = profilRetenu();
  if (p?.photo && p.pseudo === pseudoActuel()) return imageDistante(p.photo);
  return '';
}

function construireBarre() {
  const onglets = ESPACES.filter((e) => e.id !== 'direct').map((e) =>
    h('a', { class: 'onglet-espace', href: '#/' + e.pages[0].id, dataset: { espace: e.id }, style: { '--espace-onglet': e.couleur } }, icone(e.icone), h('span', null, e.label)),
  );
  el.curseur = h('span', { class: 'curseur-espace', 'aria-hidden': 'true' });
  el.onglets = h('nav', { class: 'onglets-espaces' }, onglets, el.curseur);
  el.alerteCle = h(
    'a',
    { class: 'alerte-cle', href: '#/reglages/connexion', title: 'Ta clé Euler Stream est obligatoire pour lire ton live', hidden: true },
    icone('cle'),
    h('span', null, 'Ajoute ta clé Euler Stream'),
  );
  el.boutonPanneau = h(
    'button',
    { type: 'button', class: 'btn-icone bouton-panneau', title: 'Le direct (D)', 'aria-label': 'Le direct', onclick: () => basculerDirect() },
    icone('panneau'),
    h('span', { class: 'point-direct', hidden: true }),
  );
  el.capsule = h('div', { class: 'capsule' });
  const admin = W.KYV_EDITION === 'admin';
  el.barre.replaceChildren(
    h('span', { class: 'decor-varda', 'aria-hidden': 'true' }, h('span'), h('span'), h('span')),
    h('a', { class: 'logo', href: '#/accueil', title: 'Tableau de bord' }, logoNoyau('logo-barre'), h('span', { class: 'logo-mot' }, 'SOLK'), admin ? h('span', { class: 'badge-admin' }, 'ADMIN') : null),
    el.onglets,
    h('span', { class: 'remplissage' }),
    boutonCanal(),
    el.alerteCle,
    el.boutonPanneau,
    el.capsule,
    clocheSteam(),
    boutonIcone('tuto', 'Le tuto en vidéo', () => ouvrirTuto(), 'bouton-tuto'),
    h('a', { class: 'btn-icone lien-reglages', href: '#/reglages/connexion', title: 'Réglages', 'aria-label': 'Réglages' }, icone('reglages')),
  );
}

function dessinerCapsule() {
  const e = etatConnexion();
  const photo = photoAffichee();
  const enDirect = e === 'direct';
  const scene = etat.scenes.find((s) => s.id === etat.sceneActive);
  const boutonEtat = h(
    'button',
    { type: 'button', class: 'capsule-etat', onclick: (ev) => menuEtat(ev.currentTarget) },
    photo ? h('img', { class: 'capsule-photo', src: photo, alt: '' }) : h('span', { class: 'capsule-photo sans' }, icone('utilisateur')),
    h('span', { class: 'capsule-textes' }, h('span', { class: 'capsule-nom' }, nomAffiche()), h('span', { class: 'capsule-libelle' }, h('span', { class: 'pastille-etat' }), libelleEtat(), enDirect ? ` · ${fmt.court(etat.connexion?.spectateurs || 0)}` : null)),
  );
  const jouer = e === 'hors' || e === 'erreur' ? boutonIcone('lecture', 'Se connecter au live', () => seConnecter(), 'capsule-jouer') : null;
  const boutonScene = h(
    'button',
    { type: 'button', class: 'capsule-scene', onclick: (ev) => menuScenes(ev.currentTarget) },
    scene?.image ? h('img', { class: 'capsule-scene-img', src: imageDistante(scene.image), alt: '' }) : icone('scene'),
    h('span', null, scene ? scene.nom : etat.scenes.length ? 'Choisir une scène' : 'Créer une scène'),
  );
  el.capsule.className = 'capsule etat-' + e;
  el.capsule.replaceChildren(boutonEtat, jouer, boutonScene);
  el.alerteCle.hidden = !(etat.connexion && !etat.connexion.cleSource);
  el.boutonPanneau.querySelector('.point-direct').hidden = !enDirect;
}

function menuEtat(ancre) {
  const e = etatConnexion();
  const message = etat.connexion?.message;
  menu(ancre, [
    e === 'hors' || e === 'erreur'
      ? { label: 'Se connecter au live', icone: 'lecture', action: () => seConnecter() }
      : { label: 'Se déconnecter', icone: 'stop', action: () => essayer(() => api.del('connexion'), 'Déconnecté') },
    { label: 'Réglages de connexion', icone: 'reglages', action: () => (location.hash = '#/reglages/connexion') },
    message ? '-' : null,
    message ? { label: message, icone: 'info' } : null,
  ]);
}

function menuScenes(ancre) {
  if (!etat.scenes.length) {
    location.hash = '#/scenes';
    return;
  }
  menu(ancre, [
    ...etat.scenes.map((s) => ({
      label: `${s.id === etat.sceneActive ? '● ' : ''}${s.nom} (${s.actives ?? s.regles ?? 0})`,
      icone: 'scene',
      action: () => activerScene(s),
    })),
    '-',
    { label: 'Gérer les scènes', icone: 'reglages', action: () => (location.hash = '#/scenes') },
  ]);
}

async function activerScene(s) {
  const r = await essayer(() => api.post(`scenes/${encodeURIComponent(s.id)}/activer`));
  if (r === undefined) return;
  etat.sceneActive = s.id;
  bulle('Scène active : ' + s.nom);
  dessinerCapsule();
  dessinerProfil();
  emettreLocal('scene-active', s.id);
}

export async function seConnecter() {
  if (!etat.reglages?.connexion?.pseudo) {
    location.hash = '#/reglages/connexion';
    return;
  }
  const r = await essayer(() => api.post('connexion', {}));
  if (r && r.cleEnregistree === false) location.hash = '#/reglages/connexion';
}

// --- Profil TikTok ----------------------------------------------------------------------

async function chargerProfil() {
  const r = await api.get('profil-tiktok').catch(() => null);
  if (!r || !r.pseudo) return;
  const ancien = profilRetenu();
  const meme = ancien && ancien.pseudo === r.pseudo;
  const nouveau = { pseudo: r.pseudo, nom: r.nom || (meme ? ancien.nom : ''), photo: r.photo || (meme ? ancien.photo : '') };
  if (!meme || nouveau.nom !== ancien.nom || nouveau.photo !== ancien.photo) stockage.ecrire('kyv-profil-tiktok', JSON.stringify(nouveau));
  dessinerCapsule();
  dessinerProfil();
}

// --- Scènes ------------------------------------------------------------------------------

export async function chargerScenes() {
  const l = await api.get('scenes').catch(() => null);
  etat.scenes = Array.isArray(l) ? l : Array.isArray(l?.scenes) ? l.scenes : [];
  dessinerCapsule();
  dessinerProfil();
  return etat.scenes;
}

// --- Panneau « Le direct » ----------------------------------------------------------------

const MAX_LIGNES = 120;
const compteurs = { spectateurs: null };
let ongletDirect = stockage.lire('kyv-onglet-direct') || 'live';
let multiplicateur = 1;

function construirePanneau() {
  el.profil = h('div', { class: 'direct-profil' });
  el.compteurs = h('div', { class: 'direct-compteurs' });
  el.fluxLive = h('div', { class: 'direct-flux', dataset: { flux: 'live' } });
  el.fluxActions = h('div', { class: 'direct-flux', dataset: { flux: 'actions' } });
  el.testeur = h('div', { class: 'direct-testeur' });
  el.ongletsDirect = h(
    'div',
    { class: 'direct-onglets', role: 'tablist' },
    [
      ['live', 'Le live'],
      ['actions', 'Actions'],
      ['tester', 'Tester'],
    ].map(([id, label]) => h('button', { type: 'button', role: 'tab', class: 'direct-onglet', dataset: { onglet: id }, onclick: () => choisirOnglet(id) }, label)),
  );
  el.panneau.replaceChildren(
    h('header', { class: 'direct-tete' }, h('h2', null, icone('live'), 'Le direct'), boutonIcone('croix', 'Fermer le panneau', () => basculerDirect(false))),
    el.profil,
    el.compteurs,
    el.ongletsDirect,
    h('div', { class: 'direct-contenu' }, el.fluxLive, el.fluxActions, el.testeur),
  );
  el.fluxLive.append(h('p', { class: 'direct-vide' }, 'Les événements du live arrivent ici.'));
  el.fluxActions.append(h('p', { class: 'direct-vide' }, 'Ce que font tes règles arrive ici.'));
  construireTesteur();
  choisirOnglet(ongletDirect);
}

function choisirOnglet(id) {
  if (!['live', 'actions', 'tester'].includes(id)) id = 'live';
  ongletDirect = id;
  stockage.ecrire('kyv-onglet-direct', id);
  for (const b of el.ongletsDirect.children) b.classList.toggle('actif', b.dataset.onglet === id);
  el.fluxLive.hidden = id !== 'live';
  el.fluxActions.hidden = id !== 'actions';
  el.testeur.hidden = id !== 'tester';
}

function dessinerProfil() {
  if (!el.profil) return;
  const e = etatConnexion();
  const photo = photoAffichee();
  const scene = etat.scenes.find((s) => s.id === etat.sceneActive);
  const pseudo = pseudoActuel();
  el.profil.replaceChildren(
    photo ? h('img', { class: 'direct-photo', src: photo, alt: '' }) : avatar('', nomAffiche(), 48),
    h(
      'div',
      { class: 'direct-identite' },
      h('strong', null, nomAffiche()),
      pseudo ? h('span', { class: 'direct-pseudo' }, '@' + pseudo) : null,
      h('span', { class: 'pilule-etat etat-' + e }, libelleEtat()),
    ),
    h('button', { type: 'button', class: 'direct-scene', onclick: (ev) => menuScenes(ev.currentTarget) }, icone('scene'), h('span', null, scene ? scene.nom : etat.scenes.length ? 'Choisir une scène' : 'Créer une scène')),
  );
}

function dessinerCompteurs(bosses = []) {
  if (!el.compteurs) return;
  const live = etat.live;
  const tiret = '—';
  const valeurs = [
    ['spectateurs', 'Spectateurs', compteurs.spectateurs === null ? tiret : fmt.court(compteurs.spectateurs), 'spectateurs'],
    ['points', 'Pièces', live ? fmt.court(live.points || 0) : tiret, 'pieces'],
    ['follows', 'Follows', live ? fmt.court(live.follows || 0) : tiret, 'follow'],
    ['likes', 'Likes', live ? fmt.court(live.likes || 0) : tiret, 'coeur'],
  ];
  el.compteurs.replaceChildren(
    valeurs.map(([id, label, v, ico]) =>
      h('div', { class: 'compteur' + (bosses.includes(id) ? ' bosse' : ''), dataset: { compteur: id } }, icone(ico), h('span', { class: 'compteur-valeur' }, v), h('span', { class: 'compteur-label' }, label)),
    ),
  );
}

function ajouterLigne(flux, ligne) {
  flux.querySelector('.direct-vide')?.remove();
  flux.prepend(ligne);
  while (flux.children.length > MAX_LIGNES) flux.lastElementChild.remove();
}

function poserDirect(v) {
  racine.classList.toggle('direct-ouvert', v);
  el.boutonPanneau?.classList.toggle('actif', v);
}

export function basculerDirect(ouvert) {
  const v = typeof ouvert === 'boolean' ? ouvert : !racine.classList.contains('direct-ouvert');
  poserDirect(v);
  stockage.ecrire('kyv-direct', v ? '1' : '0');
}

// --- Testeur d'événements ---------------------------------------------------------------

const POPULAIRES = ['Rose', 'TikTok', 'GG', 'Heart Me', 'Finger Heart', 'Ice Cream Cone', 'Doughnut', 'Hat and Mustache', 'Perfume', 'Confetti', 'Sunglasses', 'Corgi', 'Money Gun', 'Galaxy', 'Lion', 'Swan', 'Train', 'Fireworks', 'Cap', 'Rosa'];

// Au plus 25 : les 15 derniers reçus avec une image, puis les populaires trouvés.
export function cadeauxTesteur(liste) {
  const avecImage = (Array.isArray(liste) ? liste : []).filter((c) => c && c.img);
  const choisis = avecImage
    .filter((c) => Number(c.recu) > 0)
    .sort((a, b) => b.recu - a.recu)
    .slice(0, 15);
  const pris = new Set(choisis);
  for (const nom of POPULAIRES) {
    if (choisis.length >= 25) break;
    const n = nom.toLowerCase();
    const c = avecImage.find((x) => !pris.has(x) && ((x.en || '').toLowerCase() === n || (x.nom || '').toLowerCase() === n));
    if (c) {
      choisis.push(c);
      pris.add(c);
    }
  }
  return choisis.slice(0, 25);
}

const simuler = (corps) => essayer(() => api.post('simuler', corps));

function construireTesteur() {
  const mult = h(
    'div',
    { class: 'choix testeur-mult', role: 'group', 'aria-label': 'Multiplicateur' },
    [1, 5, 10, 50].map((m) =>
      h(
        'button',
        {
          type: 'button',
          class: 'choix-btn' + (m === multiplicateur ? ' actif' : ''),
          dataset: { mult: String(m) },
          onclick: (e) => {
            multiplicateur = m;
            for (const b of mult.children) b.classList.toggle('actif', b === e.currentTarget);
          },
        },
        '×' + m,
      ),
    ),
  );
  const evts = [
    ['Follow', 'follow', () => ({ type: 'follow' })],
    ['Likes', 'coeur', () => ({ type: 'like', likes: { count: 15 * multiplicateur, total: 1000 } })],
    ['Message', 'chat', null],
    ['Partage', 'share', () => ({ type: 'share' })],
    ['Arrivée', 'personne', () => ({ type: 'join' })],
    ['Abonné', 'etoile', () => ({ type: 'subscribe' })],
    ['Super fan', 'superfan', () => ({ type: 'superfan' })],
    ['Niveau', 'niveau', () => ({ type: 'levelup', levelup: { avant: 9, apres: 10 } })],
  ].map(([label, ico, corps]) =>
    bouton(label, {
      icone: ico,
      classe: 'testeur-btn',
      onclick: async () => {
        if (corps) return simuler(corps());
        const texte = await demander('Message du chat', 'Message', '!roue');
        if (texte !== null) simuler({ type: 'chat', comment: texte });
      },
    }),
  );
  const cadeaux = h('div', { class: 'testeur-cadeaux' });
  el.testeur.replaceChildren(
    h('p', { class: 'testeur-aide' }, 'De faux événements, pour voir ce que font tes règles sans être en live.'),
    h('div', { class: 'testeur-ligne' }, h('span', null, 'Multiplier'), mult),
    h('div', { class: 'testeur-evts' }, evts),
    h('h3', null, 'Cadeaux'),
    cadeaux,
  );
  catalogueCadeaux().then((liste) => {
    cadeaux.replaceChildren(
      cadeauxTesteur(liste).map((c) =>
        h(
          'button',
          {
            type: 'button',
            class: 'testeur-cadeau',
            title: c.nom || c.en,
            dataset: { cadeau: c.en || c.nom },
            onclick: () => simuler({ type: 'gift', gift: { id: Number(c.id) || 0, name: c.en || c.nom, img: c.img, coins: Number(c.coins) || 0, count: multiplicateur } }),
          },
          h('img', { src: imageDistante(c.img), alt: '' }),
          h('span', null, c.nom || c.en),
          h('small', null, fmt.nombre(c.coins)),
        ),
      ),
    );
  });
}

export function ouvrirTesteur() {
  basculerDirect(true);
  if (etat.page !== 'accueil') location.hash = '#/accueil';
  choisirOnglet('tester');
}
W.KYV_ouvrirTesteur = ouvrirTesteur;

// --- Messages du flux -------------------------------------------------------------------

function surEtat(d) {
  if (!d || typeof d !== 'object') return;
  etat.connexion = d.connexion ?? etat.connexion;
  etat.live = d.live ?? null;
  if (typeof d.sceneActive === 'string' && d.sceneActive !== etat.sceneActive) {
    etat.sceneActive = d.sceneActive;
    emettreLocal('scene-active', d.sceneActive);
  }
  if (etatConnexion() === 'direct' && Number.isFinite(Number(etat.connexion?.spectateurs))) compteurs.spectateurs = Number(etat.connexion.spectateurs);
  dessinerCapsule();
  dessinerProfil();
  dessinerCompteurs();
}

function surEvt(e) {
  if (!e || typeof e !== 'object') return;
  const bosses = [];
  if (e.type === 'viewers') {
    compteurs.spectateurs = Number(e.viewers) || 0;
    bosses.push('spectateurs');
  }
  const l = etat.live;
  if (l && !e.test) {
    if (e.type === 'gift' && e.gift) {
      l.points = (l.points || 0) + (Number(e.gift.coins) || 0) * (Number(e.gift.count) || 0);
      l.cadeaux = (l.cadeaux || 0) + (Number(e.gift.count) || 0);
      bosses.push('points');
    } else if (e.type === 'follow') {
      l.follows = (l.follows || 0) + 1;
      bosses.push('follows');
    } else if (e.type === 'like') {
      l.likes = (l.likes || 0) + (Number(e.likes?.count) || 0);
      bosses.push('likes');
    }
  }
  dessinerCompteurs(bosses);
  if (e.type !== 'viewers' && e.type !== 'join') ajouterLigne(el.fluxLive, ligneEvenement(e));
}

// --- Menu de gauche et routeur -------------------------------------------------------------

function placerCurseur() {
  const actif = el.onglets?.querySelector('.onglet-espace.actif');
  if (!actif) {
    el.curseur.style.opacity = '0';
    return;
  }
  const r = actif.getBoundingClientRect();
  const p = el.onglets.getBoundingClientRect();
  el.curseur.style.opacity = '1';
  el.curseur.style.transform = `translateX(${r.left - p.left}px)`;
  el.curseur.style.width = r.width + 'px';
}

function dessinerSousBarre(id, args) {
  const espace = espaceDe(id);
  const reglages = estReglages(id);
  const pages = reglages ? PAGES_REGLAGES : espace?.pages || [];
  const courant = id === 'reglages' ? 'reglages/' + (args[0] || 'connexion') : pageDeMenu(id);
  racine.style.setProperty('--espace', reglages ? COULEUR_REGLAGES : espace?.couleur || ESPACES[0].couleur);
  racine.dataset.espace = reglages ? 'reglages' : espace?.id || 'direct';
  racine.classList.toggle('sans-menu', pages.length < 2);
  racine.classList.toggle('hors-accueil', id !== 'accueil');
  el.sousBarre.replaceChildren(
    pages.length < 2
      ? null
      : [
          h('div', { class: 'sous-titre' }, h('strong', null, reglages ? 'Réglages' : espace.label), reglages ? null : h('span', null, espace.sousTitre)),
          pages.map((p) => h('a', { class: 'lien-page' + (p.id === courant ? ' actif' : ''), href: '#/' + p.id, 'aria-current': p.id === courant ? 'page' : null }, icone(p.icone), h('span', null, p.label))),
        ],
  );
  for (const o of el.onglets.querySelectorAll('.onglet-espace')) o.classList.toggle('actif', !reglages && o.dataset.espace === espace?.id);
  placerCurseur();
}

function vueErreur(conteneur, titre, erreur) {
  conteneur.replaceChildren(
    h('div', { class: 'page-erreur' }, icone('alerte'), h('h2', null, titre), h('p', { class: 'page-erreur-detail' }, String(erreur?.message || erreur || '')), etat.page === 'accueil' ? null : bouton('Retour au tableau de bord', { onclick: () => (location.hash = '#/accueil') })),
  );
}

const routeur = new Routeur({
  charger: (fichier) => import(`./pages/${fichier}.js`),
  vue: {
    quitter(page) {
      for (const f of etat.nettoyer.splice(0)) {
        try {
          f();
        } catch (e) {
          console.error('nettoyage', e);
        }
      }
      try {
        page?.quitter?.();
      } catch (e) {
        console.error('quitter', e);
      }
    },
    preparer(id, args) {
      etat.page = id;
      dessinerSousBarre(id, args);
    },
    conteneur() {
      const c = h('div', { class: 'page' });
      el.zone.replaceChildren(c);
      el.zone.scrollTop = 0;
      return c;
    },
    contexte(id) {
      return {
        sur: (type, f) => {
          const off = sur(type, f);
          etat.nettoyer.push(off);
          return off;
        },
        surLocal: (type, f) => {
          const off = surLocal(type, f);
          etat.nettoyer.push(off);
          return off;
        },
        nettoyer: (f) => etat.nettoyer.push(f),
        etat,
        chargerScenes,
        route: id,
      };
    },
    echec: vueErreur,
  },
});

// --- Palette -----------------------------------------------------------------------------

let paletteOuverte = null;

async function entreesPalette() {
  const e = [];
  for (const esp of ESPACES) for (const p of esp.pages) e.push({ groupe: 'Pages', titre: p.label, sous: esp.label, icone: p.icone, aller: '#/' + p.id });
  for (const p of PAGES_REGLAGES) e.push({ groupe: 'Pages', titre: p.label, sous: 'Réglages', icone: p.icone, aller: '#/' + p.id });
  e.push(
    { groupe: 'Actions', titre: 'Se connecter au live', icone: 'lecture', faire: seConnecter },
    { groupe: 'Actions', titre: 'Tester (faux cadeaux, follows…)', icone: 'eclair', faire: ouvrirTesteur },
    { groupe: 'Actions', titre: 'Nouvel overlay (galerie)', icone: 'overlay', aller: '#/galerie' },
    { groupe: 'Actions', titre: 'Nouvelle scène', icone: 'ajouter', aller: '#/scenes' },
    { groupe: 'Actions', titre: 'Sauvegarder maintenant', icone: 'sauvegarde', faire: () => essayer(() => api.post('sauvegarde'), 'Sauvegarde faite') },
  );
  for (const s of etat.scenes) {
    const active = s.id === etat.sceneActive;
    e.push({ groupe: 'Scènes', titre: s.nom, sous: `${s.regles ?? 0} règle${(s.regles ?? 0) > 1 ? 's' : ''}${active ? ' · active' : ''}`, icone: 'scene', aller: '#/scene/' + encodeURIComponent(s.id) });
    if (!active) e.push({ groupe: 'Actions', titre: 'Rendre active : ' + s.nom, icone: 'check', cachee: true, faire: () => activerScene(s) });
  }
  return e;
}

export async function ouvrirPalette() {
  if (paletteOuverte) return;
  let entrees = await entreesPalette();
  let choisi = 0;
  let vues = [];
  const q = h('input', { type: 'search', class: 'palette-saisie', placeholder: 'Aller à… (pages, scènes, actions)', 'aria-label': 'Rechercher' });
  const liste = h('div', { class: 'palette-liste', role: 'listbox' });
  const executer = (x) => {
    fermer();
    if (x.aller) location.hash = x.aller;
    else x.faire?.();
  };
  const dessiner = () => {
    vues = filtrerPalette(entrees, q.value, { plier: sansAccents });
    choisi = Math.min(choisi, Math.max(0, vues.length - 1));
    let groupe = null;
    const lignes = [];
    vues.forEach((x, i) => {
      if (x.groupe !== groupe) lignes.push(h('div', { class: 'palette-groupe' }, x.groupe));
      groupe = x.groupe;
      lignes.push(
        h(
          'button',
          { type: 'button', role: 'option', class: 'palette-entree' + (i === choisi ? ' actif' : ''), onmousemove: () => choisi !== i && ((choisi = i), dessiner()), onclick: () => executer(x) },
          icone(x.icone || 'fleche'),
          h('span', { class: 'palette-titre' }, x.titre),
          x.sous ? h('small', null, x.sous) : null,
        ),
      );
    });
    if (!vues.length) lignes.push(h('p', { class: 'palette-rien' }, 'Rien trouvé'));
    liste.replaceChildren(...lignes);
    liste.querySelector('.actif')?.scrollIntoView?.({ block: 'nearest' });
  };
  q.addEventListener('input', () => {
    choisi = 0;
    dessiner();
  });
  q.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (vues.length) choisi = (choisi + (e.key === 'ArrowDown' ? 1 : vues.length - 1)) % vues.length;
      dessiner();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (vues[choisi]) executer(vues[choisi]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      fermer();
    }
  });
  const boite = h('div', { class: 'palette', role: 'dialog', 'aria-label': 'Recherche rapide' }, h('div', { class: 'palette-tete' }, icone('chercher'), q), liste);
  const voile = h('div', { class: 'voile voile-palette' }, boite);
  voile.addEventListener('mousedown', (e) => {
    if (e.target === voile) fermer();
  });
  const fermer = () => {
    voile.remove();
    paletteOuverte = null;
  };
  paletteOuverte = fermer;
  document.body.append(voile);
  dessiner();
  q.focus();
  // Overlays et jeux s'ajoutent quand leurs listes répondent.
  const ajouter = (groupe, icone, l, vers) => {
    for (const x of l) entrees.push({ groupe, titre: x.nom || x.id, sous: x.type || '', icone, cachee: true, aller: vers(x) });
    if (paletteOuverte === fermer) dessiner();
  };
  api
    .get('overlays')
    .then((l) => ajouter('Overlays', 'overlay', Array.isArray(l) ? l : l?.overlays || [], (o) => '#/overlay/' + encodeURIComponent(o.id)))
    .catch(() => {});
  api
    .get('jeux')
    .then((l) => ajouter('Jeux', 'manette', Array.isArray(l) ? l : l?.jeux || [], () => '#/jeux'))
    .catch(() => {});
}
W.KYV_ouvrirPalette = ouvrirPalette;

// --- Raccourcis --------------------------------------------------------------------------

const dansTexte = (t) => t instanceof Element && (t.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]') !== null);

function raccourcis() {
  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && (e.key === 'k' || e.key === 'K')) {
      e.preventDefault();
      ouvrirPalette();
      return;
    }
    if (e.ctrlKey || e.metaKey || e.altKey || dansTexte(e.target)) return;
    if (document.querySelector('.voile')) return;
    if (e.key === 't' || e.key === 'T') ouvrirTesteur();
    else if (e.key === 'd' || e.key === 'D') basculerDirect();
    else if (e.key === '/') {
      e.preventDefault();
      ouvrirPalette();
    }
  });
  document.addEventListener('contextmenu', (e) => {
    if (!dansTexte(e.target)) e.preventDefault();
  });
}

// --- Nouveautés après une mise à jour -------------------------------------------------------

async function montrerNouveautes() {
  const r = await api.get('maj').catch(() => null);
  const notes = Array.isArray(r?.notesMaj) ? r.notesMaj.filter((x) => typeof x === 'string' && x) : [];
  if (!notes.length) return;
  const f = fenetre({
    titre: 'SOLK est à jour',
    taille: 'petite',
    corps: [h('p', null, `Mis à jour en version ${r.version ?? ''}. Ce qui change :`), h('ul', { class: 'notes-maj' }, notes.slice(0, 5).map((n) => h('li', null, n)))],
    boutons: [bouton('Super', { classe: 'principal', onclick: () => f.fermer() })],
    surFermer: () => api.post('maj/vu').catch(() => {}),
  });
}

// --- Démarrage -----------------------------------------------------------------------------

async function chargerReglages() {
  const r = await api.get('reglages').catch(() => null);
  etat.reglages = r && typeof r === 'object' ? r : {};
  if (etat.reglages.apparence) stockage.ecrire('kyv-intro', etat.reglages.apparence.intro === false ? '0' : '1');
}

async function demarrer() {
  construireCadre();
  await chargerReglages();
  appliquerApparence();
  setTimeout(() => accepterConditions(etat), 600);
  construireBarre();
  construirePanneau();
  const choix = stockage.lire('kyv-direct');
  // Jamais choisi : ouvert sur une fenêtre large, sans retenir ce choix.
  poserDirect(choix === '1' || choix === '0' ? choix === '1' : innerWidth >= 1320);
  dessinerCapsule();
  dessinerProfil();
  dessinerCompteurs();

  sur('etat', surEtat);
  sur('evt', surEvt);
  sur('reaction', (r) => ajouterLigne(el.fluxActions, ligneReaction(r)));
  brancherFlux();
  brancherNotifsEvenements({ sur, direct: () => etatConnexion() === 'direct' });

  api
    .get('etat')
    .then(surEtat)
    .catch(() => {});
  api
    .get('journal')
    .then((j) => {
      if (!Array.isArray(j)) return;
      for (const r of j.slice(-30)) ajouterLigne(el.fluxActions, ligneReaction(r));
    })
    .catch(() => {});
  chargerScenes();
  chargerProfil();
  demarrerSynchroPlanches({ api, chargerJeux, resumer: resumeReaction });

  surLocal('scenes-changees', () => chargerScenes());
  surLocal('reglages', async () => {
    // La clé a pu changer : l'état de la connexion dit si l'alerte reste.
    api
      .get('etat')
      .then(surEtat)
      .catch(() => {});
    await chargerReglages();
    dessinerCapsule();
    dessinerProfil();
    appliquerApparence();
    chargerProfil();
  });

  W.addEventListener('hashchange', () => routeur.aller(location.hash));
  W.addEventListener('resize', placerCurseur);
  routeur.aller(location.hash);
  raccourcis();
  montrerNouveautes();
}

function entree() {
  const q = new URLSearchParams(location.search);
  if (W.KYV_EPINGLE || q.has('epingle')) {
    import(q.has('vue') ? './epingle-tableau.js' : './epingle.js').catch((e) => {
      document.body.replaceChildren(h('p', { class: 'page-erreur' }, "La fenêtre épinglée ne s'ouvre pas : " + (e?.message || e)));
    });
    return;
  }
  if (W.KYV_EDITION === 'admin') {
    document.title = 'SOLK Admin';
    racine.classList.add('edition-admin');
  }
  jouerIntro();
  demarrer();
}

entree();
