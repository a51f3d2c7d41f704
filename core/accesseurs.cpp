#include "core/accesseurs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/format.h"

namespace kyv {

namespace {

std::string_view rogner(std::string_view s) {
  auto blanc = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
  return s;
}

// Le signe « + » initial que from_chars refuse ; faux si un second signe suit.
bool sansPlus(std::string_view& s) {
  if (s.empty() || s.front() != '+') return true;
  s.remove_prefix(1);
  return !s.empty() && s.front() != '+' && s.front() != '-';
}

// Hors bornes, from_chars ne donne rien : ±infini quand l'ordre de grandeur
// est positif (1e400), ±0 sinon (1e-400), comme strtod.
double horsBornes(std::string_view s) {
  bool negatif = !s.empty() && s.front() == '-';
  long long ordre = 0, virgule = -1, premier = -1, position = 0;
  size_t i = negatif ? 1 : 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      virgule = position;
      continue;
    }
    if (premier < 0 && s[i] != '0') premier = position;
    ++position;
  }
  if (virgule < 0) virgule = position;
  if (i < s.size()) {
    std::string_view e = s.substr(i + 1);
    bool eNegatif = !e.empty() && e.front() == '-';
    if (!e.empty() && (e.front() == '-' || e.front() == '+')) e.remove_prefix(1);
    long long x = 0;
    for (char c : e) x = std::min<long long>(x * 10 + (c - '0'), 1'000'000'000);
    ordre = eNegatif ? -x : x;
  }
  bool grand = premier >= 0 && virgule - premier + ordre > 0;
  double r = grand ? std::numeric_limits<double>::infinity() : 0.0;
  return negatif ? -r : r;
}

// Nombre décimal (ou inf/nan) occupant tout le texte. from_chars et non strtod :
// strtod suit la locale (12,5 sous fr_FR une fois GTK lancé) et lit l'hexadécimal.
bool lireReel(std::string_view s, double& d) {
  s = rogner(s);
  if (!sansPlus(s) || s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  if (r.ptr != s.data() + s.size()) return false;
  if (r.ec == std::errc::result_out_of_range)
    d = horsBornes(s);
  else if (r.ec != std::errc())
    return false;
  return true;
}

bool lireEntierExact(std::string_view s, int64_t& v) {
  s = rogner(s);
  if (!sansPlus(s) || s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

int64_t tronquer(double d) {
  if (!std::isfinite(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

}  // namespace

const Json* objet(const Json& arbre, Chemins chemins) {
  for (auto c : chemins)
    if (const Json* o = chemin(arbre, c); o && o->is_object()) return o;
  return nullptr;
}

const Json* chemin(const Json& arbre, std::string_view c) {
  const Json* courant = &arbre;
  size_t debut = 0;
  while (true) {
    size_t point = c.find('.', debut);
    std::string_view part =
        c.substr(debut, point == std::string_view::npos ? std::string_view::npos : point - debut);
    if (!courant->is_object()) return nullptr;
    auto it = courant->find(std::string(part));
    if (it == courant->end()) return nullptr;
    courant = &*it;
    if (point == std::string_view::npos) return courant;
    debut = point + 1;
  }
}

std::string texte(const Json& arbre, Chemins chemins) {
  for (auto c : chemins) {
    const Json* v = chemin(arbre, c);
    if (!v) continue;
    if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
    if (v->is_number_integer() && !v->is_number_unsigned()) return std::to_string(v->get<int64_t>());
    if (v->is_number_unsigned()) return std::to_string(v->get<uint64_t>());
    if (v->is_number_float()) return reelSansExposant(v->get<double>());
    if (v->is_string()) {
      const auto& s = v->get_ref<const std::string&>();
      if (!s.empty()) return s;
    }
  }
  return {};
}

double nombre(const Json& arbre, Chemins chemins) {
  for (auto c : chemins) {
    const Json* v = chemin(arbre, c);
    if (!v) continue;
    if (v->is_number_unsigned()) return static_cast<double>(v->get<uint64_t>());
    if (v->is_number_integer()) return static_cast<double>(v->get<int64_t>());
    if (v->is_number_float()) return v->get<double>();
    if (v->is_boolean()) {
      if (v->get<bool>()) return 1;
      continue;
    }
    if (v->is_string()) {
      double d;
      if (lireReel(v->get_ref<const std::string&>(), d)) return d;
    }
  }
  return 0;
}

int64_t entier(const Json& arbre, Chemins chemins) {
  // Même choix de chemin que nombre(), mais sans passer par un double quand
  // la valeur est un entier (JSON ou texte de chiffres).
  for (auto c : chemins) {
    const Json* v = chemin(arbre, c);
    if (!v) continue;
    if (v->is_number_unsigned()) {
      uint64_t u = v->get<uint64_t>();
      return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                 ? std::numeric_limits<int64_t>::max()
                 : static_cast<int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_float()) return tronquer(v->get<double>());
    if (v->is_boolean()) {
      if (v->get<bool>()) return 1;
      continue;
    }
    if (v->is_string()) {
      const auto& s = v->get_ref<const std::string&>();
      int64_t exact;
      if (lireEntierExact(s, exact)) return exact;
      double d;
      if (lireReel(s, d)) return tronquer(d);
    }
  }
  return 0;
}

bool vrai(const Json& arbre, Chemins chemins) {
  for (auto c : chemins) {
    const Json* v = chemin(arbre, c);
    if (!v) continue;
    if (v->is_boolean() && v->get<bool>()) return true;
    if (v->is_number_float()) {
      double d = v->get<double>();
      if (d != 0 || std::isnan(d)) return true;
    }
    if (v->is_number_unsigned() && v->get<uint64_t>() != 0) return true;
    if (v->is_number_integer() && v->get<int64_t>() != 0) return true;
    if (v->is_string()) {
      const auto& s = v->get_ref<const std::string&>();
      if (s == "true" || s == "1") return true;
    }
  }
  return false;
}

bool vraiOuDefaut(const Json& arbre, std::string_view c, bool defaut) {
  const Json* v = chemin(arbre, c);
  if (!v || v->is_null()) return defaut;
  return vrai(arbre, c);
}

double nombreOuDefaut(const Json& arbre, std::string_view c, double defaut) {
  return chemin(arbre, c) ? nombre(arbre, c) : defaut;
}

// Aller-retour par le texte JSON : la copie est ce qu'une sauvegarde puis une
// relecture donneraient (NaN devient null, octet UTF-8 invalide remplacé). Sans
// borne de profondeur : la valeur est déjà en mémoire, bornée à son entrée.
Json copieProfonde(const Json& v) {
  try {
    auto copie = decoder(encoder(v), std::numeric_limits<int>::max());
    return copie ? std::move(*copie) : Json();
  } catch (const std::exception&) {
    return Json();
  }
}

}  // namespace kyv
