// Une vraie session WebSocket contre le faux Euler Stream sur 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>

#include "aides/dossier_temporaire.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "core/systeme.h"
#include "fakes/euler.h"
#include "fakes/plateforme.h"
#include "tiktok/connexion.h"

namespace kyv {
namespace {

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KYV_DOSSIER", racine_.chemin().c_str(), 1);
    sys_ = std::make_unique<Systeme>(racine_.chemin(), faux_.plateforme);
    sys_->charger();
    sys_->connexion.liens = {};
    page_ = std::make_shared<Abonne>("");
    sys_->hub.inscrire(page_);
  }
  void TearDown() override {
    sys_.reset();
    unsetenv("KYV_EULER_URL");
    unsetenv("KYV_DOSSIER");
  }
  FinSession lancer(test::FauxEuler& faux) {
    setenv("KYV_EULER_URL", faux.adresse().c_str(), 1);
    return sys_->connexion.session(sys_->connexion.generation(), "moi toi", "clé+secrète");
  }
  int evts() {
    int n = 0;
    while (Octets m = page_->prendreMessage())
      if (Json::parse(*m)["t"] == "evt") ++n;
    return n;
  }

  test::DossierTemporaire racine_;
  test::FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  std::shared_ptr<Abonne> page_;
};

TEST_F(Session, TramesDecodeesPuisCodeDeFermeture) {
  std::string chat =
      R"({"type":"WebcastChatMessage","data":{"user":{"userId":"1","nickname":"A"},"comment":"yo"}})";
  test::FauxEuler faux(test::FauxEuler::Scenario{
      0, {chat, "pas du json", R"({"messages":[)" + chat + "," + chat + "]}"}, 4005, "fini"});
  FinSession fin = lancer(faux);
  EXPECT_EQ(fin.code, 4005);
  EXPECT_EQ(fin.raison, "fini");
  EXPECT_GE(evts(), 3);
  ASSERT_EQ(faux.cibles().size(), 1u);
  EXPECT_EQ(faux.cibles()[0], "/flux?uniqueId=moi+toi&apiKey=cl%C3%A9%2Bsecr%C3%A8te");
}

TEST_F(Session, PoigneeDeMainRefusee) {
  for (int statut : {401, 403}) {
    test::FauxEuler faux(test::FauxEuler::Scenario{statut});
    FinSession fin = lancer(faux);
    EXPECT_TRUE(fin.cleRefusee) << statut;
    EXPECT_EQ(fin.erreur, "clé refusée");
  }
  test::FauxEuler faux(test::FauxEuler::Scenario{500});
  FinSession fin = lancer(faux);
  EXPECT_FALSE(fin.cleRefusee);
  EXPECT_FALSE(fin.erreur.empty());
  EXPECT_EQ(fin.erreur.find("apiKey"), std::string::npos);  // jamais l'adresse, qui porte la clé
}

TEST_F(Session, ServiceInjoignable) {
  setenv("KYV_EULER_URL", "ws://127.0.0.1:1/flux", 1);
  FinSession fin = sys_->connexion.session(sys_->connexion.generation(), "moi", "cle");
  EXPECT_TRUE(fin.reseau);
  EXPECT_EQ(fin.code, 0);
}

}  // namespace
}  // namespace kyv
