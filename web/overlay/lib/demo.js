// Faux direct des pages de démonstration : spectateurs, cadeaux, messages,
// événements de chaque sorte, et un instantané complet. L'horloge se donne
// (tests) ; le document n'est jamais touché.

import { pastilleLettre } from './fmt.js';

const HORLOGE = {
  maintenant: () => Date.now(),
  planifier: (f, ms) => setTimeout(f, ms),
  annuler: (id) => clearTimeout(id),
};

const NOMS = [
  ['Lina', 'lina.mp3'], ['Théo', 'theo_gaming'], ['Camille ✨', 'camille.dessine'], ['Noah', 'noah_off'],
  ['Jade', 'jadeuh'], ['Léo', 'leo.le.vrai'], ['Inès', 'ines.creations'], ['Hugo', 'hugo_speedrun'],
  ['Zoé', 'zoe.zen'], ['Nathan', 'nathan.nrv'], ['Manon 🌙', 'manon.lune'], ['Enzo', 'enzo_drift'],
  ['Chloé', 'chloe.cuisine'], ['Louis', 'louis_xiv_bis'], ['Sarah', 'sarah.sings'], ['Adam', 'adam.adam'],
  ['Lou', 'lou.pixel'], ['Gabriel', 'gab_le_boss'], ['Emma', 'emma.runs'], ['Rayan', 'rayan.rap'],
  ['Alice', 'alice.au.pays'], ['Tom', 'tom.bricole'], ['Mila', 'mila.mode'], ['Sacha', 'sacha_chess'],
  ['Yanis', 'yanis.yolo'],
];

// Petit générateur déterministe, pour que les faux spectateurs restent les mêmes.
function aleaDe(graine) {
  let s = graine >>> 0 || 1;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

export const SPECTATEURS = Object.freeze(
  NOMS.map(([nick, unique], i) => {
    const r = aleaDe(i + 7);
    const points = Math.round(50 + r() * 20000);
    return Object.freeze({
      id: 'demo-' + unique,
      unique,
      nick,
      pic: pastilleLettre(nick),
      follower: r() < 0.7,
      mod: r() < 0.1,
      sub: r() < 0.2,
      gifter: r() < 0.5,
      ami: r() < 0.15,
      niveau: 1 + Math.floor(r() * 40),
      fan: Math.floor(r() * 25),
      stats: Object.freeze({
        points,
        rang: i + 1,
        likes: Math.round(r() * 50000),
        cadeaux: Math.round(points / 3),
        lives: 1 + Math.floor(r() * 60),
        premier: 1700000000000 - Math.round(r() * 3e10),
        pointsLive: Math.round(points / 10),
        rangLive: i + 1,
      }),
    });
  }),
);

export const CADEAUX = Object.freeze(
  [
    ['Rose', 'Rose', 1], ['GG', 'GG', 1], ['Cœur', 'Heart Me', 1], ['Cornet de glace', 'Ice Cream Cone', 1],
    ['Cœur avec les doigts', 'Finger Heart', 5], ['Rosa', 'Rosa', 10], ['Parfum', 'Perfume', 20],
    ['Beignet', 'Doughnut', 30], ['Confettis', 'Confetti', 100], ['Lunettes de soleil', 'Sunglasses', 199],
    ['Corgi', 'Corgi', 299], ['Pistolet à billets', 'Money Gun', 500], ['Galaxie', 'Galaxy', 1000],
    ['Jet privé', 'Private Jet', 4888],
  ].map(([name, en, coins], i) => Object.freeze({ id: 9000 + i, name, en, coins })),
);

const MESSAGES = [
  'Coucou tout le monde !', 'Trop bien ce live 🔥', 'On est là 💪', 'GG !', 'Tu joues à quoi ce soir ?',
  'Premier !', 'Salut de Lyon 👋', 'Hahaha', 'Encore une partie !', 'Le son est parfait',
  'Je partage le live 📣', 'Bonne soirée à tous', 'Allez allez !', 'Magnifique 😍', 'Force à toi',
];

let catalogue = null;
let chargement = null;

const cleNom = (t) => String(t ?? '').trim().toLowerCase();

// Charge cadeaux-tiktok.json une fois (ses images servent aux faux cadeaux).
export function chargerCatalogue(adresse = new URL('../../cadeaux-tiktok.json', import.meta.url)) {
  if (!chargement) {
    chargement = fetch(adresse)
      .then((r) => (r.ok ? r.json() : { cadeaux: [] }))
      .then((j) => {
        definirCatalogue(Array.isArray(j?.cadeaux) ? j.cadeaux : []);
        return catalogue;
      })
      .catch(() => {
        chargement = null;
        return [];
      });
  }
  return chargement;
}

export function definirCatalogue(liste) {
  catalogue = new Map();
  for (const c of liste || []) {
    if (!c || typeof c !== 'object' || !c.img) continue;
    for (const n of [c.nom, c.en]) if (n && !catalogue.has(cleNom(n))) catalogue.set(cleNom(n), c.img);
  }
}

// Image du catalogue pour un nom de cadeau, en français ou en anglais.
export function imageCadeau(nom) {
  return catalogue?.get(cleNom(nom)) || '';
}

let compteur = 0;
const tirer = (l) => l[Math.floor(Math.random() * l.length)];

function cadeauEvt(c, count) {
  return { id: c.id, name: c.name, img: imageCadeau(c.name) || imageCadeau(c.en), coins: c.coins, count, total: count, streak: false, end: true };
}

// Un faux événement de la sorte donnée, marqué test.
export function fauxEvenement(type, horloge = HORLOGE) {
  const user = { ...tirer(SPECTATEURS) };
  const e = { id: 'demo-' + ++compteur, type, ts: horloge.maintenant(), test: true, user };
  switch (type) {
    case 'gift': {
      // Les petits cadeaux tombent bien plus souvent que les gros.
      const i = Math.min(CADEAUX.length - 1, Math.floor(Math.random() ** 2.2 * CADEAUX.length));
      e.gift = cadeauEvt(CADEAUX[i], CADEAUX[i].coins < 10 ? 1 + Math.floor(Math.random() * 5) : 1);
      break;
    }
    case 'chat':
      e.comment = tirer(MESSAGES);
      break;
    case 'like': {
      const n = 1 + Math.floor(Math.random() * 15);
      e.likes = { count: n, total: 1000 + Math.floor(Math.random() * 20000) };
      break;
    }
    case 'viewers':
      delete e.user;
      e.viewers = 200 + Math.floor(Math.random() * 300);
      break;
    case 'levelup':
      e.levelup = { avant: user.niveau, apres: user.niveau + 1 };
      break;
    case 'superfan':
      user.fan = Math.max(user.fan, 10);
      break;
    case 'subscribe':
      user.sub = true;
      break;
    case 'follow':
      user.follower = true;
      break;
    default:
      break;
  }
  return e;
}

// Une file par sorte, période en ms à diviser par le rythme.
export const PERIODES = Object.freeze({
  gift: 2600, chat: 1700, like: 1100, follow: 6500, share: 11000, join: 3200,
  viewers: 5000, subscribe: 19000, levelup: 23000, superfan: 29000,
});

// Lance le faux direct vers `rappel(evt)` ; rend la fonction qui l'arrête.
export function demarrer(rappel, rythme = 1, horloge = HORLOGE) {
  const r = Number(rythme) > 0 ? Number(rythme) : 1;
  const minuteurs = new Map();
  let actif = true;
  const envoyer = (type) => {
    if (!actif) return;
    try {
      rappel(fauxEvenement(type, horloge));
    } catch (e) {
      console.error(e);
    }
  };
  const boucle = (type) => {
    minuteurs.set(type, horloge.planifier(() => {
      envoyer(type);
      boucle(type);
    }, PERIODES[type] / r));
  };
  for (const type of Object.keys(PERIODES)) boucle(type);
  const premier = horloge.planifier(() => envoyer('gift'), 400);
  return () => {
    actif = false;
    horloge.annuler(premier);
    for (const id of minuteurs.values()) horloge.annuler(id);
    minuteurs.clear();
  };
}

function ligne(u, i, valeur) {
  return { rang: i + 1, user: { id: u.id, unique: u.unique, nick: u.nick, pic: u.pic }, valeur, cadeaux: Math.round(valeur / 40) };
}

function classement(decalage, echelle) {
  const l = SPECTATEURS.map((u, i) => ({ u, v: Math.round(((SPECTATEURS.length - ((i + decalage) % SPECTATEURS.length)) ** 2) * echelle) }));
  l.sort((a, b) => b.v - a.v);
  return l.slice(0, 20).map((x, i) => ligne(x.u, i, x.v));
}

// Instantané complet d'un faux direct (forme de l'instantané du serveur).
export function fausseDonnees(maintenant = Date.now()) {
  const d = new Date(maintenant);
  const finSemaine = new Date(d.getFullYear(), d.getMonth(), d.getDate() + ((8 - d.getDay()) % 7 || 7)).getTime();
  const finMois = new Date(d.getFullYear(), d.getMonth() + 1, 1).getTime();
  const finHeure = new Date(d.getFullYear(), d.getMonth(), d.getDate(), d.getHours() + 1).getTime();
  const horloge = { maintenant: () => maintenant };
  const derniers = (type, n) => Array.from({ length: n }, () => fauxEvenement(type, horloge));
  const gros = cadeauEvt(CADEAUX[12], 1);
  const combo = cadeauEvt(CADEAUX[0], 99);
  return {
    live: {
      enDirect: true, debut: maintenant - 47 * 60000, likes: 15368, followers: 42, partages: 17,
      cadeaux: 186, messages: 904, points: 12840, spectateurs: 356, abonnesTotal: 12480,
    },
    classements: {
      points: classement(0, 30), likes: classement(3, 80), live: classement(5, 4), liveLikes: classement(7, 12),
      semaine: classement(2, 10), mois: classement(4, 20), jour: classement(6, 3), finSemaine, finMois,
    },
    records: {
      cadeau: { user: { ...SPECTATEURS[2] }, gift: gros, valeur: gros.coins },
      combo: { user: { ...SPECTATEURS[5] }, gift: combo, valeur: 99 },
    },
    derniers: { cadeaux: derniers('gift', 8), messages: derniers('chat', 12), follows: derniers('follow', 5) },
    panneau: CADEAUX.slice(0, 4).map((c, i) => ({
      gift: { id: c.id, name: c.name, img: imageCadeau(c.name), coins: c.coins },
      nom: ['Son de la foule', 'Danse', 'Question', 'Défi'][i],
      description: ['Applaudissements', 'Une petite danse', 'Je réponds', 'Je relève le défi'][i],
      couleur: ['#ff5bd6', '#3ee6ff', '#ffd200', '#38ef7d'][i],
      regle: 'demo-regle-' + (i + 1),
    })),
    classementTikTok: {
      rangs: [{ type: '8', rang: 12, avant: 15, texte: 'Top 12 de l’heure', fin: finHeure, maj: maintenant, libelle: 'Classement horaire' }],
      pointsHeure: 1840, pointsJour: 12840, finHeure, dernierCadeau: maintenant - 15000,
    },
    battle: {
      etat: 'en-cours', fin: maintenant + 120000, multiplicateur: 1, multiFin: 0,
      equipes: [
        { id: 'bleu', nom: 'Équipe Bleue', couleur: '#3ee6ff', image: '', motCle: 'bleu', points: 1260, membres: 14 },
        { id: 'rose', nom: 'Équipe Rose', couleur: '#ff5bd6', image: '', motCle: 'rose', points: 980, membres: 11 },
      ],
      mvp: { ...SPECTATEURS[1] },
      gagnant: '',
    },
  };
}
