/*
 * Decides which HTTP requests the local server lets through. A request is judged first on where it
 * comes from (loopback peer, exact host, origin, fetch headers), then on a random startup token
 * brought back in a header or a cookie. enveloppeAPI chains these checks in front of an API
 * handler and turns its exceptions into error replies, while gardeLecture is the lighter test for
 * reading. The startup token sits in memory under its own mutex, and until preparerJetonLocal or
 * definirJetonLocal has set it, jetonPresente refuses everything. The token of the trigger links
 * is separate and lives in the Magasin settings.
 */
#include "server/gardes.h"

#include <arpa/inet.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/accesseurs.h"
#include "core/activite.h"
#include "core/erreur.h"
#include "core/fichiers.h"
#include "core/identifiants.h"
#include "core/journal.h"
#include "core/magasin.h"
#include "server/fichiers_partages.h"

namespace kyv {

namespace {
std::mutex jetonMu;
// Read and written only under jetonMu; jetonLocal hands out a copy, so callers compare it without
// holding the lock.
std::string jeton;
std::mutex entrantMu;  // deux premières demandes simultanées ne font qu'un jeton

std::string rogner(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}
}  // namespace

std::string base64URL(const unsigned char* o, size_t n) {
  static const char* alpha = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string r;
  size_t i = 0;
  // Each group of 3 bytes becomes 4 characters of 6 bits, high bits first. The loop stops with 0,
  // 1 or 2 bytes left, which give 0, 2 or 3 more characters.
  for (; i + 2 < n; i += 3) {
    uint32_t v = (o[i] << 16) | (o[i + 1] << 8) | o[i + 2];
    r += alpha[(v >> 18) & 63];
    r += alpha[(v >> 12) & 63];
    r += alpha[(v >> 6) & 63];
    r += alpha[v & 63];
  }
  // The missing low bits count as zero: the single byte 0xFF gives v = 0xFF0000, so indexes 63 and
  // 48, hence "_w".
  if (n - i == 1) {
    uint32_t v = o[i] << 16;
    r += alpha[(v >> 18) & 63];
    r += alpha[(v >> 12) & 63];
  } else if (n - i == 2) {
    uint32_t v = (o[i] << 16) | (o[i + 1] << 8);
    r += alpha[(v >> 18) & 63];
    r += alpha[(v >> 12) & 63];
    r += alpha[(v >> 6) & 63];
  }
  return r;
}

void preparerJetonLocal(const std::string& dossier) {
  unsigned char octets[32];
  // Without random bytes the process stops here, before any token is set.
  if (RAND_bytes(octets, sizeof octets) != 1) {
    journal("hasard indisponible");
    std::fprintf(stderr, "hasard indisponible\n");
    std::exit(1);
  }
  // 32 bytes are ten groups of 3 plus 2 bytes, so the token has 40 + 3 = 43 characters.
  std::string j = base64URL(octets, sizeof octets);
  // Set in memory before the folder is looked at, so the token works even with no folder or when
  // the write fails.
  definirJetonLocal(j);
  if (dossier.empty()) return;
  // Le jeton n'est jamais lisible par d'autres.
  const std::string fichier = dossier + "/jeton-local.txt";
  // The lambda owns copies of the path and the token, because a retried write can run after this
  // function has returned.
  fichiersPartages().ecrire(fichier, [fichier, j] { return ecrireFichierPrive(fichier, j); });
}

std::string jetonLocal() {
  std::lock_guard<std::mutex> g(jetonMu);
  return jeton;
}

void definirJetonLocal(const std::string& j) {
  std::lock_guard<std::mutex> g(jetonMu);
  jeton = j;
}

// A missing file and a blank one both give an empty string; blanks and line ends around the token
// are dropped.
std::string lireJetonLocal(const std::string& dossier) {
  auto contenu = lireFichier(dossier + "/jeton-local.txt");
  return contenu ? rogner(*contenu) : std::string();
}

bool egauxTempsConstant(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  // Every differing bit stays set in d, and the loop never leaves early, so its length does not
  // tell where the first difference is.
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

bool jetonPresente(const Requete& req) {
  std::string j = jetonLocal();
  if (j.empty()) return false;
  std::string entete = req.entete("X-KYV-Jeton");
  // A wrong header is not final: the cookie is still tried.
  if (!entete.empty() && egauxTempsConstant(entete, j)) return true;
  auto c = req.cookie("kyv_jeton_" + std::to_string(portCourant()));
  return c && !c->empty() && egauxTempsConstant(*c, j);
}

// The port is required: with port 8080, "LocalHost:8080" passes and "localhost" alone does not.
bool hoteLocalExact(const std::string& hote) {
  std::string h = enMinuscules(hote), p = ":" + std::to_string(portCourant());
  return h == "127.0.0.1" + p || h == "localhost" + p || h == "[::1]" + p;
}

bool origineLocaleExacte(const std::string& o) {
  // Browsers leave Origin out of plain navigations and many same-origin GETs, so its absence
  // cannot count as a refusal.
  if (o.empty()) return true;
  std::string p = ":" + std::to_string(portCourant());
  return o == "http://127.0.0.1" + p || o == "http://localhost" + p || o == "http://[::1]" + p;
}

bool connexionLocale(const Requete& req) {
  std::string a = req.adressePair;
  std::string hote;
  if (!a.empty() && a.front() == '[') {
    size_t f = a.find(']');
    if (f == std::string::npos) return false;
    hote = a.substr(1, f - 1);
  } else {
    hote = a.substr(0, a.rfind(':'));
  }
  in_addr v4{};
  if (inet_pton(AF_INET, hote.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, hote.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // Forme IPv4 dans IPv6 (::ffff:127.x.y.z).
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

bool depuisLePC(const Requete& req) {
  if (!connexionLocale(req)) return false;
  if (!hoteLocalExact(req.hote())) return false;
  if (!origineLocaleExacte(req.entete("Origin"))) return false;
  if (!req.entete("X-Zuno-Apercu").empty()) return false;
  std::string site = req.entete("Sec-Fetch-Site");
  // An absent header is accepted for clients that do not send it, and "none" is a navigation
  // started by the user. "same-site" is refused because it also covers pages on other ports of the
  // same host.
  return site.empty() || site == "none" || site == "same-origin";
}

void enTetesInterface(Reponse& rep) {
  rep.entetes().definir("X-Frame-Options", "DENY");
  rep.entetes().definir("Content-Security-Policy", "frame-ancestors 'none'");
  rep.entetes().definir("X-Content-Type-Options", "nosniff");
}

void poserCookieJeton(Reponse& rep, const Requete& req) {
  std::string j = jetonLocal();
  if (j.empty() || !depuisLePC(req)) return;
  // Cookies are shared between the ports of a host, so the port in the name keeps two instances
  // apart; jetonPresente builds the same name. HttpOnly hides the token from page scripts.
  rep.entetes().ajouter("Set-Cookie", "kyv_jeton_" + std::to_string(portCourant()) + "=" + j +
                                          "; Path=/; HttpOnly; SameSite=Strict");
}

bool postSeulement(Reponse& rep, const Requete& req) {
  if (req.methode == "POST") return true;
  rep.entetes().definir("Allow", "POST");
  erreur(rep, 405, "POST seulement");
  return false;
}

// Tells from the path alone whether it names an action, for which enveloppeAPI then demands POST.
// Segments "scenes", "ordre" give true, while "scenes" with one other name stays open to other
// methods.
bool actionPOST(const std::string& chemin) {
  std::string_view c = chemin;
  if (c.starts_with("/api/")) c.remove_prefix(5);
  auto p = parties(c);
  if (p.empty()) return false;
  const std::string& a = p[0];
  size_t n = p.size();
  // A missing segment reads as empty, so the comparisons below fail instead of indexing past the
  // end.
  auto seg = [&](size_t i) -> std::string { return i < n ? p[i] : std::string(); };
  if (a == "maj" || a == "sons" || a == "voix" || a == "evenements") return n >= 2;
  if (a == "qvn" || a == "rcon" || a == "clavier") return seg(1) == "tester";
  if (a == "vip") return seg(2) == "tester";
  if (a == "jeux") return n >= 3 || (n == 2 && p[1] == "studio");
  if (a == "regles") return seg(2) == "tester" || seg(2) == "lancer";
  if (a == "scenes")
    return (n == 2 && (p[1] == "ordre" || p[1] == "importer")) ||
           (n >= 3 && (p[2] == "activer" || p[2] == "dupliquer"));
  if (a == "medias" || a == "ouvrir" || a == "quitter" || a == "simuler") return true;
  if (a == "overlays")
    return n >= 3 && (p[2] == "tester" || p[2] == "commande" || p[2] == "etat" || p[2] == "dupliquer");
  if (a == "myinstants") return seg(1) == "prendre";
  return false;
}

// `sansJeton` lifts only the token check, never the local one. On false the error reply is already
// written, so the caller just returns.
bool gardeApp(Reponse& rep, const Requete& req, bool sansJeton) {
  if (!depuisLePC(req)) {
    erreur(rep, 403, "refusé");
    return false;
  }
  if (sansJeton || jetonPresente(req)) return true;
  erreur(rep, 401, "jeton manquant : rouvre SOLK");
  return false;
}

bool gardeLecture(Reponse& rep, const Requete& req) {
  if (hoteOverlay(req.hote()) && (req.methode == "GET" || req.methode == "HEAD")) return true;
  refuse(rep);
  return false;
}

// Looks at the Host header alone and writes no reply; what to do on false is left to the caller.
bool gardeAppSilencieux(const Requete& req) {
  std::string p = ":" + std::to_string(portCourant());
  std::string h = req.hote();
  return h == "127.0.0.1" + p || h == "localhost" + p;
}

Gestionnaire enveloppeAPI(GestionnaireAPI g) {
  return [g = std::move(g)](Reponse& rep, const Requete& req) {
    // Set before the checks, so refusals and errors carry these headers too.
    enTetesInterface(rep);
    if (!gardeApp(rep, req, req.chemin == "/api/ping")) return;
    if (actionPOST(req.chemin) && req.methode != "POST") {
      postSeulement(rep, req);
      return;
    }
    // Reads do not count as activity, nor does anything under /api/maj.
    if (req.methode != "GET" && req.methode != "HEAD" && !req.chemin.starts_with("/api/maj"))
      marquerActivite();
    std::string_view reste = req.chemin;
    if (reste.starts_with("/api/")) reste.remove_prefix(5);
    // The text and status of an Erreur reach the client; for other exceptions the detail goes to
    // the journal and the client gets a bare 500.
    try {
      g(rep, req, parties(reste));
    } catch (const Erreur& e) {
      erreur(rep, e.statut(), e.what());
    } catch (const std::exception& e) {
      journal("erreur %s : %v", req.chemin, e.what());
      erreur(rep, 500, "erreur interne");
    } catch (...) {
      journal("erreur %s : %v", req.chemin, "exception inconnue");
      erreur(rep, 500, "erreur interne");
    }
  };
}

std::string jetonEntrant(Magasin& magasin) {
  // Held from the read to the write of the setting; otherwise two callers could each see it empty
  // and the second would overwrite a token already handed out.
  std::lock_guard<std::mutex> g(entrantMu);
  std::string j = magasin.reglageTexte("jetonEntrant");
  if (!j.empty()) return j;
  j = "j" + idAleatoire();
  magasin.changerReglages(Json{{"jetonEntrant", j}});
  return j;
}

}  // namespace kyv
