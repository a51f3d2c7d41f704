// Une vraie session WebSocket contre le faux Euler Stream sur 127.0.0.1.
#include <gtest/gtest.h>

#include "aides/dossier_temporaire.h"
#include "aides/messages_hub.h"
#include "app/systeme.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "fakes/euler.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"
#include "tiktok/connexion.h"

namespace kyv {
namespace {

// Runs the connection's real session over a local WebSocket and checks the FinSession it returns.
// A test describes the server's behaviour in a Scenario, lancer points KYV_EULER_URL at that
// server and runs one session on the test thread, and the subscriber page_ collects what reaches
// the hub. The classification and follower links are cut in SetUp before any session, so received
// events go only through the live and traiter.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    sys_ = std::make_unique<Systeme>(racine_.chemin(), faux_.plateforme);
    sys_->charger();
    // Sans classement ni compteur d'abonnés ; le live et traiter restent branchés.
    sys_->connexion.liens.classement = nullptr;
    sys_->connexion.liens.poserAbonnes = nullptr;
    sys_->connexion.liens.totalAbonnes = nullptr;
    sys_->connexion.liens.reveillerAbonnes = nullptr;
    page_ = std::make_shared<Abonne>("");
    sys_->hub.inscrire(page_);
  }
  void TearDown() override { sys_.reset(); }
  FinSession lancer(test::FauxEuler& faux) {
    test::VariablePosee euler("KYV_EULER_URL", faux.adresse());
    // The space in the pseudo, and the accent and plus sign in the key, are there to make escaping
    // visible in the requested target.
    return sys_->connexion.session(sys_->connexion.generation(), "moi toi", "clé+secrète");
  }
  int evts() { return static_cast<int>(test::recus(*page_, "evt").size()); }

  test::DossierTemporaire racine_;
  // Declared after racine_ because members are initialised in order and this one needs its path.
  // It is set before SetUp builds the Systeme.
  test::VariablePosee dossier_{"KYV_DOSSIER", racine_.chemin()};
  test::FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  std::shared_ptr<Abonne> page_;
};

TEST_F(Session, TramesDecodeesPuisCodeDeFermeture) {
  std::string chat =
      R"({"type":"WebcastChatMessage","data":{"user":{"userId":"1","nickname":"A"},"comment":"yo"}})";
  // One chat, one unreadable frame, then an envelope holding two chats: 1 + 0 + 2 gives the three
  // events expected below. The unreadable frame must not end the session, or the envelope and the
  // closing code would be lost.
  test::FauxEuler faux(test::FauxEuler::Scenario{
      0, {chat, "pas du json", R"({"messages":[)" + chat + "," + chat + "]}"}, 4005, "fini"});
  FinSession fin = lancer(faux);
  EXPECT_EQ(fin.code, 4005);
  EXPECT_EQ(fin.raison, "fini");
  EXPECT_GE(evts(), 3);
  // A single target shows that session makes one connection and returns; trying again is left to
  // the caller.
  ASSERT_EQ(faux.cibles().size(), 1u);
  EXPECT_EQ(faux.cibles()[0], "/flux?uniqueId=moi+toi&apiKey=cl%C3%A9%2Bsecr%C3%A8te");
}

// Une trame de fermeture arrivée est la parole du service, même quand la
// connexion tombe ensuite sans finir la poignée de main de fermeture.
TEST_F(Session, CodeDeFermetureGardeQuandLaConnexionTombe) {
  using Apres = test::FauxEuler::Scenario::Apres;
  const std::string chat =
      R"({"type":"WebcastChatMessage","data":{"user":{"userId":"1","nickname":"A"},"comment":"yo"}})";
  const std::pair<Apres, const char*> fins[] = {
      {Apres::Poignee, "poignée de main"}, {Apres::Coupure, "reset"}, {Apres::Abandon, "réponse non lue"}};
  // Three ways of ending times three codes gives nine sessions, each against its own server, so no
  // connection state carries over from one case to the next.
  for (const auto& [apres, nom] : fins) {
    for (int code : {4005, 4404, 4429}) {
      SCOPED_TRACE(std::string(nom) + ", code " + std::to_string(code));
      test::FauxEuler::Scenario sc;
      sc.trames = {chat};
      sc.code = static_cast<uint16_t>(code);
      sc.raison = "fini";
      sc.apres = apres;
      test::FauxEuler faux(sc);
      FinSession fin = lancer(faux);
      EXPECT_EQ(fin.code, code);
      EXPECT_EQ(fin.raison, "fini");
    }
  }
}

TEST_F(Session, PoigneeDeMainRefusee) {
  // Both statuses must set cleRefusee. The 500 below must leave it false while still giving an
  // error, since a failing server says nothing about the key.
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
  test::VariablePosee euler("KYV_EULER_URL", "ws://127.0.0.1:1/flux");
  FinSession fin = sys_->connexion.session(sys_->connexion.generation(), "moi", "cle");
  // No closing frame can arrive when the connection itself fails, so code stays 0 and reseau is
  // what tells this end apart.
  EXPECT_TRUE(fin.reseau);
  EXPECT_EQ(fin.code, 0);
}

}  // namespace
}  // namespace kyv
