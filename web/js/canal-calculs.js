// Bouton des canaux de publication, sans document : le texte de la pastille,
// son infobulle et la date de fabrication de la version en travail.

const MOIS = ['janv.', 'févr.', 'mars', 'avril', 'mai', 'juin', 'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.'];

const texte = (v) => (typeof v === 'string' ? v : '');
export const enTravail = (etat) => etat?.canal === 'travail';

// La version « moi » : ce programme en travail, sinon celle du dossier de travail.
export function versionMoi(etat) {
  return enTravail(etat) ? texte(etat?.version) : texte(etat?.travail?.version);
}

// La version « eux » : celle des utilisateurs, sinon "?" en travail, sinon ce programme.
export function versionEux(etat) {
  const p = texte(etat?.publie?.version);
  if (p) return p;
  return enTravail(etat) ? '?' : texte(etat?.version);
}

export function textePastille(etat) {
  const moi = versionMoi(etat);
  return (moi ? 'moi v' + moi + ' · ' : '') + 'eux v' + versionEux(etat);
}

export const emojiCanal = (etat) => (enTravail(etat) ? '🧪' : '👥');

export function infobulleCanal(etat) {
  return (enTravail(etat) ? 'Tu es sur ta version en travail' : 'Tu es sur la version des utilisateurs') + ' — cliquer pour changer';
}

// « le 3 déc. à 14h05 » à l'heure locale ; "" sans date lisible.
export function dateFabrique(ms) {
  const n = typeof ms === 'number' ? ms : NaN;
  if (!Number.isFinite(n) || n <= 0) return '';
  const d = new Date(n);
  const deux = (x) => String(x).padStart(2, '0');
  return `le ${d.getDate()} ${MOIS[d.getMonth()]} à ${deux(d.getHours())}h${deux(d.getMinutes())}`;
}

// Les deux cartes du choix : la version en travail, puis celle des utilisateurs.
export function cartesCanal(etat) {
  const travail = enTravail(etat);
  const fabrique = dateFabrique(etat?.travail?.fabrique);
  return [
    {
      canal: 'travail',
      emoji: '🧪',
      titre: 'Ma version',
      version: texte(etat?.travail?.version) ? 'v' + etat.travail.version : '—',
      detail: fabrique ? 'Fabriquée ' + fabrique : 'Rien que pour toi',
      courante: travail,
      disponible: etat?.travail?.present === true,
    },
    {
      canal: 'publie',
      emoji: '👥',
      titre: 'Les utilisateurs',
      version: texte(etat?.publie?.version) ? 'v' + etat.publie.version : '—',
      detail: 'Change quand tu dis « publie »',
      courante: !travail,
      disponible: true,
    },
  ];
}
