// Les jeux d'overlay sur le vrai serveur : /api/battle, une battle menée par
// des événements simulés jusqu'à son événement de fin, un casse-structure qui
// bouge sous des cadeaux simulés, une planche remise sur sa règle.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/e2e.h"

namespace kyv::test {
namespace {

// Drives the overlay games through the HTTP API of a running server and checks what comes back on
// three paths: the JSON answer, the server-sent event stream and an overlay's WebSocket. The
// fixture starts the server on the overlays, scenes and settings given here; its helpers open a
// stream, read past the opening messages and wait for a message of one type. Each test opens its
// stream before the action whose message it waits for, so that message can't go by unseen.
const char* const overlays = R"([
 {"id": "c1", "type": "casse-structure", "nom": "Coffre", "config": {"solidite": 100}},
 {"id": "p1", "type": "planche-cadeaux", "nom": "Planche", "skin": "bois",
  "config": {"blocs": [{"cases": [{"regle": "r1", "cadeau": {"id": 5655, "nom": "Rose"}}]}]}}
])";

// The id r1 ties the two documents together: the cell of p1 names it as its regle, and both start
// on gift 5655. Changing r1 alone then shows whether the cell follows.
const char* const scenes = R"([
 {"id": "s1", "nom": "Scène", "regles": [
   {"id": "r1", "nom": "Rose", "actif": true, "declencheur": {"type": "gift", "cadeaux": [{"id": 5655, "nom": "Rose"}]},
    "reactions": []}
 ]}
])";

class E2EJeuxOverlays : public ServeurE2E {
 protected:
  E2EJeuxOverlays() : ServeurE2E(lancement()) {}

  static LancementKYV lancement() {
    LancementKYV l;
    l.fichiers = {
        {"overlays.json", overlays}, {"scenes.json", scenes}, {"reglages.json", R"({"sceneActive": "s1"})"}};
    return l;
  }
  EntetesHTTP page() const {
    return {{"Host", serveur.hote()}, {"X-KYV-Jeton", serveur.jeton()}, {"Content-Type", "application/json"}};
  }
  ReponseHTTP api(const std::string& methode, const std::string& cible, const std::string& corps = {}) {
    return requeteHTTP(port(), methode, cible, page(), corps);
  }
  // Consumes the retry line and the first data event, so the caller's next read starts after them.
  // An ASSERT that fails here ends this helper, not the calling test.
  void ouvrirFluxApp(ConnexionHTTP& c) {
    ASSERT_TRUE(c.envoyerRequete("GET", "/api/flux", page()));
    ASSERT_EQ(c.lireEntetes().statut, 200);
    EXPECT_EQ(c.lireEvenementSSE(), "retry: 1500");
    ASSERT_TRUE(donneesSSE(c.lireEvenementSSE()).has_value());
  }
  void ouvrirWS(ConnexionHTTP& c, const std::string& id) {
    ASSERT_EQ(c.poigneeWS("/o/" + id + "/ws").statut, 101);
    ASSERT_EQ(c.lireTrameWS().code, wsTexte);
  }
  // Passes over messages of other types and gives up after 100 reads, or at the first frame that
  // isn't text.
  static std::optional<Json> attendreWS(ConnexionHTTP& c, const std::string& type) {
    for (int i = 0; i < 100; ++i) {
      TrameWS t = c.lireTrameWS();
      if (t.code != wsTexte) return std::nullopt;
      auto m = decoder(t.donnees);
      if (m && (*m)["t"] == type) return *m;
    }
    return std::nullopt;
  }
  void simuler(const std::string& corps) { ASSERT_EQ(api("POST", "/api/simuler", corps).statut, 200); }
};

TEST_F(E2EJeuxOverlays, BattleParLAPIJusquASonEvenementDeFin) {
  // Des points sans équipe ni spectateur : rien ne change, la vue publique répond.
  ReponseHTTP r = api("POST", "/api/battle", R"({"action":"points","valeur":5})");
  ASSERT_EQ(r.statut, 200) << r.corps;
  Json vue = Json::parse(r.corps);
  EXPECT_EQ(vue["etat"], "attente");
  ASSERT_EQ(vue["equipes"].size(), 2u);
  EXPECT_EQ(vue["equipes"][0]["points"], 0);
  EXPECT_EQ(vue["equipes"][1]["points"], 0);
  EXPECT_EQ(Json::parse(api("GET", "/api/battle").corps), vue);

  ConnexionHTTP app(port());
  ouvrirFluxApp(app);
  // The chat word puts the simulated viewer in team rose, at index 1. It comes before the gift so
  // that 4 coins times 3 count as 12 points for that team.
  simuler(R"({"type":"chat","comment":"rose"})");
  // The battle lasts one second, so the en-cours state below has to be read before it runs out.
  ASSERT_EQ(api("POST", "/api/battle", R"({"action":"lancer","secondes":1})").statut, 200);
  simuler(R"({"type":"gift","gift":{"id":7,"name":"Lion","coins":4,"count":3}})");
  vue = Json::parse(api("GET", "/api/battle").corps);
  EXPECT_EQ(vue["etat"], "en-cours");
  EXPECT_EQ(vue["equipes"][1]["points"], 12);
  EXPECT_EQ(vue["equipes"][1]["membres"], 1);
  EXPECT_EQ(vue["mvp"]["id"], "test-kyv");

  std::optional<Json> fin;
  for (int i = 0; i < 50 && !fin; ++i) {
    auto ev = donneesSSE(app.lireEvenementSSE());
    if (ev && (*ev)["t"] == "evt" && (*ev)["d"]["type"] == "battle" && (*ev)["d"]["battle"]["etat"] == "fin")
      fin = (*ev)["d"]["battle"];
  }
  ASSERT_TRUE(fin);
  EXPECT_EQ((*fin)["source"], "kyv");
  EXPECT_EQ((*fin)["gagnant"], "rose");
  EXPECT_EQ(Json::parse(api("GET", "/api/battle").corps)["etat"], "fini");
}

TEST_F(E2EJeuxOverlays, CadeauxSimulesFrappentLeCasse) {
  ConnexionHTTP ws(port());
  ouvrirWS(ws, "c1");
  simuler(R"({"type":"gift","gift":{"id":7,"name":"Lion","coins":30,"count":2}})");
  auto etat = attendreWS(ws, "etat");
  ASSERT_TRUE(etat);
  EXPECT_EQ((*etat)["d"]["valeurs"]["degats"], 60);
  EXPECT_EQ((*etat)["d"]["frappeurs"][0]["user"]["id"], "test-kyv");
  // The damage stands at 60 of a solidity of 100; 50 more makes 110, which breaks the chest. The
  // count restarts at 0: the extra 10 isn't carried over.
  simuler(R"({"type":"gift","gift":{"id":7,"name":"Lion","coins":50,"count":1}})");
  etat = attendreWS(ws, "etat");
  ASSERT_TRUE(etat);
  EXPECT_EQ((*etat)["d"]["valeurs"]["casses"], 1);
  EXPECT_EQ((*etat)["d"]["valeurs"]["degats"], 0);
}

TEST_F(E2EJeuxOverlays, UnChangementDeSceneRemetLaCaseSurLeCadeauDeSaRegle) {
  ConnexionHTTP ws(port());
  ouvrirWS(ws, "p1");
  ReponseHTTP r =
      api("PUT", "/api/regles/r1",
          R"({"nom":"Lion","actif":true,"declencheur":{"type":"gift","cadeaux":[{"id":7,"nom":"Lion"}]},
                          "reactions":[]})");
  ASSERT_EQ(r.statut, 200) << r.corps;
  auto config = attendreWS(ws, "config");
  ASSERT_TRUE(config);
  EXPECT_EQ((*config)["type"], "planche-cadeaux");
  EXPECT_EQ((*config)["d"]["blocs"][0]["cases"][0]["cadeau"]["nom"], "Lion");
  // The WebSocket message shows what the page receives; this read shows that the overlay held by
  // the server changed too.
  Json o = Json::parse(api("GET", "/api/overlays/p1").corps);
  EXPECT_EQ(o["config"]["blocs"][0]["cases"][0]["cadeau"]["id"], 7);
}

}  // namespace
}  // namespace kyv::test
