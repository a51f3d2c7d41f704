// Règles sans document des mises à jour des jeux que le moteur fait seul :
// la mise à jour à montrer, ses pourcentages et ses textes, le journal, et ce
// qui est « en travail » chez le streamer sans être publié.

import { jourMois } from './evenements-calculs.js';

const DIX_MINUTES = 10 * 60 * 1000;
const HEURE = 60 * 60 * 1000;
const aDeux = (n) => String(n).padStart(2, '0');
const etatDe = (j) => (j && typeof j.etat === 'object' && j.etat) || {};
const texte = (v) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));

// « v1.2 → v1.3 » quand l'ancienne est donnée et diffère, sinon « v1.3 ».
export function versionsMaj(m) {
  const de = texte(m?.de);
  const vers = texte(m?.vers);
  return de && de !== vers ? `v${de} → v${vers}` : `v${vers}`;
}

// La mise à jour à montrer : en cours, ou finie bien il y a moins de 10 minutes.
export function majEnCours(j, maintenant = Date.now()) {
  const m = etatDe(j).majAuto;
  if (!m || typeof m !== 'object') return null;
  if (m.enCours) return m;
  if (m.ok && Number(m.fin) > 0 && maintenant - Number(m.fin) < DIX_MINUTES) return m;
  return null;
}

export function pourcentMaj(m) {
  const p = Math.round(Number(m?.pourcent) || 0);
  return Math.min(100, Math.max(0, p));
}

// Largeur d'une barre, au moins `min` % pour qu'elle se voie.
export function largeurBarre(m, min) {
  return Math.max(min, pourcentMaj(m));
}

export function texteBoutonMaj(j, maintenant = Date.now()) {
  const m = majEnCours(j, maintenant);
  return m && m.enCours ? `Mise à jour… ${pourcentMaj(m)} %` : '';
}

// La barre de la tuile, pendant une mise à jour ; null sinon.
export function barreTuileDonnees(j, maintenant = Date.now()) {
  const m = majEnCours(j, maintenant);
  if (!m || !m.enCours) return null;
  return {
    texte: `Mise à jour ${pourcentMaj(m)} %`,
    largeur: largeurBarre(m, 4),
    titre: `Mise à jour de ${texte(j.nom)} ${versionsMaj(m)}`,
  };
}

// Le grand panneau de la page du jeu ; null quand rien n'est à montrer.
export function panneauMajDonnees(j, maintenant = Date.now()) {
  const m = majEnCours(j, maintenant);
  if (!m) return null;
  const nom = texte(j.nom);
  const enCours = Boolean(m.enCours);
  return {
    enCours,
    titre: enCours ? `Mise à jour de ${nom}` : `${nom} est à jour`,
    sousTitre: enCours ? `${versionsMaj(m)} · ${texte(m.etape) || 'Préparation…'}` : 'Mise à jour installée toute seule',
    pourcent: enCours ? pourcentMaj(m) : null,
    largeur: enCours ? largeurBarre(m, 3) : null,
    aide: enCours ? 'Le jeu reste fermé pendant la mise à jour. Si tu cliques sur « Lancer », il s’ouvrira tout seul à la fin.' : '',
    notes: Array.isArray(m.notes) ? m.notes.map(texte).filter(Boolean) : [],
    lignes: enCours && Array.isArray(m.lignes) ? m.lignes.slice(-4).map(texte) : [],
  };
}

// « aujourd’hui à 09:05 » (moins de 24 h, ou plus tard), « hier à 23:59 » (24 à 48 h), sinon « 3 mars ».
export function quandMaj(ms, maintenant = Date.now()) {
  const d = new Date(Number(ms) || 0);
  const ecart = maintenant - d.getTime();
  const heure = `${aDeux(d.getHours())}:${aDeux(d.getMinutes())}`;
  if (ecart < 24 * HEURE) return `aujourd’hui à ${heure}`;
  if (ecart < 48 * HEURE) return `hier à ${heure}`;
  return jourMois(d.getTime());
}

// Les entrées du journal dont `ok` n'est pas faux, dans leur ordre.
export function journalMajDonnees(j, maintenant = Date.now()) {
  const l = etatDe(j).journalMaj;
  return (Array.isArray(l) ? l : [])
    .filter((e) => e && typeof e === 'object' && e.ok !== false)
    .map((e) => ({
      versions: e.vers ? versionsMaj(e) : 'Mise à jour',
      quand: quandMaj(e.quand, maintenant),
      notes: texte(e.notes),
    }));
}

// Le travail pas encore publié, montré hors de la vue utilisateur seulement.
export function enTravail(j, vueUtilisateur = false) {
  const t = etatDe(j).enTravail;
  return !vueUtilisateur && t && typeof t === 'object' ? t : null;
}

const QUOI = { jeu: 'Le jeu', plugin: 'Le plugin', module: 'Les actions', moteur: 'Le moteur' };

export function panneauTravailDonnees(j, vueUtilisateur = false) {
  const t = enTravail(j, vueUtilisateur);
  if (!t) return null;
  const version = texte(t.version);
  const parties = [
    QUOI[t.quoi] || 'Le jeu',
    t.enLigne ? `tes utilisateurs ont la v${texte(t.enLigne)}` : 'tes utilisateurs ont la version d’avant',
  ];
  if (Number(t.depuis) > 0) parties.push(`depuis le ${jourMois(Number(t.depuis))}`);
  const notes = t.notes;
  return {
    titre: 'En travail' + (version ? ` : v${version}` : '') + ' · pas encore publié',
    ligne: parties.join(' · '),
    notes: Array.isArray(notes) ? notes.map(texte).filter(Boolean) : texte(notes) ? [texte(notes)] : [],
    aide: 'Tu joues déjà cette version. Dis « publie » à ZUNO pour l’envoyer à tout le monde.',
  };
}

// Le carnet en tête de la liste des jeux : un bouton par jeu en travail.
export function carnetDonnees(d) {
  const vue = Boolean(d?.vueUtilisateur);
  const jeux = (Array.isArray(d?.jeux) ? d.jeux : []).filter((j) => enTravail(j, vue));
  if (!jeux.length) return null;
  return {
    titre: `En travail, pas encore publié (${jeux.length})`,
    aide: 'Déjà sur ton SOLK · chez tout le monde quand tu dis « publie »',
    jeux: jeux.map((j) => {
      const t = enTravail(j, vue);
      const notes = Array.isArray(t.notes) ? t.notes.map(texte).filter(Boolean) : texte(t.notes) ? [texte(t.notes)] : [];
      let version = 'Modifié';
      if (t.version && t.enLigne) version = `v${texte(t.enLigne)} → v${texte(t.version)}`;
      else if (t.version) version = `v${texte(t.version)}`;
      else if (t.quoi) version = texte(t.quoi);
      return {
        id: texte(j.id),
        nom: texte(j.nom),
        version,
        notes: notes.slice(0, 3).join(' · ') + (notes.length > 3 ? ' …' : ''),
        lien: '#/jeux/' + encodeURIComponent(texte(j.id)),
      };
    }),
  };
}
