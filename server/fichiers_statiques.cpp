/*
 * Answers a request for one file of a web tree: finds the file, sets its validators, evaluates the
 * conditional headers, settles the content type, then sends the whole body or a single range.
 * servirFichierStatique() drives that sequence, and the order matters because preconditions()
 * reads back the ETag already placed on the response. The parsers of dates, entity tags and ranges
 * report malformed input through an empty or Ignorees result, which the callers turn into a
 * fallback. Unless a type is already set, it comes from the extension, then from the first 512
 * bytes when the extension is unknown.
 */
#include "server/fichiers_statiques.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <vector>

namespace kyv {

namespace {

namespace chr = std::chrono;

// HTTP dates use these English names whatever the locale. Positions start at 0 while calendar
// months start at 1, hence the +1 when reading and the -1 when writing.
constexpr std::array<const char*, 12> kMois = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday comes first so that weekday::c_encoding(), which is 0 for Sunday, can index the table
// directly.
constexpr std::array<const char*, 7> kJours = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kJoursLongs = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};

bool blanc(char c) {
  return c == ' ' || c == '\t';
}

// The result is a view into the same characters, so it must not outlive the text it was cut from.
std::string_view rogner(std::string_view s) {
  while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
  return s;
}

// Curseur de lecture des dates HTTP.
struct Curseur {
  std::string_view s;
  // Moves only past text that matched, so it never exceeds s.size() and substr(i) cannot throw. A
  // format that fails halfway leaves it advanced, which is why lireDateHTTP() starts each format
  // with a fresh cursor.
  size_t i = 0;

  bool lit(std::string_view t) {
    if (s.substr(i, t.size()) != t) return false;
    i += t.size();
    return true;
  }
  // Wants exactly n digits: with n = 2, "06" gives 6 and "6 " fails. A failure leaves the cursor
  // in place but may leave a partial value in v, so v counts only after success.
  bool chiffres(size_t n, int& v) {
    if (i + n > s.size()) return false;
    v = 0;
    for (size_t k = 0; k < n; ++k) {
      char c = s[i + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    i += n;
    return true;
  }
  // rang receives the zero-based position. Weekday callers leave it null: the name must be a known
  // one, but it is not compared with the date.
  template <size_t N>
  bool unParmi(const std::array<const char*, N>& noms, int* rang = nullptr) {
    for (size_t k = 0; k < N; ++k)
      if (lit(noms[k])) {
        if (rang) *rang = static_cast<int>(k);
        return true;
      }
    return false;
  }
  // Checks the shape only: 99:99:99 passes here and is refused by secondesUnix().
  bool heure(int& h, int& m, int& sec) {
    return chiffres(2, h) && lit(":") && chiffres(2, m) && lit(":") && chiffres(2, sec);
  }
  bool fini() const { return i == s.size(); }
};

// mois counts from 1. For 6 November 1994 at 08:49:37, 9075 days * 86400 + 31777 gives 784111777.
std::optional<int64_t> secondesUnix(int an, int mois, int jour, int h, int m, int s) {
  chr::year_month_day date{chr::year{an}, chr::month{static_cast<unsigned>(mois)},
                           chr::day{static_cast<unsigned>(jour)}};
  // date.ok() refuses days such as 31 February. Second 60 is accepted for leap seconds and lands
  // on the first second of the next minute.
  if (!date.ok() || h > 23 || m > 59 || s > 60) return std::nullopt;
  return chr::sys_days(date).time_since_epoch().count() * int64_t{86400} + h * 3600 + m * 60 + s;
}

// --- Reniflage ---------------------------------------------------------------

bool blancReniflage(unsigned char c) {
  // Unlike blanc(), this also skips line ends and form feeds, since markup may begin a few lines
  // down.
  return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' ';
}

// Balise HTML après les blancs, sans la casse, suivie d'un blanc ou de ">".
bool baliseHTML(std::string_view d, std::string_view balise) {
  // The extra byte is the terminator read after the name; without this check the last line could
  // read past the end.
  if (d.size() < balise.size() + 1) return false;
  for (size_t i = 0; i < balise.size(); ++i) {
    char b = balise[i], c = d[i];
    // Clearing bit 0x20 turns 'h' (0x68) into 'H' (0x48). It applies only where the pattern holds
    // a capital letter, so '<', '!' and the space must match exactly.
    if (b >= 'A' && b <= 'Z') c = static_cast<char>(c & 0xDF);
    if (b != c) return false;
  }
  // The terminator keeps "<B" from claiming "<br>": the next byte is 'r', so the search goes on to
  // "<BR".
  return d[balise.size()] == ' ' || d[balise.size()] == '>';
}

// Motif avec masque : (octet & masque) == motif sur toute la longueur.
bool masque(std::string_view d, std::string_view motif, std::string_view m) {
  // m must be as long as motif, and motif must be 0 wherever the mask is 0, or no input could
  // match.
  if (d.size() < motif.size()) return false;
  for (size_t i = 0; i < motif.size(); ++i)
    if ((static_cast<unsigned char>(d[i]) & static_cast<unsigned char>(m[i])) !=
        static_cast<unsigned char>(motif[i]))
      return false;
  return true;
}

// An MP4 file starts with a box: four bytes of big-endian size, "ftyp", then brands of four bytes
// each. With a size of 24, the brands at offsets 8, 16 and 20 are tested, and one starting with
// "mp4" is enough.
bool mp4(std::string_view d) {
  if (d.size() < 12) return false;
  uint32_t boite = 0;
  for (int i = 0; i < 4; ++i) boite = boite << 8 | static_cast<unsigned char>(d[i]);
  // The whole box must lie within the bytes received, which keeps the loop in bounds. A size of 0
  // passes this line but gives the loop nothing to read, so the answer is false.
  if (d.size() < boite || boite % 4 != 0 || d.substr(4, 4) != "ftyp") return false;
  for (size_t p = 8; p < boite; p += 4) {
    if (p == 12) continue;  // version de la marque principale
    if (d.substr(p, 3) == "mp4") return true;
  }
  return false;
}

// Tab, line feed, form feed, carriage return and escape (0x1B) are allowed, as are bytes from 0x80
// up, so UTF-8 text passes. Empty input counts as text.
bool texteSansBinaire(std::string_view d) {
  for (unsigned char c : d)
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) return false;
  return true;
}

// The motifs need the sv suffix: several contain zero bytes, and a length taken from a plain C
// string would stop at the first one.
struct Signature {
  std::string_view motif;
  std::string_view type;
};

using namespace std::string_view_literals;

// Préfixes exacts, dans l'ordre de la table standard.
constexpr Signature kSignaturesDocs[] = {
    {"%PDF-"sv, "application/pdf"sv},
    {"%!PS-Adobe-"sv, "application/postscript"sv},
};
constexpr Signature kSignaturesImages[] = {
    {"\x00\x00\x01\x00"sv, "image/x-icon"sv},
    {"\x00\x00\x02\x00"sv, "image/x-icon"sv},
    {"BM"sv, "image/bmp"sv},
    {"GIF87a"sv, "image/gif"sv},
    {"GIF89a"sv, "image/gif"sv},
};
constexpr Signature kSignaturesFin[] = {
    {"\x00\x01\x00\x00"sv, "font/ttf"sv},
    {"OTTO"sv, "font/otf"sv},
    {"ttcf"sv, "font/collection"sv},
    {"wOFF"sv, "font/woff"sv},
    {"wOF2"sv, "font/woff2"sv},
    {"\x1F\x8B\x08"sv, "application/x-gzip"sv},
    {"PK\x03\x04"sv, "application/zip"sv},
    {"Rar!\x1A\x07\x00"sv, "application/x-rar-compressed"sv},
    {"Rar!\x1A\x07\x01\x00"sv, "application/x-rar-compressed"sv},
    {"\x00\x61\x73\x6D"sv, "application/wasm"sv},
};

// The first matching entry wins and an empty view means none. Data shorter than a motif simply
// compares unequal, because substr() stops at the end.
template <size_t N>
std::string_view prefixe(std::string_view d, const Signature (&table)[N]) {
  for (const auto& s : table)
    if (d.substr(0, s.motif.size()) == s.motif) return s.type;
  return {};
}

// --- Conditions et plages ------------------------------------------------------

enum class Condition { Aucune, Vraie, Fausse };

// Étiquette en tête de `s` ("..." ou W/"...") et ce qui la suit ; vide si mal formée.
std::pair<std::string_view, std::string_view> lireEtiquette(std::string_view s) {
  // For W/"a", "b" the tag is W/"a" with its prefix and quotes, and the rest starts at the comma.
  // A tag may itself contain commas, so the list cannot simply be split on them.
  size_t debut = s.substr(0, 2) == "W/" ? 2 : 0;
  if (s.size() < debut + 2 || s[debut] != '"') return {};
  for (size_t i = debut + 1; i < s.size(); ++i) {
    unsigned char c = s[i];
    if (c == '"') return {s.substr(0, i + 1), s.substr(i + 1)};
    // Spaces, control characters and DEL are not allowed inside a tag and make it malformed.
    if (!(c == 0x21 || (c >= 0x23 && c <= 0x7E) || c >= 0x80)) return {};
  }
  return {};
}

// Requiring a leading quote on one side is enough: the two are equal, so neither carries W/.
bool egaleForte(std::string_view a, std::string_view b) {
  return !a.empty() && a == b && a[0] == '"';
}

// Ignores the weak mark on both sides, so W/"a" agrees with "a", which egaleForte() refuses.
bool egaleFaible(std::string_view a, std::string_view b) {
  if (a.substr(0, 2) == "W/") a.remove_prefix(2);
  if (b.substr(0, 2) == "W/") b.remove_prefix(2);
  return a == b;
}

// Parcourt une liste d'étiquettes : `etoile` pour "*", sinon vrai dès qu'une
// étiquette s'accorde à `etag` ; Aucune si l'en-tête manque.
template <typename Accord>
Condition listeEtiquettes(std::string_view liste, std::string_view etag, Accord accord) {
  // A missing header must stay distinct from one that matches nothing: only Aucune lets the caller
  // fall back on the date condition.
  if (liste.empty()) return Condition::Aucune;
  while (true) {
    liste = rogner(liste);
    if (liste.empty()) break;
    if (liste[0] == ',') {
      liste.remove_prefix(1);
      continue;
    }
    if (liste[0] == '*') return Condition::Vraie;
    auto [e, reste] = lireEtiquette(liste);
    // A malformed tag ends the reading, and what follows it is not examined. The result is then
    // Fausse unless an earlier tag already agreed.
    if (e.empty()) break;
    if (accord(e, etag)) return Condition::Vraie;
    liste = reste;
  }
  return Condition::Fausse;
}

// First offset and number of bytes, not the last position: "0-499" becomes {0, 500}.
struct Intervalle {
  int64_t debut, longueur;
};

// Ignorees leads to the whole file, Insatisfaisables to a 416, and Lues comes with at least one
// interval.
enum class Plages { Ignorees, Insatisfaisables, Lues };

std::optional<int64_t> nombre(std::string_view s) {
  int64_t v = 0;
  // from_chars would accept a minus sign, and "-5" must not pass for a position.
  if (s.empty() || s[0] == '-' || s[0] == '+') return std::nullopt;
  auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Refuses overflow as well as trailing characters, such as "12x".
  if (ec != std::errc() || fin != s.data() + s.size()) return std::nullopt;
  return v;
}

// "bytes=a-b, c-, -n" ; une syntaxe fausse ou une autre unité est ignorée.
Plages lirePlages(std::string_view texte, int64_t taille, std::vector<Intervalle>& r) {
  constexpr std::string_view unite = "bytes=";
  if (texte.size() < unite.size() || !egalSansCasse(texte.substr(0, unite.size()), unite))
    return Plages::Ignorees;
  texte.remove_prefix(unite.size());
  bool horsLimites = false;
  while (!texte.empty()) {
    size_t virgule = texte.find(',');
    std::string_view element = rogner(texte.substr(0, virgule));
    texte = virgule == std::string_view::npos ? std::string_view{} : texte.substr(virgule + 1);
    // Empty elements, as in "bytes=0-9,,20-29", are skipped rather than treated as errors.
    if (element.empty()) continue;
    size_t tiret = element.find('-');
    if (tiret == std::string_view::npos) return Plages::Ignorees;
    std::string_view a = rogner(element.substr(0, tiret)), b = rogner(element.substr(tiret + 1));
    // No first position means the last n bytes: on 1000 bytes, "-200" gives {800, 200}, and
    // "-2000" is cut down to the whole file.
    if (a.empty()) {
      auto n = nombre(b);
      if (!n) return Plages::Ignorees;
      if (*n == 0) {
        horsLimites = true;
        continue;
      }
      int64_t debut = taille - std::min(*n, taille);
      r.push_back({debut, taille - debut});
      continue;
    }
    auto debut = nombre(a);
    if (!debut) return Plages::Ignorees;
    // Without a last position, as in "500-", the range runs to the end of the file.
    std::optional<int64_t> fin = taille - 1;
    if (!b.empty()) {
      fin = nombre(b);
      // Syntax is judged before the size: on 1000 bytes, "1000-5" invalidates the whole header
      // instead of counting as out of range.
      if (!fin || *fin < *debut) return Plages::Ignorees;
    }
    if (*debut >= taille) {
      horsLimites = true;
      continue;
    }
    // The last position is inclusive, hence the +1: on 1000 bytes, "900-5000" is capped at 999 and
    // gives {900, 100}.
    r.push_back({*debut, std::min(*fin, taille - 1) - *debut + 1});
  }
  // One usable range is enough: "0-9, 5000-" on 1000 bytes is Lues, and the part out of range is
  // dropped.
  if (r.empty()) return horsLimites ? Plages::Insatisfaisables : Plages::Ignorees;
  return Plages::Lues;
}

void texteBrut(Reponse& rep, int statut, std::string texte) {
  rep.entetes().definir("Content-Type", "text/plain; charset=utf-8");
  rep.entetes().definir("X-Content-Type-Options", "nosniff");
  rep.ecrire(statut, std::move(texte) + "\n");
}

// Une réponse d'erreur ne décrit plus le fichier : ses validateurs partent.
void erreurFichier(Reponse& rep, int statut, std::string texte) {
  rep.entetes().retirer("ETag");
  rep.entetes().retirer("Last-Modified");
  texteBrut(rep, statut, std::move(texte));
}

// A 304 has no body, so headers describing one go. Last-Modified is kept only when there is no
// ETag, the more precise validator.
void nonModifie(Reponse& rep) {
  rep.entetes().retirer("Content-Type");
  rep.entetes().retirer("Content-Encoding");
  if (rep.entetes().contient("ETag")) rep.entetes().retirer("Last-Modified");
  rep.ecrire(304, {});
}

bool lecture(const Requete& req) {
  return req.methode == "GET" || req.methode == "HEAD";
}

// Les préconditions dans l'ordre de la norme : vrai quand la réponse est écrite.
// Sinon `plage` reçoit l'en-tête Range encore applicable.
bool preconditions(Reponse& rep, const Requete& req, const FichierWeb& f, std::string& plage) {
  const std::string etag = rep.entetes().valeur("ETag");
  // HTTP dates stop at the second, so milliseconds must go before comparing: otherwise a file
  // changed at 37.5 s would look newer than its own Last-Modified. 0 stands for an unknown date.
  const int64_t secondes = f.modifie > 0 ? f.modifie / 1000 : 0;
  // An absent header, an unknown file date and an unreadable date all give nullopt, and the date
  // condition is then skipped.
  auto depuis = [&](const char* nom) -> std::optional<int64_t> {
    std::string v = req.entete(nom);
    if (v.empty() || secondes == 0) return std::nullopt;
    return lireDateHTTP(v);
  };

  // Strong comparison here: a weak tag does not vouch for identical bytes. The date is consulted
  // only when If-Match is absent.
  Condition c = listeEtiquettes(req.entete("If-Match"), etag, egaleForte);
  if (c == Condition::Aucune)
    if (auto t = depuis("If-Unmodified-Since")) c = secondes <= *t ? Condition::Vraie : Condition::Fausse;
  if (c == Condition::Fausse) {
    rep.ecrire(412, {});
    return true;
  }

  c = listeEtiquettes(req.entete("If-None-Match"), etag, egaleFaible);
  if (c == Condition::Vraie) {  // une étiquette s'accorde : « aucune » est faux
    if (lecture(req))
      nonModifie(rep);
    else
      rep.ecrire(412, {});
    return true;
  }
  // An If-None-Match that matched nothing gives Fausse, not Aucune, so it overrides
  // If-Modified-Since even when the date would have allowed a 304.
  if (c == Condition::Aucune && lecture(req))
    if (auto t = depuis("If-Modified-Since"); t && secondes <= *t) {
      nonModifie(rep);
      return true;
    }

  plage = req.entete("Range");
  std::string si = req.entete("If-Range");
  // If-Range asks for the range only if the client's partial copy is still current. Otherwise the
  // range is dropped and the whole file goes out, so that pieces of two versions are not joined.
  if (!plage.empty() && !si.empty() && lecture(req)) {
    auto [e, reste] = lireEtiquette(si);
    bool garde;
    if (!e.empty())
      garde = egaleForte(e, etag);
    else {
      auto t = lireDateHTTP(si);
      // The date must be equal, not merely later, since it serves here as the identity of a
      // version.
      garde = secondes != 0 && t && *t == secondes;
    }
    if (!garde) plage.clear();
  }
  return false;
}

}  // namespace

std::string dateHTTP(int64_t ms) {
  // Rounds down before the epoch too: -1 ms becomes second -1, that is 23:59:59 on 31 December
  // 1969, where plain division would give 0.
  int64_t s = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  auto jours = chr::floor<chr::days>(chr::sys_seconds(chr::seconds(s)));
  chr::year_month_day date(jours);
  chr::hh_mm_ss<chr::seconds> heure(chr::sys_seconds(chr::seconds(s)) - jours);
  char tampon[40];
  std::snprintf(tampon, sizeof tampon, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                kJours[chr::weekday(jours).c_encoding()], static_cast<unsigned>(date.day()),
                kMois[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                static_cast<int>(heure.hours().count()), static_cast<int>(heure.minutes().count()),
                static_cast<int>(heure.seconds().count()));
  return tampon;
}

// Tries the three formats in turn and requires each to consume the whole text. The numbers are
// used only after the full chain has succeeded.
std::optional<int64_t> lireDateHTTP(std::string_view texte) {
  int jour, mois, an, h, m, s;
  // IMF : "Sun, 06 Nov 1994 08:49:37 GMT"
  Curseur c{texte};
  if (c.unParmi(kJours) && c.lit(", ") && c.chiffres(2, jour) && c.lit(" ") && c.unParmi(kMois, &mois) &&
      c.lit(" ") && c.chiffres(4, an) && c.lit(" ") && c.heure(h, m, s) && c.lit(" GMT") && c.fini())
    return secondesUnix(an, mois + 1, jour, h, m, s);
  // RFC 850 : "Sunday, 06-Nov-94 08:49:37 GMT" ; l'année sur deux chiffres suit la règle 69–68.
  c = Curseur{texte};
  if (c.unParmi(kJoursLongs) && c.lit(", ") && c.chiffres(2, jour) && c.lit("-") && c.unParmi(kMois, &mois) &&
      c.lit("-") && c.chiffres(2, an) && c.lit(" ") && c.heure(h, m, s) && c.lit(" GMT") && c.fini())
    return secondesUnix(an + (an >= 69 ? 1900 : 2000), mois + 1, jour, h, m, s);
  // asctime : "Sun Nov  6 08:49:37 1994"
  c = Curseur{texte};
  // asctime pads the day with a space. After the separator, a second space announces one digit
  // ("Nov  6"); otherwise two are read ("Nov 16").
  if (c.unParmi(kJours) && c.lit(" ") && c.unParmi(kMois, &mois) && c.lit(" ") &&
      (c.lit(" ") ? c.chiffres(1, jour) : c.chiffres(2, jour)) && c.lit(" ") && c.heure(h, m, s) &&
      c.lit(" ") && c.chiffres(4, an) && c.fini())
    return secondesUnix(an, mois + 1, jour, h, m, s);
  return std::nullopt;
}

std::string typeSelonExtension(std::string_view nom) {
  size_t barre = nom.rfind('/');
  // Dropping the directories first keeps a dot in one of them from passing for an extension, as in
  // "v1.2/LICENSE".
  if (barre != std::string_view::npos) nom.remove_prefix(barre + 1);
  size_t point = nom.rfind('.');
  if (point == std::string_view::npos) return {};
  // Only the last suffix counts, in lower case: "app.min.JS" gives "js". An unknown one returns an
  // empty string, and the caller then looks at the content.
  std::string ext = enMinuscules(nom.substr(point + 1));
  static const std::pair<std::string_view, std::string_view> table[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"avif", "image/avif"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"txt", "text/plain; charset=utf-8"},
      {"xml", "text/xml; charset=utf-8"},
      {"wasm", "application/wasm"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
  };
  for (const auto& [e, type] : table)
    if (e == ext) return std::string(type);
  return {};
}

// The order of the tests is part of the result, since the first match wins: markup and exact
// signatures come before the plain text test, which would accept many of them.
std::string typeSelonContenu(std::string_view octets) {
  std::string_view d = octets.substr(0, 512);
  size_t premier = 0;
  while (premier < d.size() && blancReniflage(d[premier])) ++premier;
  // Only the markup and plain text tests skip leading blanks; the binary signatures must start at
  // byte 0 of d.
  std::string_view apresBlancs = d.substr(premier);

  static constexpr std::string_view balises[] = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  for (auto b : balises)
    if (baliseHTML(apresBlancs, b)) return "text/html; charset=utf-8";
  if (apresBlancs.substr(0, 5) == "<?xml") return "text/xml; charset=utf-8";
  if (auto t = prefixe(d, kSignaturesDocs); !t.empty()) return std::string(t);

  // Marques d'ordre des octets.
  if (masque(d, "\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv)) return "text/plain; charset=utf-16be";
  if (masque(d, "\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv)) return "text/plain; charset=utf-16le";
  if (masque(d, "\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv)) return "text/plain; charset=utf-8";

  if (auto t = prefixe(d, kSignaturesImages); !t.empty()) return std::string(t);
  // Mask for containers of the form tag, size, subtype: the first and last four bytes are
  // compared, and the size in the middle is ignored.
  const auto riff = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv;
  if (masque(d, "RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv))
    return "image/webp";
  if (d.substr(0, 8) == "\x89PNG\x0D\x0A\x1A\x0A"sv) return "image/png";
  if (d.substr(0, 3) == "\xFF\xD8\xFF"sv) return "image/jpeg";

  // Son et vidéo, dans l'ordre prescrit.
  if (masque(d,
             "FORM\x00\x00\x00\x00"
             "AIFF"sv,
             riff))
    return "audio/aiff";
  if (d.substr(0, 3) == "ID3") return "audio/mpeg";
  if (d.substr(0, 5) == "OggS\x00"sv) return "application/ogg";
  if (d.substr(0, 8) == "MThd\x00\x00\x00\x06"sv) return "audio/midi";
  // The literal is cut before "AVI " because a hexadecimal escape takes every hex digit that
  // follows, and 'A' is one. "WAVE" needs no cut, as 'W' is not.
  if (masque(d,
             "RIFF\x00\x00\x00\x00"
             "AVI "sv,
             riff))
    return "video/avi";
  if (masque(d, "RIFF\x00\x00\x00\x00WAVE"sv, riff)) return "audio/wave";
  if (mp4(d)) return "video/mp4";
  if (d.substr(0, 4) == "\x1A\x45\xDF\xA3"sv) return "video/webm";

  // Polices (34 octets quelconques puis "LP" : Embedded OpenType), archives.
  if (d.size() >= 36 && d.substr(34, 2) == "LP") return "application/vnd.ms-fontobject";
  if (auto t = prefixe(d, kSignaturesFin); !t.empty()) return std::string(t);

  // An empty file ends up here and is declared as text.
  if (texteSansBinaire(apresBlancs)) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

void servirFichierStatique(Reponse& rep, const Requete& req, const ArbreWeb& arbre, std::string_view chemin) {
  // The tree is read with names that have no leading slash, and a directory path gets its index:
  // "/docs/" becomes "docs/index.html" and "/" becomes "index.html".
  std::string nom(chemin.substr(chemin.starts_with('/') ? 1 : 0));
  if (nom.empty() || nom.back() == '/') nom += "index.html";
  auto f = arbre.lire(nom);
  if (!f) return texteBrut(rep, 404, "404 page not found");

  const auto taille = static_cast<int64_t>(f->octets.size());
  // Both validators are set before preconditions() so that a 304 or a 412 can carry them too.
  if (f->modifie > 0) rep.entetes().definir("Last-Modified", dateHTTP(f->modifie));
  if (!f->etag.empty()) rep.entetes().definir("ETag", "\"" + f->etag + "\"");

  std::string plage;
  if (preconditions(rep, req, *f, plage)) return;
  if (taille == 0) plage.clear();  // des clients demandent une plage à tout : un fichier vide part en 200

  // A type already on the response is kept. Coming after the conditions, this also spares the
  // content examination for a 304.
  if (!rep.entetes().contient("Content-Type")) {
    std::string type = typeSelonExtension(nom);
    rep.entetes().definir("Content-Type", type.empty() ? typeSelonContenu(f->octets) : type);
  }

  std::vector<Intervalle> plages;
  Plages lues = lirePlages(plage, taille, plages);
  if (lues == Plages::Insatisfaisables) {
    rep.entetes().definir("Content-Range", "bytes */" + std::to_string(taille));
    return erreurFichier(rep, 416, "invalid range: failed to overlap");
  }
  rep.entetes().definir("Accept-Ranges", "bytes");
  // Plusieurs plages : tout le fichier en 200, ce que la norme permet.
  if (lues == Plages::Lues && plages.size() == 1) {
    // Content-Range names the last byte inclusively: {800, 200} on 1000 bytes is written "bytes
    // 800-999/1000".
    const auto [debut, longueur] = plages[0];
    rep.entetes().definir("Content-Range", "bytes " + std::to_string(debut) + "-" +
                                               std::to_string(debut + longueur - 1) + "/" +
                                               std::to_string(taille));
    return rep.ecrire(206, std::string(f->octets.substr(debut, longueur)));
  }
  rep.ecrire(200, std::string(f->octets));
}

}  // namespace kyv
