/*
 * Checks when the overlay pages receive the "donnees" snapshot and what its gift panel holds. A
 * manual clock replaces real time, so each test moves forward in steps of 100 ms, runs the task if
 * it is due, then empties the queue of a subscribed page to count the messages. A changed snapshot
 * goes out soon after marquer, while an unchanged one is only sent again after 20 s. The last test
 * skips the sending and asks for the panel directly.
 */
#include "app/donnees.h"

#include <gtest/gtest.h>

#include "aides/dossier_temporaire.h"
#include "app/systeme.h"
#include "core/horloge.h"

namespace kyv {
namespace {

class DonneesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(dossier_.chemin());
    sys_->charger();
    page_ = std::make_shared<Abonne>("ov");
    sys_->hub.inscrire(page_);
  }
  void TearDown() override {
    // The system is destroyed while the manual clock is still installed, and only then is the
    // clock taken away.
    sys_.reset();
    definirHorloge(nullptr);
  }

  // Avance par pas de la boucle et compte les "donnees" envoyées.
  int avancer(int64_t ms) {
    int envois = 0;
    for (int64_t t = 0; t < ms; t += 100) {
      horloge_->avancer(100);
      sys_->donnees.tache().passerSiEchue();
      while (Octets m = page_->prendreMessage())
        if (m->find("\"t\":\"donnees\"") != std::string::npos) ++envois;
    }
    return envois;
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  test::DossierTemporaire dossier_;
  std::unique_ptr<Systeme> sys_;
  std::shared_ptr<Abonne> page_;
};

TEST_F(DonneesTest, PremierEnvoiPuisRappelToutesLes20s) {
  // The timeline is cumulative: sent at 500 ms, silent up to 19,900, sent again by 20,600, then
  // three more times in the following 60 s.
  EXPECT_EQ(avancer(500), 1);  // le premier instantané part après 500 ms
  EXPECT_EQ(avancer(19'400), 0);
  EXPECT_EQ(avancer(700), 1);  // inchangé, mais renvoyé au bout de 20 s
  EXPECT_EQ(avancer(60'000), 3);
}

TEST_F(DonneesTest, EvenementRenvoyeEnMoinsDe600ms) {
  // Lets the first snapshot leave, so that the send counted below can only come from the change.
  avancer(1000);
  // Une règle de cadeau apparaît au panneau : l'instantané change.
  sys_->magasin.changerReglages(Json{{"sceneActive", "s1"}});
  {
    // The lock covers only the edit and is released before avancer runs the task.
    std::unique_lock<std::shared_mutex> l(sys_->magasin.mu);
    Scene s;
    s.id = "s1";
    s.regles.push_back(Json{{"id", "r1"}, {"actif", true}, {"nom", "Rose"},
                            {"declencheur", {{"type", "gift"}, {"cadeau", {{"nom", "Rose"}}}}}});
    sys_->magasin.scenes.push_back(s);
  }
  sys_->donnees.marquer();
  EXPECT_EQ(avancer(600), 1);
  ASSERT_EQ(sys_->donnees.actuel()["panneau"].size(), 1u);
}

TEST_F(DonneesTest, RafaleDeMarquagesAuPlusDeuxEnvoisParSeconde) {
  avancer(500);
  int envois = 0;
  // Ten rounds of 100 ms make one second, with 1,000 calls to marquer in total.
  for (int i = 0; i < 10; ++i) {
    for (int k = 0; k < 100; ++k) sys_->donnees.marquer();
    envois += avancer(100);
  }
  // Contenu identique : rien n'est renvoyé avant 20 s, mais jamais plus de deux par seconde.
  EXPECT_LE(envois, 2);
}

// Two of the seven rules reach the panel. "liste" shows the first gift of its list, and "objet"
// falls back on "cadeau" because its list is empty. The others are inactive, hidden, of another
// type, without a gift, or hold a null gift.
TEST_F(DonneesTest, PanneauDesReglesDeCadeauActives) {
  std::unique_lock<std::shared_mutex> l(sys_->magasin.mu);
  sys_->magasin.reglages["sceneActive"] = "s1";
  Scene s;
  s.id = "s1";
  auto regle = [](std::string id, Json declencheur, bool actif = true, Json visible = nullptr) {
    Json r{{"id", id}, {"actif", actif}, {"nom", "N" + id}, {"declencheur", declencheur}};
    // "visible" is written only when given, so rules without the field are tested as shown by
    // default.
    if (!visible.is_null()) r["visible"] = visible;
    return r;
  };
  s.regles = {
      regle("liste", {{"type", "gift"}, {"cadeaux", {{{"nom", "Rose"}}, {{"nom", "Lion"}}}}}),
      regle("objet", {{"type", "gift"}, {"cadeaux", Json::array()}, {"cadeau", {{"nom", "Coeur"}}}}),
      regle("inactive", {{"type", "gift"}, {"cadeau", {{"nom", "X"}}}}, false),
      regle("cachee", {{"type", "gift"}, {"cadeau", {{"nom", "X"}}}}, true, false),
      regle("like", {{"type", "like"}, {"cadeau", {{"nom", "X"}}}}),
      regle("sans", {{"type", "gift"}}),
      regle("nul", {{"type", "gift"}, {"cadeaux", Json::array({nullptr})}}),
  };
  sys_->magasin.scenes.push_back(s);
  // std::shared_mutex is not recursive, so this thread must let go of it before calling code that
  // may lock it.
  l.unlock();
  Json p = sys_->donnees.panneauScene();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]["regle"], "liste");
  EXPECT_EQ(p[0]["gift"]["nom"], "Rose");
  EXPECT_EQ(p[0]["nom"], "Nliste");
  // A rule without a description gives an empty string rather than a missing field.
  EXPECT_EQ(p[0]["description"], "");
  EXPECT_EQ(p[1]["gift"]["nom"], "Coeur");
}

}  // namespace
}  // namespace kyv
