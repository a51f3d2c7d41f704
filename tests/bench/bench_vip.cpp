// traiter des chats et arrivées avec 1 000 fiches VIP sur 20 jeux : d'un
// spectateur qui n'est pas VIP (aucune carte), puis d'un VIP (une carte à chaque fois).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/systeme.h"
#include "app/traiter.h"
#include "core/fichiers.h"

namespace kyv {
namespace {

// state.range(0) : 1 quand le spectateur est un VIP.
void BM_TraiterChatsAvecMilleVIP(benchmark::State& state) {
  auto dossier = std::filesystem::temp_directory_path() / "kyv-bench-vip";
  std::filesystem::remove_all(dossier);
  std::filesystem::create_directories(dossier / "donnees");
  Json vips = Json::array();
  for (int i = 0; i < 1000; ++i)
    vips.push_back(Json{{"id", "v" + std::to_string(i)},
                        {"jeu", "jeu" + std::to_string(i % 20)},
                        {"pseudo", "vip" + std::to_string(i / 20)},
                        {"nom", "VIP " + std::to_string(i)},
                        {"actif", true},
                        {"cree", i},
                        {"win", "c1"},
                        {"regles",
                         {{{"id", "l"},
                           {"actif", true},
                           {"cadeau", {{"id", 5655}, {"name", "Rose"}}},
                           {"action", "boom"}}}}});
  ecrireJSON((dossier / "donnees" / "vip.json").string(), Json{{"vips", vips}});
  Systeme sys(dossier.string());
  sys.charger();
  const bool vip = state.range(0) == 1;
  int64_t n = 0;
  for (auto _ : state) {
    Evt e;
    e.type = n % 2 ? "chat" : "join";
    e.comment = "salut";
    e.user = Utilisateur{
        .id = "7234567890123456789", .unique = vip ? "vip7" : "spectateur_du_live", .nick = "Spectateur ✨"};
    traiter(sys, e);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraiterChatsAvecMilleVIP)->Arg(0)->Arg(1);

}  // namespace
}  // namespace kyv
