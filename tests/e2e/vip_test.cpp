// Les VIP sur le vrai serveur : un pseudo par jeu, une écriture ratée reprise
// à l'arrêt, la page de profil TikTok prise à l'adresse de test.
#include <gtest/gtest.h>

#include <filesystem>

#include "aides/serveur_factice.h"
#include "core/fichiers.h"
#include "e2e/e2e.h"

namespace kyv::test {
namespace {

// La fausse page de profil, bâtie avant le serveur qui reçoit son adresse.
struct PageProfil {
  PageProfil()
      : page([this](Reponse& rep, const Requete& req) {
          if (req.chemin == "/@zoe")
            return rep.ecrire(200,
                              "{\"nickname\":\"Zo\\u00e9\",\"avatarLarger\":\"" + page.url("/a.png") + "\"}");
          if (req.chemin == "/a.png")
            return rep.ecrire(200, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, 'x'));
          rep.ecrire(404, "non");
        }) {}
  ServeurFactice page;
};

// The order of the bases matters: PageProfil comes first, so page exists when ServeurE2E is built
// from its address, and it is destroyed after the server that uses it.
class E2EVIP : private PageProfil, public ServeurE2E {
 protected:
  E2EVIP() : ServeurE2E(lancementVIP(page)) {}

  static LancementKYV lancementVIP(const ServeurFactice& profil) {
    LancementKYV l;
    l.variables = {"KYV_TIKTOK_PROFIL_URL=" + profil.url("/@")};
    return l;
  }

  // A JSON content type is added when there is a body, so the profile GET and the empty
  // /api/quitter POST go without one.
  ReponseHTTP envoyer(const std::string& methode, const std::string& cible, const std::string& corps = {}) {
    EntetesHTTP e{{"Host", "127.0.0.1:" + p()}, {"X-KYV-Jeton", serveur.jeton()}};
    if (!corps.empty()) e.push_back({"Content-Type", "application/json"});
    return requeteHTTP(port(), methode, cible, e, corps);
  }
};

TEST_F(E2EVIP, UnPseudoParJeuEtEcritureRepriseALArret) {
  ReponseHTTP a = envoyer("POST", "/api/vip", R"({"pseudo": "@MonVIP", "jeu": "j1", "actif": true})");
  ASSERT_EQ(a.statut, 200) << a.corps;
  // The leading @ and the case do not make a new pseudo, hence the 409. The game is part of the
  // key, so the same pseudo passes in j2.
  ReponseHTTP deux = envoyer("POST", "/api/vip", R"({"pseudo": "monvip", "jeu": "j1"})");
  EXPECT_EQ(deux.statut, 409);
  EXPECT_EQ(Json::parse(deux.corps)["erreur"], "@monvip est déjà VIP dans ce jeu");
  EXPECT_EQ(envoyer("POST", "/api/vip", R"({"pseudo": "monvip", "jeu": "j2"})").statut, 200);

  // A directory sits where the temporary file should go, so the save fails. It has to be removed
  // before shutdown, or the last write would meet the same obstacle.
  const std::string tmp = serveur.donnees() + "/vip.json.tmp";
  ASSERT_TRUE(creerDossiers(tmp));
  ReponseHTTP rate = envoyer("POST", "/api/vip", R"({"pseudo": "zoe", "jeu": "j1"})");
  EXPECT_EQ(rate.statut, 500);
  EXPECT_TRUE(
      Json::parse(rate.corps)["erreur"].get<std::string>().starts_with("impossible d'enregistrer : "));
  std::filesystem::remove(tmp);

  // Le profil sur la fausse page de l'instance de test.
  ReponseHTTP pr = envoyer("GET", "/api/vip/profil?pseudo=@Zoe");
  ASSERT_EQ(pr.statut, 200) << pr.corps;
  Json profil = Json::parse(pr.corps);
  EXPECT_EQ(profil["nom"], "Zoé");
  EXPECT_TRUE(profil["photo"].get<std::string>().ends_with("-vip-zoe.jpg"));

  EXPECT_EQ(envoyer("POST", "/api/quitter").statut, 200);
  // Wait for the process to end before reading vip.json, since the failed entry is written on the
  // way out.
  ASSERT_TRUE(serveur.attendreFin());
  auto f = serveur.fichier("vip.json");
  ASSERT_TRUE(f);
  Json j = Json::parse(*f);
  // monvip in j1, monvip in j2, then zoe: the entry answered with a 500 stayed in memory and kept
  // its third place.
  ASSERT_EQ(j["vips"].size(), 3u);
  EXPECT_EQ(j["vips"][2]["pseudo"], "zoe");
}

}  // namespace
}  // namespace kyv::test
