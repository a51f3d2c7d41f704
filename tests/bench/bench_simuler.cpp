// Événements simulés postés à /api/simuler à 5 000 par seconde, chacun portant
// son heure d'envoi : latence jusqu'à 50 flux WebSocket d'overlay et au flux
// SSE de l'application (p50, p99) et pertes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/sockets.h"
#include "core/systeme.h"
#include "server/arbre_web.h"
#include "server/ecouteur.h"
#include "server/gardes.h"
#include "server/routeur.h"
#include "server/serveur.h"

namespace kyv {
namespace {

int64_t ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

using banc::connecter;
using banc::envoyerTout;
using banc::lireJusqua;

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
  std::thread service([&] { ecouteur->servir([&](Reponse& rep, const Requete& req) { routeur.servir(rep, req); }); });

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
  std::vector<std::vector<int64_t>> latences(flux.size());
  std::vector<std::vector<uint8_t>> vus(flux.size(), std::vector<uint8_t>(total, 0));
  std::atomic<bool> fini{false};
  // Aller-retour de chaque POST : la part de la requête elle-même dans la latence.
  std::vector<std::vector<int64_t>> allers;

  // Plusieurs fils de réception, pour que la mesure ne soit pas le goulot.
  constexpr int recepteurs = 4;
  std::vector<std::thread> fils;
  for (int f = 0; f < recepteurs; ++f) {
    fils.emplace_back([&, f] {
      int ep = ::epoll_create1(0);
      for (size_t i = f; i < flux.size(); i += recepteurs) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, flux[i], &ev);
      }
      std::vector<std::string> restes(flux.size());
      char tampon[65536];
      epoll_event evs[64];
      const std::string cle = "\"comment\":\"";
      while (!fini) {
        int n = ::epoll_wait(ep, evs, 64, 100);
        for (int k = 0; k < n; ++k) {
          size_t i = evs[k].data.u64;
          ssize_t lu = ::recv(flux[i], tampon, sizeof tampon, MSG_DONTWAIT);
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
            if (seq >= 0 && seq < total && !vus[i][seq]) {
              vus[i][seq] = 1;
              latences[i].push_back(arrivee - envoi);
            }
            p = dernier = fin;
          }
          r.erase(0, dernier);
        }
      }
      ::close(ep);
    });
  }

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
          std::string corps = R"({"type":"chat","comment":")" + std::to_string(k) + ":" + std::to_string(ns()) + "\"}";
          envoyerTout(fd, "POST /api/simuler HTTP/1.1\r\n" + hote + jeton +
                              "Content-Type: application/json\r\nContent-Length: " + std::to_string(corps.size()) +
                              "\r\n\r\n" + corps);
          lireJusqua(fd, "}\n");
          allers[f].push_back(ns() - depart);
        }
        ::close(fd);
      });
    }
    for (auto& t : envois) t.join();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  fini = true;
  for (auto& t : fils) t.join();

  std::vector<int64_t> toutes;
  size_t pertes = 0;
  for (size_t i = 0; i < flux.size(); ++i) {
    toutes.insert(toutes.end(), latences[i].begin(), latences[i].end());
    pertes += total - latences[i].size();
  }
  std::sort(toutes.begin(), toutes.end());
  auto quantile = [&](double q) { return toutes.empty() ? 0.0 : toutes[size_t(q * (toutes.size() - 1))] / 1e6; };
  state.counters["p50_ms"] = quantile(0.50);
  state.counters["p99_ms"] = quantile(0.99);
  state.counters["pertes"] = static_cast<double>(pertes);
  state.counters["recus"] = static_cast<double>(toutes.size());
  std::vector<int64_t> rtt;
  for (auto& a : allers) rtt.insert(rtt.end(), a.begin(), a.end());
  std::sort(rtt.begin(), rtt.end());
  if (!rtt.empty()) {
    state.counters["post_p50_ms"] = rtt[rtt.size() / 2] / 1e6;
    state.counters["post_p99_ms"] = rtt[size_t(0.99 * (rtt.size() - 1))] / 1e6;
  }

  for (int fd : flux) ::close(fd);
  ecouteur->arreter();
  service.join();
}
BENCHMARK(BM_SimulerVers51Flux)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kyv
