// Les overlays du vrai serveur : création par l'API, commande jusqu'au
// WebSocket de la page et au flux de l'application, réaction "overlay" d'une
// règle, minuteur qui finit et déclenche une règle, écran poussé à sa page.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/e2e.h"

namespace kyv::test {
namespace {

// r1 ajoute 5 au score de ov1 ; r2 répond à la fin d'un minuteur de ov1.
const char* const scenes = R"([
 {"id": "s1", "nom": "Scène", "regles": [
   {"id": "r1", "nom": "Ajout", "actif": true, "declencheur": {"type": "manuel"},
    "reactions": [{"type": "overlay", "overlay": "ov1", "op": "valeur.ajouter", "cle": "score",
                   "params": {"valeur": 5}}]},
   {"id": "r2", "nom": "Fin du minuteur", "actif": true, "declencheur": {"type": "minuteur", "overlay": "ov1"},
    "reactions": [{"type": "overlay", "overlay": "ov1", "op": "valeur.definir", "cle": "fini",
                   "params": {"valeur": 1}}]}
 ]}
])";

class E2EOverlays : public ServeurE2E {
 protected:
  E2EOverlays() : ServeurE2E(lancement()) {}

  // Adds to the files of the base launch instead of replacing them. The rules in `scenes` aim at
  // ov1, which neither file added here creates.
  static LancementKYV lancement() {
    LancementKYV l = ServeurE2E::lancement();
    l.fichiers.push_back({"scenes.json", scenes});
    l.fichiers.push_back({"reglages.json", R"({"sceneActive": "s1"})"});
    return l;
  }

  EntetesHTTP page() const {
    return {{"Host", serveur.hote()}, {"X-KYV-Jeton", serveur.jeton()}, {"Content-Type", "application/json"}};
  }
  ReponseHTTP api(const std::string& methode, const std::string& cible, const std::string& corps = {}) {
    return requeteHTTP(port(), methode, cible, page(), corps);
  }

  // Le flux de l'application, après son "etat" de départ.
  void ouvrirFluxApp(ConnexionHTTP& c) {
    // Call this before the action under test, so that its messages arrive on an open stream.
    // ASSERT_ macros need a void function, and a failure leaves only this helper, not the calling
    // test.
    ASSERT_TRUE(c.envoyerRequete("GET", "/api/flux", page()));
    ASSERT_EQ(c.lireEntetes().statut, 200);
    // The retry line and the first data event are consumed here, so later reads begin with what
    // the test causes.
    EXPECT_EQ(c.lireEvenementSSE(), "retry: 1500");
    ASSERT_TRUE(donneesSSE(c.lireEvenementSSE()).has_value());
  }
  // Le WebSocket de ov1, après son état de départ.
  void ouvrirWS(ConnexionHTTP& c) {
    ASSERT_EQ(c.poigneeWS("/o/ov1/ws").statut, 101);
    // Reads the starting state away; otherwise a later wait for "etat" could return it in place of
    // the changed one.
    ASSERT_EQ(c.lireTrameWS().code, wsTexte);
  }

  // Le prochain message SSE de ce type (les autres sont passés) ; rien au délai.
  static std::optional<Json> attendreSSE(ConnexionHTTP& c, const std::string& type) {
    // Messages of other types are read and lost, so successive waits on one connection must follow
    // the order of arrival. The limit of 100 keeps a busy stream from holding the test forever.
    for (int i = 0; i < 100; ++i) {
      auto ev = c.lireEvenementSSE();
      if (!ev) return std::nullopt;
      auto m = donneesSSE(ev);
      if (m && (*m)["t"] == type) return *m;
    }
    return std::nullopt;
  }
  static std::optional<Json> attendreWS(ConnexionHTTP& c, const std::string& type) {
    for (int i = 0; i < 100; ++i) {
      TrameWS t = c.lireTrameWS();
      // Anything but a text frame ends the wait, unlike a text message of another type, which is
      // passed over.
      if (t.code != wsTexte) return std::nullopt;
      auto m = decoder(t.donnees);
      if (m && (*m)["t"] == type) return *m;
    }
    return std::nullopt;
  }
};

TEST_F(E2EOverlays, Creation) {
  ReponseHTTP r = api("POST", "/api/overlays", "{}");
  EXPECT_EQ(r.statut, 400);
  EXPECT_EQ(decoder(r.corps), (Json{{"erreur", "type d'overlay manquant"}}));

  r = api("POST", "/api/overlays", R"({"type":"minuteur"})");
  ASSERT_EQ(r.statut, 200) << r.corps;
  Json o = Json::parse(r.corps);
  EXPECT_EQ(o["config"], Json::object());
  EXPECT_EQ(o["etat"], (Json{{"valeurs", Json::object()}, {"minuteurs", Json::object()}}));

  Json liste = Json::parse(api("GET", "/api/overlays").corps);
  // Two overlays, ov1 and the new one: the request refused with 400 added nothing.
  ASSERT_EQ(liste["overlays"].size(), 2u);
  EXPECT_EQ(liste["overlays"][1], o);
  EXPECT_EQ(liste["adresses"]["port"], port());
}

TEST_F(E2EOverlays, UneCommandeSimulerVaALaPageEtALApplication) {
  // Both connections are open before the command is sent, since the test checks what each one
  // receives from it.
  ConnexionHTTP ws(port());
  ouvrirWS(ws);
  ConnexionHTTP app(port());
  ouvrirFluxApp(app);

  ReponseHTTP r = api("POST", "/api/overlays/ov1/commande",
                      R"({"action":"simuler","params":{"texte":"{pseudo} !","n":2}})");
  ASSERT_EQ(r.statut, 200) << r.corps;

  auto m = attendreWS(ws, "commande");
  ASSERT_TRUE(m);
  const Json& d = (*m)["d"];
  EXPECT_EQ(d["action"], "simuler");
  // {pseudo} is replaced by the name of the simulated user, while the number 2 goes through
  // unchanged.
  EXPECT_EQ(d["params"], (Json{{"texte", "QVN Studio Test !"}, {"n", 2}}));
  EXPECT_EQ(d["fois"], 1);
  EXPECT_EQ(d["evt"]["type"], "manual");
  EXPECT_EQ(d["evt"]["user"]["id"], "test-kyv");
  // The command carried an action and no op, so the page's message must not contain these keys,
  // even empty.
  EXPECT_FALSE(d.contains("op"));
  EXPECT_FALSE(d.contains("cle"));
  // Rien n'a changé : aucun état ne suit.
  EXPECT_TRUE(ws.muettePendant(300));

  auto o = attendreSSE(app, "overlay");
  ASSERT_TRUE(o);
  // The application is told only which overlay and which action; the exact comparison fails if
  // params or evt were added.
  EXPECT_EQ((*o)["d"], (Json{{"id", "ov1"}, {"action", "simuler"}}));
}

TEST_F(E2EOverlays, UneRegleChangeLaValeurPuisJournaliseLOverlaySupprime) {
  ConnexionHTTP ws(port());
  ouvrirWS(ws);
  ConnexionHTTP app(port());
  ouvrirFluxApp(app);

  ASSERT_EQ(api("POST", "/api/regles/r1/lancer").statut, 200);
  auto etat = attendreWS(ws, "etat");
  ASSERT_TRUE(etat);
  // r1 adds 5, so 17 means that the score of ov1 stood at 12.
  EXPECT_EQ((*etat)["d"]["valeurs"]["score"], 17);
  auto entree = attendreSSE(app, "reaction");
  ASSERT_TRUE(entree);
  EXPECT_EQ((*entree)["d"]["type"], "overlay");
  EXPECT_EQ((*entree)["d"]["ok"], true);

  ASSERT_EQ(api("DELETE", "/api/overlays/ov1").statut, 200);
  EXPECT_TRUE(attendreWS(ws, "supprime"));
  // Launching the rule still answers 200 once its overlay is gone. The failure shows only in the
  // reaction entry, with ok false and a message.
  ASSERT_EQ(api("POST", "/api/regles/r1/lancer").statut, 200);
  entree = attendreSSE(app, "reaction");
  ASSERT_TRUE(entree);
  EXPECT_EQ((*entree)["d"]["ok"], false);
  EXPECT_EQ((*entree)["d"]["message"], "cet overlay n'existe plus");
}

TEST_F(E2EOverlays, UnMinuteurFinitEtDeclencheUneRegle) {
  ConnexionHTTP app(port());
  ouvrirFluxApp(app);
  // Setting and starting are two commands: the first gives m1 its one second, the second makes it
  // run. The wait below therefore lasts about a real second.
  ASSERT_EQ(api("POST", "/api/overlays/ov1/commande",
                R"({"op":"minuteur.definir","cle":"m1","params":{"secondes":1}})")
                .statut,
            200);
  ASSERT_EQ(api("POST", "/api/overlays/ov1/commande", R"({"op":"minuteur.lancer","cle":"m1"})").statut, 200);

  auto evt = attendreSSE(app, "evt");
  // Passes over up to ten events of other types; an empty result stops the loop at once and is
  // caught by the ASSERT that follows.
  for (int i = 0; evt && (*evt)["d"]["type"] != "minuteur" && i < 10; ++i) evt = attendreSSE(app, "evt");
  ASSERT_TRUE(evt);
  EXPECT_EQ((*evt)["d"]["type"], "minuteur");
  EXPECT_EQ((*evt)["d"]["live"], (Json{{"overlay", "ov1"}, {"cle", "m1"}, {"nom", "Compteur"}}));
  // Waited for after the event on the same stream, because the rule r2 reacts to that event.
  auto entree = attendreSSE(app, "reaction");
  ASSERT_TRUE(entree);
  EXPECT_EQ((*entree)["d"]["regle"], "Fin du minuteur");
  EXPECT_EQ((*entree)["d"]["ok"], true);

  Json o = Json::parse(api("GET", "/api/overlays/ov1").corps);
  // A finished timer stays in the state, stopped and at zero, instead of being removed. The value
  // "fini" is the trace of r2, read only after its reaction was reported ok.
  EXPECT_EQ(o["etat"]["minuteurs"]["m1"], (Json{{"fin", 0}, {"restant", 0}, {"marche", false}}));
  EXPECT_EQ(o["etat"]["valeurs"]["fini"], 1);
}

TEST_F(E2EOverlays, UnEcranModifieVaASaPage) {
  ReponseHTTP r = api("POST", "/api/ecrans", R"({"l":0,"h":500})");
  ASSERT_EQ(r.statut, 200) << r.corps;
  std::string id = Json::parse(r.corps)["id"];
  ConnexionHTTP sse(port());
  // The screen's page opens its stream without the token header that the API calls of this class
  // send.
  ASSERT_TRUE(sse.envoyerRequete("GET", "/o/ecran:" + id + "/flux"));
  ASSERT_EQ(sse.lireEntetes().statut, 200);
  EXPECT_EQ(sse.lireEvenementSSE(), "retry: 1500");

  ASSERT_EQ(api("PUT", "/api/ecrans/" + id, R"({"nom":"Jeu","l":1920,"h":0})").statut, 200);
  auto m = attendreSSE(sse, "ecran");
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["d"]["nom"], "Jeu");
  // A size with a zero side is not kept as sent: 1920 by 0 comes out as 1080 by 1920.
  EXPECT_EQ((*m)["d"]["l"], 1080);
  EXPECT_EQ((*m)["d"]["h"], 1920);
}

}  // namespace
}  // namespace kyv::test
