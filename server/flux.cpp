#include "server/flux.h"

#include <algorithm>
#include <atomic>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <future>
#include <optional>
#include <thread>

#include "core/journal.h"
#include "server/connexion_beast.h"

namespace kyv {

namespace {

namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Réacteurs partagés par les flux de toutes les connexions : un contexte d'E/S
// par cœur (au plus 8), un fil chacun, au lieu d'un contexte par connexion
// (trois descripteurs chacun : epoll, eventfd, timerfd). Un flux ne coûte plus
// que son socket.
class Reacteurs {
 public:
  Reacteurs() {
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 0; i < n; ++i) contextes_.push_back(std::make_unique<Contexte>());
    size_t lances = 0;
    try {
      for (; lances < contextes_.size(); ++lances)
        std::thread([c = contextes_[lances].get()] { c->tourner(); }).detach();
    } catch (const std::system_error&) {
      if (lances == 0) throw;
      contextes_.resize(lances);  // ceux qui ont un fil suffisent
    }
  }

  asio::io_context& suivant() { return contextes_[prochain_++ % contextes_.size()]->ioc; }

 private:
  struct Contexte {
    // Le réacteur (epoll, eventfd, timerfd) naît avec le premier minuteur : dès
    // maintenant, pour que ses descripteurs ne viennent pas au fil des flux.
    Contexte() { asio::steady_timer premier(ioc); }
    asio::io_context ioc{1};
    asio::executor_work_guard<asio::io_context::executor_type> garde = asio::make_work_guard(ioc);
    // Une exception d'un gestionnaire ne met fin qu'à ce gestionnaire.
    void tourner() {
      for (;;) {
        try {
          ioc.run();
          return;
        } catch (const std::exception& e) {
          journal("flux : %v", e.what());
        }
      }
    }
  };
  std::vector<std::unique_ptr<Contexte>> contextes_;
  std::atomic<size_t> prochain_{0};
};

asio::io_context& reacteur() {
  static Reacteurs* r = new Reacteurs();  // vit avec ses fils jusqu'à la fin du processus
  return r->suivant();
}

// Un flux mené sur son réacteur depuis le fil de sa connexion. Chaque
// gestionnaire en attente tient une part de sa vie ; la dernière rendue, le fil
// de la connexion reprend : les objets de sa pile que les gestionnaires
// touchent vivent jusque-là. Tout ce qui touche au flux passe sur le réacteur,
// un seul fil : rien à verrouiller.
class Menee {
 public:
  explicit Menee(asio::io_context& ioc) : ioc_(ioc) {}

  // Une part pour un gestionnaire lancé ; toujours prise sur le réacteur, où le
  // gestionnaire en cours en tient une.
  std::shared_ptr<const void> part() const { return vie_.lock(); }
  std::weak_ptr<const void> vie() const { return vie_; }

  // Lance `demarrer` sur le réacteur et attend le dernier gestionnaire.
  void mener(const std::function<void()>& demarrer) {
    auto vie = std::make_shared<const Vie>();
    auto attente = vie->fin.get_future();
    vie_ = vie;
    asio::post(ioc_, [vie = std::move(vie), &demarrer] { demarrer(); });
    attente.wait();
  }

 private:
  struct Vie {
    mutable std::promise<void> fin;
    ~Vie() { fin.set_value(); }
  };

  asio::io_context& ioc_;
  std::weak_ptr<const void> vie_;
};

// Retrait du hub à toute sortie ; le réveil reste sûr s'il est appelé après.
struct Inscription {
  Inscription(Hub& hub, std::shared_ptr<Abonne> abonne) : hub(hub), abonne(std::move(abonne)) {}
  Inscription(const Inscription&) = delete;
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

std::string ligneSSE(const std::string& message) {
  return "data: " + message + "\n\n";
}

void texteSimple(Reponse& rep, int statut, const char* texte) {
  rep.entetes().definir("Content-Type", "text/plain; charset=utf-8");
  rep.entetes().definir("X-Content-Type-Options", "nosniff");
  rep.ecrire(statut, std::string(texte) + "\n");
}

// Boucle commune : les écritures passent une par une, dans l'ordre ; appelée
// sur le réacteur du flux.
class Pompe {
 public:
  // Un envoi : des octets, ou un ping (WebSocket).
  struct Sortant {
    std::string octets;
    bool ping = false;
  };
  using Ecrire = std::function<void(Sortant, std::function<void(bool)>)>;

  Pompe(std::shared_ptr<Abonne> abonne, Ecrire ecrire, std::function<void()> finir)
      : abonne_(std::move(abonne)), ecrire_(std::move(ecrire)), finir_(std::move(finir)) {}

  void envoyer(std::string octets) {
    enAttente_.push_back({std::move(octets), false});
    avancer();
  }
  void ping() {
    enAttente_.push_back({{}, true});
    avancer();
  }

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
  std::shared_ptr<Abonne> abonne_;
  Ecrire ecrire_;
  std::function<void()> finir_;
  std::deque<Sortant> enAttente_;
  std::function<std::string(const std::string&)> habiller_;
  bool regrouper_ = false;
  bool enCours_ = false;
  bool fini_ = false;
};

// Réveil du flux par le hub : un post sur son réacteur, un seul en route à la
// fois puisque la pompe vide tout ce qui attend quand elle passe. Appelé après
// la fin du flux, il ne fait rien : sa vie est finie.
void brancherReveil(Abonne& abonne, asio::io_context& ioc, const Menee& menee, Pompe& pompe) {
  auto enRoute = std::make_shared<std::atomic<bool>>(false);
  abonne.definirReveil([&ioc, vie = menee.vie(), enRoute, &pompe] {
    if (enRoute->exchange(true)) return;
    auto part = vie.lock();
    if (!part) return;
    asio::post(ioc, [part, enRoute, &pompe] {
      enRoute->store(false);
      pompe.avancer();
    });
  });
}

// Le socket de la connexion passe au réacteur ; faux (rien n'est pris) s'il ne le peut.
bool prendreSocket(ConnexionFlux& c, tcp::socket& socket) {
  beast::error_code ec;
  socket.assign(tcp::v4(), c.fd, ec);
  if (ec) return false;
  c.fd = -1;
  return true;
}

}  // namespace

void fluxSSE(Reponse& rep, const Requete& req, Hub& hub, const std::shared_ptr<Abonne>& abonne,
             const std::vector<Octets>& initiaux, const ReglagesFlux& reglages) {
  ConnexionFlux* c = rep.connexion();
  if (!c) return;  // pas d'envoi par morceaux possible : réponse vide
  rep.entetes().definir("Content-Type", "text/event-stream");
  rep.entetes().definir("Cache-Control", "no-store");
  rep.entetes().definir("X-Accel-Buffering", "no");
  // HEAD : les en-têtes du flux, jamais le flux.
  if (req.methode == "HEAD") return rep.ecrire(200, "");
  if (!c->devenirFlux()) return texteSimple(rep, 503, "trop de flux ouverts");
  asio::io_context& ioc = reacteur();
  tcp::socket socket(ioc);
  if (!prendreSocket(*c, socket)) return texteSimple(rep, 503, "trop de flux ouverts");
  rep.marquerReprise();

  std::string tete = "HTTP/1.1 200 OK\r\n";
  rep.entetes().definir("Transfer-Encoding", "chunked");
  for (const auto& e : rep.entetes().liste()) tete += e.nom + ": " + e.valeur + "\r\n";
  tete += "\r\n";

  Menee menee(ioc);
  asio::steady_timer entretien(ioc);
  std::array<char, 512> poubelle;
  std::optional<Inscription> inscription;

  Pompe pompe(
      abonne,
      [&](Pompe::Sortant s, std::function<void(bool)> fin) {
        auto tampon = std::make_shared<std::string>(std::move(s.octets));
        // Les erreurs d'écriture sont ignorées : le flux finit avec la requête.
        asio::async_write(socket, asio::buffer(*tampon),
                          [tampon, fin, p = menee.part()](beast::error_code, std::size_t) { fin(true); });
      },
      [&] {
        beast::error_code ignore;
        entretien.cancel();
        socket.shutdown(tcp::socket::shutdown_both, ignore);
        socket.close(ignore);
      });
  pompe.habiller([](const std::string& m) { return morceau(ligneSSE(m)); }, true);

  // Le client n'envoie rien : une lecture qui se termine veut dire qu'il est parti.
  // Des octets déjà lus par l'analyseur HTTP ne comptent pas : ils sont ignorés.
  std::function<void()> lire = [&] {
    socket.async_read_some(asio::buffer(poubelle), [&, p = menee.part()](beast::error_code ec, std::size_t) {
      if (ec) {
        pompe.terminer();
        return;
      }
      lire();
    });
  };

  std::function<void()> armer = [&] {
    entretien.expires_after(std::chrono::milliseconds(reglages.entretienMs));
    entretien.async_wait([&, p = menee.part()](beast::error_code ec) {
      if (ec || pompe.fini()) return;
      pompe.envoyer(morceau(": .\n\n"));
      armer();
    });
  };

  menee.mener([&] {
    brancherReveil(*abonne, ioc, menee, pompe);
    hub.inscrire(abonne);
    inscription.emplace(hub, abonne);
    std::string debut = tete + morceau("retry: 1500\n\n");
    for (const auto& m : initiaux)
      if (m) debut += morceau(ligneSSE(*m));
    pompe.envoyer(std::move(debut));
    lire();
    armer();
    // Les messages arrivés entre inscrire() et maintenant.
    pompe.avancer();
  });
}

void fluxWS(Reponse& rep, const Requete& req, Hub& hub, const std::shared_ptr<Abonne>& abonne,
            const std::vector<Octets>& initiaux, const std::function<bool(const std::string&)>& origineAdmise,
            const ReglagesFlux& reglages) {
  ConnexionFlux* c = rep.connexion();
  if (!c) return;
  if (!websocket::is_upgrade(c->entete) || !egalSansCasse(req.entete("Sec-WebSocket-Version"), "13"))
    return texteSimple(rep, 400, "Bad Request");
  std::string origine = req.entete("Origin");
  if (req.entetes.contient("Origin") && !origineAdmise(origine)) return texteSimple(rep, 403, "Forbidden");
  if (!c->devenirFlux()) return texteSimple(rep, 503, "trop de flux ouverts");
  asio::io_context& ioc = reacteur();
  tcp::socket socket(ioc);
  if (!prendreSocket(*c, socket)) return texteSimple(rep, 503, "trop de flux ouverts");
  rep.marquerReprise();

  const http::request<http::empty_body> demande(c->entete);
  // Sur le socket nu : les délais d'écriture sont ceux du gardien ci-dessous.
  websocket::stream<tcp::socket> ws(std::move(socket));
  ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  // Aucun délai de poignée de main ni d'inactivité : le flux vit des heures.
  websocket::stream_base::timeout t{};
  t.handshake_timeout = websocket::stream_base::none();
  t.idle_timeout = websocket::stream_base::none();
  t.keep_alive_pings = false;
  ws.set_option(t);
  ws.write_buffer_bytes(16384);
  // Ce que la page envoie est jeté : inutile d'en garder plus que 64 Kio.
  ws.read_message_max(64 * 1024);
  ws.auto_fragment(false);
  ws.text(true);

  Menee menee(ioc);
  asio::steady_timer entretien(ioc), gardien(ioc);
  beast::flat_buffer lu;
  std::optional<Inscription> inscription;

  auto couper = [&] {
    beast::error_code ignore;
    entretien.cancel();
    gardien.cancel();
    // Fermeture sans trame de fin.
    auto& s = ws.next_layer();
    s.shutdown(tcp::socket::shutdown_both, ignore);
    s.close(ignore);
  };

  // Chaque écriture a 10 s pour partir, sinon le flux s'arrête. Le gardien
  // passe à intervalle régulier plutôt que d'être réarmé à chaque message.
  int64_t debutEcriture = 0;  // 0 : aucune écriture en cours
  auto horlogeMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  const int64_t pasGardien = std::max<int64_t>(1, std::min<int64_t>(1000, reglages.delaiEcritureMs / 4));
  std::function<void()> armerGardien = [&] {
    gardien.expires_after(std::chrono::milliseconds(pasGardien));
    gardien.async_wait([&, p = menee.part()](beast::error_code e) {
      if (e) return;
      if (debutEcriture != 0 && horlogeMs() - debutEcriture >= reglages.delaiEcritureMs) {
        couper();
        return;
      }
      armerGardien();
    });
  };

  Pompe pompe(
      abonne,
      [&](Pompe::Sortant s, std::function<void(bool)> fin) {
        debutEcriture = horlogeMs();
        auto tampon = std::make_shared<std::string>(std::move(s.octets));
        auto apres = [&debutEcriture, tampon, fin, p = menee.part()](beast::error_code e) {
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

  // Lecteur : tout ce que la page envoie est ignoré ; une lecture ratée = page partie.
  std::function<void()> lire = [&] {
    ws.async_read(lu, [&, p = menee.part()](beast::error_code e, std::size_t) {
      if (e) {
        pompe.terminer();
        return;
      }
      lu.consume(lu.size());
      lire();
    });
  };

  std::function<void()> armer = [&] {
    entretien.expires_after(std::chrono::milliseconds(reglages.entretienMs));
    entretien.async_wait([&, p = menee.part()](beast::error_code e) {
      if (e || pompe.fini()) return;
      pompe.ping();
      armer();
    });
  };

  menee.mener([&] {
    ws.async_accept(demande, [&, p = menee.part()](beast::error_code e) {
      if (e) return;
      armerGardien();
      brancherReveil(*abonne, ioc, menee, pompe);
      hub.inscrire(abonne);
      inscription.emplace(hub, abonne);
      for (const auto& m : initiaux)
        if (m) pompe.envoyer(*m);
      lire();
      armer();
      pompe.avancer();
    });
  });
}

}  // namespace kyv
