// Likes dans traiter avec 200 overlays dont 20 enchaînements sur une étape de
// likes : événements par seconde, et la plus longue tenue du verrou du magasin
// en écriture pour un événement (chaque like le prend).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "app/systeme.h"
#include "app/traiter.h"

namespace kyv {
namespace {

std::string dossierBench(const char* nom) {
  auto d = std::filesystem::temp_directory_path() / (std::string("kyv-bench-") + nom);
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d.string();
}

void poserOverlays(Systeme& sys) {
  std::unique_lock g(sys.magasin.mu);
  for (int i = 0; i < 200; ++i) {
    Overlay o;
    o.id = "ov" + std::to_string(i);
    if (i % 10 == 0) {
      o.type = i % 20 ? "enchainement-objectifs" : "collection-cartes";
      Json etapes = Json::array();
      // Un objectif de likes hors d'atteinte : la barre avance à chaque like.
      etapes.push_back({{"quoi", "likes"}, {"objectif", 1e12}, {"titre", "Likes"}});
      for (int k = 0; k < 9; ++k)
        etapes.push_back(
            {{"quoi", "cadeau"}, {"cadeau", {{"id", 5655 + k}, {"nom", "Rose"}}}, {"objectif", 10}});
      o.config = {{"etapes", etapes}, {"report", true}};
    } else {
      o.type = i % 2 ? "compteur" : "minuteur";
      o.config = {{"depart", 0}};
    }
    sys.magasin.overlays.push_back(std::move(o));
  }
}

int64_t tempsDuFil() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

Evt like(int i) {
  Evt e;
  e.type = "like";
  e.user = Utilisateur{.id = std::to_string(7'000'000 + i % 500),
                       .unique = "spectateur",
                       .nick = "Spectateur ✨",
                       .pic = "https://p16-sign.tiktokcdn.com/avatar/abc.webp"};
  e.likes = LikesEvt{15, 1000};
  return e;
}

void BM_TraiterLikesAvecEnchainements(benchmark::State& state) {
  Systeme sys(dossierBench("enchainements"));
  poserOverlays(sys);
  int i = 0;
  for (auto _ : state) {
    Evt e = like(i++);
    traiter(sys, e);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraiterLikesAvecEnchainements);

// Le verrou seul : pris, les 200 overlays parcourus, relâché, pour un like.
void BM_TenueDuVerrouParLike(benchmark::State& state) {
  Systeme sys(dossierBench("verrou-enchainements"));
  poserOverlays(sys);
  std::vector<int64_t> durees, cpu;
  durees.reserve(static_cast<size_t>(state.max_iterations));
  cpu.reserve(static_cast<size_t>(state.max_iterations));
  int i = 0;
  for (auto _ : state) {
    Evt e = like(i++);
    const int64_t c0 = tempsDuFil();
    auto t0 = std::chrono::steady_clock::now();
    {
      std::unique_lock g(sys.magasin.mu);
      benchmark::DoNotOptimize(sys.enchainements.compterSousVerrou(e));
    }
    durees.push_back(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    cpu.push_back(tempsDuFil() - c0);
  }
  if (durees.empty()) return;
  // Le temps du fil ne compte pas les interruptions : ce que la tenue coûte vraiment.
  std::sort(cpu.begin() + 1, cpu.end());
  state.counters["p999_cpu_us"] =
      static_cast<double>(cpu[std::min(cpu.size() - 1, cpu.size() * 999 / 1000)]) / 1000;
  state.counters["pire_cpu_us"] = static_cast<double>(cpu.size() > 1 ? cpu.back() : cpu.front()) / 1000;
  int64_t total = 0;
  for (int64_t d : durees) total += d;
  // Le premier like crée les 20 bilans (lecture de leur fichier) ; la machine
  // partagée interrompt parfois une tenue : le 99,9e centile la montre sans ces coupures.
  const int64_t premier = durees.front();
  state.counters["plus_de_100us"] =
      static_cast<double>(std::count_if(durees.begin(), durees.end(), [](int64_t d) { return d > 100'000; }));
  std::sort(durees.begin(), durees.end());
  const size_t c999 = std::min(durees.size() - 1, durees.size() * 999 / 1000);
  state.counters["pire_us"] = static_cast<double>(durees.back()) / 1000;
  state.counters["p999_us"] = static_cast<double>(durees[c999]) / 1000;
  state.counters["premier_us"] = static_cast<double>(premier) / 1000;
  state.counters["moyenne_us"] = static_cast<double>(total) / 1000 / static_cast<double>(durees.size());
}
BENCHMARK(BM_TenueDuVerrouParLike);

}  // namespace
}  // namespace kyv
