// Empreinte de l'installateur prêt, que la mise à jour recalcule à chaque
// démarrage du serveur : 600 Mio déjà en cache, cible 1 Go/s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "shell/telechargements.h"

namespace kyv {
namespace {

void BM_EmpreinteInstallateur600Mio(benchmark::State& state) {
  auto dossier = std::filesystem::temp_directory_path() / "kyv-bench-empreinte";
  std::filesystem::create_directories(dossier);
  const std::string chemin = (dossier / "installateur.exe").string();
  {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    std::string bloc(1 << 20, '\0');
    for (size_t i = 0; i < bloc.size(); ++i) bloc[i] = static_cast<char>(i * 131 + 7);
    for (int64_t n = 0; n < tailleMaxTelechargement; n += static_cast<int64_t>(bloc.size())) f << bloc;
  }
  // Une première lecture met le fichier en cache, comme au démarrage suivant un téléchargement.
  if (fichierEmpreinte(chemin).size() != 64) state.SkipWithError("empreinte illisible");
  for (auto _ : state) benchmark::DoNotOptimize(fichierEmpreinte(chemin));
  state.SetBytesProcessed(state.iterations() * tailleMaxTelechargement);
  std::filesystem::remove_all(dossier);
}
BENCHMARK(BM_EmpreinteInstallateur600Mio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace kyv
