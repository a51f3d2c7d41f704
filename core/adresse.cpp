#include "core/adresse.h"

#include <arpa/inet.h>

#include <cstring>

namespace kyv {

namespace {

bool lettre(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool chiffre(char c) {
  return c >= '0' && c <= '9';
}
bool hexa(char c) {
  return chiffre(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int valeurHexa(char c) {
  if (chiffre(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
bool nonReserve(char c) {
  return lettre(c) || chiffre(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool sousDelimiteur(char c) {
  return c != '\0' && std::strchr("!$&'()*+,;=", c) != nullptr;
}

// Chaque caractère est admis par `admis`, un octet non ASCII si `nonAscii`,
// et chaque '%' ouvre un échappement de deux chiffres hexadécimaux.
template <typename F>
bool valide(std::string_view s, F admis, bool nonAscii) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !hexa(s[i + 1]) || !hexa(s[i + 2])) return false;
      i += 2;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      if (!nonAscii) return false;
    } else if (!admis(c)) {
      return false;
    }
  }
  return true;
}

bool caractereChemin(char c) {
  return nonReserve(c) || sousDelimiteur(c) || c == ':' || c == '@' || c == '/';
}
bool caractereRequete(char c) {
  return caractereChemin(c) || c == '?';
}
bool caractereUtilisateur(char c) {
  return nonReserve(c) || sousDelimiteur(c) || c == ':';
}

bool lirePort(std::string_view p) {
  if (p.empty() || p.size() > 5) return false;
  unsigned valeur = 0;
  for (char c : p) {
    if (!chiffre(c)) return false;
    valeur = valeur * 10 + static_cast<unsigned>(c - '0');
  }
  return valeur <= 65535;
}

// Hôte et port de l'autorité (sans l'utilisateur).
bool lireHotePort(std::string_view s, Adresse& a) {
  std::string_view port;
  if (!s.empty() && s.front() == '[') {
    size_t fin = s.find(']');
    if (fin == std::string_view::npos) return false;
    std::string ip(s.substr(1, fin - 1));
    unsigned char octets[16];
    if (inet_pton(AF_INET6, ip.c_str(), octets) != 1) return false;
    a.hote = ip;
    std::string_view reste = s.substr(fin + 1);
    if (!reste.empty()) {
      if (reste.front() != ':') return false;
      port = reste.substr(1);
      if (!lirePort(port)) return false;
    }
  } else {
    size_t deuxPoints = s.rfind(':');
    if (deuxPoints != std::string_view::npos) {
      port = s.substr(deuxPoints + 1);
      if (!lirePort(port)) return false;
      s = s.substr(0, deuxPoints);
    }
    for (char c : s)
      if (!nonReserve(c)) return false;
    a.hote = std::string(s);
  }
  a.port = std::string(port);
  return true;
}

}  // namespace

std::optional<Adresse> lireAdresse(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;

  Adresse a;
  size_t deuxPoints = s.find(':');
  if (deuxPoints == std::string_view::npos || deuxPoints == 0 || !lettre(s[0])) return std::nullopt;
  for (char c : s.substr(0, deuxPoints))
    if (!lettre(c) && !chiffre(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  for (char c : s.substr(0, deuxPoints)) a.schema += static_cast<char>(lettre(c) ? (c | 0x20) : c);
  std::string_view reste = s.substr(deuxPoints + 1);

  if (size_t diese = reste.find('#'); diese != std::string_view::npos) {
    std::string_view f = reste.substr(diese + 1);
    if (!valide(f, caractereRequete, true)) return std::nullopt;
    a.fragment = std::string(f);
    reste = reste.substr(0, diese);
  }
  if (size_t question = reste.find('?'); question != std::string_view::npos) {
    std::string_view q = reste.substr(question + 1);
    if (!valide(q, caractereRequete, true)) return std::nullopt;
    a.requete = std::string(q);
    reste = reste.substr(0, question);
  }

  if (reste.substr(0, 2) == "//") {
    a.autorite = true;
    reste.remove_prefix(2);
    size_t barre = reste.find('/');
    std::string_view autorite = reste.substr(0, barre);
    reste = barre == std::string_view::npos ? std::string_view() : reste.substr(barre);
    if (size_t arobase = autorite.rfind('@'); arobase != std::string_view::npos) {
      std::string_view u = autorite.substr(0, arobase);
      if (!valide(u, caractereUtilisateur, false)) return std::nullopt;
      a.utilisateur = std::string(u);
      autorite = autorite.substr(arobase + 1);
    }
    if (!lireHotePort(autorite, a)) return std::nullopt;
  } else if (!reste.empty() && reste.front() != '/') {
    if (!valide(reste, caractereChemin, true)) return std::nullopt;
    a.opaque = std::string(reste);
    return a;
  }
  if (!valide(reste, caractereChemin, true)) return std::nullopt;
  a.chemin = std::string(reste);
  return a;
}

std::string Adresse::hotePort() const {
  std::string s = hote.find(':') != std::string::npos ? "[" + hote + "]" : hote;
  if (!port.empty()) s += ":" + port;
  return s;
}

std::string Adresse::cible() const {
  std::string s = chemin.empty() ? "/" : chemin;
  if (requete) s += "?" + *requete;
  return s;
}

std::string Adresse::texte() const {
  std::string s = schema + ":";
  if (autorite) {
    s += "//";
    if (utilisateur) s += *utilisateur + "@";
    s += hotePort();
    if (!chemin.empty() && chemin.front() != '/') s += '/';
  }
  s += opaque.empty() ? chemin : opaque;
  if (requete) s += "?" + *requete;
  if (fragment) s += "#" + *fragment;
  return s;
}

std::optional<std::string> desechapper(std::string_view s, bool plusEnEspace) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !hexa(s[i + 1]) || !hexa(s[i + 2])) return std::nullopt;
      r += static_cast<char>(valeurHexa(s[i + 1]) * 16 + valeurHexa(s[i + 2]));
      i += 2;
    } else if (c == '+' && plusEnEspace) {
      r += ' ';
    } else {
      r += c;
    }
  }
  return r;
}

// Garde lettres et chiffres ASCII et "-._~", le reste en %XX ; l'espace en '+'
// pour une requête de formulaire.
static std::string pourCent(std::string_view s, bool espaceEnPlus) {
  static const char chiffres[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (nonReserve(c)) {
      r += c;
    } else if (c == ' ' && espaceEnPlus) {
      r += '+';
    } else {
      auto o = static_cast<unsigned char>(c);
      r += '%';
      r += chiffres[o >> 4];
      r += chiffres[o & 15];
    }
  }
  return r;
}

std::string echapperRequete(std::string_view s) {
  return pourCent(s, true);
}

std::string encoderComposant(std::string_view s) {
  return pourCent(s, false);
}

Parametres lireParametres(std::string_view requete) {
  Parametres p;
  while (!requete.empty()) {
    size_t et = requete.find('&');
    std::string_view paire = requete.substr(0, et);
    requete = et == std::string_view::npos ? std::string_view() : requete.substr(et + 1);
    // ';' n'est plus un séparateur : une paire qui en porte est ambiguë, on l'écarte.
    if (paire.empty() || paire.find(';') != std::string_view::npos) continue;
    size_t egal = paire.find('=');
    auto nom = desechapper(paire.substr(0, egal), true);
    auto valeur =
        desechapper(egal == std::string_view::npos ? std::string_view() : paire.substr(egal + 1), true);
    if (!nom || !valeur) continue;
    p[*nom].push_back(*valeur);
  }
  return p;
}

std::string encoderParametres(const Parametres& parametres) {
  std::string r;
  for (const auto& [nom, valeurs] : parametres) {
    for (const auto& v : valeurs) {
      if (!r.empty()) r += '&';
      r += echapperRequete(nom) + "=" + echapperRequete(v);
    }
  }
  return r;
}

}  // namespace kyv
