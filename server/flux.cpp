#include "server/flux.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <deque>
#include <future>
#include <optional>
#include <string_view>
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
  size_t taille() const { return contextes_.size(); }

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

Reacteurs& reacteurs() {
  static Reacteurs* r = new Reacteurs();  // vit avec ses fils jusqu'à la fin du processus
  return *r;
}

asio::io_context& reacteur() {
  return reacteurs().suivant();
}

// Un message vers des centaines de flux : les réacteurs se partagent les écritures.
void partagerLesReveils(Hub& hub) {
  Reacteurs& r = reacteurs();
  hub.definirRepartiteur([&r](std::function<void()> t) { asio::post(r.suivant(), std::move(t)); },
                         r.taille());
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

// Écritures d'un flux, un seul écrivain à la fois sur le socket : celui qui
// fait passer `demandes_` de 0 à 1 le devient et vide tout ce qui attend ;
// ceux qui arrivent pendant ce temps n'ont rien à faire, leur message part
// avec les autres, en une écriture. L'envoyeur (le fil qui publie au hub)
// écrit lui-même, sans attendre ; ce que le socket ne prend pas tout de suite
// passe au réacteur, qui le finit sous son délai d'écriture et reste
// l'écrivain jusqu'à ce que tout soit parti. Seul l'écrivain ferme le socket :
// jamais pendant qu'un envoyeur y écrit (le numéro du descripteur servirait
// ensuite à une autre connexion).
class Ecrivain {
 public:
  struct Liens {
    // Sur le réacteur : écrit tout `octets`, puis `fin(ok)` sur le réacteur.
    std::function<void(std::string octets, std::function<void(bool)> fin)> ecrire;
    // Sur le réacteur : ferme le socket et arrête les minuteurs.
    std::function<void()> couper;
  };

  Ecrivain(std::shared_ptr<Abonne> abonne, asio::io_context& ioc, int fd,
           std::function<std::string(const std::string&)> habiller, Liens liens)
      : abonne_(std::move(abonne)),
        ioc_(ioc),
        fd_(fd),
        habiller_(std::move(habiller)),
        liens_(std::move(liens)) {}

  // Des octets qui passent avant les messages du hub (début du flux,
  // entretien, réponses du lecteur) ; `dernier` : le flux finit après eux.
  void mettre(std::string octets, bool dernier = false) {
    std::lock_guard<std::mutex> g(mu_);
    if (plusRien_) return;
    propres_.push_back({std::move(octets), dernier});
    plusRien_ = dernier;
  }

  // Réacteur : écrire ce qui attend, si personne ne le fait déjà.
  void demander() {
    if (demandes_.fetch_add(1) != 0) return;
    reacteur_ = true;
    ecrireSurReacteur({}, 1, false);
  }

  // N'importe quel fil, tenant une part de la vie du flux : un message du hub attend.
  void signaler(std::shared_ptr<const void> part) {
    if (demandes_.fetch_add(1) != 0) return;
    ecrireDirect(std::move(part), 1);
  }

  // Réacteur : fin du flux. Quand un envoyeur écrit, c'est lui qui confiera
  // la coupure au réacteur.
  void terminer() {
    if (fini_.exchange(true)) return;
    if (reacteur_ || demandes_.fetch_add(1) == 0) couperMaintenant();
  }
  bool fini() const { return fini_; }

 private:
  struct Propre {
    std::string octets;
    bool dernier = false;
  };

  // Ce qui attend, en une seule écriture : d'abord nos octets, puis les messages
  // du hub. Hors du réacteur, un état à lire dans le magasin n'est pas bâti
  // (l'envoyeur en tient peut-être le verrou) : `aBatir` le dit, le réacteur le fera.
  std::string collecter(bool& dernier, bool surReacteur, bool& aBatir) {
    std::string s;
    {
      std::lock_guard<std::mutex> g(mu_);
      while (!propres_.empty()) {
        s += propres_.front().octets;
        dernier = propres_.front().dernier;
        propres_.pop_front();
        if (dernier) return s;
      }
      if (plusRien_) return s;
    }
    for (int n = 0; n < 64 && s.size() < 256 * 1024; ++n) {
      Octets m = abonne_->prendreSuivant(surReacteur, &aBatir);
      if (!m) break;
      s += habiller_(*m);
    }
    return s;
  }

  // Sur le fil de l'envoyeur : écritures sans attente tant que le socket les prend.
  void ecrireDirect(std::shared_ptr<const void> part, int demandes) {
    for (;;) {
      if (fini_) return confier(std::move(part), [this] { couperMaintenant(); });
      bool dernier = false, aBatir = false;
      std::string s = collecter(dernier, false, aBatir);
      if (s.empty() && aBatir)
        return confier(std::move(part), [this, demandes] {
          reacteur_ = true;
          ecrireSurReacteur({}, demandes, false);
        });
      if (s.empty()) {
        const int restant = demandes_.fetch_sub(demandes) - demandes;
        if (restant == 0) return;
        demandes = restant;
        continue;
      }
      const ssize_t e = ::send(fd_, s.data(), s.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      // Tout est parti et un état reste à bâtir : le tour suivant le confie au réacteur.
      if (e == static_cast<ssize_t>(s.size()) && !dernier) continue;
      if (e == static_cast<ssize_t>(s.size()) ||
          (e < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        return confier(std::move(part), [this] {
          fini_ = true;
          couperMaintenant();
        });
      s.erase(0, e > 0 ? static_cast<size_t>(e) : 0);
      return confier(std::move(part), [this, s = std::move(s), demandes, dernier]() mutable {
        reacteur_ = true;
        ecrireSurReacteur(std::move(s), demandes, dernier);
      });
    }
  }

  // Le réacteur prend la suite : un réveil de son fil, compté.
  void confier(std::shared_ptr<const void> part, std::function<void()> suite) {
    abonne_->noterReveilFil();
    asio::post(ioc_, [part = std::move(part), suite = std::move(suite)] { suite(); });
  }

  // Sur le réacteur, qui est l'écrivain.
  void ecrireSurReacteur(std::string s, int demandes, bool dernier) {
    if (fini_) return couperMaintenant();
    bool aBatir = false;
    if (s.empty()) s = collecter(dernier, true, aBatir);
    if (s.empty()) {
      const int restant = demandes_.fetch_sub(demandes) - demandes;
      if (restant == 0) {
        reacteur_ = false;
        return;
      }
      return ecrireSurReacteur({}, restant, false);
    }
    liens_.ecrire(std::move(s), [this, demandes, dernier](bool ok) {
      if (!ok || dernier) {
        fini_ = true;
        return couperMaintenant();
      }
      ecrireSurReacteur({}, demandes, false);
    });
  }

  void couperMaintenant() {
    if (coupe_) return;
    coupe_ = true;
    liens_.couper();
  }

  const std::shared_ptr<Abonne> abonne_;
  asio::io_context& ioc_;
  const int fd_;
  const std::function<std::string(const std::string&)> habiller_;
  const Liens liens_;

  std::atomic<int> demandes_{0};
  std::atomic<bool> fini_{false};
  bool reacteur_ = false;  // réacteur seul : il est l'écrivain
  bool coupe_ = false;     // réacteur seul

  std::mutex mu_;  // jamais tenu pendant un appel système
  std::deque<Propre> propres_;
  bool plusRien_ = false;
};

// Réveil par le hub, hors de son verrou : l'envoyeur écrit lui-même. Appelé
// après la fin du flux, il ne fait rien : sa vie est finie.
void brancherReveil(Abonne& abonne, const Menee& menee, Ecrivain& ecrivain) {
  abonne.definirReveil([vie = menee.vie(), &ecrivain] {
    auto part = vie.lock();
    if (part) ecrivain.signaler(std::move(part));
  });
}

// Trame WebSocket du serveur (jamais masquée, jamais fragmentée).
std::string trameWS(uint8_t code, std::string_view donnees) {
  std::string r;
  r.reserve(donnees.size() + 10);
  r += static_cast<char>(0x80 | code);
  const uint64_t n = donnees.size();
  if (n < 126) {
    r += static_cast<char>(n);
  } else if (n < 65536) {
    r += static_cast<char>(126);
    r += static_cast<char>(n >> 8);
    r += static_cast<char>(n & 0xff);
  } else {
    r += static_cast<char>(127);
    for (int i = 7; i >= 0; --i) r += static_cast<char>((n >> (8 * i)) & 0xff);
  }
  r.append(donnees);
  return r;
}

// Lecture des trames d'une page : tout est jeté, sauf ce qui appelle une
// réponse (ping, fermeture). Le lecteur n'écrit jamais lui-même : ses
// réponses passent par l'écrivain, pour ne pas se mêler à un envoi en cours.
class LecteurWS {
 public:
  static constexpr uint64_t messageMax = 64 * 1024;
  enum class Suite { lire, fermee, erreur };
  using Repondre = std::function<void(std::string trame, bool derniere)>;

  Suite lire(std::string_view octets, const Repondre& repondre) {
    for (size_t i = 0; i < octets.size();) {
      if (aSauter_ > 0) {
        const size_t k = static_cast<size_t>(std::min<uint64_t>(aSauter_, octets.size() - i));
        aSauter_ -= k;
        i += k;
        continue;
      }
      tete_ += octets[i++];
      Suite s = trame(repondre);
      if (s != Suite::lire) return s;
    }
    return Suite::lire;
  }

 private:
  static uint8_t o(char c) { return static_cast<uint8_t>(c); }

  // Une trame complète dans `tete_` (en-tête, et charge d'une trame de contrôle) ?
  Suite trame(const Repondre& repondre) {
    if (tete_.size() < 2) return Suite::lire;
    const uint8_t b0 = o(tete_[0]), b1 = o(tete_[1]);
    // Bits réservés, ou trame d'une page non masquée : le protocole est rompu.
    if ((b0 & 0x70) != 0 || (b1 & 0x80) == 0) return Suite::erreur;
    const uint8_t code = b0 & 0x0f;
    const bool fin = (b0 & 0x80) != 0;
    const size_t l7 = b1 & 0x7f;
    const size_t masque = l7 == 126 ? 4 : l7 == 127 ? 10 : 2;
    if (tete_.size() < masque + 4) return Suite::lire;
    uint64_t longueur = l7;
    if (l7 >= 126) {
      longueur = 0;
      for (size_t k = 2; k < masque; ++k) longueur = (longueur << 8) | o(tete_[k]);
    }
    if (code >= 8) {
      if (!fin || longueur > 125) return Suite::erreur;
      if (tete_.size() < masque + 4 + longueur) return Suite::lire;
      std::string charge = tete_.substr(masque + 4);
      for (size_t k = 0; k < charge.size(); ++k)
        charge[k] = static_cast<char>(charge[k] ^ tete_[masque + k % 4]);
      tete_.clear();
      if (code == 9) {
        repondre(trameWS(0xA, charge), false);
      } else if (code == 8) {
        // La fermeture reçue est rendue avec son code, puis la connexion s'arrête.
        repondre(trameWS(0x8, std::string_view(charge).substr(0, 2)), true);
        return Suite::fermee;
      } else if (code != 0xA) {
        return Suite::erreur;
      }
      return Suite::lire;
    }
    if (code > 2 || (code == 0) != enMessage_) return Suite::erreur;
    message_ = (code == 0 ? message_ : 0) + longueur;
    if (message_ > messageMax) return Suite::erreur;
    enMessage_ = !fin;
    aSauter_ = longueur;
    tete_.clear();
    return Suite::lire;
  }

  std::string tete_;
  uint64_t aSauter_ = 0;
  uint64_t message_ = 0;
  bool enMessage_ = false;
};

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
  partagerLesReveils(hub);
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

  Ecrivain ecrivain(
      abonne, ioc, socket.native_handle(), [](const std::string& m) { return morceau(ligneSSE(m)); },
      {[&](std::string octets, std::function<void(bool)> fin) {
         auto tampon = std::make_shared<std::string>(std::move(octets));
         asio::async_write(socket, asio::buffer(*tampon),
                           [tampon, fin, p = menee.part()](beast::error_code e, std::size_t) { fin(!e); });
       },
       [&] {
         beast::error_code ignore;
         entretien.cancel();
         socket.shutdown(tcp::socket::shutdown_both, ignore);
         socket.close(ignore);
       }});
  std::optional<Inscription> inscription;

  // Le client n'envoie rien : une lecture qui se termine veut dire qu'il est parti.
  // Des octets déjà lus par l'analyseur HTTP ne comptent pas : ils sont ignorés.
  std::function<void()> lire = [&] {
    socket.async_read_some(asio::buffer(poubelle), [&, p = menee.part()](beast::error_code ec, std::size_t) {
      if (ec) return ecrivain.terminer();
      lire();
    });
  };

  std::function<void()> armer = [&] {
    entretien.expires_after(std::chrono::milliseconds(reglages.entretienMs));
    entretien.async_wait([&, p = menee.part()](beast::error_code ec) {
      if (ec || ecrivain.fini()) return;
      ecrivain.mettre(morceau(": .\n\n"));
      ecrivain.demander();
      armer();
    });
  };

  menee.mener([&] {
    std::string debut = tete + morceau("retry: 1500\n\n");
    for (const auto& m : initiaux)
      if (m) debut += morceau(ligneSSE(*m));
    // Le début passe avant tout message du hub, même écrit par un envoyeur.
    ecrivain.mettre(std::move(debut));
    brancherReveil(*abonne, menee, ecrivain);
    hub.inscrire(abonne);
    inscription.emplace(hub, abonne);
    lire();
    armer();
    ecrivain.demander();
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
  partagerLesReveils(hub);
  asio::io_context& ioc = reacteur();
  tcp::socket socket(ioc);
  if (!prendreSocket(*c, socket)) return texteSimple(rep, 503, "trop de flux ouverts");
  rep.marquerReprise();

  const http::request<http::empty_body> demande(c->entete);
  // Beast ne sert qu'à la poignée de main : ensuite trames écrites et lues ici,
  // pour que toute écriture passe par l'écrivain du flux.
  websocket::stream<tcp::socket> ws(std::move(socket));
  websocket::stream_base::timeout t{};
  t.handshake_timeout = websocket::stream_base::none();
  t.idle_timeout = websocket::stream_base::none();
  t.keep_alive_pings = false;
  ws.set_option(t);
  tcp::socket& s = ws.next_layer();

  Menee menee(ioc);
  asio::steady_timer entretien(ioc), gardien(ioc);
  std::array<char, 4096> lu;
  LecteurWS lecteur;

  // Chaque écriture confiée au réacteur a 10 s pour partir, sinon le flux
  // s'arrête. Le gardien passe à intervalle régulier plutôt que d'être réarmé
  // à chaque message.
  int64_t debutEcriture = 0;  // 0 : aucune écriture en cours
  auto horlogeMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };

  Ecrivain ecrivain(abonne, ioc, s.native_handle(), [](const std::string& m) { return trameWS(0x1, m); },
                    {[&](std::string octets, std::function<void(bool)> fin) {
                       debutEcriture = horlogeMs();
                       auto tampon = std::make_shared<std::string>(std::move(octets));
                       asio::async_write(
                           s, asio::buffer(*tampon),
                           [&debutEcriture, tampon, fin, p = menee.part()](beast::error_code e, std::size_t) {
                             debutEcriture = 0;
                             fin(!e);
                           });
                     },
                     [&] {
                       beast::error_code ignore;
                       entretien.cancel();
                       gardien.cancel();
                       // Fermeture sans trame de fin.
                       s.shutdown(tcp::socket::shutdown_both, ignore);
                       s.close(ignore);
                     }});
  std::optional<Inscription> inscription;

  const int64_t pasGardien = std::max<int64_t>(1, std::min<int64_t>(1000, reglages.delaiEcritureMs / 4));
  std::function<void()> armerGardien = [&] {
    gardien.expires_after(std::chrono::milliseconds(pasGardien));
    gardien.async_wait([&, p = menee.part()](beast::error_code e) {
      // Un passage déjà en file quand la coupure annule le minuteur arrive sans
      // erreur : sans ce test, il se réarmerait et le flux ne finirait jamais.
      if (e || ecrivain.fini()) return;
      if (debutEcriture != 0 && horlogeMs() - debutEcriture >= reglages.delaiEcritureMs)
        return ecrivain.terminer();
      armerGardien();
    });
  };

  // Lecteur : tout ce que la page envoie est ignoré ; une lecture ratée = page partie.
  std::function<void()> lire = [&] {
    s.async_read_some(asio::buffer(lu), [&, p = menee.part()](beast::error_code e, std::size_t n) {
      if (e) return ecrivain.terminer();
      bool reponse = false;
      auto suite = lecteur.lire({lu.data(), n}, [&](std::string trame, bool derniere) {
        ecrivain.mettre(std::move(trame), derniere);
        reponse = true;
      });
      if (reponse) ecrivain.demander();
      if (suite == LecteurWS::Suite::erreur) return ecrivain.terminer();
      if (suite == LecteurWS::Suite::lire) lire();
    });
  };

  std::function<void()> armer = [&] {
    entretien.expires_after(std::chrono::milliseconds(reglages.entretienMs));
    entretien.async_wait([&, p = menee.part()](beast::error_code e) {
      if (e || ecrivain.fini()) return;
      ecrivain.mettre(trameWS(0x9, {}));
      ecrivain.demander();
      armer();
    });
  };

  menee.mener([&] {
    ws.async_accept(demande, [&, p = menee.part()](beast::error_code e) {
      if (e) return;
      armerGardien();
      for (const auto& m : initiaux)
        if (m) ecrivain.mettre(trameWS(0x1, *m));
      brancherReveil(*abonne, menee, ecrivain);
      hub.inscrire(abonne);
      inscription.emplace(hub, abonne);
      lire();
      armer();
      ecrivain.demander();
    });
  });
}

}  // namespace kyv
