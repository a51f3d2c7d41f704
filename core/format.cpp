#include "core/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kyv {

namespace {

std::string nonFini(double d) {
  if (std::isnan(d)) return "NaN";
  return d > 0 ? "+Inf" : "-Inf";
}

std::string entierVersTexte(const ArgFormat& a) {
  switch (a.sorte()) {
    case ArgFormat::Sorte::Entier: return std::to_string(a.entier());
    case ArgFormat::Sorte::NonSigne: return std::to_string(a.nonSigne());
    case ArgFormat::Sorte::Booleen: return a.entier() ? "true" : "false";
    case ArgFormat::Sorte::Reel: return reelCourt(a.reel());
    case ArgFormat::Sorte::Texte: return a.texte();
  }
  return {};
}

std::string guillemets(const std::string& s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\t': r += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char b[8];
          std::snprintf(b, sizeof b, "\\x%02x", c);
          r += b;
        } else {
          r += static_cast<char>(c);
        }
    }
  }
  return r + "\"";
}

struct Spec {
  bool gauche = false, zero = false, plus = false;
  int largeur = -1, precision = -1;
};

std::string cadrer(std::string s, const Spec& sp) {
  if (sp.largeur < 0 || static_cast<int>(s.size()) >= sp.largeur) return s;
  size_t manque = sp.largeur - s.size();
  if (sp.gauche) return s + std::string(manque, ' ');
  if (sp.zero) {
    size_t signe = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    return s.substr(0, signe) + std::string(manque, '0') + s.substr(signe);
  }
  return std::string(manque, ' ') + s;
}

std::string fixe(double d, int precision, bool plus) {
  if (!std::isfinite(d)) return nonFini(d);
  char b[512];
  std::snprintf(b, sizeof b, plus ? "%+.*f" : "%.*f", precision, d);
  return b;
}

std::string verbe(char v, const ArgFormat& a, const Spec& sp) {
  using S = ArgFormat::Sorte;
  switch (v) {
    case 'd':
      if (a.sorte() == S::Reel) return std::to_string(static_cast<int64_t>(a.reel()));
      {
        std::string s = entierVersTexte(a);
        if (sp.plus && a.sorte() == S::Entier && a.entier() >= 0) s = "+" + s;
        return s;
      }
    case 'f':
    case 'F': {
      double d = a.sorte() == S::Reel       ? a.reel()
                 : a.sorte() == S::Entier   ? static_cast<double>(a.entier())
                 : a.sorte() == S::NonSigne ? static_cast<double>(a.nonSigne())
                                            : 0.0;
      if (a.sorte() == S::Texte) return a.texte();
      return fixe(d, sp.precision < 0 ? 6 : sp.precision, sp.plus);
    }
    case 'g':
      if (a.sorte() == S::Reel) return reelCourt(a.reel());
      return entierVersTexte(a);
    case 'q': return guillemets(entierVersTexte(a));
    case 'x':
    case 'X': {
      char b[64];
      if (a.sorte() == S::Entier) {
        std::snprintf(b, sizeof b, v == 'x' ? "%llx" : "%llX", static_cast<long long>(a.entier()));
        return b;
      }
      if (a.sorte() == S::NonSigne) {
        std::snprintf(b, sizeof b, v == 'x' ? "%llx" : "%llX",
                      static_cast<unsigned long long>(a.nonSigne()));
        return b;
      }
      std::string r;
      for (unsigned char c : entierVersTexte(a)) {
        std::snprintf(b, sizeof b, v == 'x' ? "%02x" : "%02X", c);
        r += b;
      }
      return r;
    }
    case 's':
    case 'v':
    default: {
      std::string s = entierVersTexte(a);
      if (sp.precision >= 0 && a.sorte() == S::Texte && static_cast<int>(s.size()) > sp.precision)
        s.resize(sp.precision);
      return s;
    }
  }
}

}  // namespace

std::string reelSansExposant(double d) {
  if (!std::isfinite(d)) return nonFini(d);
  char b[400];
  auto r = std::to_chars(b, b + sizeof b, d, std::chars_format::fixed);
  return std::string(b, r.ptr);
}

std::string reelCourt(double d) {
  if (!std::isfinite(d)) return nonFini(d);
  if (d == 0) return std::signbit(d) ? "-0" : "0";
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, d, std::chars_format::scientific);
  std::string sci(b, r.ptr);  // ex. 1.5e+06, 1e-05
  size_t e = sci.find('e');
  int exposant = std::stoi(sci.substr(e + 1));
  if (exposant < -4 || exposant >= 6) {
    // Mantisse telle quelle, exposant sur au moins deux chiffres : 1e+06.
    std::string mant = sci.substr(0, e);
    char signe = exposant < 0 ? '-' : '+';
    int absolu = exposant < 0 ? -exposant : exposant;
    char eb[16];
    std::snprintf(eb, sizeof eb, "e%c%02d", signe, absolu);
    return mant + eb;
  }
  return reelSansExposant(d);
}

std::string formaterListe(std::string_view f, std::initializer_list<ArgFormat> args) {
  std::string r;
  r.reserve(f.size() + 16 * args.size());
  auto it = args.begin();
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (c != '%') {
      r += c;
      continue;
    }
    if (i + 1 >= f.size()) {
      r += "%!(NOVERB)";
      break;
    }
    if (f[i + 1] == '%') {
      r += '%';
      ++i;
      continue;
    }
    Spec sp;
    size_t j = i + 1;
    for (; j < f.size(); ++j) {
      if (f[j] == '-') sp.gauche = true;
      else if (f[j] == '0') sp.zero = true;
      else if (f[j] == '+') sp.plus = true;
      else if (f[j] == ' ' || f[j] == '#') {
      } else break;
    }
    while (j < f.size() && f[j] >= '0' && f[j] <= '9') {
      sp.largeur = (sp.largeur < 0 ? 0 : sp.largeur * 10) + (f[j] - '0');
      ++j;
    }
    if (j < f.size() && f[j] == '.') {
      ++j;
      sp.precision = 0;
      while (j < f.size() && f[j] >= '0' && f[j] <= '9') {
        sp.precision = sp.precision * 10 + (f[j] - '0');
        ++j;
      }
    }
    if (j >= f.size()) {
      r += "%!(NOVERB)";
      break;
    }
    char v = f[j];
    i = j;
    if (it == args.end()) {
      r += "%!";
      r += v;
      r += "(MISSING)";
      continue;
    }
    r += cadrer(verbe(v, *it, sp), sp);
    ++it;
  }
  return r;
}

}  // namespace kyv
