#include "core/accesseurs.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/format.h"

namespace kyv {

namespace {

std::string_view rogner(std::string_view s) {
  auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
  return s;
}

// Nombre décimal (ou inf/nan) occupant tout le texte.
bool lireReel(std::string_view s, double& d) {
  s = rogner(s);
  if (s.empty()) return false;
  std::string t(s);
  char* fin = nullptr;
  errno = 0;
  d = std::strtod(t.c_str(), &fin);
  if (fin != t.c_str() + t.size()) return false;
  // Hors bornes : strtod donne ±HUGE_VAL (infini) ou un sous-normal, comme attendu.
  return true;
}

bool lireEntierExact(std::string_view s, int64_t& v) {
  s = rogner(s);
  if (s.empty()) return false;
  std::string t(s);
  char* fin = nullptr;
  errno = 0;
  long long r = std::strtoll(t.c_str(), &fin, 10);
  if (fin != t.c_str() + t.size() || errno == ERANGE) return false;
  v = r;
  return true;
}

int64_t tronquer(double d) {
  if (!std::isfinite(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

}  // namespace

const Json* chemin(const Json& arbre, std::string_view c) {
  const Json* courant = &arbre;
  size_t debut = 0;
  while (true) {
    size_t point = c.find('.', debut);
    std::string_view part = c.substr(debut, point == std::string_view::npos ? std::string_view::npos : point - debut);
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
      return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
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

Json copieProfonde(const Json& v) { return v; }

}  // namespace kyv
