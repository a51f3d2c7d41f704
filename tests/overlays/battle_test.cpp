// Battle d'équipes sous horloge manuelle : adhésions par le chat et par les
// cadeaux, points, multiplicateur, fin et gagnant, et les réglages changés en attente.
#include "overlays/battle.h"

#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "rules/banc_regles.h"

namespace kyv {
namespace {

using test::cadeau;
using test::chat;
using test::likes;

Json equipes() {
  return Json::array(
      {{{"id", "bleu"}, {"nom", "Équipe Bleue"}, {"motCle", "bleu"}, {"cadeaux", Json::array()}},
       {{"id", "rose"},
        {"nom", "Équipe Rose"},
        {"motCle", "rose"},
        {"cadeaux", Json::array({{{"id", 5655}}})}}});
}

class BattleTest : public test::SystemeSousHorloge {
 protected:
  BattleTest() { regler(Json{{"equipes", equipes()}}); }

  void regler(Json battle) {
    std::unique_lock g(sys_->magasin.mu);
    sys_->magasin.reglages["battle"] = std::move(battle);
  }
  std::unique_ptr<Battle> nouvelle() {
    return std::make_unique<Battle>(Battle::Liens{sys_->magasin, sys_->catalogue, [this] { marques_++; },
                                                  [this](Evt& e) {
                                                    std::lock_guard g(mu_);
                                                    evts_.push_back(e.battle);
                                                  }});
  }
  // Points et membres de l'équipe `i` dans la vue publique.
  static std::pair<int64_t, int> equipe(Battle& b, size_t i) {
    Json v = b.publique()["equipes"].at(i);
    return {v["points"].get<int64_t>(), v["membres"].get<int>()};
  }
  std::vector<Json> evts() {
    std::lock_guard g(mu_);
    return std::exchange(evts_, {});
  }

  std::mutex mu_;
  std::vector<Json> evts_;
  int marques_ = 0;
};

TEST_F(BattleTest, AdhesionsParLeChat) {
  struct Cas {
    std::string message;
    int bleu;
  };
  const Cas cas[] = {{"Bleu", 1},     {"bleu !", 1}, {"bleu go", 1}, {"!bleu", 1},  {"!bleu join", 1},
                     {"  BLEU  ", 1}, {"bleus", 0},  {"go bleu", 0}, {"!bleus", 0}, {"", 0}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.message);
    auto b = nouvelle();
    b->surEvt(chat("a", c.message));
    EXPECT_EQ(equipe(*b, 0).second, c.bleu);
    EXPECT_EQ(equipe(*b, 1).second, 0);
  }
  // La première équipe reste : « rose » après « bleu » ne change rien.
  auto b = nouvelle();
  b->surEvt(chat("a", "bleu"));
  b->surEvt(chat("a", "rose"));
  EXPECT_EQ(equipe(*b, 0).second, 1);
  EXPECT_EQ(equipe(*b, 1).second, 0);
  // Un mot-clé accentué répond au message sans accent ; un message sans spectateur ne compte pas.
  regler(Json{{"equipes", Json::array({{{"id", "e"}, {"motCle", "équipe"}}})}});
  b = nouvelle();
  Evt anonyme = chat("x", "Equipe");
  anonyme.user.reset();
  b->surEvt(anonyme);
  EXPECT_EQ(equipe(*b, 0).second, 0);
  b->surEvt(chat("a", "Equipe"));
  EXPECT_EQ(equipe(*b, 0).second, 1);
  // Sans l'adhésion par le chat, rien.
  regler(Json{{"equipes", equipes()}, {"rejoindreParChat", false}});
  b = nouvelle();
  b->surEvt(chat("a", "bleu"));
  EXPECT_EQ(equipe(*b, 0).second, 0);
}

TEST_F(BattleTest, PointsDesCadeauxEtDesLikes) {
  // 5 pièces × 3, facteur 2 : 30 ; le facteur passé : 15 ; un facteur 0 : 15.
  auto b = nouvelle();
  b->surEvt(chat("a", "bleu"));
  b->surEvt(cadeau("a", 3, 5, 7));  // avant le lancement : rien
  EXPECT_EQ(equipe(*b, 0).first, 0);
  b->lancer(60);
  b->multiplicateur(2, 10);
  b->surEvt(cadeau("a", 3, 5, 7));
  EXPECT_EQ(equipe(*b, 0).first, 30);
  EXPECT_EQ(b->publique()["multiplicateur"], 2.0);
  horloge_->avancer(10'000);
  EXPECT_EQ(b->publique()["multiplicateur"], 1.0);
  b->surEvt(cadeau("a", 3, 5, 7));
  EXPECT_EQ(equipe(*b, 0).first, 45);
  b->multiplicateur(0, 0);
  b->surEvt(cadeau("a", 3, 5, 7));
  EXPECT_EQ(equipe(*b, 0).first, 60);
  // Un cadeau d'un non-membre sans équipe de cadeau ne compte pas.
  b->surEvt(cadeau("z", 1, 100, 7));
  EXPECT_EQ(equipe(*b, 0).first, 60);

  // Une rose, cadeau de l'équipe rose, envoyée par un membre de bleu : les
  // points vont à rose, le spectateur reste dans bleu.
  b->surEvt(cadeau("a", 2, 1, 5655));
  EXPECT_EQ(equipe(*b, 1), (std::pair<int64_t, int>{2, 0}));
  EXPECT_EQ(equipe(*b, 0).second, 1);
  // Un nouveau venu rejoint rose par ce cadeau.
  b->surEvt(cadeau("n", 1, 1, 5655));
  EXPECT_EQ(equipe(*b, 1), (std::pair<int64_t, int>{3, 1}));

  // 0,5 point par like, 3 likes : 1 (1,5 tronqué) ; sans réglage, rien.
  b->surEvt(likes("a", 3));
  EXPECT_EQ(equipe(*b, 0).first, 60);
  regler(Json{{"equipes", equipes()}, {"pointsParLike", 0.5}});
  b->surEvt(likes("a", 3));
  EXPECT_EQ(equipe(*b, 0).first, 61);
  b->surEvt(likes("z", 3));  // pas membre
  EXPECT_EQ(equipe(*b, 0).first, 61);
}

TEST_F(BattleTest, FinGagnantEtEvenements) {
  // lancer 0 avec une durée réglée à 0 : 180 s.
  regler(Json{{"equipes", equipes()}, {"duree", 0}});
  auto b = nouvelle();
  const int64_t t = horloge_->maintenant();
  b->lancer(0);
  EXPECT_EQ(b->publique()["fin"], t + 180'000);
  EXPECT_EQ(evts(), std::vector<Json>{(Json{{"etat", "debut"}, {"source", "kyv"}})});
  b->reaction({{"action", "points"}, {"equipe", "bleu"}, {"valeur", 10}}, Evt{}, 1);
  b->reaction({{"action", "points"}, {"equipe", "rose"}, {"valeur", 5}}, Evt{}, 2);
  // La tâche de fin attend son heure.
  horloge_->avancer(179'999);
  EXPECT_FALSE(b->tacheFin().passerSiEchue());
  horloge_->avancer(1);
  EXPECT_TRUE(b->tacheFin().passerSiEchue());
  Json fin = evts().at(0);
  EXPECT_EQ(fin, (Json{{"etat", "fin"},
                       {"source", "kyv"},
                       {"gagnant", "egalite"},
                       {"equipes",
                        {{{"id", "bleu"}, {"nom", "Équipe Bleue"}, {"points", 10}, {"gagnant", false}},
                         {{"id", "rose"}, {"nom", "Équipe Rose"}, {"points", 10}, {"gagnant", false}}}}}));
  EXPECT_EQ(b->publique()["etat"], "fini");
  // Rien ne compte plus une fois fini ; relancer repart de zéro.
  b->surEvt(chat("a", "bleu"));
  EXPECT_EQ(equipe(*b, 0).second, 0);
  b->lancer(30);
  EXPECT_EQ(equipe(*b, 0).first, 0);
  b->reaction({{"action", "points"}, {"equipe", "rose"}, {"valeur", 1}}, Evt{}, 1);
  b->reaction({{"action", "arreter"}}, Evt{}, 1);
  EXPECT_EQ(b->publique()["gagnant"], "rose");
  evts();

  // Une seule équipe, à 0 point, gagne ; aucune équipe : égalité.
  for (auto [liste, gagnant] :
       {std::pair{Json::array({{{"id", "solo"}}}), "solo"}, std::pair{Json::array(), "egalite"}}) {
    regler(Json{{"equipes", liste}});
    b = nouvelle();
    b->lancer(5);
    b->arreter();
    EXPECT_EQ(b->publique()["gagnant"], gagnant);
  }

  // arreter en attente : rien, l'état reste "attente", aucun événement.
  b = nouvelle();
  evts();
  b->arreter();
  EXPECT_EQ(b->publique()["etat"], "attente");
  EXPECT_TRUE(evts().empty());
}

TEST_F(BattleTest, RelancerEnCoursGardeLesPointsEtRepousseLaFin) {
  auto b = nouvelle();
  b->surEvt(chat("a", "bleu"));
  b->lancer(10);
  b->surEvt(cadeau("a", 1, 7, 9));
  horloge_->avancer(5'000);
  b->lancer(10);
  // L'ancienne fin (10 s) passe sans rien faire ; la nouvelle termine.
  horloge_->avancer(5'000);
  EXPECT_FALSE(b->tacheFin().passerSiEchue());
  EXPECT_EQ(b->publique()["etat"], "en-cours");
  EXPECT_EQ(equipe(*b, 0), (std::pair<int64_t, int>{7, 1}));
  horloge_->avancer(5'000);
  EXPECT_TRUE(b->tacheFin().passerSiEchue());
  EXPECT_EQ(b->publique()["gagnant"], "bleu");
}

TEST_F(BattleTest, MvpPremierArriveAuPlusGrosTotal) {
  auto b = nouvelle();
  b->surEvt(chat("a", "bleu"));
  b->surEvt(chat("b", "rose"));
  EXPECT_TRUE(b->publique()["mvp"].is_null());
  b->lancer(60);
  b->surEvt(cadeau("b", 1, 4, 9));
  b->surEvt(cadeau("a", 1, 10, 9));
  b->surEvt(cadeau("b", 1, 6, 9));  // b atteint 10 après a
  EXPECT_EQ(b->publique()["mvp"]["id"], "a");
  b->surEvt(cadeau("b", 1, 1, 9));
  EXPECT_EQ(b->publique()["mvp"]["id"], "b");
}

TEST_F(BattleTest, PointsParReactionEtRouteSansSpectateur) {
  auto b = nouvelle();
  b->surEvt(chat("a", "rose"));
  // Sans équipe ni spectateur : rien (le cas de POST /api/battle {"action":"points","valeur":5}).
  Evt manuel;
  manuel.type = "manual";
  b->reaction({{"action", "points"}, {"valeur", 5}}, manuel, 1);
  EXPECT_EQ(equipe(*b, 0).first + equipe(*b, 1).first, 0);
  // L'équipe du spectateur de l'événement ; des points négatifs retirent.
  b->reaction({{"action", "points"}, {"valeur", -2}}, chat("a", ""), 3);
  EXPECT_EQ(equipe(*b, 1).first, -6);
  // Action inconnue : rien, sans erreur.
  EXPECT_EQ(b->reaction({{"action", "danser"}}, manuel, 1), std::nullopt);
  b->reaction({{"action", "multiplicateur"}}, manuel, 1);
  EXPECT_EQ(b->publique()["multiplicateur"], 2.0);
  EXPECT_EQ(b->publique()["multiFin"], 0);
  b->reaction({{"action", "remettre"}}, manuel, 1);
  EXPECT_EQ(equipe(*b, 1), (std::pair<int64_t, int>{0, 0}));
}

// Un consommateur qui lit la vue publique dans traiter, sur les événements de
// la battle elle-même, ne bloque pas : ils partent verrou relâché.
TEST_F(BattleTest, VuePubliqueDansTraiterSansInterblocage) {
  std::vector<std::string> vus;
  std::unique_ptr<Battle> b;
  b = std::make_unique<Battle>(Battle::Liens{sys_->magasin, sys_->catalogue, [] {},
                                             [&](Evt& e) {
                                               b->surEvt(e);
                                               vus.push_back(b->publique()["etat"]);
                                             }});
  b->lancer(1);
  b->arreter();
  EXPECT_EQ(vus, (std::vector<std::string>{"en-cours", "fini"}));
}

// Réglages changés en attente : les équipes sont relues, chacune garde ses
// membres, et qui était dans une équipe supprimée peut en rejoindre une autre.
TEST_F(BattleTest, ReglagesChangesEnAttenteRecomptentLesMembres) {
  auto b = nouvelle();
  b->surEvt(chat("a", "bleu"));
  b->surEvt(chat("b", "rose"));
  Json seule = Json::array({equipes()[0]});
  seule[0]["nom"] = "Les Bleus";
  regler(Json{{"equipes", seule}});
  b->reglagesChanges();
  Json v = b->publique()["equipes"];
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0]["nom"], "Les Bleus");
  EXPECT_EQ(v[0]["membres"], 1);
  b->surEvt(chat("b", "bleu"));
  EXPECT_EQ(equipe(*b, 0).second, 2);
  // En cours, les réglages ne changent pas les équipes.
  b->lancer(60);
  regler(Json{{"equipes", equipes()}});
  b->reglagesChanges();
  EXPECT_EQ(b->publique()["equipes"].size(), 1u);
}

}  // namespace
}  // namespace kyv
