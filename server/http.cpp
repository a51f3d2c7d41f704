/*
 * Gives handlers their view of HTTP: header lists, query strings, cookies, request bodies and the
 * pending reply. Header names are compared without case by a linear search, while parameter and
 * cookie names must match exactly. Query strings are parsed again from the raw text on each
 * lookup, whereas a body is read once from the connection and then kept. Reponse merely stores a
 * status and a text here.
 */
#include "server/http.h"

namespace kyv {

namespace {
// Only ASCII letters move; the bytes of accented UTF-8 letters pass through unchanged.
char minuscule(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
int valeurHexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool egalSansCasse(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (minuscule(a[i]) != minuscule(b[i])) return false;
  return true;
}

std::string enMinuscules(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = minuscule(c);
  return r;
}

void Entetes::definir(std::string_view nom, std::string valeur) {
  // Old values go first, so exactly one remains, placed at the end of the list.
  retirer(nom);
  liste_.push_back({std::string(nom), std::move(valeur)});
}

// Keeps earlier values of the same name, which Set-Cookie relies on.
void Entetes::ajouter(std::string nom, std::string valeur) { liste_.push_back({std::move(nom), std::move(valeur)}); }

// An absent header and an empty one look the same here; contient tells them apart.
std::string Entetes::valeur(std::string_view nom) const {
  for (const auto& e : liste_)
    if (egalSansCasse(e.nom, nom)) return e.valeur;
  return {};
}

bool Entetes::contient(std::string_view nom) const {
  for (const auto& e : liste_)
    if (egalSansCasse(e.nom, nom)) return true;
  return false;
}

void Entetes::retirer(std::string_view nom) {
  std::erase_if(liste_, [&](const Entete& e) { return egalSansCasse(e.nom, nom); });
}

std::string decoderPourcent(std::string_view s, bool plus) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // "%41" gives 4 * 16 + 1 = 65, "A". A cut or invalid sequence such as "%4" or "%zz" is copied
    // as it stands. Decoding is a single pass: "%2541" becomes "%41", no further.
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = valeurHexa(s[i + 1]), l = valeurHexa(s[i + 2]);
      if (h >= 0 && l >= 0) {
        r += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    // A '+' written as %2B has already been added above, so it stays a plus.
    r += (plus && s[i] == '+') ? ' ' : s[i];
  }
  return r;
}

std::vector<std::pair<std::string, std::string>> lireRequete(std::string_view q) {
  std::vector<std::pair<std::string, std::string>> r;
  size_t debut = 0;
  // Pairs are cut before decoding, so an encoded & or = stays inside its value. "a=1&&b" gives (a,
  // 1) and (b, ""): empty pairs are skipped, and a name without "=" gets an empty value.
  while (debut <= q.size()) {
    size_t fin = q.find('&', debut);
    if (fin == std::string_view::npos) fin = q.size();
    std::string_view paire = q.substr(debut, fin - debut);
    if (!paire.empty()) {
      size_t egal = paire.find('=');
      std::string_view nom = paire.substr(0, egal);
      std::string_view val = egal == std::string_view::npos ? std::string_view{} : paire.substr(egal + 1);
      r.emplace_back(decoderPourcent(nom, true), decoderPourcent(val, true));
    }
    debut = fin + 1;
  }
  return r;
}

// Returns "" for a present but empty parameter too; aParametre makes the difference.
std::string Requete::parametre(std::string_view nom) const {
  for (auto& [n, v] : lireRequete(requete))
    if (n == nom) return v;
  return {};
}

bool Requete::aParametre(std::string_view nom) const {
  for (auto& [n, v] : lireRequete(requete))
    if (n == nom) return true;
  return false;
}

std::optional<std::string> Requete::cookie(std::string_view nom) const {
  // Goes through all the Cookie headers, since a request may carry several.
  for (const auto& e : entetes.liste()) {
    if (!egalSansCasse(e.nom, "Cookie")) continue;
    std::string_view v = e.valeur;
    size_t debut = 0;
    while (debut < v.size()) {
      size_t fin = v.find(';', debut);
      if (fin == std::string_view::npos) fin = v.size();
      std::string_view paire = v.substr(debut, fin - debut);
      while (!paire.empty() && paire.front() == ' ') paire.remove_prefix(1);
      while (!paire.empty() && paire.back() == ' ') paire.remove_suffix(1);
      size_t egal = paire.find('=');
      if (egal != std::string_view::npos && paire.substr(0, egal) == nom) {
        std::string_view val = paire.substr(egal + 1);
        // One pair of surrounding quotes is removed; the value is not percent-decoded.
        if (val.size() >= 2 && val.front() == '"' && val.back() == '"') val = val.substr(1, val.size() - 2);
        return std::string(val);
      }
      debut = fin + 1;
    }
  }
  return std::nullopt;
}

const std::string& CorpsEntrant::entier(size_t max, bool& tropLong) {
  // The connection can be consumed only once, so the text and the overflow flag are both kept. If
  // lire() throws, entier_ stays unset and nothing partial is remembered.
  if (!entier_) {
    std::string lu;
    if (auto n = longueur(); n && *n > max) {
      tropLong_ = true;
    } else {
      char morceau[64 * 1024];
      while (size_t k = lire(morceau, sizeof morceau)) {
        // Exactly `max` bytes still pass. With max = 10 and 8 bytes held, a piece of 3 sets the
        // flag and is dropped, so the returned text is an incomplete start that callers must not
        // use.
        if (lu.size() + k > max) {
          tropLong_ = true;
          break;
        }
        lu.append(morceau, k);
      }
    }
    entier_ = std::move(lu);
  }
  tropLong = tropLong_;
  return *entier_;
}

void Reponse::ecrire(int statut, std::string corps) {
  statut_ = statut;
  corps_ = std::move(corps);
  // Distinguishes a written reply from the initial state, whose status is already 200.
  ecrite_ = true;
}

const char* raisonStatut(int s) {
  switch (s) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 416: return "Requested Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Unlisted codes give an empty phrase, never a null pointer.
    default: return "";
  }
}

}  // namespace kyv
