// Clés de nom et étiquettes de catégorie des cadeaux.
#include <gtest/gtest.h>

#include "aides/fixture_json.h"
#include "tiktok/categories_cadeaux.h"
#include "tiktok/cle_nom.h"

namespace kyv {
namespace {

// Table partagée avec la copie des pages (web/overlay/lib/cles.js).
TEST(CleNom, Table) {
  const auto table = lireJSONTest(KYV_SOURCES "/tests/fixtures/cles-texte.json").at("cleNom");
  ASSERT_GT(table.size(), 10u);
  for (const auto& cas : table)
    EXPECT_EQ(cleNom(cas[0].get<std::string>()), cas[1].get<std::string>()) << cas[0];
  EXPECT_EQ(cleNom("Ro\xffse"), "rose");  // octet invalide ignoré (impossible en JSON)
}

TEST(CategoriesCadeau, Table) {
  using V = std::vector<std::string>;
  struct Cas {
    const char *nom, *en, *ev;
    int64_t coins;
    V tags;
  } table[] = {
      {"GG", "GG", "", 1, {"arena", "gaming", "legende"}},
      {"GG", "GG", "", 2, {"gaming"}},
      {"Phénix", "Phoenix", "", 0, {"legende"}},
      {"Phénix", "Phoenix", "", 30, {}},
      {"Truc", "Thing", " gaming arena ", 999, {"arena", "gaming"}},
      {"Manette", "Gamepad", "", 10, {"arena", "gaming"}},
      {"Manette", "", "", 11, {"gaming"}},
      {"Pistolet à eau", "", "", 0, {"arena"}},
      {"Console de jeu", "Gaming Console", "Gaming Arena", 15000, {"arena", "gaming"}},
      {"Christmas Gaming Console", "", "", 15000, {"gaming", "noel"}},
      // \b reste la frontière de mot ASCII : « é » n'est pas une lettre de mot.
      {"Ggé", "", "", 0, {"gaming"}},
      {"Gamers", "", "", 0, {"gaming"}},
      {"Gamepads", "", "", 0, {}},
      {"Fest", "", "", 0, {"fest"}},
      {"Festival", "", "", 0, {}},
      {"Rose", "Rose", "LIVE Fest 2026", 0, {"fest"}},
      {"Citrouille", "Pumpkin", "Halloween", 0, {"halloween"}},
      {"FANTÔME", "", "", 0, {"halloween"}},  // la casse des lettres accentuées se replie
      {"Bat signal", "", "", 0, {"halloween"}},
      {"Batman", "", "", 0, {}},
      {"NOËL", "", "", 0, {"noel"}},
      {"Noël \xff", "", "", 0, {"noel"}},  // un octet cassé n'empêche pas la recherche
      {"Bonhomme", "Snowman", "Noël", 0, {"noel"}},
      {"Lanterne", "Lantern", "Ramadan", 0, {"ramadan"}},
      {"Eid Moubarak", "", "", 0, {"ramadan"}},
      {"Cupidon", "", "", 0, {"valentin"}},
      {"Lapin de PÂQUES", "", "", 0, {"paques"}},
      {"Gâteau", "Happy Birthday", "", 0, {"anniversaire"}},
      {"Nouvel An", "", "", 0, {"nouvelan"}},
      {"Rose", "Rose", "", 1, {}},
      {"", "", "", 0, {}},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(std::string(cas.nom) + " / " + cas.en + " / " + cas.ev);
    EXPECT_EQ(categoriesCadeau(cas.nom, cas.en, cas.ev, cas.coins), cas.tags);
  }
}

}  // namespace
}  // namespace kyv
