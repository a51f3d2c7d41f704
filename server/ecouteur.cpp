#include "server/ecouteur.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/journal.h"
#include "server/connexion_beast.h"

namespace kyv {

namespace {

using Instant = std::chrono::steady_clock::time_point;
using Analyseur = http::request_parser<http::buffer_body>;

Instant dans(int64_t ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

// Une ligne au journal par rafale d'échecs (moins d'une seconde entre deux).
class Rafale {
 public:
  template <typename... A>
  void signaler(std::string_view format, const A&... args) {
    auto maintenant = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> l(mu_);
      bool nouvelle = maintenant - derniere_ > std::chrono::seconds(1);
      derniere_ = maintenant;
      if (!nouvelle) return;
    }
    journal(format, args...);
  }

 private:
  std::mutex mu_;
  Instant derniere_{};
};

// Connexions ouvertes de tout le processus, bornées sous la limite des
// descripteurs pour laisser leur part aux fichiers, au journal, aux réacteurs et
// aux clients sortants. Quand tout est pris, une nouvelle connexion prend la
// place de la plus ancienne qui attend encore sa requête ; s'il n'y en a pas,
// elle attend dans la file du noyau. Les flux (qui durent des heures) n'ont
// droit qu'à la moitié des places, pour que l'API réponde toujours.
class Places {
 public:
  struct Place {
    int fd = -1;
    bool enAttente = true;  // attend l'en-tête d'une requête : peut céder sa place
    bool flux = false;
    bool reprise = false;  // sa place a été donnée à une autre
    std::list<Place>::iterator ici;
  };

  // Attend qu'une connexion de plus puisse avoir une place, ou l'arrêt.
  void attendreUnePlace(const std::atomic<bool>& arret) {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [&] { return arret || liste_.size() < maximum() || cedante() != liste_.end(); });
  }
  void reveiller() {
    std::lock_guard<std::mutex> l(mu_);
    cv_.notify_all();
  }

  // nullptr quand aucune place ne s'est libérée entre-temps : la connexion est
  // à fermer. `cedee` : une connexion en attente a dû laisser la sienne.
  Place* prendre(int fd, size_t* ouvertes, bool* cedee) {
    std::lock_guard<std::mutex> l(mu_);
    *ouvertes = liste_.size();
    *cedee = false;
    if (liste_.size() >= maximum()) {
      auto c = cedante();
      if (c == liste_.end()) return nullptr;
      c->reprise = true;
      ++reprises_;
      *cedee = true;
      // Débloque son attente ; le descripteur reste à elle jusqu'à retirer().
      ::shutdown(c->fd, SHUT_RDWR);
    }
    liste_.push_back(Place{fd});
    liste_.back().ici = std::prev(liste_.end());
    return &liste_.back();
  }

  void retirer(Place* p) {
    std::lock_guard<std::mutex> l(mu_);
    if (p->flux) --flux_;
    if (p->reprise) --reprises_;
    liste_.erase(p->ici);
    cv_.notify_all();
  }

  // Entre dans l'attente d'une requête ou en sort ; faux quand la place a été
  // donnée à une autre connexion.
  bool attendre(Place& p, bool oui) {
    std::lock_guard<std::mutex> l(mu_);
    p.enAttente = oui && !p.reprise;
    if (p.enAttente) cv_.notify_all();
    return !p.reprise;
  }

  bool devenirFlux(Place& p) {
    size_t ouverts = 0;
    {
      std::lock_guard<std::mutex> l(mu_);
      if (p.flux) return true;
      ouverts = flux_;
      if (flux_ < maximum() / 2) {
        p.flux = true;
        ++flux_;
        return true;
      }
    }
    rafaleFlux_.signaler("flux refusé : %d flux déjà ouverts", static_cast<int64_t>(ouverts));
    return false;
  }

 private:
  // Lue à chaque fois : la limite peut avoir été relevée depuis le démarrage.
  static size_t maximum() {
    rlimit l{};
    if (::getrlimit(RLIMIT_NOFILE, &l) != 0) return 128;
    size_t souple = l.rlim_cur == RLIM_INFINITY ? (1u << 20) : static_cast<size_t>(l.rlim_cur);
    size_t marge = std::max<size_t>(96, souple / 4);
    return souple > marge + 16 ? std::min<size_t>(souple - marge, 4096) : 16;
  }

  // La plus ancienne connexion qui attend sa requête ; aucune tant que trop de
  // places rendues ne sont pas encore libres (leurs descripteurs comptent).
  std::list<Place>::iterator cedante() {
    if (reprises_ >= 32) return liste_.end();
    return std::find_if(liste_.begin(), liste_.end(),
                        [](const Place& p) { return p.enAttente && !p.reprise; });
  }

  std::mutex mu_;
  std::condition_variable cv_;  // une place libre ou qui peut céder
  std::list<Place> liste_;
  size_t flux_ = 0;
  size_t reprises_ = 0;  // places rendues dont le fil n'a pas encore fini
  Rafale rafaleFlux_;
};

Places& places() {
  static Places* p = new Places();  // partagé par les fils détachés jusqu'à la fin
  return *p;
}

// Le socket d'une connexion, lu et écrit par son propre fil : chaque attente
// passe par poll(), bornée par l'échéance ou l'inactivité posée. Sans contexte
// d'E/S, une connexion ne coûte que son descripteur.
class Prise {
 public:
  explicit Prise(int fd) : fd_(fd) {}

  // Toutes les attentes avant `t` (les en-têtes d'une requête).
  void echeance(Instant t) {
    echeance_ = t;
    inactiviteMs_ = 0;
  }
  // Chaque attente au plus `ms` : un pair qui n'envoie ou ne lit plus rien est coupé.
  void inactivite(int64_t ms) {
    echeance_ = {};
    inactiviteMs_ = ms;
  }

  // Jusqu'à n octets ; 0 et `ec` (eof, timeout...) quand rien ne vient.
  size_t recevoir(char* p, size_t n, beast::error_code& ec) {
    ec = {};
    for (;;) {
      ssize_t r = ::recv(fd_, p, n, MSG_DONTWAIT);
      if (r > 0) return static_cast<size_t>(r);
      if (r == 0) {
        ec = asio::error::eof;
        return 0;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        ec.assign(errno, beast::system_category());
        return 0;
      }
      if (!attendre(POLLIN, ec)) return 0;
    }
  }

  // Flux d'écriture synchrone de Beast (http::write).
  template <typename Tampons>
  size_t write_some(const Tampons& tampons, beast::error_code& ec) {
    iovec v[16];
    int n = 0;
    for (auto it = asio::buffer_sequence_begin(tampons); it != asio::buffer_sequence_end(tampons) && n < 16;
         ++it) {
      asio::const_buffer b(*it);
      if (b.size() > 0) v[n++] = {const_cast<void*>(b.data()), b.size()};
    }
    ec = {};
    if (n == 0) return 0;
    msghdr m{};
    m.msg_iov = v;
    m.msg_iovlen = static_cast<size_t>(n);
    for (;;) {
      ssize_t r = ::sendmsg(fd_, &m, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (r >= 0) return static_cast<size_t>(r);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        ec.assign(errno, beast::system_category());
        return 0;
      }
      if (!attendre(POLLOUT, ec)) return 0;
    }
  }
  template <typename Tampons>
  size_t write_some(const Tampons& tampons) {
    beast::error_code ec;
    size_t n = write_some(tampons, ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }

 private:
  bool attendre(short quoi, beast::error_code& ec) {
    int ms = -1;
    if (echeance_ != Instant{}) {
      auto reste =
          std::chrono::duration_cast<std::chrono::milliseconds>(echeance_ - std::chrono::steady_clock::now());
      ms = static_cast<int>(std::max<int64_t>(0, reste.count()));
    } else if (inactiviteMs_ > 0) {
      ms = static_cast<int>(inactiviteMs_);
    }
    pollfd p{fd_, quoi, 0};
    int r = ::poll(&p, 1, ms);
    if (r > 0 || (r < 0 && errno == EINTR)) return true;  // prêt, ou l'erreur viendra de l'appel suivant
    if (r == 0)
      ec = beast::error::timeout;
    else
      ec.assign(errno, beast::system_category());
    return false;
  }

  int fd_;
  Instant echeance_{};
  int64_t inactiviteMs_ = 0;
};

// Le texte de l'exception en cours de traitement.
std::string texteException() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "exception inconnue";
  }
}

// Lit d'autres octets du socket à la suite du tampon.
bool remplir(Prise& prise, beast::flat_buffer& tampon, beast::error_code& ec) {
  auto place = tampon.prepare(64 * 1024);
  size_t n = prise.recevoir(static_cast<char*>(place.data()), place.size(), ec);
  tampon.commit(n);
  return !ec;
}

// L'en-tête entier d'une requête ; les octets qui le suivent restent dans le tampon.
beast::error_code lireEntete(Prise& prise, beast::flat_buffer& tampon, Analyseur& a) {
  beast::error_code ec;
  for (;;) {
    if (tampon.size() > 0) {
      tampon.consume(a.put(tampon.data(), ec));
      if (a.is_header_done()) return {};
      if (ec && ec != http::error::need_more) return ec;
    }
    if (!remplir(prise, tampon, ec)) return ec;
  }
}

// En-têtes de fin d'un corps en morceaux, en tout : assez pour un usage honnête.
constexpr size_t tailleMaxFinCorps = 8 * 1024;

// Le corps d'une requête, lu sur la connexion par morceaux.
class CorpsConnexion : public CorpsEntrant {
 public:
  CorpsConnexion(Prise& prise, beast::flat_buffer& tampon, Analyseur& a)
      : prise_(prise), tampon_(tampon), a_(a) {}

  std::optional<uint64_t> longueur() const override {
    auto n = a_.content_length();
    return n ? std::optional<uint64_t>(*n) : std::nullopt;
  }

  size_t lire(char* dest, size_t n) override {
    if (n == 0) return 0;
    for (;;) {
      if (a_.is_done()) return 0;
      auto& corps = a_.get().body();
      corps.data = dest;
      corps.size = n;
      beast::error_code ec;
      if (tampon_.size() > 0) {
        size_t pris = a_.put(tampon_.data(), ec);
        tampon_.consume(pris);
        size_t donne = n - corps.size;
        if (ec == http::error::need_buffer) ec = {};
        if (ec && ec != http::error::need_more) echouer(ec);
        if (donne > 0) return donne;
        if (a_.is_done()) return 0;
        if (!ec && pris > 0) continue;  // une ligne de morceau lue : la suite est peut-être là
        // Ce qui reste attend sa fin : une ligne de morceau, ou les en-têtes de
        // fin, que l'analyseur ne lit qu'entiers et garde tous.
        if (tampon_.size() > tailleMaxFinCorps) throw std::runtime_error("en-têtes de fin trop longs");
      }
      if (!remplir(prise_, tampon_, ec)) {
        if (ec != asio::error::eof) echouer(ec);
        a_.put_eof(ec);
        if (ec || !a_.is_done()) throw std::runtime_error("envoi interrompu");
      }
    }
  }

  bool fini() const { return a_.is_done(); }

 private:
  [[noreturn]] static void echouer(const beast::error_code& ec) {
    if (ec == beast::error::timeout) throw std::runtime_error("envoi interrompu : plus rien reçu");
    if (ec == asio::error::eof) throw std::runtime_error("envoi interrompu");
    throw std::runtime_error("envoi illisible : " + ec.message());
  }

  Prise& prise_;
  beast::flat_buffer& tampon_;
  Analyseur& a_;
};

std::string adresseDe(const sockaddr_storage& s) {
  char texte[INET6_ADDRSTRLEN] = {};
  if (s.ss_family == AF_INET6) {
    auto& a = reinterpret_cast<const sockaddr_in6&>(s);
    ::inet_ntop(AF_INET6, &a.sin6_addr, texte, sizeof texte);
    return "[" + std::string(texte) + "]:" + std::to_string(ntohs(a.sin6_port));
  }
  auto& a = reinterpret_cast<const sockaddr_in&>(s);
  ::inet_ntop(AF_INET, &a.sin_addr, texte, sizeof texte);
  return std::string(texte) + ":" + std::to_string(ntohs(a.sin_port));
}

int portDe(const sockaddr_storage& s) {
  if (s.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(s).sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in&>(s).sin_port);
}

Requete versRequete(const http::request_header<>& r, const std::string& pair, int portLocal) {
  Requete q;
  q.methode = std::string(r.method_string());
  q.cible = std::string(r.target());
  size_t point = q.cible.find('?');
  q.cheminBrut = q.cible.substr(0, point);
  if (point != std::string::npos) q.requete = q.cible.substr(point + 1);
  q.chemin = decoderPourcent(q.cheminBrut);
  for (const auto& champ : r) q.entetes.ajouter(std::string(champ.name_string()), std::string(champ.value()));
  q.adressePair = pair;
  q.portLocal = portLocal;
  return q;
}

class ReponseConnexion : public Reponse {
 public:
  explicit ReponseConnexion(ConnexionFlux& c) : c_(c) {}
  ConnexionFlux* connexion() override { return &c_; }

 private:
  ConnexionFlux& c_;
};

beast::error_code ecrireReponse(Prise& prise, const Reponse& rep, bool head, unsigned version, bool garder) {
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
  beast::error_code ec;
  http::write(prise, r, ec);
  return ec;
}

// Les requêtes d'une connexion, l'une après l'autre, jusqu'à sa fin ; `fd`
// vaut -1 quand un flux a pris la connexion.
void servirRequetes(Places::Place& place, int& fd, const Gestionnaire& g, const ReglagesEcouteur& reglages) {
  sockaddr_storage s{};
  socklen_t n = sizeof s;
  std::string pair =
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&s), &n) == 0 ? adresseDe(s) : std::string();
  n = sizeof s;
  int portLocal = ::getsockname(fd, reinterpret_cast<sockaddr*>(&s), &n) == 0 ? portDe(s) : 0;

  Prise prise(fd);
  beast::flat_buffer tampon;
  while (true) {
    Analyseur analyseur;
    analyseur.header_limit(64 * 1024);
    // Les limites du corps sont celles de sa lecture, pas de l'en-tête.
    analyseur.body_limit(boost::none);
    // Les en-têtes doivent arriver en 10 s (aussi l'attente entre deux requêtes).
    places().attendre(place, true);
    prise.echeance(dans(reglages.delaiEntetesMs));
    auto ec = lireEntete(prise, tampon, analyseur);
    if (!places().attendre(place, false) || ec) break;

    // Un corps ou un lecteur qui ne donne plus signe de vie libère sa connexion.
    prise.inactivite(reglages.inactiviteMs);
    Requete q = versRequete(analyseur.get(), pair, portLocal);
    // Le corps n'est lu qu'à la demande du gestionnaire, donc après ses gardes.
    CorpsConnexion corps(prise, tampon, analyseur);
    q.entrant = &corps;
    ConnexionFlux cf(fd, analyseur.get(), [&place] { return places().devenirFlux(place); });
    ReponseConnexion rep(cf);
    // Deux Host : les gardes liraient l'un, un autre lecteur l'autre.
    if (analyseur.get().count(http::field::host) > 1) {
      rep.entetes().definir("Content-Type", "text/plain; charset=utf-8");
      rep.ecrire(400, "Bad Request\n");
      ecrireReponse(prise, rep, false, analyseur.get().version(), false);
      break;
    }
    try {
      g(rep, q);
    } catch (...) {
      journal("erreur %s : %v", q.chemin, texteException());
      if (rep.reprise()) throw;  // la connexion est au flux : plus rien à lui écrire
      rep.entetes() = Entetes();
      rep.entetes().definir("Content-Type", "text/plain; charset=utf-8");
      rep.ecrire(500, "erreur interne\n");
    }
    if (rep.reprise()) break;  // un flux a pris la connexion
    bool garder = analyseur.keep_alive() && corps.fini();
    if (!rep.ecrite()) rep.ecrire(200, "");
    ec = ecrireReponse(prise, rep, q.methode == "HEAD", analyseur.get().version(), garder);
    if (ec || !garder) break;
  }
}

void servirConnexion(Places::Place& place, const Gestionnaire& g, const ReglagesEcouteur& reglages) {
  int fd = place.fd;
  // Rien de ce qui arrive sur une connexion n'arrête le processus : elle seule se ferme.
  try {
    servirRequetes(place, fd, g, reglages);
  } catch (...) {
    journal("connexion fermée : %v", texteException());
  }
  places().retirer(&place);
  if (fd >= 0) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
}

class EcouteurTCP : public Ecouteur {
 public:
  explicit EcouteurTCP(const ReglagesEcouteur& r) : reglages_(r) {}
  ~EcouteurTCP() override {
    if (ecoute_ >= 0) ::close(ecoute_);
    if (reserve_ >= 0) ::close(reserve_);
  }

  bool ouvrir(int port, std::string* erreur) {
    ecoute_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in point{};
    point.sin_family = AF_INET;
    point.sin_port = htons(static_cast<uint16_t>(port));
    point.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int un = 1;
    // SO_REUSEADDR : relancé aussitôt, le port encore en TIME-WAIT se reprend ;
    // sous Linux, deux écouteurs vivants ne se partagent jamais un port.
    bool ok = ecoute_ >= 0 && ::setsockopt(ecoute_, SOL_SOCKET, SO_REUSEADDR, &un, sizeof un) == 0 &&
              ::bind(ecoute_, reinterpret_cast<sockaddr*>(&point), sizeof point) == 0 &&
              ::listen(ecoute_, SOMAXCONN) == 0;
    if (!ok) {
      if (erreur) *erreur = "listen tcp 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
      return false;
    }
    socklen_t n = sizeof point;
    ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&point), &n);
    port_ = ntohs(point.sin_port);
    // Réserve rendue quand les descripteurs manquent, pour accepter et fermer.
    reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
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
      places().attendreUnePlace(arret_);
      if (arret_) break;
      int fd = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
      if (arret_) {
        if (fd >= 0) ::close(fd);
        break;
      }
      if (fd < 0) {
        echecAccept(errno);
        continue;
      }
      prendre(fd, partage);
    }
    // Fermé par le fil qui s'en sert : jamais pendant un accept().
    std::lock_guard<std::mutex> l(mu_);
    enService_ = false;
    ::close(ecoute_);
    ecoute_ = -1;
  }

  void arreter() override {
    std::lock_guard<std::mutex> l(mu_);
    arret_ = true;
    places().reveiller();
    if (enService_) {
      // Débloque accept() ; la boucle de servir() ferme ensuite l'écoute.
      ::shutdown(ecoute_, SHUT_RDWR);
    } else if (ecoute_ >= 0) {
      ::close(ecoute_);
      ecoute_ = -1;
    }
  }

 private:
  // Une connexion acceptée : sa place, son fil ; un échec ne ferme qu'elle.
  void prendre(int fd, const std::shared_ptr<const Gestionnaire>& g) {
    size_t ouvertes = 0;
    bool cedee = false;
    Places::Place* place = places().prendre(fd, &ouvertes, &cedee);
    if (!place) {
      ::close(fd);
      rafale_.signaler("connexion refusée : %d connexions déjà ouvertes", static_cast<int64_t>(ouvertes));
      return;
    }
    if (cedee)
      rafaleCedee_.signaler("%d connexions ouvertes : la plus ancienne qui attend sa requête est fermée",
                            static_cast<int64_t>(ouvertes));
    int un = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
    try {
      std::thread([place, g, r = reglages_] { servirConnexion(*place, *g, r); }).detach();
    } catch (const std::exception& e) {
      places().retirer(place);
      ::close(fd);
      rafale_.signaler("connexion refusée : fil impossible (%v)", e.what());
    }
  }

  void echecAccept(int e) {
    rafale_.signaler("connexion refusée : %v", std::strerror(e));
    if (e == EMFILE || e == ENFILE) {
      // Sans descripteur libre, la connexion resterait en file : la réserve
      // rendue permet de l'accepter pour la fermer aussitôt.
      if (reserve_ >= 0) ::close(reserve_);
      int fd = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) ::close(fd);
      reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (reserve_ >= 0) return;
    } else if (e == EINTR || e == ECONNABORTED || e == EPROTO) {
      return;
    }
    // Rien à faire tout de suite (mémoire, fils) : on souffle un peu.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  const ReglagesEcouteur reglages_;
  int ecoute_ = -1;
  int reserve_ = -1;
  int port_ = 0;
  Rafale rafale_, rafaleCedee_;
  std::mutex mu_;  // arret_, enService_ et la fermeture de l'écoute
  std::atomic<bool> arret_{false};
  bool enService_ = false;
};

}  // namespace

void leverLimiteDescripteurs() {
  rlimit l{};
  if (::getrlimit(RLIMIT_NOFILE, &l) != 0) return;
  const rlim_t avant = l.rlim_cur;
  if (l.rlim_cur < l.rlim_max) {
    l.rlim_cur = l.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &l) != 0) l.rlim_cur = avant;
  }
  auto texte = [](rlim_t v) { return v == RLIM_INFINITY ? std::string("illimitée") : std::to_string(v); };
  journal("descripteurs : limite souple %v (avant %v), limite dure %v", texte(l.rlim_cur), texte(avant),
          texte(l.rlim_max));
}

std::unique_ptr<Ecouteur> Ecouteur::ouvrir(int port, std::string* erreur, const ReglagesEcouteur& reglages) {
  auto e = std::make_unique<EcouteurTCP>(reglages);
  if (!e->ouvrir(port, erreur)) return nullptr;
  return e;
}

}  // namespace kyv
