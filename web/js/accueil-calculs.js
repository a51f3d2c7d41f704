// Calculs du tableau de bord : salutation, en-tête selon l'état du live,
// durée du direct, chiffres et tâches pour bien démarrer. Sans DOM.

import { fmt } from './ui-calculs.js';

export function salutation(date, prenom) {
  const h = date.getHours();
  const mot = h < 6 ? 'Bonne nuit' : h < 18 ? 'Bonjour' : 'Bonsoir';
  const p = String(prenom ?? '').trim();
  return p ? `${mot}, ${p}` : mot;
}

// Minutes du direct ; à partir de 60 : « 1 h 05 ».
export function dureeDirect(minutes) {
  const m = Math.max(0, Math.floor(Number(minutes) || 0));
  if (m < 60) return `${m} min`;
  return `${Math.floor(m / 60)} h ${String(m % 60).padStart(2, '0')}`;
}

// {marque, phrase, action: {id, label} | null} selon l'état de la connexion.
// pret : un pseudo enregistré et une clé rangée.
export function enteteAccueil({ connexion, live, pret, maintenant = Date.now() }) {
  const etat = connexion?.etat;
  const message = connexion?.message || '';
  if (etat === 'direct') {
    const debut = Number(live?.debut) || Number(connexion?.depuis) || maintenant;
    return {
      marque: 'En direct · ' + dureeDirect((maintenant - debut) / 60000),
      phrase: `${fmt.nombre(connexion?.spectateurs || 0)} spectateurs en ce moment. SOLK s'occupe du reste.`,
      action: { id: 'panneau', label: 'Panneau du direct' },
    };
  }
  if (etat === 'attente' || etat === 'connexion') {
    if (connexion?.forfait?.epuise) return { marque: 'Forfait Euler Stream épuisé', phrase: message, action: { id: 'forfait', label: 'Voir mon forfait' } };
    if (message.startsWith('Ton live démarre')) return { marque: 'Le live démarre…', phrase: message, action: null };
    return { marque: 'Prêt · en attente du live', phrase: 'Dès que tu passes en direct sur TikTok, tout démarre tout seul.', action: { id: 'tester', label: 'Tester sans live' } };
  }
  if (pret) return { marque: 'Pas branché', phrase: 'Branche SOLK à ton live : tes règles se mettent au travail.', action: { id: 'brancher', label: 'Brancher mon live' } };
  return {
    marque: 'À configurer',
    phrase: 'Donne ton pseudo TikTok et ta clé Euler Stream : SOLK pourra lire ton live.',
    action: { id: 'configurer', label: 'Configurer' },
  };
}

// Les quatre chiffres : ceux du live en cours, sinon ceux du mois.
export function chiffresAccueil({ live, mois, spectateurs }) {
  if (live)
    return [
      { id: 'points', label: 'Pièces', valeur: live.points || 0 },
      { id: 'cadeaux', label: 'Cadeaux', valeur: live.cadeaux || 0 },
      { id: 'follows', label: 'Follows', valeur: live.follows || 0 },
      { id: 'spectateurs', label: 'Spectateurs', valeur: spectateurs || 0 },
    ];
  return [
    { id: 'points', label: 'Pièces ce mois', valeur: mois?.points || 0 },
    { id: 'cadeaux', label: 'Cadeaux', valeur: mois?.cadeaux || 0 },
    { id: 'follows', label: 'Follows', valeur: mois?.follows || 0 },
    { id: 'lives', label: 'Lives', valeur: mois?.lives || 0 },
  ];
}

// Ce qu'un événement change aux chiffres (un événement de test ne change rien).
export function appliquerEvenement(chiffres, e, enLive) {
  const change = [];
  const ajouter = (id, n) => {
    const c = chiffres.find((x) => x.id === id);
    if (c && n) {
      c.valeur += n;
      change.push(id);
    }
  };
  if (e?.type === 'viewers') {
    const c = chiffres.find((x) => x.id === 'spectateurs');
    if (c) {
      c.valeur = Number(e.viewers) || 0;
      change.push('spectateurs');
    }
  }
  if (enLive && e && !e.test) {
    if (e.type === 'gift') {
      ajouter('points', (Number(e.gift?.coins) || 0) * (Number(e.gift?.count) || 0));
      ajouter('cadeaux', Number(e.gift?.count) || 0);
    } else if (e.type === 'follow') ajouter('follows', 1);
  }
  return change;
}
