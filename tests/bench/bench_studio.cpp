// TikTok LIVE Studio : une passe du guetteur de passage en live sur un dossier
// de 500 journaux dont le plus récent fait 100 Mo (cible 1 ms), et l'état de
// netteté d'un services.json de 2 Mo à 2 000 sources (cible 50 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>

#include "core/fichiers.h"
#include "core/magasin.h"
#include "tiktok/nettete.h"
#include "tiktok/studio.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

void BM_PasseGoLive500Journaux(benchmark::State& state) {
  const fs::path dossier = fs::temp_directory_path() / "kyv-bench-go-live";
  fs::remove_all(dossier);
  fs::create_directories(dossier);
  for (int i = 0; i < 499; ++i) {
    const std::string f = (dossier / ("LS-main-" + std::to_string(i) + ".log")).string();
    std::ofstream(f) << "ligne\n";
    timespec t[2] = {{1'000'000 + i, 0}, {1'000'000 + i, 0}};
    ::utimensat(AT_FDCWD, f.c_str(), t, 0);
  }
  const std::string dernier = (dossier / "LS-main-zz.log").string();
  {
    std::ofstream(dernier) << "";
    fs::resize_file(dernier, 100'000'000);  // creux : rien n'est écrit sur le disque
  }
  int reveils = 0;
  GuetteurGoLive g([&] { return dossier.string(); }, [&](int64_t) { ++reveils; });
  g.passe();
  int fd = ::open(dernier.c_str(), O_WRONLY | O_APPEND);
  const std::string ligne = "[2025-01-01 12:00:00.000][info] rendu d'une image, rien à voir ici\n";
  for (auto _ : state) {
    // Chaque passe lit ce qui vient d'être ajouté.
    if (::write(fd, ligne.data(), ligne.size()) < 0) state.SkipWithError("écriture impossible");
    g.passe();
  }
  ::close(fd);
  if (reveils != 0) state.SkipWithError("réveil inattendu");
  fs::remove_all(dossier);
}
BENCHMARK(BM_PasseGoLive500Journaux)->Unit(benchmark::kMicrosecond);

void BM_EtatNettete2000Sources(benchmark::State& state) {
  const fs::path dossier = fs::temp_directory_path() / "kyv-bench-nettete";
  fs::remove_all(dossier);
  fs::create_directories(dossier);
  Magasin magasin((dossier / "donnees").string());
  {
    std::unique_lock<std::shared_mutex> g(magasin.mu);
    for (int i = 0; i < 50; ++i) {
      Overlay o;
      o.id = "ov" + std::to_string(i);
      o.type = i % 2 ? "planche-cadeaux" : "alertes";
      magasin.overlays.push_back(o);
    }
  }
  std::string doc = "{\"scenes\": [";
  for (int i = 0; i < 2000; ++i) {
    if (i) doc += ",\n";
    doc +=
        R"({"id": )" + std::to_string(i) + R"(, "name": "Source numéro )" + std::to_string(i) +
        R"(", "note": "Une source navigateur comme Studio en garde des centaines, avec son texte libre, ses réglages, ses filtres et son nom choisi par le streamer.", "type": "browser", "payload": {"url": "http://127.0.0.1:8850/o/ov)" + std::to_string(i % 60) +
        R"(", "cx": 800, "cy": 600, "fps": 30.0, "css": "body { background-color: rgba(0, 0, 0, 0); margin: 0px auto; overflow: hidden; }", "shutdown": false, "restart_when_active": false},)"
        R"( "transform": {"scaleX": 1.25, "scaleY": 1.25, "x": 10.5, "y": 20.25, "rot": 0, "size": {"cx": 1000, "cy": 750}},)"
        R"( "clip": {"x": 0, "y": 0, "z": 0, "w": 0}, "effectiveClip": {"x": 0, "y": 0, "z": 0, "w": 0},)"
        R"( "filters": [{"name": "couleur", "opacity": 1.0, "gamma": 0.0, "contrast": 0.0, "brightness": 0.0, "saturation": 0.0, "hue": 0}],)"
        R"( "visible": true, "locked": false, "muted": false, "volume": 1.0, "balance": 0.5, "mixers": 255, "monitoring": 0, "sync": 0, "flags": 0, "deinterlace": 0, "uuid": "0f8b2c9e-1234-4abc-9def-00000000)" +
        std::to_string(1000 + i) + R"("})";
  }
  doc += "]}\n";
  const std::string fichier = (dossier / "services.json").string();
  ecrireFichierAtomique(fichier, doc);
  NetteteStudio n(
      magasin, dossier.string(), [&] { return fichier; }, [] { return false; });
  if (n.etatNettete()["sources"] != 2000) state.SkipWithError("sources mal comptées");
  for (auto _ : state) benchmark::DoNotOptimize(n.etatNettete());
  state.counters["octets"] = static_cast<double>(doc.size());
  fs::remove_all(dossier);
}
BENCHMARK(BM_EtatNettete2000Sources)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kyv
