#include "server/ecouteur.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/journal.h"
#include "server/connexion_beast.h"

namespace kyv {

namespace {

using tcp = asio::ip::tcp;

// Exécute une opération asynchrone jusqu'au bout dans le contexte de la connexion.
template <typename Lancer>
beast::error_code executer(asio::io_context& ioc, Lancer lancer) {
  beast::error_code resultat;
  lancer([&resultat](beast::error_code ec, std::size_t) { resultat = ec; });
  ioc.restart();
  ioc.run();
  return resultat;
}

std::string adresseDe(const tcp::endpoint& e) {
  auto a = e.address();
  std::string h = a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
  return h + ":" + std::to_string(e.port());
}

Requete versRequete(const http::request<http::string_body>& r, const tcp::socket& s, bool tropLong) {
  Requete q;
  q.methode = std::string(r.method_string());
  q.cible = std::string(r.target());
  size_t point = q.cible.find('?');
  q.cheminBrut = q.cible.substr(0, point);
  if (point != std::string::npos) q.requete = q.cible.substr(point + 1);
  q.chemin = decoderPourcent(q.cheminBrut);
  for (const auto& champ : r) q.entetes.ajouter(std::string(champ.name_string()), std::string(champ.value()));
  q.corps = r.body();
  q.corpsTropLong = tropLong;
  beast::error_code ec;
  auto pair = s.remote_endpoint(ec);
  if (!ec) q.adressePair = adresseDe(pair);
  auto local = s.local_endpoint(ec);
  if (!ec) q.portLocal = local.port();
  return q;
}

class ReponseConnexion : public Reponse {
 public:
  explicit ReponseConnexion(ConnexionFlux& c) : c_(c) {}
  ConnexionFlux* connexion() override { return &c_; }

 private:
  ConnexionFlux& c_;
};

beast::error_code ecrireReponse(asio::io_context& ioc, beast::tcp_stream& flux, const Reponse& rep, bool head,
                                unsigned version, bool garder) {
  const int statut = rep.statut();
  const bool sansCorps = head || statut == 204 || statut == 304 || (statut >= 100 && statut < 200);
  http::response<http::string_body> r{static_cast<http::status>(statut), version};
  for (const auto& e : rep.entetes().liste()) r.insert(e.nom, e.valeur);
  if (!rep.entetes().contient("Date")) {
    char date[64];
    std::time_t t = std::time(nullptr);
    std::tm g{};
    gmtime_r(&t, &g);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &g);
    r.set(http::field::date, date);
  }
  if (!sansCorps) r.body() = rep.corps();
  if (statut != 204 && statut != 304) r.content_length(rep.corps().size());
  r.keep_alive(garder);
  return executer(ioc, [&](auto fin) { http::async_write(flux, r, fin); });
}

void servirConnexion(std::shared_ptr<asio::io_context> ioc, tcp::socket socket, const Gestionnaire& g) {
  beast::tcp_stream flux(std::move(socket));
  beast::flat_buffer tampon;
  while (true) {
    http::request_parser<http::string_body> analyseur;
    analyseur.header_limit(64 * 1024);
    analyseur.body_limit(tailleMaxCorps);
    // Les en-têtes doivent arriver en 10 s (aussi l'attente entre deux requêtes).
    flux.expires_after(std::chrono::seconds(10));
    auto ec = executer(*ioc, [&](auto fin) { http::async_read_header(flux, tampon, analyseur, fin); });
    if (ec) break;
    flux.expires_never();
    // L'envoi brut des médias (vidéos) n'a pas de limite de taille.
    if (analyseur.get().target().starts_with("/api/medias/brut")) analyseur.body_limit(boost::none);
    bool tropLong = false;
    if (!analyseur.is_done()) {
      ec = executer(*ioc, [&](auto fin) { http::async_read(flux, tampon, analyseur, fin); });
      if (ec == http::error::body_limit) {
        tropLong = true;
      } else if (ec) {
        break;
      }
    }
    auto& req = analyseur.get();
    Requete q = versRequete(req, flux.socket(), tropLong);
    ConnexionFlux cf(*ioc, flux, tampon, req);
    ReponseConnexion rep(cf);
    try {
      g(rep, q);
    } catch (const std::exception& e) {
      journal("erreur %s : %v", q.chemin, e.what());
      rep.entetes() = Entetes();
      rep.entetes().definir("Content-Type", "text/plain; charset=utf-8");
      rep.ecrire(500, "erreur interne\n");
    }
    if (rep.reprise()) break;  // un flux a gardé la connexion jusqu'au bout
    bool garder = req.keep_alive() && !tropLong;
    if (!rep.ecrite()) rep.ecrire(200, "");
    ec = ecrireReponse(*ioc, flux, rep, q.methode == "HEAD", req.version(), garder);
    if (ec || !garder) break;
  }
  beast::error_code ignore;
  flux.socket().shutdown(tcp::socket::shutdown_both, ignore);
  flux.socket().close(ignore);
}

class EcouteurTCP : public Ecouteur {
 public:
  EcouteurTCP() : accepteur_(ioc_) {}

  bool ouvrir(int port, std::string* erreur) {
    beast::error_code ec;
    tcp::endpoint point(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    accepteur_.open(point.protocol(), ec);
    // SO_REUSEADDR : relancé aussitôt, le port encore en TIME-WAIT se reprend ;
    // sous Linux, deux écouteurs vivants ne se partagent jamais un port.
    if (!ec) accepteur_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) accepteur_.bind(point, ec);
    if (!ec) accepteur_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      if (erreur) *erreur = "listen tcp 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
      return false;
    }
    port_ = accepteur_.local_endpoint().port();
    return true;
  }

  int port() const override { return port_; }

  void servir(Gestionnaire g) override {
    {
      std::lock_guard<std::mutex> l(mu_);
      if (arret_) return;
      enService_ = true;
    }
    auto partage = std::make_shared<const Gestionnaire>(std::move(g));
    while (!arret_) {
      auto ioc = std::make_shared<asio::io_context>(1);
      beast::error_code ec;
      tcp::socket socket = accepteur_.accept(*ioc, ec);
      if (arret_) break;
      if (ec) {
        // Trop de descripteurs ouverts, par exemple : on souffle un peu.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      socket.set_option(tcp::no_delay(true), ec);
      std::thread([ioc, s = std::move(socket), partage]() mutable {
        servirConnexion(ioc, std::move(s), *partage);
      }).detach();
    }
    // Fermé par le fil qui s'en sert : asio ne permet pas de le fermer pendant un accept().
    std::lock_guard<std::mutex> l(mu_);
    enService_ = false;
    beast::error_code ignore;
    accepteur_.close(ignore);
  }

  void arreter() override {
    std::lock_guard<std::mutex> l(mu_);
    arret_ = true;
    if (enService_) {
      // Débloque accept() ; la boucle de servir() ferme ensuite l'accepteur.
      ::shutdown(accepteur_.native_handle(), SHUT_RDWR);
    } else {
      beast::error_code ignore;
      accepteur_.close(ignore);
    }
  }

 private:
  asio::io_context ioc_;
  tcp::acceptor accepteur_;
  int port_ = 0;
  std::mutex mu_;  // arret_, enService_ et la fermeture de l'accepteur
  std::atomic<bool> arret_{false};
  bool enService_ = false;
};

}  // namespace

std::unique_ptr<Ecouteur> Ecouteur::ouvrir(int port, std::string* erreur) {
  auto e = std::make_unique<EcouteurTCP>();
  if (!e->ouvrir(port, erreur)) return nullptr;
  return e;
}

}  // namespace kyv
