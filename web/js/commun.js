// Vocabulaire des règles, le même partout : déclencheurs, conditions, rôles,
// réactions, leurs résumés, les lignes d'événements du live et leurs couleurs.
// Les descriptions sont des fonctions pures (node les éprouve sans document) ;
// ligneEvenement, ligneReaction et badgeIcone en font des éléments.

import { api } from './api.js';
import { resumeAttente } from './attente-message.js';
import { fmt, nomLisible } from './ui-calculs.js';
import * as ui from './ui.js';

export const COULEURS = {
  cyan: ['rgba(62,230,255,.14)', '#3ee6ff'],
  violet: ['rgba(91,140,255,.18)', '#9dbbff'],
  rose: ['rgba(255,91,214,.15)', '#ff7fe0'],
  vert: ['rgba(47,227,154,.14)', '#2fe39a'],
  orange: ['rgba(255,193,69,.15)', '#ffc145'],
  rouge: ['rgba(255,84,112,.15)', '#ff7088'],
  bleu: ['rgba(91,140,255,.16)', '#8fb0ff'],
  gris: ['rgba(255,255,255,.07)', '#c8c4e4'],
  or: ['rgba(255,215,90,.15)', '#ffd75a'],
};

export const couleur = (nom) => {
  const [fond, trait] = COULEURS[nom] || COULEURS.gris;
  return { fond, trait };
};

export const DECLENCHEURS = [
  { id: 'gift', label: 'Cadeau reçu', couleur: 'rose', icone: 'cadeau' },
  { id: 'follow', label: 'Nouveau follow', couleur: 'vert', icone: 'follow' },
  { id: 'like', label: 'Likes', couleur: 'rouge', icone: 'coeur' },
  { id: 'chat', label: 'Message du chat', couleur: 'cyan', icone: 'chat' },
  { id: 'share', label: 'Partage du live', couleur: 'violet', icone: 'share' },
  { id: 'join', label: 'Arrivée dans le live', couleur: 'gris', icone: 'personne' },
  { id: 'subscribe', label: 'Abonnement', couleur: 'orange', icone: 'etoile' },
  { id: 'superfan', label: 'Super fan', couleur: 'or', icone: 'superfan' },
  { id: 'levelup', label: 'Niveau supérieur', couleur: 'bleu', icone: 'niveau' },
  { id: 'emote', label: 'Émote', couleur: 'orange', icone: 'emoji' },
  { id: 'battle', label: 'Battle', couleur: 'rouge', icone: 'battle' },
  { id: 'rang', label: 'Entre dans le top', couleur: 'or', icone: 'trophee' },
  { id: 'viewers', label: 'Spectateurs', couleur: 'cyan', icone: 'spectateurs' },
  { id: 'minuteur', label: 'Minuteur à zéro', couleur: 'violet', icone: 'minuteur' },
  { id: 'live', label: 'Début / fin du live', couleur: 'vert', icone: 'live' },
  { id: 'manuel', label: 'Manuel (bouton)', couleur: 'gris', icone: 'lecture' },
];

export const CONDITIONS = [
  { id: 'unefois', label: 'Une fois par live' },
  { id: 'delai', label: 'Pause entre deux fois' },
  { id: 'role', label: 'Seulement certains spectateurs' },
  { id: 'fan', label: 'Niveau de fan minimum' },
  { id: 'niveau', label: 'Niveau TikTok minimum' },
  { id: 'points', label: 'Points minimum du spectateur' },
  { id: 'pseudos', label: 'Liste de pseudos' },
  { id: 'hasard', label: 'Au hasard (pourcentage)' },
  { id: 'horaire', label: 'Seulement à certaines heures' },
  { id: 'enDirect', label: 'Seulement en direct' },
];

export const ROLES = [
  { id: 'follower', label: 'followers' },
  { id: 'abonne', label: 'abonnés' },
  { id: 'moderateur', label: 'modérateurs' },
  { id: 'fan', label: 'club de fans' },
  { id: 'ami', label: 'amis' },
  { id: 'donateur', label: 'donateurs' },
];

export const REACTIONS = [
  { id: 'qvn', label: "Action d'un jeu QVN", famille: 'Jeux', aide: 'Une action de tes jeux, envoyée par le moteur des jeux', couleur: 'bleu', icone: 'manette' },
  { id: 'overlay', label: 'Piloter un overlay', famille: 'Overlays', aide: 'Compteur, roue, minuteur, alerte…', couleur: 'violet', icone: 'overlay' },
  { id: 'son', label: 'Jouer un son', famille: 'Son et voix', aide: 'MP3 ou WAV', couleur: 'rose', icone: 'musique' },
  { id: 'tts', label: 'Faire parler la voix', famille: 'Son et voix', aide: 'Synthèse vocale', couleur: 'cyan', icone: 'voix' },
  { id: 'clavier', label: 'Touche du clavier', famille: 'PC', aide: 'Pour piloter un jeu', couleur: 'orange', icone: 'clavier' },
  {
    id: 'programme',
    label: 'Lancer un programme',
    famille: 'PC',
    aide: 'Un fichier .exe ou .bat (le pseudo arrive dans KYV_PSEUDO)',
    couleur: 'orange',
    icone: 'programme',
  },
  { id: 'webhook', label: 'Webhook', famille: 'Internet', aide: 'Appeler une adresse', couleur: 'vert', icone: 'webhook' },
  { id: 'rcon', label: 'Commande Minecraft', famille: 'Plugins', aide: 'Par RCON', couleur: 'vert', icone: 'code' },
  { id: 'obs', label: 'OBS', famille: 'Plugins', aide: 'Changer de scène, montrer une source', couleur: 'gris', icone: 'camera' },
  { id: 'battle', label: "Battle d'équipes", famille: 'Battle', aide: 'Points, lancer, multiplicateur', couleur: 'rouge', icone: 'battle' },
  { id: 'points', label: 'Points bonus', famille: 'Spectateur', aide: 'Ajouter des points au classement', couleur: 'or', icone: 'pieces' },
  { id: 'attente', label: 'Attendre', famille: 'Enchaîner', aide: 'Une pause avant la suite', couleur: 'gris', icone: 'sablier' },
  { id: 'regle', label: 'Lancer une autre règle', famille: 'Enchaîner', aide: 'Réutiliser une règle', couleur: 'gris', icone: 'eclair' },
];

// Un type inconnu reste montré : son id, en gris.
export const declencheur = (id) => DECLENCHEURS.find((d) => d.id === id) || { id, label: id || 'Déclencheur', couleur: 'gris', icone: 'eclair' };
export const condition = (id) => CONDITIONS.find((c) => c.id === id) || { id, label: id || 'Condition' };
export const role = (id) => ROLES.find((r) => r.id === id) || { id, label: id };
export const reaction = (id) => REACTIONS.find((r) => r.id === id) || { id, label: id || 'Réaction', famille: '', aide: '', couleur: 'gris', icone: 'eclair' };

const n = fmt.nombre;
const chiffre = (v, d = 0) => (Number.isFinite(Number(v)) && v !== '' && v !== null && v !== undefined ? Number(v) : d);
const guillemets = (t) => `« ${t} »`;

// Ses `cadeaux` suivis de son `cadeau`.
export function cadeauxDe(d) {
  const l = Array.isArray(d?.cadeaux) ? d.cadeaux.filter((c) => c && typeof c === 'object') : [];
  if (d?.cadeau && typeof d.cadeau === 'object') l.push(d.cadeau);
  return l;
}

const nomCadeau = (c) => c?.nom || c?.name || c?.en || 'Cadeau';

// {titre, sous, img, attente} : ce que dit un déclencheur sur une ligne de règle.
export function resumeDeclencheur(d) {
  const t = d?.type;
  const r = { titre: '', sous: '', img: '', attente: '' };
  if (t === 'gift') {
    const liste = cadeauxDe(d);
    if (d.mode === 'valeur') {
      r.titre = d.max !== undefined && d.max !== null && d.max !== '' ? `Cadeau de ${n(d.min)} à ${n(d.max)} pts` : `Cadeau de ${n(d.min)}+ pts`;
    } else if (liste.length && (d.mode === 'specifique' || !d.mode)) {
      const [premier] = liste;
      r.img = premier.img || '';
      r.titre = nomCadeau(premier) + (liste.length > 1 ? ` +${liste.length - 1}` : '');
      const sous = [`${n(premier.coins)} pièces`];
      if (chiffre(d.comboMin) > 1) sous.push(`combo ×${n(d.comboMin)}`);
      if (d.quantite === 'palier' && chiffre(d.palier) > 1) sous.push(`tous les ${n(d.palier)}`);
      if (d.quantite === 'envoi') sous.push('1 fois par envoi');
      r.sous = sous.join(' · ');
    } else r.titre = "N'importe quel cadeau";
  } else if (t === 'like') {
    r.titre = chiffre(d.palier) > 1 ? `Tous les ${n(d.palier)} likes` : 'Chaque like';
    r.sous = d.portee === 'spectateur' ? 'par spectateur' : 'du live';
  } else if (t === 'chat') {
    const modes = { commence: 'commence par', contient: 'contient', exact: 'est exactement', mot: 'contient le mot' };
    r.titre = !d.mode || d.mode === 'tous' || !modes[d.mode] ? 'Chaque message' : `Message ${modes[d.mode]} ${guillemets(d.texte ?? '')}`;
    r.attente = resumeAttente(d);
    r.sous = r.attente;
  } else if (t === 'rang') r.titre = `Entre dans le top ${n(chiffre(d.top) >= 1 ? d.top : 3)} du live`;
  else if (t === 'viewers') r.titre = `${n(d.seuil)} spectateurs atteints`;
  else if (t === 'battle') r.titre = { debut: 'Une battle commence', fin: 'Une battle se termine' }[d.etat] || 'Battle';
  else if (t === 'live') r.titre = { debut: 'Le live commence', fin: 'Le live se termine' }[d.etat] || 'Début ou fin du live';
  else if (t === 'levelup') r.titre = chiffre(d.niveauMin) ? `Niveau ${n(d.niveauMin)} ou plus` : 'Un spectateur monte de niveau';
  else r.titre = declencheur(t).label;
  return r;
}

export function resumeCondition(c) {
  switch (c?.type) {
    case 'unefois':
      return c.portee === 'spectateur' ? '1× par spectateur' : '1× par live';
    case 'delai':
      return `pause ${n(c.secondes)} s${c.portee === 'spectateur' ? '/spect.' : ''}`;
    case 'role':
      return (c.mode === 'sauf' ? 'sauf ' : '') + (Array.isArray(c.roles) ? c.roles : []).map((x) => role(x).label).join(', ');
    case 'fan':
      return `fan ≥ ${n(c.min)}`;
    case 'niveau':
      return `niveau ≥ ${n(c.min)}`;
    case 'points':
      return `≥ ${fmt.court(chiffre(c.min))} pts`;
    case 'pseudos': {
      const k = String(c.liste ?? '')
        .split(',')
        .map((x) => x.trim())
        .filter(Boolean).length;
      return `${c.mode === 'sauf' ? 'sauf ' : 'seulement '}${k} pseudo(s)`;
    }
    case 'hasard':
      return `${n(chiffre(c.pourcent, 50))} % de chance`;
    case 'horaire':
      return `${c.de || '00:00'} → ${c.a || '23:59'}`;
    case 'enDirect':
      return 'en direct';
    default:
      return condition(c?.type).label;
  }
}

export function resumeReaction(a) {
  const t = a?.type;
  switch (t) {
    case 'qvn':
      return a.nomAction ? `${a.nomAction}${a.nomJeu ? ' · ' + a.nomJeu : ''}` : 'Choisis une action de jeu';
    case 'overlay':
      return a.nomAction || a.nomOverlay ? [a.nomAction, a.nomOverlay].filter(Boolean).join(' · ') : 'Choisis un overlay';
    case 'son':
      return a.url ? nomLisible(a.url) : 'Choisis un son';
    case 'tts':
      return a.texte ? guillemets(a.texte) : 'Écris la phrase';
    case 'clavier':
      return a.touches ? `Touche ${String(a.touches).toUpperCase()}${chiffre(a.maintien) ? ` · ${n(a.maintien)} ms` : ''}` : 'Choisis la touche';
    case 'programme':
      return a.chemin || 'Choisis le programme';
    case 'webhook':
      return a.url ? `${a.methode || 'POST'} ${a.url}` : "Colle l'adresse";
    case 'rcon':
      return a.commande ? '/' + String(a.commande).replace(/^\//, '') : 'Écris la commande';
    case 'obs':
      if (a.action === 'scene') return `Scène ${guillemets(a.scene || '')}`;
      return `${a.visible === false ? 'Cacher' : 'Montrer'} ${guillemets(a.source || '')}`;
    case 'battle':
      switch (a.action) {
        case 'points':
          return `+${n(a.valeur)} points à ${a.equipe || 'son équipe'}`;
        case 'lancer':
          return 'Lancer la battle';
        case 'arreter':
          return 'Arrêter la battle';
        case 'remettre':
          return 'Remettre à zéro';
        case 'multiplicateur':
          return `Multiplicateur ×${n(chiffre(a.valeur, 2) || 2)}`;
        default:
          return "Choisis l'action";
      }
    case 'points': {
      const v = chiffre(a.valeur);
      return `${v < 0 ? '' : '+'}${n(v)} points au spectateur`;
    }
    case 'attente': {
      const s = chiffre(a.secondes);
      return `${String(s).replace('.', ',')} seconde${Math.abs(s) > 1 ? 's' : ''}`;
    }
    case 'regle':
      return a.nomRegle || a.regle || 'Choisis la règle';
    default:
      return reaction(t).label;
  }
}

// --- Lignes d'événements ---------------------------------------------------------

export const STYLES_EVENEMENTS = {
  gift: ['cadeau', 'rose'],
  chat: ['chat', 'cyan'],
  like: ['coeur', 'rouge'],
  follow: ['follow', 'vert'],
  share: ['share', 'violet'],
  join: ['personne', 'gris'],
  subscribe: ['etoile', 'orange'],
  superfan: ['superfan', 'or'],
  levelup: ['niveau', 'bleu'],
  emote: ['emoji', 'orange'],
  battle: ['battle', 'rouge'],
  viewers: ['spectateurs', 'cyan'],
  live: ['live', 'vert'],
  manual: ['lecture', 'gris'],
  minuteur: ['minuteur', 'violet'],
};

// {icone, couleur, img, nomImage, nom, texte, badge, heure} d'un événement.
export function descriptionEvenement(e) {
  const t = e?.type || '';
  const [ico, coul] = STYLES_EVENEMENTS[t] || ['eclair', 'gris'];
  const u = e?.user || {};
  const qui = u.nick || u.unique || '';
  const d = { type: t, icone: ico, couleur: coul, img: u.pic || '', nomImage: qui, nom: qui, texte: '', badge: '', heure: e?.test ? 'test' : fmt.heure(e?.ts), test: Boolean(e?.test) };
  const g = e?.gift || {};
  switch (t) {
    case 'gift': {
      const k = chiffre(g.count, 1);
      if (g.img) d.img = g.img;
      d.texte = ` a envoyé ${k > 1 ? `${n(k)} × ` : ''}${g.name || 'un cadeau'}`;
      d.badge = `${n(chiffre(g.coins) * k)} pièces`;
      break;
    }
    case 'chat':
      d.texte = ` : ${e.comment ?? ''}`;
      break;
    case 'like':
      d.texte = ` a liké ×${n(chiffre(e.likes?.count, 1) || 1)}`;
      break;
    case 'follow':
      d.texte = ' te suit maintenant';
      break;
    case 'share':
      d.texte = ' a partagé le live';
      break;
    case 'join':
      d.texte = ' est arrivé';
      break;
    case 'subscribe':
      d.texte = " s'est abonné";
      break;
    case 'superfan':
      d.texte = ' est devenu super fan';
      break;
    case 'levelup':
      d.texte = ` est passé niveau ${e.levelup?.apres ?? ''}`;
      break;
    case 'emote':
      d.texte = ' a envoyé une émote';
      break;
    case 'viewers':
      d.nom = '';
      d.texte = `${n(e.viewers)} spectateurs`;
      break;
    case 'battle':
      d.nom = 'Battle';
      d.texte = ' ' + ({ debut: 'commence', fin: 'terminée' }[e.battle?.etat] || 'score');
      break;
    case 'live':
      d.nom = 'Live';
      d.texte = ' ' + (e.live?.etat === 'fin' ? 'terminé' : 'commencé');
      break;
    case 'minuteur':
      d.nom = 'Minuteur';
      d.texte = ' arrivé à zéro';
      break;
    default:
      d.nom = qui || 'SOLK';
      d.texte = ' ' + t;
  }
  return d;
}

// Une entrée du journal des réactions : {icone, couleur, titre, pour, erreur, ok, heure}.
export function descriptionReaction(r) {
  const v = reaction(r?.type);
  return {
    icone: v.icone,
    couleur: v.couleur,
    titre: `${r?.regle || 'Règle'} · ${v.label}`,
    pour: r?.pseudo ? ` pour ${r.pseudo}` : '',
    erreur: r?.ok ? '' : r?.message || 'Erreur',
    ok: Boolean(r?.ok),
    heure: (r?.test ? 'test · ' : '') + fmt.heure(r?.ts),
  };
}

// --- Éléments ------------------------------------------------------------------

export function badgeIcone(nomIcone, nomCouleur, taille = 30) {
  const { fond, trait } = couleur(nomCouleur);
  return ui.h('span', { class: 'badge-icone', style: { background: fond, color: trait, width: taille + 'px', height: taille + 'px' } }, ui.icone(nomIcone));
}

export function ligneEvenement(e) {
  const d = descriptionEvenement(e);
  const { trait } = couleur(d.couleur);
  return ui.h(
    'div',
    { class: 'ligne-evt' + (d.test ? ' test' : ''), style: { '--teinte': trait }, dataset: { type: d.type } },
    d.img || d.nomImage ? ui.avatar(d.img, d.nomImage || d.nom, 30) : badgeIcone(d.icone, d.couleur),
    ui.h('span', { class: 'evt-texte' }, d.nom ? ui.h('strong', null, d.nom) : null, d.texte),
    d.badge ? ui.h('span', { class: 'evt-badge' }, d.badge) : null,
    ui.h('span', { class: 'evt-heure' }, d.heure),
  );
}

export function ligneReaction(r) {
  const d = descriptionReaction(r);
  return ui.h(
    'div',
    { class: 'ligne-reaction' + (d.ok ? ' ok' : ' echec') },
    badgeIcone(d.icone, d.couleur),
    ui.h(
      'div',
      { class: 'reaction-textes' },
      ui.h('span', null, ui.h('strong', null, d.titre), d.pour),
      d.erreur ? ui.h('span', { class: 'reaction-erreur' }, d.erreur) : null,
    ),
    ui.h('span', { class: 'reaction-badge' }, d.ok ? 'OK' : 'Erreur'),
    ui.h('span', { class: 'evt-heure' }, d.heure),
  );
}

// « Tester » d'un overlay : 10 s d'essai dans les pages ouvertes.
export async function testerOverlay(id) {
  const r = await ui.essayer(() => api.post(`overlays/${encodeURIComponent(id)}/tester`, { secondes: 10 }));
  if (!r) return;
  if (Number(r.ouverts) > 0) ui.bulle('Test lancé pour 10 s : regarde ton logiciel de live', 'ok');
  else ui.bulle("Cet overlay n'est ouvert nulle part : ajoute son lien dans ton logiciel de live", 'info', 5200);
}
