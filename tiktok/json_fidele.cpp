/*
 * Parses JSON into a JsonFidele tree and writes it back with each number's source text intact.
 * lireJsonFidele runs a recursive descent Lecteur over the bytes, which stops at the first error;
 * ecrireJsonFidele walks the tree and appends to a single string. Both lookup and insertion rely
 * on membres being sorted by key without duplicates: the parser sets this up at the end of each
 * object, poser preserves it, and the writer emits members in the order it finds them.
 */
#include "tiktok/json_fidele.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kyv {

namespace {

// Bounds the recursion of valeur, tableau and objet, so deeply nested input gives an error rather
// than exhausting the stack. The root is depth 0.
constexpr int profondeurMax = 1000;

bool estBlanc(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool estChiffre(char c) {
  return c >= '0' && c <= '9';
}

// Expects a code point that is not a surrogate half; chaine replaces those first. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void ajouterUtf8(std::string& s, uint32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Longueur de la séquence UTF-8 valide en `p` (1 à 4), 0 quand elle ne l'est pas.
size_t sequenceUtf8(std::string_view s, size_t p) {
  // Reads past the end give 0, which is never a continuation byte, so a sequence cut off by the
  // end of input is refused without separate length tests.
  auto u = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  unsigned c = u(p);
  if (c < 0x80) return 1;
  auto suite = [&](size_t i, unsigned bas = 0x80, unsigned haut = 0xBF) {
    return u(i) >= bas && u(i) <= haut;
  };
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) return suite(p + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned bas = c == 0xE0 ? 0xA0 : 0x80,
             haut = c == 0xED ? 0x9F : 0xBF;  // ni trop long, ni moitié de paire
    return suite(p + 1, bas, haut) && suite(p + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // After F0, a second byte under 0x90 would be overlong; after F4, one over 0x8F would pass
    // U+10FFFF.
    unsigned bas = c == 0xF0 ? 0x90 : 0x80, haut = c == 0xF4 ? 0x8F : 0xBF;
    return suite(p + 1, bas, haut) && suite(p + 2) && suite(p + 3) ? 4 : 0;
  }
  return 0;
}

// Recursive descent parser with p_ as its only cursor. Each method starts on the first byte of its
// construct and, on success, leaves p_ just after it; false travels straight up to document. It
// holds a view, so the input must outlive it.
class Lecteur {
 public:
  explicit Lecteur(std::string_view s) : s_(s) {}

  bool document(JsonFidele& v) {
    blancs();
    if (!valeur(v, 0)) return false;
    blancs();
    if (p_ != s_.size()) return echec("caractère en trop après le document");
    return true;
  }
  std::string erreur;

 private:
  bool echec(const std::string& m) {
    // The first message wins, and p_ is the byte offset where parsing stopped.
    if (erreur.empty()) erreur = m + " (octet " + std::to_string(p_) + ")";
    return false;
  }
  void blancs() {
    while (p_ < s_.size() && estBlanc(s_[p_])) ++p_;
  }
  bool mot(std::string_view m) {
    // substr shortens at the end of input, so a cut "tru" simply compares unequal. What follows
    // the word is left to the caller: in "truex" the x is refused there.
    if (s_.substr(p_, m.size()) != m) return echec("valeur inattendue");
    p_ += m.size();
    return true;
  }

  // v must be freshly constructed, as it is at each call here: "null" sets no type and relies on
  // the default, and the containers append to what v already holds.
  bool valeur(JsonFidele& v, int profondeur) {
    if (profondeur > profondeurMax) return echec("document trop imbriqué");
    if (p_ >= s_.size()) return echec("fin inattendue");
    char c = s_[p_];
    if (c == '{') return objet(v, profondeur);
    if (c == '[') return tableau(v, profondeur);
    if (c == '"') {
      v.type = JsonFidele::Type::texte;
      return chaine(v.texte);
    }
    if (c == 't' || c == 'f') {
      v.type = JsonFidele::Type::booleen;
      v.booleen = c == 't';
      return mot(c == 't' ? "true" : "false");
    }
    if (c == 'n') return mot("null");
    if (c == '-' || estChiffre(c)) return nombre(v);
    return echec("valeur inattendue");
  }

  bool nombre(JsonFidele& v) {
    size_t debut = p_;
    if (s_[p_] == '-') ++p_;
    if (p_ >= s_.size() || !estChiffre(s_[p_])) return echec("nombre illisible");
    // A leading 0 stands alone: "01" is read as 0, then the caller refuses the 1.
    if (s_[p_] == '0')
      ++p_;
    else
      while (p_ < s_.size() && estChiffre(s_[p_])) ++p_;
    if (p_ < s_.size() && s_[p_] == '.') {
      ++p_;
      if (p_ >= s_.size() || !estChiffre(s_[p_])) return echec("nombre illisible");
      while (p_ < s_.size() && estChiffre(s_[p_])) ++p_;
    }
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      ++p_;
      if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
      if (p_ >= s_.size() || !estChiffre(s_[p_])) return echec("nombre illisible");
      while (p_ < s_.size() && estChiffre(s_[p_])) ++p_;
    }
    v.type = JsonFidele::Type::nombre;
    // The source text is copied without conversion, which is how 1.50 or a 23-digit integer
    // survives unchanged.
    v.texte.assign(s_.substr(debut, p_ - debut));
    return true;
  }

  bool hex4(uint32_t& r) {
    // Checked once up front, so the loop can advance p_ without testing the end again.
    if (p_ + 4 > s_.size()) return echec("échappement illisible");
    r = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[p_++];
      r <<= 4;
      if (estChiffre(c))
        r |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        r |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        r |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return echec("échappement illisible");
    }
    return true;
  }

  // p_ must be on the opening quote. Runs of plain ASCII are copied in one go; the loop stops only
  // for a quote, a backslash, a control character or a byte from 0x80 up.
  bool chaine(std::string& out) {
    ++p_;  // "
    out.clear();
    while (true) {
      size_t debut = p_;
      while (p_ < s_.size()) {
        unsigned char c = static_cast<unsigned char>(s_[p_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      out.append(s_.substr(debut, p_ - debut));
      if (p_ >= s_.size()) return echec("texte non terminé");
      unsigned char c = static_cast<unsigned char>(s_[p_]);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return echec("caractère de contrôle dans un texte");
      if (c >= 0x80) {
        // Un octet qui ne forme pas d'UTF-8 devient U+FFFD, comme au décodage habituel.
        size_t n = sequenceUtf8(s_, p_);
        if (n == 0) {
          out += "\xEF\xBF\xBD";
          // Moves on by one byte only, so a valid character right after a bad byte is still read.
          // A cut sequence E2 82 gives two U+FFFD.
          ++p_;
        } else {
          out.append(s_.substr(p_, n));
          p_ += n;
        }
        continue;
      }
      ++p_;  // barre oblique inverse
      if (p_ >= s_.size()) return echec("texte non terminé");
      char e = s_[p_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t u = 0;
          if (!hex4(u)) return false;
          // A high half needs a low half in a second escape to form one character above U+FFFF.
          if (u >= 0xD800 && u < 0xDC00 && s_.substr(p_, 2) == "\\u") {
            size_t avant = p_;
            p_ += 2;
            uint32_t bas = 0;
            if (!hex4(bas)) return false;
            if (bas >= 0xDC00 && bas < 0xE000) {
              ajouterUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (bas - 0xDC00));
              break;
            }
            p_ = avant;  // pas la seconde moitié : relue pour elle-même
          }
          ajouterUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
          break;
        }
        default:
          return echec("échappement illisible");
      }
    }
  }

  bool tableau(JsonFidele& v, int profondeur) {
    ++p_;
    v.type = JsonFidele::Type::tableau;
    blancs();
    if (p_ < s_.size() && s_[p_] == ']') {
      ++p_;
      return true;
    }
    while (true) {
      blancs();
      v.elements.emplace_back();
      // The reference from back() stays valid during the recursion, which only grows the new
      // element and never v.elements itself.
      if (!valeur(v.elements.back(), profondeur + 1)) return false;
      blancs();
      if (p_ >= s_.size()) return echec("tableau non terminé");
      if (s_[p_] == ',') {
        ++p_;
        // A value must follow the comma: in "[1,]" valeur meets the ] and fails.
        continue;
      }
      if (s_[p_] == ']') {
        ++p_;
        return true;
      }
      return echec("virgule ou ] attendue");
    }
  }

  bool objet(JsonFidele& v, int profondeur) {
    ++p_;
    v.type = JsonFidele::Type::objet;
    blancs();
    if (p_ < s_.size() && s_[p_] == '}') {
      ++p_;
      return true;
    }
    while (true) {
      blancs();
      // Also catches a trailing comma, since } is not a key.
      if (p_ >= s_.size() || s_[p_] != '"') return echec("clé attendue");
      std::string cle;
      if (!chaine(cle)) return false;
      blancs();
      if (p_ >= s_.size() || s_[p_] != ':') return echec("deux-points attendus");
      ++p_;
      blancs();
      v.membres.emplace_back(std::move(cle), JsonFidele{});
      if (!valeur(v.membres.back().second, profondeur + 1)) return false;
      blancs();
      if (p_ >= s_.size()) return echec("objet non terminé");
      if (s_[p_] == ',') {
        ++p_;
        continue;
      }
      if (s_[p_] == '}') {
        ++p_;
        break;
      }
      return echec("virgule ou } attendue");
    }
    // Ordre des clés ; d'une clé répétée, la dernière reste.
    auto& m = v.membres;
    // The sort has to be stable: equal keys stay in reading order, so the last of a group is the
    // last one read.
    std::stable_sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t garde = 0;
    for (size_t i = 0; i < m.size(); ++i) {
      // Skips a member when the next has the same key. With a, b, b, c, the second b moves to slot
      // 1 and c to slot 2, then resize cuts to 3.
      if (i + 1 < m.size() && m[i + 1].first == m[i].first) continue;
      // The test avoids moving a member onto itself, which could lose its contents.
      if (garde != i) m[garde] = std::move(m[i]);
      ++garde;
    }
    m.resize(garde);
    return true;
  }

  std::string_view s_;
  size_t p_ = 0;
};

void ecrireTexte(std::string& o, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  o += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // In these cases continue goes to the next byte, while break in the default leads to the tests
    // below.
    switch (c) {
      case '"':
        o += "\\\"";
        continue;
      case '\\':
        o += "\\\\";
        continue;
      case '\n':
        o += "\\n";
        continue;
      case '\r':
        o += "\\r";
        continue;
      case '\t':
        o += "\\t";
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      o += "\\u00";
      o += hex[c >> 4];
      o += hex[c & 0xF];
    } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      // U+2028 et U+2029 coupent une ligne de JavaScript.
      o += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the two remaining bytes of the sequence; the loop itself steps over the first.
      i += 2;
    } else {
      o += static_cast<char>(c);
    }
  }
  o += '"';
}

// niveau is the depth of v itself; its children go one level deeper. {"a":[1]} puts "a" after two
// blanks, 1 after four and the closing ] after two. The first line gets no indentation, because
// the caller has already placed the cursor.
void ecrire(std::string& o, const JsonFidele& v, int niveau) {
  auto ligne = [&](int n) {
    o += '\n';
    o.append(static_cast<size_t>(n) * 2, ' ');
  };
  switch (v.type) {
    case JsonFidele::Type::nul:
      o += "null";
      return;
    case JsonFidele::Type::booleen:
      o += v.booleen ? "true" : "false";
      return;
    case JsonFidele::Type::nombre:
      // Written as stored, so whoever fills texte by hand must supply a valid JSON number.
      o += v.texte;
      return;
    case JsonFidele::Type::texte:
      ecrireTexte(o, v.texte);
      return;
    case JsonFidele::Type::tableau:
      if (v.elements.empty()) {
        o += "[]";
        return;
      }
      o += '[';
      for (size_t i = 0; i < v.elements.size(); ++i) {
        if (i) o += ',';
        ligne(niveau + 1);
        ecrire(o, v.elements[i], niveau + 1);
      }
      ligne(niveau);
      o += ']';
      return;
    case JsonFidele::Type::objet:
      if (v.membres.empty()) {
        o += "{}";
        return;
      }
      o += '{';
      for (size_t i = 0; i < v.membres.size(); ++i) {
        if (i) o += ',';
        ligne(niveau + 1);
        ecrireTexte(o, v.membres[i].first);
        o += ": ";
        ecrire(o, v.membres[i].second, niveau + 1);
      }
      ligne(niveau);
      o += '}';
      return;
  }
}

}  // namespace

JsonFidele* JsonFidele::membre(std::string_view cle) {
  // Shares the const search; dropping const again is valid because this object is not const here.
  return const_cast<JsonFidele*>(static_cast<const JsonFidele*>(this)->membre(cle));
}

const JsonFidele* JsonFidele::membre(std::string_view cle) const {
  if (type != Type::objet) return nullptr;
  // Binary search, correct only while membres is sorted. The pointer returned is invalidated when
  // poser inserts into the same object.
  auto it = std::lower_bound(membres.begin(), membres.end(), cle,
                             [](const auto& m, std::string_view c) { return m.first < c; });
  return it != membres.end() && it->first == cle ? &it->second : nullptr;
}

// Inserting at the lower bound keeps the keys sorted and unique. type is not set here: the value
// must already be an objet, otherwise membre and the writer ignore what was added.
void JsonFidele::poser(std::string cle, JsonFidele valeur) {
  auto it = std::lower_bound(membres.begin(), membres.end(), cle,
                             [](const auto& m, const std::string& c) { return m.first < c; });
  if (it != membres.end() && it->first == cle)
    it->second = std::move(valeur);
  else
    membres.emplace(it, std::move(cle), std::move(valeur));
}

JsonFidele JsonFidele::vrai(bool b) {
  JsonFidele v;
  v.type = Type::booleen;
  v.booleen = b;
  return v;
}

JsonFidele JsonFidele::nombre(double d) {
  JsonFidele v;
  v.type = Type::nombre;
  v.texte = texteNombre(d);
  return v;
}

JsonFidele JsonFidele::entier(int64_t n) {
  JsonFidele v;
  v.type = Type::nombre;
  // Doesn't pass through a double, so integers above 2^53 keep all their digits.
  v.texte = std::to_string(n);
  return v;
}

std::string texteNombre(double v) {
  if (!std::isfinite(v)) return "0";  // JSON n'en a pas : jamais produit par un produit de nombres finis
  // Zero is handled apart because it is below 1e-6 and would otherwise come out in exponential
  // form.
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  char t[64];
  double a = std::fabs(v);
  bool expo = a < 1e-6 || a >= 1e21;
  // Without a precision, to_chars gives the shortest digits that read back as the same double. The
  // fixed form is used only below 1e21, so it fits in t.
  auto r = std::to_chars(t, t + sizeof t, v, expo ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(t, r.ptr);
  if (expo) {
    // "1e-07" s'écrit "1e-7".
    size_t e = s.find('e');
    // Only a two-digit exponent with a leading zero is shortened; "1e+21" and "1e-300" stay as
    // they are.
    if (e != std::string::npos && s.size() - e == 4 && s[e + 2] == '0') s.erase(e + 2, 1);
  }
  return s;
}

std::optional<JsonFidele> lireJsonFidele(std::string_view octets, std::string* erreur) {
  Lecteur l(octets);
  JsonFidele v;
  // A failed parse drops the partial tree. Empty input fails as well, as a document needs one
  // value. On success, erreur is left as it was.
  if (!l.document(v)) {
    if (erreur) *erreur = l.erreur;
    return std::nullopt;
  }
  return v;
}

std::string ecrireJsonFidele(const JsonFidele& valeur) {
  std::string o;
  ecrire(o, valeur, 0);
  o += '\n';
  return o;
}

}  // namespace kyv
