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

// Le verrou en écriture tel que surEvt le tient : pris, les 200 overlays
// parcourus, relâché, pour un like ; puis les bilans, verrou partagé, à part.
void BM_TenueDuVerrouParLike(benchmark::State& state) {
  Systeme sys(dossierBench("verrou-enchainements"));
  poserOverlays(sys);
  std::vector<int64_t> durees, cpu;
  durees.reserve(static_cast<size_t>(state.max_iterations));
  cpu.reserve(static_cast<size_t>(state.max_iterations));
  std::vector<Enchainements::BilanDiffere> differes;
  int64_t bilansNs = 0, pireBilansNs = 0;
  int i = 0;
  for (auto _ : state) {
    Evt e = like(i++);
    differes.clear();
    const int64_t c0 = tempsDuFil();
    auto t0 = std::chrono::steady_clock::now();
    {
      std::unique_lock g(sys.magasin.mu);
      benchmark::DoNotOptimize(sys.enchainements.compterSousVerrou(e, nullptr, differes));
    }
    auto t1 = std::chrono::steady_clock::now();
    durees.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
    cpu.push_back(tempsDuFil() - c0);
    sys.enchainements.reporterBilans(e, differes);
    const int64_t b =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t1).count();
    bilansNs += b;
    pireBilansNs = std::max(pireBilansNs, b);
  }
  if (durees.empty()) return;
  // Les 500 premiers likes sont chacun la première venue d'un spectateur.
  int64_t pireDejaVu = 0;
  for (size_t k = 500; k < durees.size(); ++k) pireDejaVu = std::max(pireDejaVu, durees[k]);
  int64_t pirePremiereVenue = 0;
  for (size_t k = 1; k < durees.size() && k < 500; ++k)
    pirePremiereVenue = std::max(pirePremiereVenue, durees[k]);
  state.counters["pire_deja_vu_us"] = static_cast<double>(pireDejaVu) / 1000;
  state.counters["pire_premiere_venue_us"] = static_cast<double>(pirePremiereVenue) / 1000;
  // Le temps du fil ne compte pas les interruptions : ce que la tenue coûte vraiment.
  std::sort(cpu.begin() + 1, cpu.end());
  state.counters["p999_cpu_us"] =
      static_cast<double>(cpu[std::min(cpu.size() - 1, cpu.size() * 999 / 1000)]) / 1000;
  state.counters["pire_cpu_us"] = static_cast<double>(cpu.size() > 1 ? cpu.back() : cpu.front()) / 1000;
  int64_t total = 0;
  for (int64_t d : durees) total += d;
  // La machine partagée interrompt parfois une tenue : le 99,9e centile la montre sans ces coupures.
  const int64_t premier = durees.front();
  state.counters["plus_de_100us"] =
      static_cast<double>(std::count_if(durees.begin(), durees.end(), [](int64_t d) { return d > 100'000; }));
  std::sort(durees.begin(), durees.end());
  const size_t c999 = std::min(durees.size() - 1, durees.size() * 999 / 1000);
  state.counters["pire_us"] = static_cast<double>(durees.back()) / 1000;
  state.counters["p999_us"] = static_cast<double>(durees[c999]) / 1000;
  state.counters["premier_us"] = static_cast<double>(premier) / 1000;
  state.counters["moyenne_us"] = static_cast<double>(total) / 1000 / static_cast<double>(durees.size());
  // Hors du verrou en écriture : les bilans, sous le verrou partagé.
  state.counters["bilans_moyenne_us"] =
      static_cast<double>(bilansNs) / 1000 / static_cast<double>(durees.size());
  state.counters["bilans_pire_us"] = static_cast<double>(pireBilansNs) / 1000;
}
BENCHMARK(BM_TenueDuVerrouParLike);

// Le repère : une tenue de travail fixe (calcul et lectures éparses, du même
// ordre que celle d'un like) mesurée de la même façon. Sur une machine
// partagée, ses pics disent ce qui vient de la machine et non du code.
void BM_GigueDeLaMachine(benchmark::State& state) {
  std::vector<uint32_t> memoire(1 << 20, 1);
  std::vector<int64_t> durees;
  durees.reserve(static_cast<size_t>(state.max_iterations));
  uint64_t somme = 0;
  uint32_t i = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    double x = 1;
    for (int k = 0; k < 4000; ++k) x = x * 1.0000001 + 1e-9;
    for (uint32_t k = 0; k < 2000; ++k) somme += memoire[(k * 7919u + i * 104729u) & ((1u << 20) - 1)];
    benchmark::DoNotOptimize(x);
    durees.push_back(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    ++i;
  }
  benchmark::DoNotOptimize(somme);
  if (durees.empty()) return;
  int64_t total = 0;
  for (int64_t d : durees) total += d;
  state.counters["plus_de_100us"] =
      static_cast<double>(std::count_if(durees.begin(), durees.end(), [](int64_t d) { return d > 100'000; }));
  std::sort(durees.begin(), durees.end());
  state.counters["moyenne_us"] = static_cast<double>(total) / 1000 / static_cast<double>(durees.size());
  state.counters["p999_us"] =
      static_cast<double>(durees[std::min(durees.size() - 1, durees.size() * 999 / 1000)]) / 1000;
  state.counters["pire_us"] = static_cast<double>(durees.back()) / 1000;
}
BENCHMARK(BM_GigueDeLaMachine);

}  // namespace
}  // namespace kyv
