// Partage par code entre deux vrais serveurs de test, par le faux service de
// comptes que KYV_COMPTE_QVN désigne.
#include <gtest/gtest.h>

#include <string>

#include "aides/client_http.h"
#include "aides/serveur_kyv.h"
#include "core/json.h"
#include "fakes/compte_qvn.h"

namespace kyv::test {
namespace {

struct Instance {
  explicit Instance(const std::string& service) : serveur(lancement(service)) {}
  static LancementKYV lancement(const std::string& service) {
    LancementKYV l;
    // Rogné, "/" final retiré.
    l.variables = {"KYV_COMPTE_QVN= " + service + "/ "};
    return l;
  }
  // EXPECT lets the test go on after a wrong status, and this form of parse returns a discarded
  // value instead of throwing when the body is not JSON.
  Json post(const std::string& cible, const Json& corps, int statut = 200) {
    EntetesHTTP e{
        {"Host", serveur.hote()}, {"X-KYV-Jeton", serveur.jeton()}, {"Content-Type", "application/json"}};
    ReponseHTTP r = requeteHTTP(serveur.port(), "POST", cible, e, corps.dump());
    EXPECT_EQ(r.statut, statut) << cible << " : " << r.corps;
    return Json::parse(r.corps, nullptr, false);
  }
  ServeurKYV serveur;
};

TEST(E2EPartage, UneSceneDUnPCALAutre) {
  // Declared before the two servers, so it is destroyed after them and outlives their calls.
  FauxCompteQVN service;
  Instance envoyeur(service.base()), receveur(service.base());
  ASSERT_TRUE(envoyeur.serveur.attendrePret()) << envoyeur.serveur.sortie();
  ASSERT_TRUE(receveur.serveur.attendrePret()) << receveur.serveur.sortie();

  std::string s = envoyeur.post("/api/scenes", {{"nom", "Soirée"}})["id"];
  // The webhook's URL carries a key on purpose: the share must leave without it. The extra braces
  // make "reactions" an array of one object.
  envoyeur.post(
      "/api/scenes/" + s + "/regles",
      {{"nom", "Hook"},
       {"declencheur", {{"type", "follow"}}},
       {"reactions", {{{"type", "webhook"}, {"url", "http://127.0.0.1:9/hook/j/a?key=cle-privee"}}}}});
  Json cree = envoyeur.post("/api/partage/creer", {{"scene", s}});
  ASSERT_TRUE(cree["code"].is_string()) << cree;
  auto appels = service.appels("/api/partage/creer");
  // Exactly one call must have reached the service; its raw body is searched, so the key is found
  // wherever it might be placed.
  ASSERT_EQ(appels.size(), 1u);
  EXPECT_EQ(appels[0].corps.find("cle-privee"), std::string::npos);
  EXPECT_EQ(appels[0].entetes.valeur("User-Agent"), std::string("KYV/") + KYV_VERSION);

  Json apercu = receveur.post("/api/partage/voir", {{"code", cree["code"]}});
  EXPECT_EQ(apercu["nom"], "Soirée");
  EXPECT_EQ(apercu["regles"], 1);
  // The same code serves again after the preview, so looking at a share does not use it up.
  Json recu = receveur.post("/api/partage/recevoir", {{"code", cree["code"]}});
  EXPECT_EQ(recu["scene"]["nom"], "Soirée");
  EXPECT_EQ(recu["aVerifier"], 1) << "aucun moteur des jeux ne répond chez le receveur";
  // The log line repeats the result in figures: one rule, no overlay and one item to check, the
  // same count as aVerifier.
  EXPECT_NE(receveur.serveur.journal().find(
                "partage reçu : scène « Soirée » (1 règle(s), 0 overlay(s), 1 à vérifier)"),
            std::string::npos);
}

}  // namespace
}  // namespace kyv::test
