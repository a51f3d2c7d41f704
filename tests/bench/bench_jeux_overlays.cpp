// traiter avec les jeux d'overlay en marche : une battle lancée, 2 casse-structure
// et 2 nexus parmi 50 overlays ; à lire à côté de BM_TraiterVers50Abonnes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <shared_mutex>

#include "app/systeme.h"
#include "app/traiter.h"

namespace kyv {
namespace {

// state.range(0) : spectateurs distincts qui tournent (1 : le même que BM_TraiterVers50Abonnes ;
// 500 : des classements pleins, 60 et 120 entrées, poussés à chaque cadeau).
// state.range(1) : 1 quand des pages sont ouvertes sur les quatre overlays de jeu
// (chaque cadeau y pose une marque ; l'état entier est lu et encodé par le fil du
// flux qui la prend, hors de traiter et de ce banc), 0 quand elles montrent d'autres overlays.
void BM_TraiterAvecJeuxOverlays(benchmark::State& state) {
  const int64_t spectateurs = state.range(0);
  const int premierePage = state.range(1) ? 0 : 4;
  auto dossier = std::filesystem::temp_directory_path() / "kyv-bench-jeux-overlays";
  std::filesystem::remove_all(dossier);
  std::filesystem::create_directories(dossier);
  Systeme sys(dossier.string());
  {
    std::unique_lock g(sys.magasin.mu);
    sys.magasin.reglages["battle"] =
        Json{{"equipes",
              {{{"id", "bleu"}, {"motCle", "bleu"}, {"cadeaux", Json::array()}},
               {{"id", "rose"}, {"motCle", "rose"}, {"cadeaux", Json::array({{{"id", 5655}}})}}}}};
    for (int i = 0; i < 50; ++i) {
      Overlay o;
      o.id = "ov" + std::to_string(i);
      o.type = i < 2 ? "casse-structure" : i < 4 ? "nexus-lol" : "compteur";
      if (i >= 2 && i < 4)
        o.config = {{"champions", {{{"cadeau", {{"id", 5655}}}, {"equipe", i == 2 ? "rouge" : "bleu"}}}}};
      sys.magasin.overlays.push_back(std::move(o));
    }
  }
  sys.battle.lancer(3600);
  std::vector<std::shared_ptr<Abonne>> pages;
  for (int i = 0; i < 50; ++i) {
    pages.push_back(std::make_shared<Abonne>(i == 0 ? "" : "ov" + std::to_string(premierePage + i % 7)));
    sys.hub.inscrire(pages.back());
  }
  int64_t n = 0;
  for (auto _ : state) {
    Evt e;
    e.type = "gift";
    e.user = Utilisateur{.id = std::to_string(7234567890123456789 + n % spectateurs),
                         .unique = "spectateur_du_live",
                         .nick = "Spectateur ✨",
                         .pic = "https://p16-sign.tiktokcdn.com/avatar/abc.webp"};
    e.gift = CadeauEvt{.id = 5655,
                       .name = "Rose",
                       .img = "https://p16.tiktokcdn.com/rose.png",
                       .coins = 1,
                       .count = 1,
                       .total = 3,
                       .streak = true,
                       .groupe = "g1"};
    traiter(sys, e);
    if (++n % 100 == 0)
      for (auto& p : pages)
        while (p->prendreMessage()) {
        }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraiterAvecJeuxOverlays)->Args({1, 1})->Args({500, 1})->Args({1, 0})->Args({500, 0});

}  // namespace
}  // namespace kyv
