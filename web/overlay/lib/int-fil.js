// Fils des widgets : le filtre des messages du chat, pur, et le fil empilé
// (les plus récents d'un côté, une vie au choix, les ids déjà vus ignorés),
// qui touche le document à l'appel.

const FINS = 'com|fr|net|org|io|gg|tv|ly|be|ch|me|co|app|link|xyz';
// Une adresse : http://, https://, www., ou un mot suivi d'une de ces fins
// (avec un chemin au besoin), en toute casse.
const LIEN = new RegExp(`(?:https?:\\/\\/\\S+|www\\.\\S+|[\\p{L}\\p{N}_-]+(?:\\.[\\p{L}\\p{N}_-]+)*\\.(?:${FINS})(?![\\p{L}\\p{N}_-])(?:\\/\\S*)?)`, 'giu');
const EMOJI_SEUL = /^(?:\p{Extended_Pictographic}|\p{Emoji_Modifier}|\p{Regional_Indicator}|\u200d|\ufe0f|\u20e3|\s)+$/u;

const liste = (texte, separateurs) =>
  String(texte ?? '')
    .split(separateurs)
    .map((m) => m.trim())
    .filter(Boolean);
const sansArobase = (t) => String(t ?? '').trim().toLowerCase().replace(/^@/, '');
const echapRegex = (t) => t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Filtre un message : null quand il ne se montre pas, sinon {texte, gros}.
export function filtrerMessage(message, filtres = {}, user = null) {
  const f = filtres && typeof filtres === 'object' ? filtres : {};
  const brut = String(message ?? '').trim();
  let t = brut;
  if (!t) return null;
  const ignores = new Set(liste(f.ignorer, /[,;\n\s]+/).map(sansArobase));
  if (user && [user.unique, user.nick].some((n) => n && ignores.has(sansArobase(n)))) return null;
  if (f.masquerCommandes && /^[!/]/.test(t)) return null;
  const liens = f.liens ?? 'non';
  if (liens === 'cacher') {
    LIEN.lastIndex = 0;
    if (LIEN.test(t)) return null;
  } else if (liens === 'remplacer') t = t.replace(LIEN, '🔗');
  for (const mot of liste(f.motsInterdits, /[,;\n]+/)) {
    const lettres = [...mot].filter((c) => /[\p{L}\p{N}]/u.test(c)).length || [...mot].length;
    t = t.replace(new RegExp(echapRegex(mot), 'giu'), '•'.repeat(Math.min(6, lettres)));
  }
  const max = Number(f.longueurMax ?? 160);
  const points = [...t];
  if (max > 0 && points.length > max) t = points.slice(0, max).join('') + '…';
  const gros = Boolean(f.grosEmojis ?? true) && [...brut].length <= 12 && EMOJI_SEUL.test(brut) && /\p{Extended_Pictographic}/u.test(brut);
  return { texte: t, gros };
}

// Mémoire des ids déjà vus (500 au plus).
export class DejaVus {
  constructor(max = 500) {
    this.max = max;
    this.ids = new Set();
  }
  // Vrai la première fois ; un événement sans id passe toujours.
  nouveau(id) {
    if (!id) return true;
    if (this.ids.has(id)) return false;
    this.ids.add(id);
    if (this.ids.size > this.max) this.ids.delete(this.ids.values().next().value);
    return true;
  }
}
