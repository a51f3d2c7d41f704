// Calculs sans document des événements du studio et des nouvelles des jeux :
// dates en français, compte à rebours, plage des dates, tri des nouvelles,
// vidéo admise. Heure locale du navigateur.

export const MOIS = ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août', 'septembre', 'octobre', 'novembre', 'décembre'];
export const MOIS_COURTS = ['janv.', 'févr.', 'mars', 'avril', 'mai', 'juin', 'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.'];
const JOURS_COURTS = ['dim.', 'lun.', 'mar.', 'mer.', 'jeu.', 'ven.', 'sam.'];

const jour = (d) => (d.getDate() === 1 ? '1er' : String(d.getDate()));

// « 1er mars », « 25 décembre » ; l'année en plus sur demande.
export function jourMois(ms, avecAnnee = false) {
  const d = new Date(ms);
  return `${jour(d)} ${MOIS[d.getMonth()]}` + (avecAnnee ? ` ${d.getFullYear()}` : '');
}

// Jours de calendrier de `de` à `a`, de midi local à midi local.
export function joursEntre(de, a) {
  const midi = (ms) => {
    const d = new Date(ms);
    return new Date(d.getFullYear(), d.getMonth(), d.getDate(), 12).getTime();
  };
  return Math.round((midi(a) - midi(de)) / 3600000 / 24);
}

export function compteARebours(e) {
  if (e?.phase === 'avant') {
    const n = Number(e.jours) || 0;
    if (n <= 0) return 'Aujourd’hui';
    if (n === 1) return 'Demain';
    return `Dans ${n} jours`;
  }
  if (e?.phase === 'pendant') return 'En cours jusqu’au ' + jourMois(e.fin - 1000);
  return '';
}

// « Du 1er décembre au 25 décembre 2025 » : l'année au début seulement quand elle diffère.
export function plageEvenement(e) {
  const fin = e.fin - 1000;
  const autreAnnee = new Date(e.debut).getFullYear() !== new Date(fin).getFullYear();
  return `Du ${jourMois(e.debut, autreAnnee)} au ${jourMois(fin, true)}`;
}

// --- Nouvelles des jeux -----------------------------------------------------------

const aDeux = (n) => String(n).padStart(2, '0');
const dateLocale = (ms) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${aDeux(d.getMonth() + 1)}-${aDeux(d.getDate())}`;
};
const dateHeureLocale = (ms) => {
  const d = new Date(ms);
  return `${dateLocale(ms)}T${aDeux(d.getHours())}:${aDeux(d.getMinutes())}:${aDeux(d.getSeconds())}`;
};
const aUneHeure = (t) => /^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}/.test(String(t ?? ''));
const lireDate = (t) => {
  const s = String(t ?? '');
  if (/^\d{4}-\d{2}-\d{2}$/.test(s)) {
    const [a, m, j] = s.split('-').map(Number);
    return new Date(a, m - 1, j).getTime();
  }
  const ms = Date.parse(s);
  return Number.isNaN(ms) ? NaN : ms;
};

// Les nouvelles d'un jeu avec, devant ses événements, ceux publiés pour lui.
export function actusDuJeu(doc, jeuId, evenements = [], maintenant = Date.now()) {
  const a = doc?.jeux?.[jeuId] || {};
  const publies = (evenements || [])
    .filter((e) => e.jeu === jeuId)
    .map((e) => ({ debut: dateLocale(e.debut), fin: dateHeureLocale(e.fin), titre: e.titre, texte: e.sousTitre || e.texte, ou: e.ou }));
  const majs = (Array.isArray(a.majs) ? a.majs : [])
    .slice()
    .sort((x, y) => String(y?.date ?? '').localeCompare(String(x?.date ?? '')))
    .slice(0, 4);
  const avenir = [...publies, ...(Array.isArray(a.evenements) ? a.evenements : [])]
    .filter((e) => {
      const d = lireDate(e?.debut);
      const f = e?.fin ? lireDate(e.fin) : d + 6 * 3600000;
      return Number.isNaN(f) || f > maintenant;
    })
    .sort((x, y) => String(x?.debut ?? '').localeCompare(String(y?.debut ?? '')))
    .slice(0, 4);
  return { majs, avenir, video: a.video || null };
}

// « 3 mars 2026 » en abrégé : « 3 mars 2026 », « 12 déc. 2025 ».
export function dateCourte(t) {
  const ms = lireDate(t);
  if (Number.isNaN(ms)) return String(t ?? '');
  const d = new Date(ms);
  return `${d.getDate()} ${MOIS_COURTS[d.getMonth()]} ${d.getFullYear()}`;
}

const hhmm = (d) => `${aDeux(d.getHours())}h${aDeux(d.getMinutes())}`;

// « sam. 14 mars · 20h00 → 22h00 ».
export function dateEvenementActu(e) {
  const ms = lireDate(e?.debut);
  if (Number.isNaN(ms)) return String(e?.debut ?? '');
  const d = new Date(ms);
  let s = `${JOURS_COURTS[d.getDay()]} ${d.getDate()} ${MOIS_COURTS[d.getMonth()]}`;
  if (aUneHeure(e.debut)) {
    s += ' · ' + hhmm(d);
    const f = lireDate(e.fin);
    if (aUneHeure(e.fin) && !Number.isNaN(f) && dateLocale(f) === dateLocale(ms)) s += ' → ' + hhmm(new Date(f));
  }
  return s;
}

// « En ce moment », « Aujourd’hui », « Demain », « Dans N jours » (2 à 7) ou rien.
export function badgeEvenementActu(e, maintenant = Date.now()) {
  const d = lireDate(e?.debut);
  if (Number.isNaN(d)) return '';
  const f = e?.fin ? lireDate(e.fin) : d + 6 * 3600000;
  if (d <= maintenant && (Number.isNaN(f) || f > maintenant)) return 'En ce moment';
  if (d < maintenant) return '';
  const n = joursEntre(maintenant, d);
  if (n === 0) return 'Aujourd’hui';
  if (n === 1) return 'Demain';
  if (n >= 2 && n <= 7) return `Dans ${n} jours`;
  return '';
}

// Une adresse du site fixe, fichier direct de cette extension ; sinon vide.
export function fichierDuSite(url, base, extension) {
  const u = String(url ?? '');
  const b = String(base ?? '').replace(/\/+$/, '');
  if (!b || !u.startsWith(b + '/')) return '';
  const nom = u.slice(b.length + 1);
  return /^[A-Za-z0-9_.-]+$/.test(nom) && nom.toLowerCase().endsWith(extension) ? u : '';
}
