// La mise à jour et les canaux branchés dans le système : le réveil demandé
// par le compte QVN, /api/canal d'une instance de test.
#include <gtest/gtest.h>

#include "aides/cle_signature.h"
#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/systeme.h"
#include "core/horloge.h"
#include "fakes/plateforme.h"
#include "fakes/telechargements.h"
#include "platform/environnement.h"

namespace kyv {
namespace {

using test::VariablePosee;

// Runs the whole system against a simulated download site, under a manual clock. The variables are
// set when the fixture is built, before SetUp creates the Systeme.
class MajSysteme : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(racine_.chemin(), faux_.plateforme);
    sys_->charger();
    site_.deposer("versions.json", R"({"applis": {"kyv": {"version": "1.0.0", "code": 1}}})");
  }
  void TearDown() override {
    // The system goes first, while the manual clock is still in place.
    sys_.reset();
    definirHorloge(nullptr);
  }
  // Counts only the requests for the version list; each comparison adds 0 or 1.
  size_t listesLues() const {
    size_t n = 0;
    for (const Requete& r : site_.recues()) n += r.chemin == "/telechargements/versions.json";
    return n;
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  test::DossierTemporaire racine_;
  // Declared before cle_ and base_, which take their values from it.
  test::FauxTelechargements site_{test::cleDuBinaire()};
  VariablePosee essai_{"KYV_DOSSIER", racine_.chemin()};
  VariablePosee majEssai_{"KYV_MAJ_ESSAI", "1"};
  VariablePosee cle_{"KYV_CLE_MAJ_ESSAI", site_.cle().publique()};
  VariablePosee base_{"KYV_TELECHARGEMENTS", site_.base()};
  test::FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
};

TEST_F(MajSysteme, LeCompteQVNReveilleLaVeilleDesMisesAJour) {
  sys_->maj.passe();
  EXPECT_EQ(listesLues(), 1u);
  // Five minutes after the first check, an ordinary pass is still too early to read the list
  // again.
  horloge_->avancer(5 * 60'000);
  sys_->maj.passe();
  EXPECT_EQ(listesLues(), 1u) << "moins de 30 min : pas de vérification";
  // Makes sure the link is connected before calling it.
  ASSERT_TRUE(sys_->compteQVN.liens.forcerMaj);
  sys_->compteQVN.liens.forcerMaj();
  // The pass after the wake-up reads the list although the clock has not moved; the next one finds
  // the request used up.
  sys_->maj.passe();
  EXPECT_EQ(listesLues(), 2u) << "réveillée : vérifiée sans attendre";
  sys_->maj.passe();
  EXPECT_EQ(listesLues(), 2u) << "un réveil ne sert qu'une fois";
}

TEST_F(MajSysteme, CanalDUneInstanceDeTest) {
  test::RoutesDePage routes(*sys_);
  Reponse r = routes.servir("GET", "/api/canal");
  ASSERT_EQ(r.statut(), 200) << r.corps();
  Json e = Json::parse(r.corps());
  EXPECT_EQ(e["oska"], false);
  EXPECT_EQ(e["canal"], "publie");
  EXPECT_EQ(e["version"], KYV_VERSION);
  // Refused even though "publie" is already the current channel: the 403 does not depend on the
  // value asked for.
  r = routes.servir("POST", "/api/canal", R"({"canal":"publie"})");
  EXPECT_EQ(r.statut(), 403);
  EXPECT_EQ(Json::parse(r.corps()), (Json{{"erreur", "réservé à QVN Studio"}}));
  // The refusal comes before any process is launched.
  EXPECT_TRUE(faux_.processus.lancements.empty());
}

}  // namespace
}  // namespace kyv
