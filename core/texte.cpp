/*
 * Decodes UTF-8 to code points, transforms them and encodes them again, with ICU supplying case
 * and white-space data. Most functions loop on lirePointCode, which moves the index itself, and
 * rebuild their result through ajouterUtf8, so a broken byte comes out as U+FFFD instead of
 * stopping the work. rogner returns a view into its input, and minusculesAscii works on raw bytes.
 * No state is kept between calls.
 */
#include "core/texte.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <iterator>

namespace kyv {

// The caller must ensure i < s.size(), since the first byte is read unchecked. Every path moves i
// by at least one, which is what ends the loops built on this function.
char32_t lirePointCode(std::string_view s, size_t& i) {
  const auto octet = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = octet(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  size_t n;
  char32_t cp;
  // Smallest value that needs this many bytes. E0 80 80 decodes to 0, below 0x800, and is refused
  // as an overlong form.
  char32_t minimum;
  // Starting at C2 leaves out C0 and C1, which could only begin overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 1, cp = c & 0x1F, minimum = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 2, cp = c & 0x0F, minimum = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 3, cp = c & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // Written as a subtraction, which cannot wrap because i < s.size(). With 2 bytes left and n = 2,
  // the sequence needs 3, so it is cut short.
  if (s.size() - i <= n) {  // suite tronquée en fin de texte
    ++i;
    return 0xFFFD;
  }
  for (size_t k = 1; k <= n; ++k) {
    unsigned char suite = octet(i + k);
    if ((suite & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: for C3 A9, cp starts at 3 and becomes (3 << 6) | 0x29
    // = 0xE9, é.
    cp = (cp << 6) | (suite & 0x3F);
  }
  // Formes trop longues, moitiés de paires UTF-16 et au-delà de U+10FFFF : invalides.
  if (cp < minimum || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++i;
    return 0xFFFD;
  }
  i += n + 1;
  return cp;
}

// Output stays valid UTF-8 for any value: surrogates and values above U+10FFFF are written as
// U+FFFD. The recursive call goes one level deep, as U+FFFD takes the three-byte branch.
void ajouterUtf8(std::string& sortie, char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  if (c < 0x80) {
    sortie += static_cast<char>(c);
  } else if (c < 0x800) {
    sortie += static_cast<char>(0xC0 | (c >> 6));
    sortie += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    sortie += static_cast<char>(0xE0 | (c >> 12));
    sortie += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    sortie += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    sortie += static_cast<char>(0xF0 | (c >> 18));
    sortie += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    sortie += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    sortie += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    ajouterUtf8(sortie, 0xFFFD);
  }
}

std::string reparerUtf8(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) ajouterUtf8(r, lirePointCode(s, i));
  return r;
}

bool estBlanc(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// The result points into s and must not outlive its buffer. An invalid byte reads as U+FFFD, which
// is not blank, so it is kept at either end.
std::string_view rogner(std::string_view s) {
  size_t debut = std::string_view::npos, fin = 0;
  for (size_t i = 0; i < s.size();) {
    size_t ici = i;
    if (estBlanc(lirePointCode(s, i))) continue;
    if (debut == std::string_view::npos) debut = ici;
    // Moves to just past each non-blank character, so inner blanks stay: "  a b " gives debut 2
    // and fin 5.
    fin = i;
  }
  if (debut == std::string_view::npos) return {};
  return s.substr(debut, fin - debut);
}

std::string debutTexte(std::string_view s, size_t n) {
  std::string r;
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) ajouterUtf8(r, lirePointCode(s, i));
  return r;
}

namespace {

// f maps one code point to exactly one, so mappings that lengthen the text cannot be expressed
// here: ß stays ß in majuscules.
template <typename F>
std::string parPointCode(std::string_view s, F f) {
  std::string sortie;
  sortie.reserve(s.size());
  for (size_t i = 0; i < s.size();) ajouterUtf8(sortie, f(lirePointCode(s, i)));
  return sortie;
}

}  // namespace

std::string minuscules(std::string_view s) {
  return parPointCode(s,
                      [](char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); });
}

std::string majuscules(std::string_view s) {
  return parPointCode(s,
                      [](char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); });
}

std::string minusculesAscii(std::string_view s) {
  std::string r(s);
  // Bytes of multi-byte sequences are all 0x80 or more, so they pass through untouched, invalid
  // ones included.
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

namespace {

// Les 28 lettres pliées, déjà en minuscules, et leur forme simple.
struct Pli {
  char32_t lettre;
  const char* simple;
};
constexpr Pli plis[] = {
    {U'à', "a"}, {U'â', "a"}, {U'ä', "a"}, {U'á', "a"}, {U'ã', "a"}, {U'å', "a"},  {U'ç', "c"},
    {U'é', "e"}, {U'è', "e"}, {U'ê', "e"}, {U'ë', "e"}, {U'î', "i"}, {U'ï', "i"},  {U'í', "i"},
    {U'ì', "i"}, {U'ô', "o"}, {U'ö', "o"}, {U'ó', "o"}, {U'ò', "o"}, {U'õ', "o"},  {U'ù', "u"},
    {U'û', "u"}, {U'ü', "u"}, {U'ú', "u"}, {U'ÿ', "y"}, {U'ñ', "n"}, {U'œ', "oe"}, {U'æ', "ae"},
};
static_assert(std::size(plis) == 28);

}  // namespace

std::string sansAccents(std::string_view s) {
  // Minuscules complètes de la racine : la langue du processus (turc...) ne change rien.
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string bas;
  u.toUTF8String(bas);

  std::string sortie;
  sortie.reserve(bas.size());
  for (size_t i = 0; i < bas.size();) {
    char32_t c = lirePointCode(bas, i);
    const char* simple = nullptr;
    // à, U+00E0, is the lowest letter in the table, so ASCII and most other low characters skip
    // the search. Only precomposed letters match; a separate combining accent is copied as it is.
    if (c >= 0xE0)
      for (const Pli& p : plis)
        if (p.lettre == c) simple = p.simple;
    if (simple) {
      sortie += simple;
    } else {
      ajouterUtf8(sortie, c);
    }
  }
  return sortie;
}

std::string nomPropre(std::string_view s, std::string_view repli) {
  auto interdit = [](char32_t c) {
    return c < 0x20 || std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos;
  };
  // Interdits et blancs deviennent un seul blanc entre deux morceaux.
  std::u32string points;
  // Remembers a gap without writing it, so "a: b" yields "a b", and a gap at the start or end
  // yields nothing.
  bool blanc = false;
  for (size_t i = 0; i < s.size();) {
    char32_t c = lirePointCode(s, i);
    if (interdit(c) || estBlanc(c)) {
      blanc = true;
      continue;
    }
    if (blanc && !points.empty()) points.push_back(U' ');
    blanc = false;
    points.push_back(c);
  }
  size_t debut = 0, fin = points.size();
  while (debut < fin && (points[debut] == U'.' || points[debut] == U' ')) ++debut;
  while (fin > debut && (points[fin - 1] == U'.' || points[fin - 1] == U' ')) --fin;
  // La coupe vient après le nettoyage des bouts : elle peut laisser un point ou un blanc final.
  fin = std::min(fin, debut + 80);
  // repli is returned as given, without the cleaning or the length limit.
  if (debut == fin) return std::string(repli);
  std::string r;
  for (size_t k = debut; k < fin; ++k) ajouterUtf8(r, points[k]);
  return r;
}

}  // namespace kyv
