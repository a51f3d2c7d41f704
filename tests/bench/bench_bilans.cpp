// Bilans et « Mon live » : un cadeau compté dans un bilan de 2 000 personnes,
// le topo et l'export CSV d'un journal de 100 000 lignes (80 000 messages,
// 20 000 cadeaux en séries, ~32 Mo).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/systeme.h"
#include "core/fichiers.h"
#include "lives/bilans.h"
#include "lives/export_csv.h"
#include "lives/mon_live.h"

namespace kyv {
namespace {

// Times gift counting and two reads of a stored live, each benchmark starting in a temporary
// folder that is wiped and recreated. The counting benchmark calls Bilans directly on an overlay
// built in memory. The two others share a path: LiveDeBench writes a live and its journal to disk,
// a Systeme loads that folder, and the operation under test gets the live's id with a
// LiensMonLive. The files must exist before the load, and folder names are fixed, so building a
// second fixture of the same name erases the first.
std::string dossierBench(const char* nom) {
  auto d = std::filesystem::temp_directory_path() / (std::string("kyv-bench-") + nom);
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d.string();
}

Evt cadeauDe(int i) {
  Evt e;
  e.type = "gift";
  // Ids cycle through 7000000 to 7001999, so i = 2000 gives the same person as i = 0.
  e.user = Utilisateur{.id = std::to_string(7'000'000 + i % 2000),
                       .unique = "spectateur",
                       .nick = "Spectateur ✨",
                       .pic = "https://p16-sign.tiktokcdn.com/avatar/abc.webp"};
  e.gift = CadeauEvt{
      .id = 5655, .name = "Rose", .img = "https://p16.tiktokcdn.com/rose.png", .coins = 1, .count = 1};
  return e;
}

void BM_BilanEvtCadeau2000Personnes(benchmark::State& state) {
  const std::string d = dossierBench("bilans");
  Bilans b(d, {{}, [](const Json&, const Json*) { return std::string("rare"); }, {}});
  Overlay o;
  o.id = "ov";
  o.nom = "Chaîne";
  o.type = "enchainement-objectifs";
  Json etapes = Json::array();
  for (int k = 0; k < 10; ++k)
    etapes.push_back({{"titre", "Étape"}, {"cadeau", {{"id", 5655}}}, {"objectif", 10}});
  o.config = {{"etapes", etapes}};
  // One gift per id before timing starts. The timed loop restarts at i = 0 and so meets only
  // people already passed to bilanEvt.
  for (int i = 0; i < 2000; ++i) b.bilanEvt(o, o.config, cadeauDe(i), 0, 1);
  int i = 0;
  for (auto _ : state) b.bilanEvt(o, o.config, cadeauDe(i++), 0, 1);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BilanEvtCadeau2000Personnes);

// Un live terminé et son journal de 100 000 lignes, dans un Systeme chargé.
struct LiveDeBench {
  std::string dossier = dossierBench("topo");
  std::string id = "20250615-2100";
  LiveDeBench() {
    const std::string donnees = dossier + "/donnees";
    // Milliseconds. Lines are 50 ms apart, so the last falls at t0 + 4,999,950, inside the two
    // hours between debut and fin.
    const int64_t t0 = 1'750'000'000'000;
    Json live = {{"id", id}, {"pseudo", "moi"}, {"debut", t0}, {"fin", t0 + 7'200'000}, {"pts", 1}};
    ecrireJSON(donnees + "/lives/" + id + ".json", live);
    ecrireJSON(donnees + "/lives.json", Json::array({live}));
    std::string lignes;
    const std::string bavard(300, 'x');
    for (int i = 0; i < 100'000; ++i) {
      Json l = {{"t", t0 + i * 50},
                {"i", std::to_string(i % 3000)},
                {"u", "pseudo" + std::to_string(i % 3000)},
                {"n", "Nom ✨ " + std::to_string(i % 3000)},
                {"p", "https://p16-sign.tiktokcdn.com/avatar/abc.webp"}};
      if (i % 5 == 4) {
        l["ty"] = "gift";
        // Gift lines are i = 4, 9, 14, 19 and so on, alternately even and odd, which gives Lion,
        // Rose, Lion, Rose.
        l["g"] = i % 2 ? "Rose" : "Lion";
        l["gi"] = "https://p16.tiktokcdn.com/g.png";
        l["c"] = 1;
        l["v"] = 5;
        // Fifty consecutive lines share a key, ten of them gifts: i = 4 to 49 all give serie0.
        // Those ten come from ten different ids.
        l["k"] = "serie" + std::to_string(i / 50);
      } else {
        l["ty"] = "chat";
        l["m"] = bavard;
      }
      lignes += encoder(l) + "\n";
    }
    ecrireFichier(donnees + "/lives/" + id + ".journal.jsonl", lignes);
  }
};

// Les exports vont dans le dossier du banc, jamais dans les vrais téléchargements.
class DossiersDuBanc : public plateforme::Dossiers {
 public:
  explicit DossiersDuBanc(std::string d) : d_(std::move(d)) {}
  std::string donneesLocales() override { return d_; }
  std::string donneesItinerantes() override { return d_; }
  std::string telechargements() override { return d_ + "/Telechargements"; }

 private:
  std::string d_;
};

// Only the call to f is timed; writing the journal and loading it happen before the loop. The
// lambda in l refers to sys, so sys is declared first and destroyed after l.
template <typename F>
void mesurerSurLeLive(benchmark::State& state, F f) {
  LiveDeBench live;
  Systeme sys(live.dossier);
  sys.charger();
  DossiersDuBanc dossiers(live.dossier);
  LiensMonLive l{sys.dossierDonnees(),
                 sys.lives,
                 sys.journalLive,
                 sys.spectateurs,
                 sys.abonnes,
                 sys.plateforme.processus,
                 dossiers,
                 [&sys] { return sys.etatGeneral(); }};
  for (auto _ : state) f(l, live.id);
  // The shift by 20 divides bytes by 1,048,576 and rounds down: 33,000,000 bytes shows as 31.
  state.SetLabel(
      std::to_string(
          std::filesystem::file_size(sys.dossierDonnees() + "/lives/" + live.id + ".journal.jsonl") >> 20) +
      " Mio");
}

void BM_TopoJournal100000Lignes(benchmark::State& state) {
  mesurerSurLeLive(state,
                   [](LiensMonLive& l, const std::string& id) { benchmark::DoNotOptimize(topoLive(l, id)); });
}
// A fixed count spares the framework's search for one, which would call the function again and
// rebuild the whole fixture each time.
BENCHMARK(BM_TopoJournal100000Lignes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportCSVJournal100000Lignes(benchmark::State& state) {
  mesurerSurLeLive(state, [&state](LiensMonLive& l, const std::string& id) {
    if (!exporterLive(l, id).erreur.empty()) state.SkipWithError("export raté");
  });
}
BENCHMARK(BM_ExportCSVJournal100000Lignes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kyv
