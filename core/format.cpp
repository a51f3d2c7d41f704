/*
 * Builds text from a printf-style format and typed arguments, with number forms that do not depend
 * on the locale. formaterListe walks the format from left to right, gathers flags, width and
 * precision into a Spec, and passes the next argument to verbe, which writes the value without its
 * width; cadrer pads it last. A missing verb or argument is written into the text as an error
 * mark. Widths and text precisions count UTF-8 characters, an invalid byte counting as one.
 */
#include "core/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

namespace kyv {

namespace {

// NaN is tested first: it compares false with 0 and would otherwise come out as "-Inf".
std::string nonFini(double d) {
  if (std::isnan(d)) return "NaN";
  return d > 0 ? "+Inf" : "-Inf";
}

// Despite its name, gives the default text of an argument of whatever kind; %s, %v and %q start
// from it, as does %d for anything but a real.
std::string entierVersTexte(const ArgFormat& a) {
  switch (a.sorte()) {
    case ArgFormat::Sorte::Entier:
      return std::to_string(a.entier());
    case ArgFormat::Sorte::NonSigne:
      return std::to_string(a.nonSigne());
    case ArgFormat::Sorte::Booleen:
      return a.entier() ? "true" : "false";
    case ArgFormat::Sorte::Reel:
      return reelCourt(a.reel());
    case ArgFormat::Sorte::Texte:
      return a.texte();
  }
  return {};
}

// Longueur de la séquence UTF-8 valide qui commence en `i`, 0 si l'octet est
// invalide (surlongue, demi-code de substitution, au-delà de U+10FFFF, tronquée).
size_t longueurUtf8(std::string_view s, size_t i) {
  auto c = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char o = c(i);
  if (o < 0x80) return 1;
  size_t n = o >= 0xC2 && o <= 0xDF ? 2 : o >= 0xE0 && o <= 0xEF ? 3 : o >= 0xF0 && o <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // The limits of the second byte depend on the first: E0 and F0 raise the floor against overlong
  // forms, ED lowers the ceiling below the surrogates, F4 stops at U+10FFFF.
  unsigned char bas = 0x80, haut = 0xBF;
  if (o == 0xE0) bas = 0xA0;
  if (o == 0xED) haut = 0x9F;
  if (o == 0xF0) bas = 0x90;
  if (o == 0xF4) haut = 0x8F;
  if (c(i + 1) < bas || c(i + 1) > haut) return 0;
  for (size_t k = 2; k < n; ++k)
    if (c(i + k) < 0x80 || c(i + k) > 0xBF) return 0;
  return n;
}

// Pas d'un caractère : un octet invalide compte pour un caractère.
size_t pas(std::string_view s, size_t i) {
  // A step of at least 1 keeps the loops that advance by it from standing still on a bad byte.
  size_t n = longueurUtf8(s, i);
  return n ? n : 1;
}

size_t nbCaracteres(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += pas(s, i)) ++n;
  return n;
}

// Échappements de %q tels que le système les écrit : formes courtes, \xNN pour
// les contrôles et les octets invalides, \u00NN pour les contrôles C1.
std::string guillemets(const std::string& s) {
  std::string r = "\"";
  char b[8];
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t n = longueurUtf8(s, i);
    if (n == 0) {
      std::snprintf(b, sizeof b, "\\x%02x", c);
      r += b;
      ++i;
      continue;
    }
    if (n > 1) {
      unsigned char suite = s[i + 1];
      if (c == 0xC2 && suite < 0xA0) {
        std::snprintf(b, sizeof b, "\\u%04x", suite);
        r += b;
      } else {
        r.append(s, i, n);
      }
      i += n;
      continue;
    }
    switch (c) {
      case '"':
        r += "\\\"";
        break;
      case '\\':
        r += "\\\\";
        break;
      case '\a':
        r += "\\a";
        break;
      case '\b':
        r += "\\b";
        break;
      case '\f':
        r += "\\f";
        break;
      case '\n':
        r += "\\n";
        break;
      case '\r':
        r += "\\r";
        break;
      case '\t':
        r += "\\t";
        break;
      case '\v':
        r += "\\v";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          std::snprintf(b, sizeof b, "\\x%02x", c);
          r += b;
        } else {
          r += static_cast<char>(c);
        }
    }
    ++i;
  }
  return r + "\"";
}

struct Spec {
  bool gauche = false, zero = false, plus = false;
  int largeur = -1, precision = -1;
};

// La largeur compte les caractères, pas les octets.
std::string cadrer(std::string s, const Spec& sp) {
  if (sp.largeur < 0) return s;
  size_t n = nbCaracteres(s);
  if (static_cast<int>(n) >= sp.largeur) return s;
  size_t manque = sp.largeur - n;
  if (sp.gauche) return s + std::string(manque, ' ');
  if (sp.zero) {
    // Zeros go after the sign: "-5" at width 5 lacks 3 characters and becomes "-0005", not
    // "000-5".
    size_t signe = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    return s.substr(0, signe) + std::string(manque, '0') + s.substr(signe);
  }
  return std::string(manque, ' ') + s;
}

// to_chars et non snprintf : snprintf suit la locale (2,5 sous fr_FR).
std::string fixe(double d, int precision, bool plus) {
  if (!std::isfinite(d)) return nonFini(d);
  std::vector<char> b(static_cast<size_t>(precision) + 330);  // 309 chiffres avant la virgule au plus
  auto r = std::to_chars(b.data(), b.data() + b.size(), d, std::chars_format::fixed, precision);
  std::string s(b.data(), r.ptr);
  // signbit rather than d < 0: -0.0 already carries its '-' and must not get a '+' in front.
  return plus && !std::signbit(d) ? "+" + s : s;
}

std::string hexa(uint64_t v, bool majuscules) {
  char b[32];
  std::snprintf(b, sizeof b, majuscules ? "%llX" : "%llx", static_cast<unsigned long long>(v));
  return b;
}

// Width and the '-' and '0' flags are left to cadrer; precision and '+' are applied here because
// they depend on the kind of argument.
std::string verbe(char v, const ArgFormat& a, const Spec& sp) {
  using S = ArgFormat::Sorte;
  switch (v) {
    case 'd': {
      if (a.sorte() == S::Reel) {
        // Un réel hors de l'int64 n'a pas de partie entière écrivable : la forme d'erreur du système.
        double d = a.reel();
        // The bounds are exactly 2^63 and -2^63. The lower one fits an int64 and the upper one
        // does not, hence < on one side and >= on the other; casting a value outside them is
        // undefined behaviour.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
          return "%!d(float64=" + reelCourt(d) + ")";
        return std::to_string(static_cast<int64_t>(d));
      }
      std::string s = entierVersTexte(a);
      // The kind is checked as well as the value, because entier() is 0 for a text and would pass
      // for a positive number.
      bool positif = (a.sorte() == S::Entier && a.entier() >= 0) || a.sorte() == S::NonSigne;
      if (sp.plus && positif) s = "+" + s;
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
    case 'q':
      return guillemets(entierVersTexte(a));
    case 'x':
    case 'X': {
      bool maj = v == 'X';
      if (a.sorte() == S::Entier) {
        // Signe et valeur absolue, comme le système (-ff), pas le complément à deux.
        int64_t e = a.entier();
        if (e >= 0) return hexa(static_cast<uint64_t>(e), maj);
        // -e would overflow for the smallest int64, so 1 is added before negating and again once
        // unsigned: -255 goes through 254, then 255, and prints "-ff".
        return "-" + hexa(static_cast<uint64_t>(-(e + 1)) + 1, maj);
      }
      if (a.sorte() == S::NonSigne) return hexa(a.nonSigne(), maj);
      std::string r;
      char b[8];
      for (unsigned char c : entierVersTexte(a)) {
        std::snprintf(b, sizeof b, maj ? "%02X" : "%02x", c);
        r += b;
      }
      return r;
    }
    case 's':
    case 'v':
    default: {
      std::string s = entierVersTexte(a);
      if (sp.precision >= 0 && a.sorte() == S::Texte) {
        // La précision compte les caractères : on ne coupe pas au milieu d'un « é ».
        size_t i = 0;
        for (int n = 0; n < sp.precision && i < s.size(); ++n) i += pas(s, i);
        s.resize(i);
      }
      return s;
    }
  }
}

}  // namespace

// A plain cast would show the float's rounding, 0.1f becoming 0.10000000149011612. Writing the
// float's shortest text and reading it back as a double gives 0.1.
double reelDeFloat(float f) {
  if (!std::isfinite(f)) return f;
  char b[32];
  auto r = std::to_chars(b, b + sizeof b, f);
  double d = f;
  std::from_chars(b, r.ptr, d);
  return d;
}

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
  // 100000 has exponent 5 and stays "100000", 1000000 has 6 and becomes "1e+06"; 0.0001 stays as
  // it is and 0.00001 becomes "1e-05".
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

// Arguments are consumed in order, one per verb; those left over at the end are ignored.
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
    // Leading zeros are taken here as flags, so "%05d" sets zero, then reads a width of 5. Space
    // and '#' are accepted without effect.
    for (; j < f.size(); ++j) {
      if (f[j] == '-')
        sp.gauche = true;
      else if (f[j] == '0')
        sp.zero = true;
      else if (f[j] == '+')
        sp.plus = true;
      else if (f[j] == ' ' || f[j] == '#') {
      } else
        break;
    }
    while (j < f.size() && f[j] >= '0' && f[j] <= '9') {
      sp.largeur = (sp.largeur < 0 ? 0 : sp.largeur * 10) + (f[j] - '0');
      ++j;
    }
    if (j < f.size() && f[j] == '.') {
      ++j;
      // A dot with no digits means precision 0, unlike -1, which means none was given: "%.f"
      // writes no decimals.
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
    // Resume on the verb, which the loop's ++i then skips. This must come before the
    // missing-argument branch, whose continue would otherwise copy the rest of the specification
    // as plain text.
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
