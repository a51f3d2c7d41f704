// Seul fichier du client qui inclut Beast et TLS (compilation coûteuse).
#include "server/client_http.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>

#include "core/adresse.h"
#include "core/assainir.h"
#include "core/operation_beast.h"
#include "core/tls_beast.h"

namespace kyv {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;
using Instant = std::chrono::steady_clock::time_point;

// Échec d'un saut, porté jusqu'à envoyerRequete.
struct Echec {
  std::string message;
};

Instant auPlusTot(Instant fin, int64_t delaiMs) {
  if (delaiMs <= 0) return fin;
  return std::min(fin, std::chrono::steady_clock::now() + std::chrono::milliseconds(delaiMs));
}

[[noreturn]] void echouer(std::string message) {
  throw Echec{std::move(message)};
}

void verifierTemps(Instant fin) {
  if (std::chrono::steady_clock::now() >= fin) echouer("délai dépassé");
}

std::string texteErreur(const char* quoi, const beast::error_code& ec) {
  if (ec == beast::error::timeout) return "délai dépassé";
  if (ec == http::error::body_limit) return "réponse trop grosse";
  return std::string(quoi) + " : " + ec.message();
}

bool estIP(const std::string& hote) {
  beast::error_code ec;
  asio::ip::make_address(hote, ec);
  return !ec;
}

// Retire les segments "." et ".." d'un chemin absolu.
std::string sansPoints(std::string_view chemin) {
  std::vector<std::string_view> pile;
  size_t i = 0;
  bool dossier = false;  // le chemin finit par un dossier
  while (i <= chemin.size()) {
    size_t fin = chemin.find('/', i);
    if (fin == std::string_view::npos) fin = chemin.size();
    std::string_view seg = chemin.substr(i, fin - i);
    dossier = false;
    if (seg == "..") {
      if (!pile.empty()) pile.pop_back();
      dossier = true;
    } else if (seg == ".") {
      dossier = true;
    } else if (i > 0 || !seg.empty()) {
      pile.push_back(seg);
    }
    i = fin + 1;
  }
  std::string r;
  for (auto s : pile) {
    r += '/';
    r += s;
  }
  if (dossier || r.empty()) r += '/';
  return r;
}

// L'adresse absolue d'un en-tête Location, relatif à `base` ou non.
std::optional<Adresse> resoudre(const Adresse& base, std::string lieu) {
  if (size_t diese = lieu.find('#'); diese != std::string::npos) lieu.resize(diese);
  std::string absolue;
  if (auto a = lireAdresse(lieu)) return a;
  if (lieu.starts_with("//")) {
    absolue = base.schema + ":" + lieu;
  } else {
    std::string origine = base.schema + "://" + base.hotePort();
    std::string requete;
    size_t q = lieu.find('?');
    if (q != std::string::npos) {
      requete = lieu.substr(q);
      lieu.resize(q);
    }
    std::string chemin;
    if (lieu.starts_with('/')) {
      chemin = lieu;
    } else if (lieu.empty()) {
      chemin = base.chemin.empty() ? "/" : base.chemin;
      if (requete.empty() && base.requete) requete = "?" + *base.requete;
    } else {
      std::string dossier = base.chemin.substr(0, base.chemin.rfind('/') + 1);
      chemin = (dossier.empty() ? "/" : dossier) + lieu;
    }
    absolue = origine + sansPoints(chemin) + requete;
  }
  return lireAdresse(absolue);
}

bool redirection(int statut) {
  return statut == 301 || statut == 302 || statut == 303 || statut == 307 || statut == 308;
}

struct Saut {
  std::string methode;
  std::string corps;
  std::vector<std::pair<std::string, std::string>> entetes;
};

// La réponse sera suivie vers son Location plutôt que rendue.
bool seraSuivie(const RequeteSortante& rq, int statut, bool aUnLieu) {
  return redirection(statut) && rq.redirectionsMax > 0 && aUnLieu;
}

template <typename Message>
void copierTete(const Message& message, ReponseEntrante& r) {
  r.statut = static_cast<int>(message.result_int());
  for (const auto& champ : message)
    r.entetes.ajouter(std::string(champ.name_string()), std::string(champ.value()));
}

// Corps passé morceau par morceau au puits, par un tampon fixe : la mémoire ne
// grandit pas avec le corps.
template <typename Flux>
ReponseEntrante lireEnFlux(asio::io_context& ioc, Flux& flux, const Saut& saut, const RequeteSortante& rq,
                           Instant fin) {
  auto& bas = beast::get_lowest_layer(flux);
  http::response_parser<http::buffer_body> analyseur;
  analyseur.header_limit(128 * 1024);
  analyseur.body_limit(boost::none);
  if (saut.methode == "HEAD") analyseur.skip(true);
  beast::flat_buffer tampon;
  // Sans réserve, Beast lit par 512 octets : 600 Mio feraient un million de lectures.
  tampon.reserve(64 * 1024);
  if (auto ec = executerOperation(ioc, [&](auto f) { http::async_read_header(flux, tampon, analyseur, f); }))
    echouer(texteErreur("réponse illisible", ec));
  ReponseEntrante r;
  copierTete(analyseur.get(), r);
  if (seraSuivie(rq, r.statut, r.entetes.contient("Location"))) return r;
  if (rq.debutCorps && !rq.debutCorps(r.statut)) return r;
  bas.expires_at(fin);
  std::vector<char> morceau(64 * 1024);
  while (!analyseur.is_done()) {
    analyseur.get().body().data = morceau.data();
    analyseur.get().body().size = morceau.size();
    auto ec = executerOperation(ioc, [&](auto f) { http::async_read(flux, tampon, analyseur, f); });
    if (ec == http::error::need_buffer) ec = {};
    if (ec) echouer(texteErreur("réponse illisible", ec));
    size_t n = morceau.size() - analyseur.get().body().size;
    if (n > 0 && !rq.puitsCorps(std::string_view(morceau.data(), n))) break;
  }
  return r;
}

// Envoie la requête et lit la réponse sur un flux déjà connecté (TCP ou TLS).
template <typename Flux>
ReponseEntrante echanger(asio::io_context& ioc, Flux& flux, const Adresse& a, const Saut& saut,
                         const RequeteSortante& rq, Instant fin) {
  http::request<http::string_body> requete;
  requete.version(11);
  requete.method_string(saut.methode);
  requete.target(a.cible());
  requete.set(http::field::host, a.hotePort());
  requete.set(http::field::connection, "close");
  for (const auto& [nom, valeur] : saut.entetes) requete.set(nom, valeur);
  requete.body() = saut.corps;
  if (!saut.corps.empty() || saut.methode == "POST" || saut.methode == "PUT" || saut.methode == "PATCH")
    requete.prepare_payload();

  auto& bas = beast::get_lowest_layer(flux);
  bas.expires_at(auPlusTot(fin, rq.delaiEntetesMs));
  if (auto ec = executerOperation(ioc, [&](auto f) { http::async_write(flux, requete, f); }))
    echouer(texteErreur("envoi impossible", ec));
  if (rq.puitsCorps) return lireEnFlux(ioc, flux, saut, rq, fin);

  http::response_parser<http::string_body> analyseur;
  analyseur.header_limit(128 * 1024);
  // Un corps à couper se lit sans limite du parseur, qui refuserait d'emblée un
  // Content-Length trop grand sans rien lire : la boucle plus bas s'arrête à la taille.
  if (rq.couperCorps)
    analyseur.body_limit(boost::none);
  else
    analyseur.body_limit(rq.tailleMax);
  if (saut.methode == "HEAD") analyseur.skip(true);
  beast::flat_buffer tampon;
  auto verifierLecture = [&](const beast::error_code& ec) {
    if (ec) echouer(texteErreur("réponse illisible", ec));
  };
  verifierLecture(
      executerOperation(ioc, [&](auto f) { http::async_read_header(flux, tampon, analyseur, f); }));
  bas.expires_at(fin);
  if (!rq.couperCorps) {
    if (!analyseur.is_done())
      verifierLecture(executerOperation(ioc, [&](auto f) { http::async_read(flux, tampon, analyseur, f); }));
  } else {
    // Morceau par morceau : au plus un tampon de lecture au-delà de la taille, retiré ensuite.
    while (!analyseur.is_done() && analyseur.get().body().size() < rq.tailleMax)
      verifierLecture(
          executerOperation(ioc, [&](auto f) { http::async_read_some(flux, tampon, analyseur, f); }));
    if (analyseur.get().body().size() > rq.tailleMax) analyseur.get().body().resize(rq.tailleMax);
  }

  auto message = analyseur.release();
  ReponseEntrante r;
  copierTete(message, r);
  r.corps = std::move(message.body());
  return r;
}

ReponseEntrante unSaut(const Adresse& a, const Saut& saut, const RequeteSortante& rq, Instant fin) {
  const bool tls = a.schema == "https";
  const std::string port = a.port.empty() ? (tls ? "443" : "80") : a.port;
  asio::io_context ioc(1);
  // Résolution et connexion tiennent ensemble dans le délai de connexion.
  const Instant finConnexion = auPlusTot(fin, rq.delaiConnexionMs);

  beast::error_code ec;
  auto resultats = resoudreAvant(a.hote, port, finConnexion, &ec);
  if (!resultats)
    echouer(ec == beast::error::timeout ? "délai dépassé"
                                        : "résolution de " + a.hote + " impossible : " + ec.message());
  std::vector<tcp::endpoint> points;
  for (const auto& r : *resultats)
    // L'adresse vérifiée est celle à laquelle on se connecte : pas de seconde résolution.
    if (!rq.publiquesSeulement || ipPublique(r.endpoint().address().to_string()))
      points.push_back(r.endpoint());
  if (points.empty())
    echouer(rq.publiquesSeulement ? "adresse refusée" : "résolution de " + a.hote + " vide");
  verifierTemps(fin);

  beast::tcp_stream tcpFlux(ioc);
  tcpFlux.expires_at(finConnexion);
  if ((ec = executerOperation(ioc, [&](auto f) { tcpFlux.async_connect(points, f); })))
    echouer(texteErreur(("connexion à " + a.hotePort() + " impossible").c_str(), ec));

  if (!tls) return echanger(ioc, tcpFlux, a, saut, rq, fin);

  beast::ssl_stream<beast::tcp_stream> tlsFlux(std::move(tcpFlux), contexteTLS());
  nommerPairTLS(tlsFlux.native_handle(), a.hote);
  beast::get_lowest_layer(tlsFlux).expires_at(auPlusTot(fin, rq.delaiTLSMs));
  if ((ec = executerOperation(ioc, [&](auto f) { tlsFlux.async_handshake(ssl::stream_base::client, f); })))
    echouer(texteErreur("TLS", ec));
  return echanger(ioc, tlsFlux, a, saut, rq, fin);
}

}  // namespace

// Contexte partagé par toutes les connexions : charger le magasin du système
// une seule fois. Un SSL_CTX configuré se partage entre fils.
void nommerPairTLS(SSL* s, const std::string& hote) {
  if (estIP(hote)) {
    // Pas de SNI pour une adresse IP ; le certificat doit la nommer.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s), hote.c_str());
  } else {
    SSL_set_tlsext_host_name(s, hote.c_str());
    SSL_set1_host(s, hote.c_str());
  }
}

boost::asio::ssl::context& contexteTLS() {
  namespace ssl = boost::asio::ssl;
  static ssl::context ctx = [] {
    ssl::context c(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(c.native_handle(), TLS1_2_VERSION);
    c.set_default_verify_paths();
    c.set_verify_mode(ssl::verify_peer);
    return c;
  }();
  return ctx;
}

std::optional<Adresse> adresseHTTP(std::string_view url) {
  auto a = lireAdresse(url);
  if (!a || (a->schema != "http" && a->schema != "https") || !a->autorite || a->hote.empty() ||
      a->utilisateur)
    return std::nullopt;
  return a;
}

std::optional<ReponseEntrante> envoyerRequete(const RequeteSortante& rq, std::string* erreur) {
  const Instant fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(rq.delaiTotalMs);
  try {
    auto a = adresseHTTP(rq.url);
    if (!a) echouer("adresse invalide");
    Saut saut{rq.methode, rq.corps, rq.entetes};
    for (int sauts = 0;; ++sauts) {
      ReponseEntrante r = unSaut(*a, saut, rq, fin);
      r.urlFinale = a->texte();
      // Une redirection sans Location n'a nulle part où aller : elle est le résultat.
      if (!seraSuivie(rq, r.statut, r.entetes.contient("Location"))) return r;
      if (sauts >= rq.redirectionsMax) echouer("redirection refusée");
      auto suivante = resoudre(*a, r.entetes.valeur("Location"));
      if (!suivante || !adresseHTTP(suivante->texte()) ||
          (rq.redirectionPermise && !rq.redirectionPermise(suivante->texte())))
        echouer("redirection refusée");
      // 303, et 301 ou 302 après un POST, repartent en GET sans corps, comme dans les navigateurs.
      if (r.statut == 303 || ((r.statut == 301 || r.statut == 302) && saut.methode == "POST")) {
        if (saut.methode != "HEAD") saut.methode = "GET";
        saut.corps.clear();
      }
      // Les secrets ne suivent pas vers un autre hôte.
      if (!egalSansCasse(suivante->hotePort(), a->hotePort()))
        std::erase_if(saut.entetes, [](const auto& e) {
          return egalSansCasse(e.first, "Authorization") || egalSansCasse(e.first, "Cookie");
        });
      a = std::move(suivante);
      verifierTemps(fin);
    }
  } catch (const Echec& e) {
    if (erreur) *erreur = e.message;
    return std::nullopt;
  } catch (const std::exception& e) {
    if (erreur) *erreur = e.what();
    return std::nullopt;
  }
}

}  // namespace kyv
