// Démarrage de la fenêtre principale sur un écran virtuel, serveur déjà en
// marche : du lancement du processus à l'événement « load » de la page. La
// page est la vraie page de l'application (une copie de l'arbre web où un
// script rapporte son « load »), puis une page nue pour comparer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "aides/client_http.h"
#include "aides/ecran_virtuel.h"
#include "aides/serveur_kyv.h"
#include "core/fichiers.h"
#include "core/json.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// Un script à part : la page de l'application n'admet pas de script en ligne.
const char* kRapport = "<script src=\"/banc-charge.js\"></script>";
const char* kScript =
    "addEventListener('load', () => fetch('/api/reglages', {method: 'POST', headers: "
    "{'Content-Type': 'application/json', 'X-KYV-Jeton': window.KYV_JETON || ''}, body: "
    "JSON.stringify({bancCharge: Date.now() + Math.random()})}));\n";

// Un arbre web à soi : la vraie page avec le rapport, ou une page nue.
std::string arbreDuBanc(bool vraiePage) {
  std::string d = (fs::temp_directory_path() / (vraiePage ? "kyv-banc-fenetre-app" : "kyv-banc-fenetre-nue")).string();
  fs::remove_all(d);
  if (vraiePage) {
    fs::copy(KYV_SOURCES "/web", d, fs::copy_options::recursive);
    std::string index = lireFichier(d + "/index.html").value_or("");
    index.insert(index.rfind("</body>"), kRapport);
    ecrireFichier(d + "/index.html", index);
  } else {
    fs::create_directories(d);
    ecrireFichier(d + "/index.html", std::string("<!doctype html><meta charset=utf-8><p>SOLK</p>") + kRapport);
  }
  ecrireFichier(d + "/banc-charge.js", kScript);
  return d;
}

void mesurerDemarrage(benchmark::State& state, bool vraiePage) {
  test::EcranVirtuel ecran{1920, 1080};
  if (!ecran.pret()) {
    state.SkipWithError("Xvfb indisponible");
    return;
  }
  test::LancementKYV l;
  l.variables = {"DISPLAY=" + ecran.affichage(), "KYV_WEB=" + arbreDuBanc(vraiePage)};
  test::ServeurKYV serveur(l);
  if (!serveur.attendrePret()) {
    state.SkipWithError("kyv --serveur ne répond pas");
    return;
  }
  const std::string racine = fs::path(serveur.donnees()).parent_path().string();
  const std::string base = fs::path(racine).parent_path().string();
  auto rapport = [&]() -> Json {
    test::ReponseHTTP r = test::requeteHTTP(serveur.port(), "GET", "/api/reglages",
                                            {{"Host", serveur.hote()}, {"X-KYV-Jeton", serveur.jeton()}});
    auto j = decoder(r.corps);
    return j && j->is_object() && j->contains("bancCharge") ? (*j)["bancCharge"] : Json();
  };
  Json avant = rapport();
  for (auto _ : state) {
    auto debut = std::chrono::steady_clock::now();
    test::ProcessusLance fenetre({KYV_BINAIRE},
                                 {"DISPLAY=" + ecran.affichage(), "KYV_DOSSIER=" + racine, "KYV_SANS_ICONE=1",
                                  "KYV_SANS_TIKTOK=1", "HOME=" + base + "/maison",
                                  "XDG_CONFIG_HOME=" + base + "/maison/config",
                                  "XDG_DATA_HOME=" + base + "/maison/partage", "XDG_RUNTIME_DIR=" + base + "/run"},
                                 base + "/fenetre-sortie.txt");
    Json vu;
    while ((vu = rapport()) == avant) {
      if (std::chrono::steady_clock::now() - debut > std::chrono::seconds(30)) {
        state.SkipWithError("la page ne rapporte pas son chargement");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count());
    avant = vu;
    state.PauseTiming();
    fenetre.attendreFin(0);  // fermée par son destructeur, avant le tour suivant
    state.ResumeTiming();
  }
}

void BM_FenetrePrincipaleJusquAuChargement(benchmark::State& state) { mesurerDemarrage(state, true); }
BENCHMARK(BM_FenetrePrincipaleJusquAuChargement)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FenetrePageNueJusquAuChargement(benchmark::State& state) { mesurerDemarrage(state, false); }
BENCHMARK(BM_FenetrePageNueJusquAuChargement)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kyv
