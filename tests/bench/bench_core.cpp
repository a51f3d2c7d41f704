// Débits du cœur : traiter jusqu'au hub, écriture d'un gros fichier JSON.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/systeme.h"
#include "app/traiter.h"
#include "core/fichiers.h"

namespace kyv {
namespace {

// Measures two throughputs, each in its own emptied temporary folder. The first sends gift events
// through traiter while 50 subscribers are registered with the hub, and empties their queues at
// intervals inside the timed loop. The second builds a large array of overlays once, then writes
// it to the same path on every turn.
std::string dossierBench(const char* nom) {
  auto d = std::filesystem::temp_directory_path() / (std::string("kyv-bench-") + nom);
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d.string();
}

// Un cadeau typique du live, publié à 50 pages ouvertes (49 overlays et l'application).
void BM_TraiterVers50Abonnes(benchmark::State& state) {
  Systeme sys(dossierBench("traiter"));
  std::vector<std::shared_ptr<Abonne>> pages;
  for (int i = 0; i < 50; ++i) {
    // Pages 1 to 49 share seven ids, seven pages each: i = 1 and i = 8 both give ov1.
    pages.push_back(std::make_shared<Abonne>(i == 0 ? "" : "ov" + std::to_string(i % 7)));
    // The vector keeps its own shared pointer, which the loop needs to drain the queue later.
    sys.hub.inscrire(pages.back());
  }
  int64_t n = 0;
  for (auto _ : state) {
    // Built anew each turn, so its construction is part of the measured time and no turn reuses an
    // event already handed to traiter.
    Evt e;
    e.type = "gift";
    e.user = Utilisateur{.id = "7234567890123456789", .unique = "spectateur_du_live", .nick = "Spectateur ✨",
                         .pic = "https://p16-sign.tiktokcdn.com/avatar/abc.webp", .follower = true, .niveau = 12};
    e.gift = CadeauEvt{.id = 5655, .name = "Rose", .img = "https://p16.tiktokcdn.com/rose.png",
                       .coins = 1, .count = 1, .total = 3, .streak = true, .groupe = "g1"};
    traiter(sys, e);
    // Les flux des pages vident leur file : on le fait ici pour mesurer le chemin
    // réel (mise en file) plutôt que celui des messages perdus.
    if (++n % 100 == 0)
      for (auto& p : pages)
        while (p->prendreMessage()) {
        }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraiterVers50Abonnes);

Json arbreDe5Mo() {
  Json overlays = Json::array();
  // The size is tested once per batch of 500 because dump serialises the whole array. The result
  // can therefore pass 5,000,000 bytes by up to one batch.
  for (int i = 0; overlays.dump().size() < 5'000'000; ++i) {
    // Both loops advance i, so ids stay unique but jump between batches: ov0 to ov499, then ov501.
    for (int k = 0; k < 500; ++k, ++i)
      overlays.push_back({{"id", "ov" + std::to_string(i)},
                          {"type", "minuteur"},
                          {"nom", "Minuteur du live numéro " + std::to_string(i)},
                          {"config", {{"couleur", "#ff5bd6"}, {"duree", 180.0}, {"texte", "Fin du défi dans {temps}"}}},
                          {"etat", {{"valeurs", {{"valeur", i * 1.5}}}, {"minuteurs", Json::object()}}},
                          {"cree", 1'750'000'000'000LL + i}});
  }
  return overlays;
}

void BM_EcrireJSON5Mo(benchmark::State& state) {
  std::string dossier = dossierBench("ecrire");
  Json arbre = arbreDe5Mo();
  // Length of the indented text, computed once outside the timing; the byte rate is based on it.
  size_t taille = encoderIndente(arbre).size();
  for (auto _ : state) {
    auto e = ecrireJSON(dossier + "/overlays.json", arbre);
    if (e) state.SkipWithError(e->message.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * taille));
  state.counters["octets"] = static_cast<double>(taille);
}
BENCHMARK(BM_EcrireJSON5Mo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kyv
