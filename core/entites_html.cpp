#include "core/entites_html.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/texte.h"

namespace kyv {

namespace {

// Le plus long nom de la table (« CounterClockwiseContourIntegral; »).
constexpr size_t nomMax = 32;

// Ce que HTML5 fait désigner aux nombres 0x80 à 0x9F (Windows-1252) ; 0 : le nombre lui-même.
constexpr char32_t windows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int chiffre(char c, bool hexa) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hexa) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char* valeurDuNom(std::string_view nom) {
  const EntiteHTML* fin = entitesHTML + nombreEntitesHTML;
  const EntiteHTML* e = std::lower_bound(entitesHTML, fin, nom, [](const EntiteHTML& a, std::string_view n) {
    return std::string_view(a.nom) < n;
  });
  return e != fin && std::string_view(e->nom) == nom ? e->valeur : nullptr;
}

// Après "&#" en `i` : le point de code et la position qui suit, ou faux sans chiffre.
bool lireNumerique(std::string_view s, size_t& i, char32_t& c) {
  size_t j = i;
  const bool hexa = j < s.size() && (s[j] == 'x' || s[j] == 'X');
  if (hexa) ++j;
  const size_t debut = j;
  uint32_t v = 0;
  for (int d; j < s.size() && (d = chiffre(s[j], hexa)) >= 0; ++j)
    v = std::min<uint32_t>(v * (hexa ? 16 : 10) + d, 0x110000);  // au-delà d'Unicode, peu importe combien
  if (j == debut) return false;
  if (j < s.size() && s[j] == ';') ++j;
  i = j;
  if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
    c = 0xFFFD;
  else if (v >= 0x80 && v <= 0x9F && windows1252[v - 0x80])
    c = windows1252[v - 0x80];
  else
    c = v;
  return true;
}

}  // namespace

std::string decoderEntitesHTML(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const size_t amp = s.find('&', i);
    r.append(s.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i));
    if (amp == std::string_view::npos) break;
    i = amp + 1;
    if (i < s.size() && s[i] == '#') {
      size_t j = i + 1;
      char32_t c;
      if (lireNumerique(s, j, c)) {
        ajouterUtf8(r, c);
        i = j;
      } else {
        r += '&';
      }
      continue;
    }
    // Le nom le plus long de la table qui commence ici.
    size_t n = 0;
    while (i + n < s.size() && n < nomMax && alnum(s[i + n])) ++n;
    if (i + n < s.size() && s[i + n] == ';' && n < nomMax) ++n;
    const char* valeur = nullptr;
    for (; n > 0 && !(valeur = valeurDuNom(s.substr(i, n))); --n) {
    }
    if (valeur) {
      r += valeur;
      i += n;
    } else {
      r += '&';
    }
  }
  return r;
}

}  // namespace kyv
