// Débit d'une sauvegarde : un dossier de données de 200 Mo (médias et JSON),
// en Mo/s de données source. Visé : au moins 25 Mo/s.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/sauvegardes.h"
#include "core/fichiers.h"
#include "core/json.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// 150 Mo de médias (octets aléatoires, comme des images et des sons déjà
// compressés) et 50 Mo de JSON des jours et des lives ; le total en octets.
int64_t genererDonnees(const std::string& donnees) {
  std::mt19937_64 hasard(42);
  int64_t total = 0;
  std::string octets(5 << 20, '\0');
  for (int i = 0; i < 30; ++i) {
    for (size_t k = 0; k + 8 <= octets.size(); k += 8) {
      uint64_t v = hasard();
      std::memcpy(&octets[k], &v, 8);
    }
    std::string chemin = donnees + "/medias/son-" + std::to_string(i) + ".mp3";
    fs::create_directories(fs::path(chemin).parent_path());
    std::ofstream(chemin, std::ios::binary) << octets;
    total += static_cast<int64_t>(octets.size());
  }
  for (int jour = 0; total < 200'000'000; ++jour) {
    Json j = Json::array();
    for (int k = 0; k < 400; ++k)
      j.push_back({{"id", std::to_string(7'234'567'890'123'456'789ULL + hasard() % 1'000'000)},
                   {"nick", "Spectateur ✨ " + std::to_string(hasard() % 5000)},
                   {"points", static_cast<int64_t>(hasard() % 100'000)},
                   {"cadeaux", {{"Rose", hasard() % 50}, {"Lion", hasard() % 3}}},
                   {"dernier", 1'750'000'000'000LL + static_cast<int64_t>(hasard() % 86'400'000)}});
    std::string texte = encoderIndente(j);
    std::string chemin = donnees + "/jours/2025/" + std::to_string(jour) + ".json";
    fs::create_directories(fs::path(chemin).parent_path());
    std::ofstream(chemin, std::ios::binary) << texte;
    total += static_cast<int64_t>(texte.size());
  }
  return total;
}

void BM_Sauvegarder200Mo(benchmark::State& state) {
  auto racine = fs::temp_directory_path() / "kyv-bench-sauvegarde";
  fs::remove_all(racine);
  const int64_t octets = genererDonnees((racine / "donnees").string());
  ::setenv("KYV_SAUVEGARDES", (racine / "destination").c_str(), 1);
  Sauvegardes sauvegardes(
      racine.string(), [] {}, [] { return false; });
  for (auto _ : state) {
    Json r = sauvegardes.sauvegarder();
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * octets);
  ::unsetenv("KYV_SAUVEGARDES");
  fs::remove_all(racine);
}
BENCHMARK(BM_Sauvegarder200Mo)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kyv
