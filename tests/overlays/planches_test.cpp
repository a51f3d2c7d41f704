// Planches de cadeaux liées aux règles : même cadeau (id, nom), cases remises
// sur le cadeau de leur règle, règle absente puis revenue, et la synchro
// demandée par les changements de scènes (une par rafale, rien quand rien ne change).
#include "overlays/planches.h"

#include <gtest/gtest.h>

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/hub_enregistreur.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"

namespace kyv {
namespace {

Json regleCadeau(const std::string& id, Json cadeaux) {
  return Json{{"id", id}, {"declencheur", {{"type", "gift"}, {"cadeaux", std::move(cadeaux)}}}};
}
Json caseLiee(const std::string& regle, Json cadeau) {
  return Json{{"regle", regle}, {"cadeau", std::move(cadeau)}};
}
Json planche(Json cases) {
  return Json{{"blocs", Json::array({{{"cases", std::move(cases)}}})}};
}

TEST(Planches, MemeCadeau) {
  struct Cas {
    Json a, b;
    bool meme;
  };
  const Cas table[] = {
      {{{"id", 5655}}, {{"id", "5655"}, {"nom", "Rose"}}, true},
      {{{"nom", "Cœur coréen"}}, {{"name", "coeur-coreen"}}, true},
      {{{"id", 1}, {"nom", "Rose"}},
       {{"id", 2}, {"nom", "rose"}},
       true},  // les ids diffèrent : le nom décide
      {{{"id", 1}}, {{"id", 2}}, false},
      {{{"nom", "!!"}}, {{"nom", "??"}}, false},  // deux clés vides
      {{{"id", nullptr}, {"name", "Lion"}}, {{"nom", "LION"}}, true},
      {nullptr, {{"id", 1}}, false},
  };
  for (const Cas& c : table) {
    SCOPED_TRACE(c.a.dump() + " / " + c.b.dump());
    EXPECT_EQ(memeCadeauGo(c.a, c.b), c.meme);
  }
  EXPECT_EQ(idCadeauGo(Json{{"id", " 56 55 "}}), "5655");
  EXPECT_EQ(cleCadeauGo(Json{{"nom", ""}, {"name", "Cœur Coréen !"}}), "coeurcoreen");
  // Les cadeaux d'une règle : la liste non vide, sinon le cadeau seul ; rien hors d'un déclencheur cadeau.
  EXPECT_EQ(cadeauxRegle(Json{
                {"declencheur", {{"type", "gift"}, {"cadeaux", Json::array()}, {"cadeau", {{"id", 3}}}}}}),
            Json::array({{{"id", 3}}}));
  EXPECT_EQ(cadeauxRegle(Json{{"declencheur", {{"type", "chat"}, {"cadeau", {{"id", 3}}}}}}), Json::array());
}

TEST(Planches, SynchroDesBlocs) {
  const Json a = {{"id", 1}, {"nom", "A"}}, b = {{"id", 2}, {"nom", "B"}};
  const Json rB = regleCadeau("rB", Json::array({b}));
  const Json rAB = regleCadeau("rAB", Json::array({a, b}));
  const Json rChat = Json{{"id", "rChat"}, {"declencheur", {{"type", "chat"}}}};
  std::map<std::string, const Json*> regles{{"rB", &rB}, {"rAB", &rAB}, {"rChat", &rChat}};
  struct Cas {
    std::string nom;
    Json avant, apres;
    bool change;
  };
  const Cas table[] = {
      {"A devient B", caseLiee("rB", a), caseLiee("rB", b), true},
      {"A et B gardent B", caseLiee("rAB", b), caseLiee("rAB", b), false},
      {"choix à la main levé sur le même cadeau",
       [&] {
         Json c = caseLiee("rAB", a);
         c["cadeauManuel"] = true;
         return c;
       }(),
       caseLiee("rAB", a), true},
      {"choix à la main remplacé",
       [&] {
         Json c = caseLiee("rB", a);
         c["cadeauManuel"] = true;
         return c;
       }(),
       caseLiee("rB", b), true},
      {"sans cadeau", Json{{"regle", "rB"}}, caseLiee("rB", b), true},
      {"règle absente", caseLiee("rX", a),
       [&] {
         Json c = caseLiee("rX", a);
         c["regleAbsente"] = true;
         return c;
       }(),
       true},
      {"règle revenue",
       [&] {
         Json c = caseLiee("rB", b);
         c["regleAbsente"] = true;
         return c;
       }(),
       caseLiee("rB", b), true},
      {"règle hors cadeau : le cadeau reste", caseLiee("rChat", a), caseLiee("rChat", a), false},
      {"case libre", Json{{"cadeau", a}, {"regleAbsente", false}}, Json{{"cadeau", a}}, true},
  };
  for (const Cas& c : table) {
    SCOPED_TRACE(c.nom);
    Json config = planche(Json::array({c.avant, 7}));
    config["titre"] = "garde";
    EXPECT_EQ(synchroBlocs(config, regles), c.change);
    Json attendu = planche(Json::array({c.apres, 7}));
    attendu["titre"] = "garde";
    EXPECT_EQ(config, attendu);
  }
  Json rien;
  EXPECT_FALSE(synchroBlocs(rien, regles));
}

class SynchroPlanches : public ::testing::Test {
 protected:
  SynchroPlanches() {
    definirHorloge(horloge_);
    definirDossierJournal(dossier_.chemin());
    Scene s;
    s.id = "s1";
    s.regles = {regleCadeau("r1", Json::array({{{"id", 2}, {"nom", "B"}}}))};
    Overlay o;
    o.id = "p";
    o.type = "planche-cadeaux";
    o.skin = "bois";
    o.config = planche(Json::array({caseLiee("r1", {{"id", 1}, {"nom", "A"}})}));
    Overlay autre;
    autre.id = "q";
    autre.type = "compteur";
    std::unique_lock g(magasin_.mu);
    magasin_.scenes = {s};
    magasin_.overlays = {o, autre};
  }
  ~SynchroPlanches() override {
    definirDossierJournal("");
    definirHorloge(nullptr);
  }
  std::string journalLu() {
    auto t = lireFichier(dossier_ / "kyv.log");
    return t ? *t : std::string();
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  test::DossierTemporaire dossier_;
  Magasin magasin_{dossier_.chemin()};
  test::HubEnregistreur hub_;
  SynchroCases synchro_{magasin_, hub_};
};

TEST_F(SynchroPlanches, UneSynchroParRafaleDeScenes) {
  magasin_.surScenes = [this] { synchro_.demander(); };
  // Dix enregistrements de scènes en 100 ms : une synchro, 150 ms après le dernier.
  for (int i = 0; i < 10; ++i) {
    magasin_.marquer({"scenes"});
    EXPECT_FALSE(synchro_.tache().passerSiEchue());
    horloge_->avancer(10);
  }
  horloge_->avancer(139);
  EXPECT_FALSE(synchro_.tache().passerSiEchue());
  horloge_->avancer(1);
  EXPECT_TRUE(synchro_.tache().passerSiEchue());
  EXPECT_FALSE(synchro_.tache().passerSiEchue());
  auto envois = hub_.prendre();
  ASSERT_EQ(envois.size(), 1u);
  EXPECT_EQ(envois[0].type, "config");
  EXPECT_EQ(envois[0].d["type"], "planche-cadeaux");
  EXPECT_EQ(envois[0].d["skin"], "bois");
  EXPECT_EQ(envois[0].d["d"]["blocs"][0]["cases"][0]["cadeau"]["nom"], "B");
  EXPECT_NE(journalLu().find("cases des overlays remises au cadeau de leur règle (1 overlay(s))"),
            std::string::npos);
  {
    std::shared_lock g(magasin_.mu);
    EXPECT_EQ(magasin_.overlays[0].maj, horloge_->maintenant());
    EXPECT_EQ(magasin_.overlays[1].maj, 0);
  }
  // Une synchro qui ne change rien n'écrit, n'envoie ni ne note rien.
  magasin_.ecrire();
  std::filesystem::remove(dossier_ / "overlays.json");
  const std::string avant = journalLu();
  EXPECT_EQ(synchro_.synchroCasesRegles(), 0);
  EXPECT_TRUE(hub_.prendre().empty());
  EXPECT_EQ(journalLu(), avant);
  magasin_.ecrire();
  EXPECT_FALSE(std::filesystem::exists(dossier_ / "overlays.json"));
  // Les overlays seuls marqués (une édition d'overlay) ne demandent rien.
  magasin_.marquer({"overlays"});
  horloge_->avancer(1'000);
  EXPECT_FALSE(synchro_.tache().passerSiEchue());
}

TEST_F(SynchroPlanches, RegleSupprimeePuisRestauree) {
  Scene sauvee;
  {
    std::unique_lock g(magasin_.mu);
    sauvee = magasin_.scenes[0];
    magasin_.scenes[0].regles.clear();
    // La configuration complète suit aussi.
    magasin_.overlays[0].complete = magasin_.overlays[0].config;
  }
  uint64_t revision = magasin_.overlays[0].revision.valeur();
  EXPECT_EQ(synchro_.synchroCasesRegles(), 1);
  {
    std::shared_lock g(magasin_.mu);
    EXPECT_NE(magasin_.overlays[0].revision.valeur(), revision) << "la configuration changée sur place";
    EXPECT_EQ(magasin_.overlays[0].config["blocs"][0]["cases"][0]["regleAbsente"], true);
    EXPECT_EQ(magasin_.overlays[0].complete["blocs"][0]["cases"][0]["regleAbsente"], true);
  }
  EXPECT_EQ(synchro_.synchroCasesRegles(), 0);
  {
    std::unique_lock g(magasin_.mu);
    magasin_.scenes[0] = sauvee;
  }
  EXPECT_EQ(synchro_.synchroCasesRegles(), 1);
  std::shared_lock g(magasin_.mu);
  const Json& c = magasin_.overlays[0].config["blocs"][0]["cases"][0];
  EXPECT_FALSE(c.contains("regleAbsente"));
  EXPECT_EQ(c["cadeau"]["nom"], "B");
}

}  // namespace
}  // namespace kyv
