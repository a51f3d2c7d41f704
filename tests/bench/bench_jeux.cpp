// Cadeaux postés à /api/simuler à 100 par seconde pendant 20 s, chacun
// déclenchant une réaction "qvn" : latence jusqu'au /hook/ d'un faux moteur
// des jeux (p50, p99) et pertes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/routes.h"
#include "app/systeme.h"
#include "bench/sockets.h"
#include "core/fichiers.h"
#include "server/arbre_web.h"
#include "server/ecouteur.h"
#include "server/gardes.h"
#include "server/routeur.h"
#include "server/serveur.h"

namespace kyv {
namespace {

// Measures the road from a posted gift to the game hook it triggers, with both ends in one
// process. The posting loop puts a rank and a send time in each gift's comment. The application's
// server handles the POST, and the fake engine reads the pair back from the hook and files the
// latency under a mutex. The engine opens first, because its port goes into the settings that
// `Systeme` loads, and it stops last, so late hooks still find a listener. Both ends share this
// steady clock, so their times can be subtracted directly.
int64_t ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void BM_CadeauxVersHookDuMoteur(benchmark::State& state) {
  constexpr int parSeconde = 100;
  const int total = std::getenv("KYV_BENCH_COURT") ? 50 : 2'000;  // 20 s
  std::mutex mu;
  std::vector<int64_t> latences;
  std::vector<uint8_t> vus(total, 0);
  // Counts each /hook/ request, even one repeated or without a readable comment, so it can exceed
  // the number of latencies.
  std::atomic<int> hooks{0};

  // Le faux moteur : son état, puis chaque hook daté à l'arrivée.
  std::string err;
  auto moteur = Ecouteur::ouvrir(0, &err);
  std::thread serviceMoteur([&] {
    moteur->servir([&](Reponse& rep, const Requete& q) {
      if (q.chemin == "/api/state")
        return rep.ecrire(200,
                          R"({"games":[{"id":"cloudfort","famille":"qvn"}],"server":{"webhookKey":"k"}})");
      // Dated before the JSON is decoded and the lock taken, so neither cost enters the latency.
      int64_t arrivee = ns();
      if (q.chemin.starts_with("/hook/")) {
        ++hooks;
        auto corps = decoder(q.corps);
        std::string m = corps ? corps->value("comment", "") : "";
        size_t deux = m.find(':');
        if (deux != std::string::npos) {
          // A comment of "12:8000" gives rank 12 sent at 8000 ns; arriving at 9500 it counts for
          // 1500 ns.
          long seq = std::stol(m.substr(0, deux));
          long long envoi = std::stoll(m.substr(deux + 1));
          std::lock_guard<std::mutex> g(mu);
          // The range check must come before the index into `vus`. A rank already seen is dropped,
          // so a repeated hook cannot hide a loss.
          if (seq >= 0 && seq < total && !vus[seq]) {
            vus[seq] = 1;
            latences.push_back(arrivee - envoi);
          }
        }
      }
      rep.ecrire(200, R"({"ok":true})");
    });
  });

  std::string dossier = (std::filesystem::temp_directory_path() / "kyv-bench-jeux").string();
  std::filesystem::remove_all(dossier);
  std::filesystem::create_directories(dossier + "/donnees");
  ecrireFichier(dossier + "/donnees/scenes.json", R"([{"id":"s1","nom":"Jeu","regles":[
    {"id":"r1","nom":"Tir","actif":true,"declencheur":{"type":"gift"},
     "reactions":[{"type":"qvn","jeu":"cloudfort","action":"tir","params":{"n":1}}]}]}])");
  ecrireFichier(dossier + "/donnees/reglages.json",
                R"({"sceneActive":"s1","plugins":{"qvn":{"adresse":"http://127.0.0.1:)" +
                    std::to_string(moteur->port()) + R"("}}})");
  {
    Systeme sys(dossier);
    sys.charger();
    auto arbre = arbreEmbarque();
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

    for (auto _ : state) {
      int fd = banc::connecter(port);
      auto debut = std::chrono::steady_clock::now();
      for (int k = 0; k < total; ++k) {
        // Deadlines count from `debut`, so one slow reply does not shift the following ones: k =
        // 150 is due at 1.5 s. The int64_t cast matters, since k * 1'000'000'000 overflows a
        // 32-bit int from k = 3.
        std::this_thread::sleep_until(debut +
                                      std::chrono::nanoseconds(int64_t(k) * 1'000'000'000 / parSeconde));
        std::string corps = R"({"type":"gift","gift":{"name":"Rose","count":1},"comment":")" +
                            std::to_string(k) + ":" + std::to_string(ns()) + "\"}";
        banc::envoyerTout(fd, "POST /api/simuler HTTP/1.1\r\n" + hote + jeton +
                                  "Content-Type: application/json\r\nContent-Length: " +
                                  std::to_string(corps.size()) + "\r\n\r\n" + corps);
        banc::lireJusqua(fd, "}\n");
      }
      ::close(fd);
    }
    // Reactions may still be on their way after the last POST; a hook that misses this delay can
    // end up among the losses.
    std::this_thread::sleep_for(std::chrono::milliseconds(1'000));
    ecouteur->arreter();
    service.join();
    sys.arreter();
  }
  moteur->arreter();
  // After this join no thread writes `latences` any more, so it is sorted and read without the
  // mutex.
  serviceMoteur.join();

  std::sort(latences.begin(), latences.end());
  auto quantile = [&](double q) {
    // The index is truncated: with 2000 latencies, p99 reads index 1979 (0.99 * 1999 = 1979.01).
    return latences.empty() ? 0.0 : latences[size_t(q * (latences.size() - 1))] / 1e6;
  };
  state.counters["p50_ms"] = quantile(0.50);
  state.counters["p99_ms"] = quantile(0.99);
  state.counters["hooks"] = hooks.load();
  state.counters["pertes"] = static_cast<double>(total - latences.size());
}
// One iteration only: `vus` outlives the loop, so a second pass would have its ranks dropped as
// already seen.
BENCHMARK(BM_CadeauxVersHookDuMoteur)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kyv
