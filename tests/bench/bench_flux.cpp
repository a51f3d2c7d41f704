// Flux des pages sur le vrai écouteur : 500 flux SSE et 100 WebSocket ouverts,
// temps pour qu'un événement publié les atteigne tous, et latence de /api/ping ;
// mémoire résidente et fils du vrai `kyv --serveur` avec autant de flux.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "aides/serveur_kyv.h"
#include "app/routes.h"
#include "app/systeme.h"
#include "bench/sockets.h"
#include "server/arbre_web.h"
#include "server/ecouteur.h"
#include "server/gardes.h"
#include "server/routeur.h"
#include "server/serveur.h"

namespace kyv {
namespace {

using banc::connecter;
using banc::envoyerTout;
using banc::lireJusqua;

// Holds 600 client connections open and times how long one published message takes to show up on
// all of them, beside a bare-socket baseline, a ping and the footprint of a separate server
// process. Banc runs the listener inside this process, and two benchmarks share its single
// instance. Lecteurs does the receiving: tour announces a marker, publishes it, then waits until
// each reader thread has found it on its sockets or given up. Banc must be serving before its
// clients connect, and waits for every subscription before anything is measured.
struct Banc {
  std::string dossier;
  std::unique_ptr<Systeme> sys;
  std::unique_ptr<ArbreWeb> arbre;
  std::unique_ptr<Ecouteur> ecouteur;
  Routeur routeur;
  std::thread service;
  int port = 0;
  std::vector<int> flux;

  Banc() {
    dossier = (std::filesystem::temp_directory_path() / "kyv-bench-flux").string();
    std::filesystem::remove_all(dossier);
    std::filesystem::create_directories(dossier + "/donnees");
    sys = std::make_unique<Systeme>(dossier);
    sys->charger();
    arbre = arbreEmbarque();
    std::string err;
    // Port 0 lets the system choose a free port, read back on the next line.
    ecouteur = Ecouteur::ouvrir(0, &err);
    port = ecouteur->port();
    definirPortCourant(port);
    preparerJetonLocal("");
    monterRoutes(routeur, *sys, *arbre);
    // The thread captures this, so a Banc must stay at the same address while it is serving.
    service = std::thread(
        [this] { ecouteur->servir([this](Reponse& rep, const Requete& req) { routeur.servir(rep, req); }); });
    std::string hote = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    // Fifty ids for 500 streams, so ten per id: i = 0, 50, up to 450 all open ov0.
    for (int i = 0; i < 500; ++i) {
      int fd = connecter(port);
      envoyerTout(fd, "GET /o/ov" + std::to_string(i % 50) + "/flux HTTP/1.1\r\n" + hote + "\r\n");
      // Reading up to the retry line proves the stream has started and removes its preamble from
      // the socket.
      lireJusqua(fd, "retry: 1500\n\n");
      flux.push_back(fd);
    }
    for (int i = 0; i < 100; ++i) {
      int fd = connecter(port);
      envoyerTout(fd, banc::demandeWS("/o/ws" + std::to_string(i) + "/ws", port));
      lireJusqua(fd, "\r\n\r\n");
      flux.push_back(fd);
    }
    // Tous inscrits avant de mesurer.
    while (sys->hub.nbAbonnes() < flux.size()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // The listener is stopped before the join, which would otherwise wait on a thread still serving.
  // The join comes before the members that thread uses are destroyed.
  ~Banc() {
    for (int fd : flux) ::close(fd);
    ecouteur->arreter();
    service.join();
  }
};

// The first call pays for opening every connection, so benchmarks call it before their timed loop.
Banc& banc() {
  static Banc* b = new Banc();  // vit jusqu'à la fin du processus, avec ses fils
  return *b;
}

// Des pages lues par quatre fils, chacun son epoll et sa part des flux : 600
// pages d'un vrai live vivent dans leurs propres processus, un seul lecteur
// mesurerait surtout ses propres recv.
class Lecteurs {
 public:
  explicit Lecteurs(const std::vector<int>& fds, size_t n = 4) {
    for (size_t k = 0; k < n; ++k) {
      auto p = std::make_unique<Part>();
      p->ep = ::epoll_create1(0);
      // Sockets are dealt out in turn: with four readers, reader 1 takes 1, 5, 9 and so on. Of
      // 600, each gets 150, here 125 SSE and 25 WebSocket.
      for (size_t i = k; i < fds.size(); i += n) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        // Stores the position within this part, not the descriptor, so an event leads straight to
        // the matching entries of recu and fait.
        ev.data.u64 = p->fds.size();
        ::epoll_ctl(p->ep, EPOLL_CTL_ADD, fds[i], &ev);
        p->fds.push_back(fds[i]);
      }
      parts_.push_back(std::move(p));
    }
    // Threads start once all parts exist. Each keeps a raw pointer to a Part on the heap, which
    // stays valid until parts_ is destroyed.
    for (auto& p : parts_) fils_.emplace_back([this, q = p.get()] { lire(*q); });
  }
  ~Lecteurs() {
    {
      std::lock_guard<std::mutex> g(mu_);
      fin_ = true;
      // Without this increment the sleeping readers' condition would stay false and the joins
      // below would never return. The sockets stay open because they belong to the caller.
      ++generation_;
    }
    cv_.notify_all();
    for (auto& f : fils_) f.join();
    for (auto& p : parts_) ::close(p->ep);
  }

  // Attend que chaque flux ait reçu `marque` ; faux après 5 s de silence.
  template <typename Publier>
  bool tour(const std::string& marque, Publier publier) {
    {
      // The marker and counters are set before publishing. Data arriving before a reader wakes is
      // not lost, since it stays in the socket and epoll still reports it.
      std::lock_guard<std::mutex> g(mu_);
      marque_ = marque;
      restants_ = parts_.size();
      muets_ = false;
      ++generation_;
    }
    cv_.notify_all();
    // Called without the lock, so readers can start receiving while the message is still being
    // sent.
    publier();
    std::unique_lock<std::mutex> g(mu_);
    cvFin_.wait(g, [this] { return restants_ == 0; });
    return !muets_;
  }

 private:
  struct Part {
    int ep = -1;
    std::vector<int> fds;
  };

  void lire(Part& p) {
    // Starts equal to generation_, so a reader waits for the first round. If that round began
    // before the thread ran, the values already differ and it goes straight on.
    uint64_t vue = 0;
    // Bytes accumulate per socket because a marker can be split between two reads, such as m1 then
    // 2x.
    std::vector<std::string> recu(p.fds.size());
    std::vector<char> fait(p.fds.size());
    epoll_event evs[256];
    char tampon[8192];
    for (;;) {
      std::string marque;
      {
        std::unique_lock<std::mutex> g(mu_);
        cv_.wait(g, [&] { return generation_ != vue; });
        vue = generation_;
        if (fin_) return;
        // Copied under the lock so that the search below can run without it.
        marque = marque_;
      }
      for (auto& r : recu) r.clear();
      std::fill(fait.begin(), fait.end(), 0);
      size_t atteints = 0;
      bool muet = false;
      while (atteints < p.fds.size()) {
        // The 5 s limit restarts at each wait: a reader gives up only when none of its sockets
        // becomes readable for that long.
        int n = ::epoll_wait(p.ep, evs, 256, 5000);
        if (n <= 0) {
          muet = true;
          break;
        }
        for (int k = 0; k < n; ++k) {
          size_t i = evs[k].data.u64;
          ssize_t lu = ::recv(p.fds[i], tampon, sizeof tampon, MSG_DONTWAIT);
          if (lu <= 0) continue;
          recu[i].append(tampon, static_cast<size_t>(lu));
          // fait keeps a socket from being counted twice if more data follows its marker.
          if (!fait[i] && recu[i].find(marque) != std::string::npos) {
            fait[i] = 1;
            ++atteints;
          }
        }
      }
      std::lock_guard<std::mutex> g(mu_);
      // One silent reader is enough to make the whole round fail. The last to finish wakes tour.
      muets_ = muets_ || muet;
      if (--restants_ == 0) cvFin_.notify_one();
    }
  }

  std::vector<std::unique_ptr<Part>> parts_;
  std::vector<std::thread> fils_;
  std::mutex mu_;
  std::condition_variable cv_, cvFin_;
  uint64_t generation_ = 0;
  std::string marque_;
  size_t restants_ = 0;
  bool muets_ = false;
  bool fin_ = false;
};

void BM_EvenementVers600Flux(benchmark::State& state) {
  Banc& b = banc();
  Lecteurs lecteurs(b.flux);
  int64_t numero = 0;
  for (auto _ : state) {
    // The final x closes the number, so m1x cannot match inside m12x.
    std::string marque = "m" + std::to_string(++numero) + "x";
    if (!lecteurs.tour(marque, [&] { b.sys->hub.versOverlays("evt", Json{{"marque", marque}}); })) {
      state.SkipWithError("flux muets");
      break;
    }
  }
  state.counters["flux"] = static_cast<double>(b.flux.size());
}
// Wall time is needed because the receiving happens in other threads while this one mostly waits.
BENCHMARK(BM_EvenementVers600Flux)->Unit(benchmark::kMillisecond)->UseRealTime();

// Le plancher : le même message écrit par un seul fil sur 600 sockets
// locaux, sans serveur, lus par les mêmes lecteurs.
void BM_Plancher600Envois(benchmark::State& state) {
  int ecoute = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(ecoute, 1024);
  // The address was bound with port 0, so the port actually assigned has to be read back before
  // connecting.
  socklen_t l = sizeof a;
  ::getsockname(ecoute, reinterpret_cast<sockaddr*>(&a), &l);
  std::vector<int> pages, cotes;
  for (int i = 0; i < 600; ++i) {
    // The backlog lets the connection complete before accept is called, so one thread can play
    // both ends.
    pages.push_back(connecter(ntohs(a.sin_port)));
    int c = ::accept(ecoute, nullptr, nullptr);
    int un = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
    cotes.push_back(c);
  }
  ::close(ecoute);
  {
    // The inner block ends the reader threads before their sockets are closed below.
    Lecteurs lecteurs(pages);
    int64_t numero = 0;
    for (auto _ : state) {
      std::string marque = "m" + std::to_string(++numero) + "x";
      std::string m = "data: {\"d\":{\"marque\":\"" + marque + "\"},\"t\":\"evt\"}\n\n";
      if (!lecteurs.tour(marque, [&] {
            for (int c : cotes) ::send(c, m.data(), m.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
          })) {
        state.SkipWithError("pages muettes");
        break;
      }
    }
  }
  for (int fd : pages) ::close(fd);
  for (int fd : cotes) ::close(fd);
}
BENCHMARK(BM_Plancher600Envois)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PingAvec600FluxOuverts(benchmark::State& state) {
  Banc& b = banc();
  // One connection serves all the pings, so the handshake is not measured.
  int fd = connecter(b.port);
  std::string req = "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(b.port) + "\r\n\r\n";
  for (auto _ : state) {
    envoyerTout(fd, req);
    std::string r = lireJusqua(fd, "}\n");
    if (r.find("200 OK") == std::string::npos) state.SkipWithError("ping sans réponse");
  }
  ::close(fd);
}
BENCHMARK(BM_PingAvec600FluxOuverts)->Unit(benchmark::kMicrosecond)->UseRealTime();

// VmRSS (Kio) et Threads d'un processus.
std::pair<double, double> memoireEtFils(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string ligne;
  double rss = 0, fils = 0;
  while (std::getline(f, ligne)) {
    // stod skips the leading blanks and stops at the unit. If the status file cannot be opened,
    // both values stay 0.
    if (ligne.starts_with("VmRSS:")) rss = std::stod(ligne.substr(6));
    if (ligne.starts_with("Threads:")) fils = std::stod(ligne.substr(8));
  }
  return {rss, fils};
}

void BM_KyvServeurAvec600Flux(benchmark::State& state) {
  test::ServeurKYV kyv;
  if (!kyv.attendrePret()) {
    state.SkipWithError("kyv --serveur ne répond pas");
    return;
  }
  std::vector<int> flux;
  // Baseline taken once the server answers and before any stream is opened. As the server is
  // another process, the client sockets held here do not count in its memory.
  auto [rssAvant, filsAvant] = memoireEtFils(kyv.pid());
  for (auto _ : state) {
    std::string hote = "Host: " + kyv.hote() + "\r\n";
    for (int i = 0; i < 500; ++i) {
      int fd = connecter(kyv.port());
      envoyerTout(fd, "GET /o/ov" + std::to_string(i % 50) + "/flux HTTP/1.1\r\n" + hote + "\r\n");
      lireJusqua(fd, "retry: 1500\n\n");
      flux.push_back(fd);
    }
    for (int i = 0; i < 100; ++i) {
      int fd = connecter(kyv.port());
      envoyerTout(fd, banc::demandeWS("/o/ws" + std::to_string(i) + "/ws", kyv.port()));
      lireJusqua(fd, "\r\n\r\n");
      flux.push_back(fd);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto [rss, fils] = memoireEtFils(kyv.pid());
  state.counters["rss_mio"] = rss / 1024;
  state.counters["fils"] = fils;
  state.counters["rss_mio_sans_flux"] = rssAvant / 1024;
  state.counters["fils_sans_flux"] = filsAvant;
  std::fprintf(
      stderr,
      "kyv --serveur, 600 flux ouverts : %.1f Mio résidents, %.0f fils (sans flux : %.1f Mio, %.0f fils)\n",
      rss / 1024, fils, rssAvant / 1024, filsAvant);
  for (int fd : flux) ::close(fd);
}
// A single iteration, because each turn opens 600 more connections and they are closed only at the
// end.
BENCHMARK(BM_KyvServeurAvec600Flux)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kyv
