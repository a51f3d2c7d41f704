// Une collection de cartes dans le vrai serveur : des cadeaux simulés font
// avancer la chaîne jusqu'à la page de l'overlay, et la carte gagnée est dans
// son classeur après l'arrêt demandé.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/fichiers.h"
#include "e2e/e2e.h"

namespace kyv::test {
namespace {

const char* const overlayCartes = R"([
 {"id": "cc", "type": "collection-cartes", "nom": "Cartes",
  "config": {"report": true, "etapes": [
    {"titre": "Rose", "quoi": "cadeaux", "objectif": 2, "image": "rose.png"},
    {"titre": "Lion", "quoi": "cadeaux", "objectif": 4}]}}
])";

class E2ECollections : public ServeurE2E {
 protected:
  E2ECollections() : ServeurE2E(lancement()) {}
  static LancementKYV lancement() {
    LancementKYV l;
    l.fichiers = {{"overlays.json", overlayCartes}};
    return l;
  }
  ReponseHTTP api(const std::string& methode, const std::string& cible, const std::string& corps = {}) {
    return requeteHTTP(
        port(), methode, cible,
        {{"Host", serveur.hote()}, {"X-KYV-Jeton", serveur.jeton()}, {"Content-Type", "application/json"}},
        corps);
  }
};

TEST_F(E2ECollections, DesCadeauxSimulesDonnentUneCarteGardeeALArret) {
  ConnexionHTTP ws(port());
  ASSERT_EQ(ws.poigneeWS("/o/cc/ws").statut, 101);
  ASSERT_EQ(ws.lireTrameWS().code, wsTexte);  // l'état de départ

  ReponseHTTP r = api("POST", "/api/simuler", R"({"type":"gift","gift":{"name":"Rose","count":3}})");
  ASSERT_EQ(r.statut, 200) << r.corps;

  std::optional<Json> etat;
  for (int i = 0; i < 20 && !etat; ++i) {
    TrameWS t = ws.lireTrameWS();
    ASSERT_EQ(t.code, wsTexte);
    auto m = decoder(t.donnees);
    if (m && (*m)["t"] == "etat") etat = (*m)["d"];
  }
  ASSERT_TRUE(etat);
  EXPECT_EQ((*etat)["valeurs"]["etape"], 1);
  EXPECT_EQ((*etat)["valeurs"]["compte"], 1);
  EXPECT_EQ((*etat)["barre"], (Json::array({0})));  // le surplus dans la barre de l'étape suivante
  ASSERT_EQ((*etat)["paliers"].size(), 1u);
  const Json& p = (*etat)["paliers"][0];
  EXPECT_EQ(p["nom"], "Rose");
  EXPECT_EQ(p["nbPossesseurs"], 1);
  EXPECT_EQ(p["possesseurs"][0]["id"], "test-kyv");

  api("POST", "/api/quitter");
  ASSERT_EQ(serveur.attendreFin(), 0);
  auto f = serveur.fichier("collections/cc.json");
  ASSERT_TRUE(f) << serveur.journal();
  auto c = decoder(*f);
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["gens"]["test-kyv"]["cartes"]["rose"]["img"], "rose.png");
  EXPECT_EQ((*c)["gens"]["test-kyv"]["cartes"]["rose"]["n"], 1);
}

}  // namespace
}  // namespace kyv::test
