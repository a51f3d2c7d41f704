#include "server/flux.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <chrono>
#include <deque>

#include "server/connexion_beast.h"

namespace kyv {

namespace {

namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Retire l'abonné du hub à toute sortie, puis coupe son réveil.
// Retrait du hub à toute sortie ; le réveil reste sûr s'il est appelé après.
struct Inscription {
  Hub& hub;
  std::shared_ptr<Abonne> abonne;
  ~Inscription() {
    hub.retirer(abonne);
    abonne->fermer();
    abonne->definirReveil(nullptr);
  }
};

std::string morceau(std::string_view donnees) {
  char taille[32];
  std::snprintf(taille, sizeof taille, "%zx\r\n", donnees.size());
  std::string r = taille;
  r.append(donnees);
  r += "\r\n";
  return r;
}

std::string ligneSSE(const std::string& message) { return "data: " + message + "\n\n"; }

// Boucle commune : les écritures passent une par une, dans l'ordre ; le hub
// réveille la boucle par post() (sans attendre) sur le contexte de la connexion.
class Pompe {
 public:
  // Un envoi : des octets, ou un ping (WebSocket).
  struct Sortant {
    std::string octets;
    bool ping = false;
  };
  using Ecrire = std::function<void(Sortant, std::function<void(bool)>)>;

  Pompe(asio::io_context& ioc, std::shared_ptr<Abonne> abonne, Ecrire ecrire, std::function<void()> finir)
      : ioc_(ioc), abonne_(std::move(abonne)), ecrire_(std::move(ecrire)), finir_(std::move(finir)) {}

  void envoyer(std::string octets) {
    enAttente_.push_back({std::move(octets), false});
    avancer();
  }
  void ping() {
    enAttente_.push_back({{}, true});
    avancer();
  }

  // Appelé dans le fil de la connexion.
  void avancer() {
    if (fini_ || enCours_) return;
    if (enAttente_.empty()) {
      Octets m = abonne_->prendreSuivant();
      if (!m) return;
      std::string octets = habiller_ ? habiller_(*m) : *m;
      // SSE : les messages déjà en file partent en une seule écriture.
      for (int n = 1; regrouper_ && n < 64; ++n) {
        Octets suite = abonne_->prendreSuivant();
        if (!suite) break;
        octets += habiller_(*suite);
      }
      enAttente_.push_back({std::move(octets), false});
    }
    enCours_ = true;
    Sortant suivant = std::move(enAttente_.front());
    enAttente_.pop_front();
    ecrire_(std::move(suivant), [this](bool ok) {
      enCours_ = false;
      if (!ok) {
        terminer();
        return;
      }
      avancer();
    });
  }

  // Forme sur le fil d'un message du hub ; `regrouper` : plusieurs par écriture.
  void habiller(std::function<std::string(const std::string&)> h, bool regrouper) {
    habiller_ = std::move(h);
    regrouper_ = regrouper;
  }

  void terminer() {
    if (fini_) return;
    fini_ = true;
    finir_();
  }
  bool fini() const { return fini_; }

 private:
  asio::io_context& ioc_;
  std::shared_ptr<Abonne> abonne_;
  Ecrire ecrire_;
  std::function<void()> finir_;
  std::deque<Sortant> enAttente_;
  std::function<std::string(const std::string&)> habiller_;
  bool regrouper_ = false;
  bool enCours_ = false;
  bool fini_ = false;
};

// Réveil du fil de la connexion par un eventfd : un seul appel système pour le
// producteur (asio::post en coûtait plusieurs), et un seul réveil en route à la
// fois, puisque la pompe vide tout ce qui attend quand elle passe.
class Reveil {
 public:
  Reveil(asio::io_context& ioc, Pompe& pompe) : descripteur_(ioc), pompe_(pompe) {
    // Le descripteur d'asio a sa copie ; l'original vit tant qu'un producteur
    // peut encore appeler le réveil, même après la fin du flux.
    if (eveil_->fd >= 0) descripteur_.assign(::dup(eveil_->fd));
  }
  ~Reveil() {
    beast::error_code ignore;
    descripteur_.close(ignore);
  }

  void brancher(Abonne& abonne) {
    abonne.definirReveil([eveil = eveil_] {
      if (eveil->enRoute.exchange(true)) return;
      uint64_t un = 1;
      ssize_t n = ::write(eveil->fd, &un, sizeof un);
      (void)n;
    });
    attendre();
  }
  void couper() {
    beast::error_code ignore;
    descripteur_.cancel(ignore);
  }

 private:
  struct Eveil {
    int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::atomic<bool> enRoute{false};
    ~Eveil() {
      if (fd >= 0) ::close(fd);
    }
  };

  void attendre() {
    descripteur_.async_wait(asio::posix::descriptor_base::wait_read, [this](beast::error_code ec) {
      if (ec) return;
      uint64_t v;
      ssize_t n = ::read(eveil_->fd, &v, sizeof v);
      (void)n;
      eveil_->enRoute.store(false);
      pompe_.avancer();
      attendre();
    });
  }

  std::shared_ptr<Eveil> eveil_ = std::make_shared<Eveil>();
  asio::posix::stream_descriptor descripteur_;
  Pompe& pompe_;
};

}  // namespace

void fluxSSE(Reponse& rep, const Requete& req, Hub& hub, const std::shared_ptr<Abonne>& abonne,
             const std::vector<Octets>& initiaux, const ReglagesFlux& reglages) {
  ConnexionFlux* c = rep.connexion();
  if (!c) return;  // pas d'envoi par morceaux possible : réponse vide
  rep.marquerReprise();
  auto& ioc = c->ioc;
  auto& flux = c->flux;

  std::string tete = "HTTP/1.1 200 OK\r\n";
  rep.entetes().definir("Content-Type", "text/event-stream");
  rep.entetes().definir("Cache-Control", "no-store");
  rep.entetes().definir("X-Accel-Buffering", "no");
  rep.entetes().definir("Transfer-Encoding", "chunked");
  for (const auto& e : rep.entetes().liste()) tete += e.nom + ": " + e.valeur + "\r\n";
  tete += "\r\n";

  asio::steady_timer entretien(ioc);
  std::array<char, 512> poubelle;
  Reveil* reveilSSE = nullptr;
  bool lectureFinie = false;

  Pompe pompe(
      ioc, abonne,
      [&](Pompe::Sortant s, std::function<void(bool)> fin) {
        auto tampon = std::make_shared<std::string>(std::move(s.octets));
        // Les erreurs d'écriture sont ignorées : le flux finit avec la requête.
        asio::async_write(flux.socket(), asio::buffer(*tampon),
                          [tampon, fin](beast::error_code, std::size_t) { fin(true); });
      },
      [&] {
        beast::error_code ignore;
        entretien.cancel();
        if (reveilSSE) reveilSSE->couper();
        flux.socket().shutdown(tcp::socket::shutdown_both, ignore);
        flux.socket().close(ignore);
      });

  pompe.habiller([](const std::string& m) { return morceau(ligneSSE(m)); }, true);
  Reveil reveil(ioc, pompe);
  reveilSSE = &reveil;
  reveil.brancher(*abonne);
  hub.inscrire(abonne);
  Inscription inscription{hub, abonne};

  std::string debut = tete + morceau("retry: 1500\n\n");
  for (const auto& m : initiaux)
    if (m) debut += morceau(ligneSSE(*m));
  pompe.envoyer(std::move(debut));

  // Le client n'envoie rien : une lecture qui se termine veut dire qu'il est parti.
  std::function<void()> lire = [&] {
    flux.socket().async_read_some(asio::buffer(poubelle), [&](beast::error_code ec, std::size_t) {
      if (ec) {
        lectureFinie = true;
        pompe.terminer();
        return;
      }
      lire();
    });
  };
  // Des octets déjà lus par l'analyseur HTTP ne comptent pas : ils sont ignorés.
  lire();

  std::function<void()> armer = [&] {
    entretien.expires_after(std::chrono::milliseconds(reglages.entretienMs));
    entretien.async_wait([&](beast::error_code ec) {
      if (ec || pompe.fini()) return;
      pompe.envoyer(morceau(": .\n\n"));
      armer();
    });
  };
  armer();

  // Les messages arrivés entre inscrire() et maintenant.
  pompe.avancer();
  ioc.restart();
  ioc.run();
  (void)lectureFinie;
  (void)req;
}

void fluxWS(Reponse& rep, const Requete& req, Hub& hub, const std::shared_ptr<Abonne>& abonne,
            const std::vector<Octets>& initiaux, const std::function<bool(const std::string&)>& origineAdmise,
            const ReglagesFlux& reglages) {
  ConnexionFlux* c = rep.connexion();
  if (!c) return;
  if (!websocket::is_upgrade(c->requete) || !egalSansCasse(req.entete("Sec-WebSocket-Version"), "13")) {
    rep.entetes().definir("Content-Type", "text/plain; charset=utf-8");
    rep.entetes().definir("X-Content-Type-Options", "nosniff");
    rep.ecrire(400, "Bad Request\n");
    return;
  }
  std::string origine = req.entete("Origin");
  if (req.entetes.contient("Origin") && !origineAdmise(origine)) {
    rep.entetes().definir("Content-Type", "text/plain; charset=utf-8");
    rep.entetes().definir("X-Content-Type-Options", "nosniff");
    rep.ecrire(403, "Forbidden\n");
    return;
  }
  rep.marquerReprise();
  auto& ioc = c->ioc;
  websocket::stream<beast::tcp_stream&> ws(c->flux);
  ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  // Aucun délai de poignée de main ni d'inactivité : le flux vit des heures.
  websocket::stream_base::timeout t{};
  t.handshake_timeout = websocket::stream_base::none();
  t.idle_timeout = websocket::stream_base::none();
  t.keep_alive_pings = false;
  ws.set_option(t);
  ws.write_buffer_bytes(16384);
  ws.auto_fragment(false);
  ws.text(true);

  beast::error_code ec;
  {
    bool fini = false;
    ws.async_accept(c->requete, [&](beast::error_code e) {
      ec = e;
      fini = true;
    });
    ioc.restart();
    ioc.run();
    if (ec || !fini) return;
  }

  asio::steady_timer entretien(ioc), gardien(ioc);
  beast::flat_buffer lu;
  Reveil* reveilWS = nullptr;

  auto couper = [&] {
    beast::error_code ignore;
    entretien.cancel();
    gardien.cancel();
    if (reveilWS) reveilWS->couper();
    // Fermeture sans trame de fin.
    c->flux.socket().shutdown(tcp::socket::shutdown_both, ignore);
    c->flux.socket().close(ignore);
  };

  // Chaque écriture a 10 s pour partir, sinon le flux s'arrête. Le gardien
  // passe à intervalle régulier plutôt que d'être réarmé à chaque message.
  int64_t debutEcriture = 0;  // 0 : aucune écriture en cours
  auto horlogeMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  const int64_t pasGardien = std::max<int64_t>(1, std::min<int64_t>(1000, reglages.delaiEcritureMs / 4));
  std::function<void()> armerGardien = [&] {
    gardien.expires_after(std::chrono::milliseconds(pasGardien));
    gardien.async_wait([&](beast::error_code e) {
      if (e) return;
      if (debutEcriture != 0 && horlogeMs() - debutEcriture >= reglages.delaiEcritureMs) {
        couper();
        return;
      }
      armerGardien();
    });
  };

  Pompe pompe(
      ioc, abonne,
      [&](Pompe::Sortant s, std::function<void(bool)> fin) {
        debutEcriture = horlogeMs();
        auto tampon = std::make_shared<std::string>(std::move(s.octets));
        auto apres = [&debutEcriture, tampon, fin](beast::error_code e) {
          debutEcriture = 0;
          fin(!e);
        };
        if (s.ping) {
          ws.async_ping({}, apres);
          return;
        }
        ws.async_write(asio::buffer(*tampon), [apres](beast::error_code e, std::size_t) { apres(e); });
      },
      couper);
  armerGardien();

  Reveil reveil(ioc, pompe);
  reveilWS = &reveil;
  reveil.brancher(*abonne);
  hub.inscrire(abonne);
  Inscription inscription{hub, abonne};

  for (const auto& m : initiaux)
    if (m) pompe.envoyer(*m);

  // Lecteur : tout ce que la page envoie est ignoré ; une lecture ratée = page partie.
  std::function<void()> lire = [&] {
    ws.async_read(lu, [&](beast::error_code e, std::size_t) {
      if (e) {
        pompe.terminer();
        return;
      }
      lu.consume(lu.size());
      lire();
    });
  };
  lire();

  std::function<void()> armer = [&] {
    entretien.expires_after(std::chrono::milliseconds(reglages.entretienMs));
    entretien.async_wait([&](beast::error_code e) {
      if (e || pompe.fini()) return;
      pompe.ping();
      armer();
    });
  };
  armer();

  pompe.avancer();
  ioc.restart();
  ioc.run();
}

}  // namespace kyv
