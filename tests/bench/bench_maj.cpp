// Démarrage du serveur avec une mise à jour prête de 600 Mio sur le disque :
// `demarrer` en vérifie l'empreinte avant la première réponse. Cible : moins
// d'1 s de retard sur le même démarrage sans mise à jour (compteur retard_ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "aides/cle_signature.h"
#include "aides/client_http.h"
#include "aides/serveur_kyv.h"
#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "core/json.h"
#include "shell/telechargements.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// Du lancement du processus à la première réponse de /api/ping, en secondes ;
// -1 quand il ne répond pas ou que la mise à jour prête ne s'y voit pas comme attendu.
double premiereReponse(const test::LancementKYV& l, bool prete) {
  auto t0 = std::chrono::steady_clock::now();
  test::ServeurKYV s(l);
  if (!s.attendrePret()) return -1;
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  auto r = test::requeteHTTP(s.port(), "GET", "/api/maj", {{"X-KYV-Jeton", s.jeton()}});
  auto j = decoder(r.corps);
  bool vue = j && j->is_object() && vrai(*j, "nouvelle.prete");
  return vue == prete ? t : -1;
}

void BM_DemarrageAvecInstallateurPret600Mio(benchmark::State& state) {
  const test::CleSignature cle;
  const fs::path avec = fs::temp_directory_path() / "kyv-bench-maj-prete";
  const fs::path sans = fs::temp_directory_path() / "kyv-bench-maj-sans";
  fs::remove_all(avec);
  fs::remove_all(sans);
  const fs::path maj = avec / "kyv" / "maj";
  fs::create_directories(maj);
  const std::string installateur = (maj / "kyv-2.4.0.exe").string();
  {
    std::ofstream f(installateur, std::ios::binary | std::ios::trunc);
    std::string bloc(1 << 20, '\0');
    for (size_t i = 0; i < bloc.size(); ++i) bloc[i] = static_cast<char>(i * 131 + 7);
    for (int64_t n = 0; n < tailleMaxTelechargement; n += static_cast<int64_t>(bloc.size())) f << bloc;
  }
  const std::string liste = Json{{"applis",
                                  {{"kyv",
                                    {{"version", "2.4.0"},
                                     {"code", 100000},
                                     {"fichiers",
                                      {{"windows",
                                        {{"nom", "kyv-2.4.0.exe"},
                                         {"sha256", fichierEmpreinte(installateur)},
                                         {"taille", tailleMaxTelechargement}}}}}}}}}}
                                .dump();
  ecrireFichier((maj / "liste.json").string(), liste);
  ecrireFichier((maj / "liste.json.sig").string(), cle.signer(liste));
  auto lancement = [&](const fs::path& base) {
    test::LancementKYV l;
    l.base = base.string();
    l.variables = {"KYV_CLE_MAJ_ESSAI=" + cle.publique()};
    return l;
  };
  double avecTotal = 0, sansTotal = 0;
  for (auto _ : state) {
    double a = premiereReponse(lancement(avec), true);
    double s = premiereReponse(lancement(sans), false);
    if (a < 0 || s < 0) {
      state.SkipWithError("serveur muet, ou mise à jour prête pas vue");
      break;
    }
    state.SetIterationTime(a);
    avecTotal += a;
    sansTotal += s;
  }
  const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["sans_ms"] = 1000 * sansTotal / n;
  state.counters["retard_ms"] = 1000 * (avecTotal - sansTotal) / n;
  fs::remove_all(avec);
  fs::remove_all(sans);
}
BENCHMARK(BM_DemarrageAvecInstallateurPret600Mio)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace
}  // namespace kyv
