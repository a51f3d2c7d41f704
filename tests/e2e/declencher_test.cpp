// Liens de déclenchement du vrai serveur : le bon jeton lance les réactions
// de la règle (leurs entrées de journal arrivent sur le flux de
// l'application) ; tout autre appel est refusé avant de rien lancer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e.h"

namespace kyv::test {
namespace {

const char* const jeton = "jabcdefghijkmnpqrstuvwxyz23";

// Une règle éteinte, sur un déclencheur que nul événement ne sert : le lien la lance quand même.
const char* const scenes = R"([
 {"id": "s1", "nom": "Scène", "regles": [
   {"id": "r1", "nom": "Bouton", "actif": false, "declencheur": {"type": "manuel"},
    "reactions": [{"type": "points", "valeur": 5}, {"type": "danse", "delai": 0.2}]}
 ]}
])";

class E2EDeclencher : public ServeurE2E {
 protected:
  E2EDeclencher() : ServeurE2E(lancement()) {}

  static LancementKYV lancement() {
    LancementKYV l;
    l.fichiers = {
        {"scenes.json", scenes},
        {"reglages.json", std::string(R"({"jetonEntrant": ")") + jeton + R"(", "sceneActive": "s1"})"}};
    return l;
  }

  // Les entrées "reaction" du flux de l'application, jusqu'à `n` ou au délai.
  std::vector<Json> reactions(ConnexionHTTP& c, size_t n) {
    std::vector<Json> r;
    while (r.size() < n) {
      auto ev = c.lireEvenementSSE();
      if (!ev) break;
      auto m = donneesSSE(ev);
      if (m && (*m)["t"] == "reaction") r.push_back((*m)["d"]);
    }
    return r;
  }
};

TEST_F(E2EDeclencher, LeBonJetonLanceLesReactions) {
  int port = serveur.port();
  ConnexionHTTP flux(port);
  ASSERT_TRUE(flux.envoyerRequete("GET", "/api/flux", {{"X-KYV-Jeton", serveur.jeton()}}));
  ASSERT_EQ(flux.lireEntetes().statut, 200);

  ReponseHTTP r = requeteHTTP(port, "GET", std::string("/declencher/r1/") + jeton);
  ASSERT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(decoder(r.corps), (Json{{"ok", true}}));

  auto entrees = reactions(flux, 2);
  ASSERT_EQ(entrees.size(), 2u);
  // La personne du lien, "SOLK", n'est pas un spectateur du classement.
  EXPECT_EQ(entrees[0]["type"], "points");
  EXPECT_EQ(entrees[0]["message"], "spectateur inconnu");
  EXPECT_EQ(entrees[1]["type"], "danse");
  EXPECT_EQ(entrees[1]["message"], "réaction inconnue");
  for (auto& e : entrees) {
    EXPECT_EQ(e["regle"], "Bouton");
    EXPECT_EQ(e["regleId"], "r1");
    EXPECT_EQ(e["pseudo"], "SOLK");
    EXPECT_EQ(e["test"], false);
    EXPECT_EQ(e["ok"], false);
  }

  // Toute méthode.
  EXPECT_EQ(requeteHTTP(port, "POST", std::string("/declencher/r1/") + jeton).statut, 200);
}

TEST_F(E2EDeclencher, RefusDesAutresAppels) {
  int port = serveur.port();
  const std::string p = std::to_string(port);
  const std::string bon = std::string("/declencher/r1/") + jeton;
  struct Cas {
    const char* nom;
    std::string cible;
    EntetesHTTP entetes;
    int statut;
    std::string corps;
  } table[] = {
      {"mauvais jeton", "/declencher/r1/jmauvais", {}, 403, R"({"erreur":"lien de déclenchement invalide"})"},
      {"jeton presque juste", bon + "x", {}, 403, R"({"erreur":"lien de déclenchement invalide"})"},
      {"sans jeton", "/declencher/r1", {}, 403, R"({"erreur":"lien de déclenchement invalide"})"},
      {"quatrième segment", bon + "/x", {}, 403, R"({"erreur":"lien de déclenchement invalide"})"},
      {"règle inconnue, mauvais jeton",
       "/declencher/rX/jmauvais",
       {},
       403,
       R"({"erreur":"lien de déclenchement invalide"})"},
      {"règle inconnue",
       std::string("/declencher/rX/") + jeton,
       {},
       404,
       R"({"erreur":"règle introuvable"})"},
      {"autre hôte", bon, {{"Host", "exemple.test:" + p}}, 403, "refusé"},
      {"autre port", bon, {{"Host", "127.0.0.1:1"}}, 403, "refusé"},
      {"page d'un site voisin", bon, {{"Sec-Fetch-Site", "same-site"}}, 403, "refusé"},
      {"page d'un autre site", bon, {{"Sec-Fetch-Site", "cross-site"}}, 403, "refusé"},
      {"aperçu de page", bon, {{"X-Zuno-Apercu", "1"}}, 403, "refusé"},
      {"ouvert à la main", bon, {{"Sec-Fetch-Site", "none"}}, 200, R"({"ok":true})"},
      {"hôte des overlays", bon, {{"Host", "localhost:" + p}}, 200, R"({"ok":true})"},
  };
  for (const auto& c : table) {
    ReponseHTTP r = requeteHTTP(port, "GET", c.cible, c.entetes);
    EXPECT_EQ(r.statut, c.statut) << c.nom;
    std::string corps = r.corps;
    while (!corps.empty() && corps.back() == '\n') corps.pop_back();
    EXPECT_EQ(corps, c.corps) << c.nom;
  }
}

}  // namespace
}  // namespace kyv::test
