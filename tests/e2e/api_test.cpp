// L'API du vrai serveur vue par la page de l'application : événements simulés
// jusqu'au flux de l'application, réglages et leurs mots de passe.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "e2e/e2e.h"

namespace kyv::test {
namespace {

// Plays the application page against a running server: each test posts to an /api route with the
// page's headers, then checks the reply, the event stream or the files left on disk. Stream tests
// open /api/flux before posting, so the reader is already connected when the simulated event goes
// out. E2EAPI runs on the default launch, while E2EValeursExtremes starts from a scene file
// holding its own rules. Loops that wait for an effect skip unrelated messages and stop at a bound
// or when the stream yields nothing more.
class E2EAPI : public ServeurE2E {
 protected:
  EntetesHTTP page() const { return {{"Host", "127.0.0.1:" + p()}, {"X-KYV-Jeton", serveur.jeton()}}; }
  ReponseHTTP poster(const std::string& cible, const std::string& corps) {
    EntetesHTTP e = page();
    e.push_back({"Content-Type", "application/json"});
    return requeteHTTP(port(), "POST", cible, e, corps);
  }
};

TEST_F(E2EAPI, UnCadeauSimuleArriveSurLeFluxDeLApplication) {
  ConnexionHTTP flux(port());
  ASSERT_TRUE(flux.envoyerRequete("GET", "/api/flux", page()));
  ASSERT_EQ(flux.lireEntetes().statut, 200);
  // The server opens the stream with the SSE reconnection delay, 1500 ms, then a state message.
  // Reading both here leaves the loop below only what follows them.
  EXPECT_EQ(flux.lireEvenementSSE(), "retry: 1500");
  auto etat = flux.lireEvenementSSE();
  ASSERT_TRUE(etat && etat->find("\"t\":\"etat\"") != std::string::npos);

  // Only the name is given: the count of 1 and the user test-kyv checked below are filled in by
  // the server.
  ReponseHTTP r = poster("/api/simuler", R"({"type":"gift","gift":{"name":"Rose"}})");
  ASSERT_EQ(r.statut, 200) << r.corps;
  Json rep = Json::parse(r.corps);
  // Le "donnees" de la boucle peut passer avant : on cherche l'"evt".
  for (int i = 0; i < 5; ++i) {
    auto ev = flux.lireEvenementSSE();
    ASSERT_TRUE(ev);
    // substr(6) drops the six characters of "data: ", leaving the JSON text.
    Json m = Json::parse(ev->substr(6));
    if (m["t"] != "evt") continue;
    // The id returned to the poster must be the one on the stream, which ties this message to this
    // request.
    EXPECT_EQ(m["d"]["id"], rep["id"]);
    EXPECT_EQ(m["d"]["test"], true);
    EXPECT_EQ(m["d"]["gift"]["name"], "Rose");
    EXPECT_EQ(m["d"]["gift"]["count"], 1);
    EXPECT_EQ(m["d"]["user"]["id"], "test-kyv");
    return;
  }
  FAIL() << "aucun evt reçu";
}

TEST_F(E2EAPI, UnChatSimuleArriveRogne) {
  ConnexionHTTP flux(port());
  ASSERT_TRUE(flux.envoyerRequete("GET", "/api/flux", page()));
  ASSERT_EQ(flux.lireEntetes().statut, 200);
  ASSERT_EQ(poster("/api/simuler", R"({"type":"chat","comment":"  salut  "})").statut, 200);
  for (int i = 0; i < 5; ++i) {
    // The delay and state messages were not read beforehand here, so they use up two of the five
    // tries.
    auto m = donneesSSE(flux.lireEvenementSSE());
    if (!m || (*m)["t"] != "evt") continue;
    EXPECT_EQ((*m)["d"]["comment"], "salut");
    return;
  }
  FAIL() << "aucun evt reçu";
}

TEST_F(E2EAPI, ReglagesAllerRetourSansMotDePasseEnClair) {
  ReponseHTTP r = poster("/api/reglages", R"({"plugins":{"rcon":{"motdepasse":"mdp-rcon-42","port":25580}}})");
  ASSERT_EQ(r.statut, 200) << r.corps;
  Json rep = Json::parse(r.corps);
  EXPECT_EQ(rep["plugins"]["rcon"]["port"], 25580);
  EXPECT_EQ(rep["plugins"]["rcon"]["motdepasseEnregistre"], true);
  // Passes whether the field is missing or empty; the page learns that a password exists only
  // through motdepasseEnregistre.
  EXPECT_EQ(rep["plugins"]["rcon"].value("motdepasse", ""), "");

  Json relu = Json::parse(requeteHTTP(port(), "GET", "/api/reglages", page()).corps);
  EXPECT_EQ(relu["plugins"]["rcon"]["port"], 25580);

  // Écrit 400 ms après le changement ; on attend le fichier, le mot de passe n'y est pas.
  std::optional<std::string> contenu;
  // At most 100 waits of 50 ms, about 5 s. Looking for the new port, not just for the file, avoids
  // stopping on content written before the change.
  for (int i = 0; i < 100; ++i) {
    contenu = serveur.fichier("reglages.json");
    if (contenu && contenu->find("25580") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(contenu && contenu->find("25580") != std::string::npos);
  // Means something only because the port was found first: this content does include the posted
  // change.
  EXPECT_EQ(contenu->find("mdp-rcon-42"), std::string::npos);
  auto secret = serveur.fichier("secret-rcon.dat");
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->find("mdp-rcon-42"), std::string::npos);  // chiffré
}

// 100 000 objets imbriqués dans un corps : illisible pour la route, comme tout
// corps illisible, et le serveur reste debout.
TEST_F(E2EAPI, CorpsTropProfondRefuseEtServeurDebout) {
  std::string profond;
  // Every opening brace gets its closing one around the value 1, so the text is well-formed JSON
  // and depth alone can cause the refusal.
  for (int i = 0; i < 100'000; ++i) profond += "{\"a\":";
  profond += "1" + std::string(100'000, '}');
  struct Cas {
    const char* cible;
    std::string corps;
    const char* erreur;
  } cas[] = {
      {"/api/reglages", profond, "réglages illisibles"},
      {"/api/simuler", R"({"type":"emote","emote":)" + profond + "}", "événement illisible"},
      {"/api/simuler", R"({"type":"levelup","levelup":)" + profond + "}", "événement illisible"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cible);
    ReponseHTTP r = poster(c.cible, c.corps);
    EXPECT_EQ(r.statut, 400);
    EXPECT_NE(r.corps.find(c.erreur), std::string::npos) << r.corps;
    // Pinging after each case shows which body brought the server down, if one did.
    EXPECT_EQ(get("/api/ping").statut, 200);
  }
  EXPECT_EQ(poster("/api/simuler", R"({"type":"chat","comment":"encore là"})").statut, 200);
}

// Des règles à compteurs (points, unités, likes à paliers) et des événements
// simulés aux valeurs extrêmes : les compteurs saturent, les règles se
// déclenchent, et le serveur de test (UBSan) reste debout.
class E2EValeursExtremes : public ServeurE2E {
 protected:
  E2EValeursExtremes() : ServeurE2E(avecRegles()) {}
  // Static because it runs to build the base class argument, before the fixture itself exists.
  static LancementKYV avecRegles() {
    LancementKYV l;
    l.fichiers = {{"scenes.json", R"([{"id": "s1", "nom": "Compteurs", "toujours": true, "regles": [
      {"id": "points", "actif": true, "declencheur": {"type": "gift", "quantite": "points", "palier": 10},
       "reactions": [{"type": "points", "valeur": 5}]},
      {"id": "unites", "actif": true, "declencheur": {"type": "gift", "quantite": "palier", "palier": 5},
       "reactions": [{"type": "points", "valeur": 5}]},
      {"id": "likes", "actif": true, "declencheur": {"type": "like", "palier": 100},
       "reactions": [{"type": "points", "valeur": 5}]}]}])"}};
    return l;
  }
  EntetesHTTP page() const { return {{"Host", "127.0.0.1:" + p()}, {"X-KYV-Jeton", serveur.jeton()}}; }
};

TEST_F(E2EValeursExtremes, CompteursSaturesServeurDebout) {
  ConnexionHTTP flux(port());
  ASSERT_TRUE(flux.envoyerRequete("GET", "/api/flux", page()));
  ASSERT_EQ(flux.lireEntetes().statut, 200);
  // The largest int64_t: adding two such values, or multiplying coins by count, no longer fits in
  // 64 bits.
  const std::string max = std::to_string(std::numeric_limits<int64_t>::max());
  const std::string don =
      R"({"type":"gift","gift":{"id":5655,"name":"Rose","coins":)" + max + ",\"count\":" + max + "}}";
  const std::string like = R"({"type":"like","likes":{"count":)" + max + ",\"total\":" + max + "}}";
  // Each body goes twice, so the second one lands on counters the first has already pushed up.
  for (const std::string& corps : {don, don, like, like}) {
    EntetesHTTP e = page();
    e.push_back({"Content-Type", "application/json"});
    EXPECT_EQ(requeteHTTP(port(), "POST", "/api/simuler", e, corps).statut, 200) << corps;
  }
  // Chaque règle part au premier événement de son type.
  std::set<std::string> parties;
  // The set ignores repeats of a rule, so the loop ends on three distinct ids or when the stream
  // gives nothing more.
  while (parties.size() < 3) {
    auto ev = flux.lireEvenementSSE();
    if (!ev) break;
    auto m = donneesSSE(ev);
    // A reaction without regleId would insert an empty string and make the comparison below fail.
    if (m && (*m)["t"] == "reaction") parties.insert((*m)["d"].value("regleId", ""));
  }
  EXPECT_EQ(parties, (std::set<std::string>{"points", "unites", "likes"}));
  EXPECT_EQ(get("/api/ping").statut, 200);
}

}  // namespace
}  // namespace kyv::test
