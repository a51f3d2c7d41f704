// Une passe forcée de l'installeur des jeux sur un paquet de 200 Mo du faux
// site de 127.0.0.1 : téléchargement avec empreinte, revérification, déballage.
// Cible : moins de 5 s en tout.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "aides/dossier_temporaire.h"
#include "aides/zip_essai.h"
#include "core/empreinte.h"
#include "fakes/telechargements.h"
#include "games/paquet_jeux.h"
#include "shell/signature.h"
#include "shell/telechargements.h"

namespace kyv {
namespace {

using Chrono = std::chrono::steady_clock;

// Times the installation of a game package, first as one `installer` call, then phase by phase to
// show where the time goes. A generated zip is put on a local fake site with a JSON document
// giving its size and SHA-256. `PaquetJeux` reaches that site through the callbacks in `Liens`,
// while the separate phases call the download, hash and extraction functions directly with the
// same size and hash. Each timed part restarts `t0`, and the sums become per-iteration averages at
// the end.
double secondes(Chrono::time_point depuis) {
  return std::chrono::duration<double>(Chrono::now() - depuis).count();
}

class DossiersBanc : public plateforme::Dossiers {
 public:
  std::string donneesLocales() override { return "/nulle/part"; }
  std::string donneesItinerantes() override { return "/nulle/part"; }
  std::string telechargements() override { return "/nulle/part"; }
};

// 46 fichiers de 8 Mio à demi compressibles (hasard et motif), comme un moteur et ses jeux.
std::vector<test::EntreeZip> contenu() {
  // The fixed seed gives the same bytes on each run, so results stay comparable.
  std::mt19937_64 hasard(42);
  std::vector<test::EntreeZip> e;
  for (int i = 0; i < 46; ++i) {
    std::string d(8u << 20, '\0');
    for (size_t k = 0; k + 8 <= d.size(); k += 8) {
      // Blocks of 4096 bytes alternate: k = 0 to 4095 holds small values from 0 to 16, mostly zero
      // bytes, and the next block is random. About half of the 386 MB therefore compresses well,
      // which brings the zip near 200 MB.
      uint64_t v = (k / 4096) % 2 ? hasard() : k * 0x9E3779B97F4A7C15ull % 17;
      std::memcpy(d.data() + k, &v, 8);
    }
    e.push_back({"jeux/jeu-" + std::to_string(i) + "/donnees.bin", std::move(d)});
  }
  return e;
}

void BM_PaquetJeux200Mo(benchmark::State& state) {
  test::DossierTemporaire dossier;
  const std::string cible = dossier / "QVN Playhouse";
  ::setenv("KYV_DOSSIER", dossier.chemin().c_str(), 1);
  ::setenv("KYV_JEUX_ESSAI", "1", 1);
  ::setenv("KYV_QVN_RACINE", cible.c_str(), 1);
  test::FauxTelechargements site;
  test::ecrireZip(site.dossier() + "/SOLK-Jeux.zip", contenu(), 1);
  // Size and hash are taken from the finished zip, so it must be written before the document that
  // announces them.
  const std::string sha = fichierEmpreinte(site.dossier() + "/SOLK-Jeux.zip");
  const int64_t taille = static_cast<int64_t>(std::filesystem::file_size(site.dossier() + "/SOLK-Jeux.zip"));
  site.deposer(
      "solk-jeux.json",
      Json{{"version", "1.0.0"}, {"fichier", "SOLK-Jeux.zip"}, {"taille", taille}, {"sha256", sha}}.dump());
  auto cle = *clePubliqueDe(site.cle().publique());
  DossiersBanc dossiers;
  PaquetJeux::Liens l;
  l.lireDocument = [](const std::string& url, size_t limite, std::string& octets) {
    Telecharge t = telechargerOctets(url, limite);
    octets = t.octets;
    return t.erreur;
  };
  // `cle` and `site` are captured by reference; they are declared before `paquet` and so outlive
  // it.
  l.signatureValide = [&cle](std::string_view d, std::string_view s) { return signatureValide(d, s, cle); };
  l.base = [&site] { return site.base(); };
  // Returns at once, so waits requested through this callback add nothing to the measured times.
  l.pause = [](int64_t) {};
  PaquetJeux paquet(dossier / "prog", dossiers, l);
  double tele = 0, verif = 0, deballe = 0, total = 0;
  for (auto _ : state) {
    // Both folders go before the clock starts, so each pass begins with nothing installed or
    // downloaded.
    std::filesystem::remove_all(cible);
    std::filesystem::remove_all(dossier / "prog");
    auto t0 = Chrono::now();
    std::string e = paquet.installer(true);
    total += secondes(t0);
    if (!e.empty()) state.SkipWithError(e.c_str());
    // Les phases une à une, sur les mêmes octets.
    std::filesystem::remove_all(cible);
    std::filesystem::create_directories(dossier / "prog/jeux");
    const std::string zip = dossier / "prog/jeux/SOLK-Jeux.zip";
    t0 = Chrono::now();
    e = telechargerPaquet(
        site.url("SOLK-Jeux.zip"), zip, taille, sha, [](int64_t) { return true; }, l.pause);
    tele += secondes(t0);
    t0 = Chrono::now();
    // DoNotOptimize keeps the unused hash from being optimised away.
    benchmark::DoNotOptimize(fichierEmpreinte(zip));
    verif += secondes(t0);
    t0 = Chrono::now();
    // Appending keeps a download error that a plain assignment would overwrite.
    e += extraireZip(zip, taille, sha, cible);
    deballe += secondes(t0);
    if (!e.empty()) state.SkipWithError(e.c_str());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["Mo"] = static_cast<double>(taille) / 1e6;
  state.counters["telechargement_s"] = tele / n;
  state.counters["reverification_s"] = verif / n;
  // Includes a recheck of the zip; subtract `reverification_s` to estimate the unpacking alone.
  state.counters["reverification_et_deballage_s"] = deballe / n;
  state.counters["passe_entiere_s"] = total / n;
  state.counters["cible_s"] = 5;
}
// The benchmark's own time covers the whole loop body, deletions and separate phases included;
// compare `passe_entiere_s` with `cible_s` instead.
BENCHMARK(BM_PaquetJeux200Mo)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace kyv
