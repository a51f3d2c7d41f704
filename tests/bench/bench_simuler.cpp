// Événements simulés postés à /api/simuler à 5 000 par seconde, chacun portant
// son heure d'envoi : latence jusqu'à 50 flux WebSocket d'overlay et au flux
// SSE de l'application (p50, p99) et pertes ; à côté, le plancher de la machine
// pour la même diffusion sans serveur, et le temps processeur de chacun.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

int64_t ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Temps processeur (utilisateur + système) du processus, et du fil appelant, en ms.
double cpuProcessusMs() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(r.ru_utime) + ms(r.ru_stime);
}
double cpuFilMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Le plancher, mesuré juste avant dans le même lancement, pour les rapports.
struct Mesure {
  double p50 = 0, p99 = 0, cpuMs = 0;
  bool faite = false;
};
Mesure plancher;

using banc::connecter;
using banc::envoyerTout;
using banc::lireJusqua;

// Réception des flux sur plusieurs fils, pour que la mesure ne soit pas le
// goulot : chaque message porte "comment":"<rang>:<heure d'envoi en ns>".
class Recepteurs {
 public:
  Recepteurs(const std::vector<int>& flux, int total)
      : flux_(flux),
        total_(total),
        latences_(flux.size()),
        vus_(flux.size(), std::vector<uint8_t>(total, 0)) {
    for (int f = 0; f < kFils; ++f) fils_.emplace_back([this, f] { recevoir(f); });
  }

  // Laisse arriver les derniers messages, arrête les fils et note p50, p99 et pertes.
  Mesure terminer(benchmark::State& state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    fini_ = true;
    for (auto& t : fils_) t.join();
    std::vector<int64_t> toutes;
    size_t pertes = 0;
    for (const auto& l : latences_) {
      toutes.insert(toutes.end(), l.begin(), l.end());
      pertes += total_ - l.size();
    }
    std::sort(toutes.begin(), toutes.end());
    auto quantile = [&](double q) {
      return toutes.empty() ? 0.0 : toutes[size_t(q * (toutes.size() - 1))] / 1e6;
    };
    state.counters["p50_ms"] = quantile(0.50);
    state.counters["p99_ms"] = quantile(0.99);
    state.counters["pertes"] = static_cast<double>(pertes);
    state.counters["recus"] = static_cast<double>(toutes.size());
    return {quantile(0.50), quantile(0.99), 0, pertes == 0};
  }

  // Temps processeur des fils de réception (à retirer de celui du processus).
  double cpuMs() const { return cpu_; }

 private:
  static constexpr int kFils = 4;

  void recevoir(int f) {
    int ep = ::epoll_create1(0);
    for (size_t i = f; i < flux_.size(); i += kFils) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = i;
      ::epoll_ctl(ep, EPOLL_CTL_ADD, flux_[i], &ev);
    }
    std::vector<std::string> restes(flux_.size());
    char tampon[65536];
    epoll_event evs[64];
    const std::string cle = "\"comment\":\"";
    while (!fini_) {
      int n = ::epoll_wait(ep, evs, 64, 100);
      for (int k = 0; k < n; ++k) {
        size_t i = evs[k].data.u64;
        ssize_t lu = ::recv(flux_[i], tampon, sizeof tampon, MSG_DONTWAIT);
        int64_t arrivee = ns();
        if (lu <= 0) continue;
        std::string& r = restes[i];
        r.append(tampon, static_cast<size_t>(lu));
        size_t p = 0, dernier = 0;
        while ((p = r.find(cle, p)) != std::string::npos) {
          size_t debut = p + cle.size();
          size_t fin = r.find('"', debut);
          if (fin == std::string::npos) break;
          char* suite = nullptr;
          long seq = std::strtol(r.c_str() + debut, &suite, 10);
          long long envoi = std::strtoll(suite + 1, nullptr, 10);
          if (seq >= 0 && seq < total_ && !vus_[i][seq]) {
            vus_[i][seq] = 1;
            latences_[i].push_back(arrivee - envoi);
          }
          p = dernier = fin;
        }
        r.erase(0, dernier);
      }
    }
    ::close(ep);
    double c = cpuFilMs();
    std::lock_guard<std::mutex> g(mu_);
    cpu_ += c;
  }

  const std::vector<int>& flux_;
  const int total_;
  std::vector<std::vector<int64_t>> latences_;
  std::vector<std::vector<uint8_t>> vus_;
  std::atomic<bool> fini_{false};
  std::vector<std::thread> fils_;
  std::mutex mu_;
  double cpu_ = 0;
};

// Plancher de la machine pour la mesure suivante : le fil qui a l'événement
// écrit lui-même le message sur 51 connexions locales, sans serveur ni JSON,
// lues par les mêmes récepteurs, au même rythme. Ce chiffre dit ce que la
// machine permet à ce moment-là : le serveur ne peut guère faire mieux.
void BM_Plancher51Envois(benchmark::State& state) {
  int ecoute = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t longueur = sizeof a;
  ::bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(ecoute, 64);
  ::getsockname(ecoute, reinterpret_cast<sockaddr*>(&a), &longueur);
  std::vector<int> clients, serveurs;
  for (int i = 0; i < 51; ++i) {
    clients.push_back(connecter(ntohs(a.sin_port)));
    int fd = ::accept(ecoute, nullptr, nullptr);
    int un = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
    serveurs.push_back(fd);
  }

  constexpr int parSeconde = 5000;
  constexpr int total = 10'000;
  const std::string bourrage(480, 'x');  // taille d'un événement de discussion
  const double cpuAvant = cpuProcessusMs();
  Recepteurs recepteurs(clients, total);
  for (auto _ : state) {
    // Quatre fils d'envoi comme les quatre connexions POST de la mesure suivante.
    constexpr int envoyeurs = 4;
    std::vector<std::thread> envois;
    auto debut = std::chrono::steady_clock::now();
    for (int f = 0; f < envoyeurs; ++f) {
      envois.emplace_back([&, f] {
        for (int k = f; k < total; k += envoyeurs) {
          std::this_thread::sleep_until(debut +
                                        std::chrono::nanoseconds(int64_t(k) * 1'000'000'000 / parSeconde));
          std::string m = R"({"d":{"comment":")" + std::to_string(k) + ":" + std::to_string(ns()) +
                          R"(","p":")" + bourrage + R"("},"t":"evt"})";
          for (int fd : serveurs) ::send(fd, m.data(), m.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        }
      });
    }
    for (auto& t : envois) t.join();
  }
  Mesure m = recepteurs.terminer(state);
  m.cpuMs = (cpuProcessusMs() - cpuAvant - recepteurs.cpuMs()) * 10'000 / total;
  state.counters["cpu_ms_10k"] = m.cpuMs;
  plancher = m;
  plancher.faite = true;
  for (int fd : clients) ::close(fd);
  for (int fd : serveurs) ::close(fd);
  ::close(ecoute);
}
BENCHMARK(BM_Plancher51Envois)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SimulerVers51Flux(benchmark::State& state) {
  std::string dossier = (std::filesystem::temp_directory_path() / "kyv-bench-simuler").string();
  std::filesystem::remove_all(dossier);
  std::filesystem::create_directories(dossier + "/donnees");
  Systeme sys(dossier);
  sys.charger();
  auto arbre = arbreEmbarque();
  std::string err;
  auto ecouteur = Ecouteur::ouvrir(0, &err);
  int port = ecouteur->port();
  definirPortCourant(port);
  preparerJetonLocal("");
  Routeur routeur;
  monterRoutes(routeur, sys, *arbre);
  std::thread service(
      [&] { ecouteur->servir([&](Reponse& rep, const Requete& req) { routeur.servir(rep, req); }); });

  const std::string hote = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string jeton = "X-KYV-Jeton: " + jetonLocal() + "\r\n";
  std::vector<int> flux;
  for (int i = 0; i < 50; ++i) {
    int fd = connecter(port);
    envoyerTout(fd, banc::demandeWS("/o/ov" + std::to_string(i) + "/ws", port));
    lireJusqua(fd, "\r\n\r\n");
    flux.push_back(fd);
  }
  {
    int fd = connecter(port);
    envoyerTout(fd, "GET /api/flux HTTP/1.1\r\n" + hote + jeton + "\r\n");
    lireJusqua(fd, "\"t\":\"etat\"");
    flux.push_back(fd);
  }
  while (sys.hub.nbAbonnes() < flux.size()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  constexpr int parSeconde = 5000;
  constexpr int total = 10'000;
  // Aller-retour de chaque POST : la part de la requête elle-même dans la latence.
  std::vector<std::vector<int64_t>> allers;
  // Le temps processeur des fils d'envoi est celui des pages qui publient, pas du serveur.
  std::mutex muCpu;
  double cpuEnvois = 0;
  const double cpuAvant = cpuProcessusMs();
  Recepteurs recepteurs(flux, total);

  for (auto _ : state) {
    // Quatre connexions d'envoi, chacune à son rythme, pour 5 000 événements par seconde en tout.
    constexpr int envoyeurs = 4;
    std::vector<std::thread> envois;
    allers.assign(envoyeurs, {});
    for (int f = 0; f < envoyeurs; ++f) {
      envois.emplace_back([&, f] {
        int fd = connecter(port);
        auto debut = std::chrono::steady_clock::now();
        for (int k = f; k < total; k += envoyeurs) {
          auto quand = debut + std::chrono::nanoseconds(int64_t(k) * 1'000'000'000 / parSeconde);
          std::this_thread::sleep_until(quand);
          const int64_t depart = ns();
          std::string corps =
              R"({"type":"chat","comment":")" + std::to_string(k) + ":" + std::to_string(ns()) + "\"}";
          envoyerTout(fd, "POST /api/simuler HTTP/1.1\r\n" + hote + jeton +
                              "Content-Type: application/json\r\nContent-Length: " +
                              std::to_string(corps.size()) + "\r\n\r\n" + corps);
          lireJusqua(fd, "}\n");
          allers[f].push_back(ns() - depart);
        }
        ::close(fd);
        const double c = cpuFilMs();
        std::lock_guard<std::mutex> g(muCpu);
        cpuEnvois += c;
      });
    }
    for (auto& t : envois) t.join();
  }
  Mesure m = recepteurs.terminer(state);
  m.cpuMs = (cpuProcessusMs() - cpuAvant - recepteurs.cpuMs() - cpuEnvois) * 10'000 / total;
  state.counters["cpu_ms_10k"] = m.cpuMs;
  if (plancher.faite) {
    // Côte à côte avec le plancher du même lancement ; cibles : 1,2 pour p50 et p99, 1,5 pour le processeur.
    state.counters["rapport_p50"] = m.p50 / plancher.p50;
    state.counters["rapport_p99"] = m.p99 / plancher.p99;
    state.counters["rapport_cpu"] = m.cpuMs / plancher.cpuMs;
    std::fprintf(
        stderr,
        "51 flux à 5 000 évt/s : serveur p50 %.3f ms, p99 %.3f ms, CPU %.0f ms / 10 000 évt ; "
        "plancher p50 %.3f, p99 %.3f, CPU %.0f ; rapports p50 %.2f, p99 %.2f, CPU %.2f ; pertes : %s\n",
        m.p50, m.p99, m.cpuMs, plancher.p50, plancher.p99, plancher.cpuMs, m.p50 / plancher.p50,
        m.p99 / plancher.p99, m.cpuMs / plancher.cpuMs, m.faite ? "aucune" : "oui");
  }
  std::vector<int64_t> rtt;
  for (auto& a : allers) rtt.insert(rtt.end(), a.begin(), a.end());
  std::sort(rtt.begin(), rtt.end());
  if (!rtt.empty()) {
    state.counters["post_p50_ms"] = rtt[rtt.size() / 2] / 1e6;
    state.counters["post_p99_ms"] = rtt[size_t(0.99 * (rtt.size() - 1))] / 1e6;
  }

  for (int fd : flux) ::close(fd);
  // Les flux quittent le hub avant que le système ne disparaisse.
  while (sys.hub.nbAbonnes() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ecouteur->arreter();
  service.join();
}
BENCHMARK(BM_SimulerVers51Flux)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kyv
