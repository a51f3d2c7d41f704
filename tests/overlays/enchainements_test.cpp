// Enchaînements d'objectifs sous horloge manuelle : ce que compte une étape,
// la barre, l'avancée (report, boucle, plusieurs étapes d'un coup), les
// contributeurs, les étapes atteintes et les commandes "enchainement.".
#include "overlays/enchainements.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/hub_enregistreur.h"
#include "core/horloge.h"
#include "overlays/commandes.h"
#include "rules/banc_regles.h"

namespace kyv {
namespace {

using test::cadeau;
using test::evtDe;
using test::likes;

// Fixture shared by the tests: one store, one recording hub and one engine, all under a manual
// clock. A test installs an overlay with poser, drives it with evt or cmd, then reads a copy of
// the resulting state with lire or val, and the pushed messages from hub_.
class BancEnchainements : public ::testing::Test {
 protected:
  BancEnchainements() {
    definirHorloge(horloge_);
    // The hub asks for a page's state through this callback, which reads the same store the engine
    // writes to, so pushed states reflect what the engine just changed.
    hub_.definirEtats([this](const std::string& id) { return etatPourPages(magasin_, id); });
  }
  // The clock is set globally, so it is detached here before the next test builds its own. The
  // destructor body runs while horloge_ and the other members are still alive.
  ~BancEnchainements() override { definirHorloge(nullptr); }

  // L'overlay "ch" de ce type, de cette configuration et de cet état.
  void poser(const Json& config, const Json& etat = Json::object(),
             const std::string& type = "collection-cartes") {
    // The whole list is replaced by this single overlay, so a second poser in one test starts from
    // a fresh state. ench_ itself is not rebuilt, and whatever it holds in memory lives on between
    // two calls.
    Overlay o;
    o.id = "ch";
    o.type = type;
    o.config = config;
    o.etat = etatOverlayDepuis(etat);
    std::unique_lock g(magasin_.mu);
    magasin_.overlays = {o};
  }
  // Returns a copy taken under the shared lock, so a test can inspect it without holding the
  // store. at(0) throws if no overlay was installed.
  Overlay lire() {
    std::shared_lock g(magasin_.mu);
    return magasin_.overlays.at(0);
  }
  // The lookup runs on a temporary copy: a missing key reads as 0 and is never created in the
  // store. A test that must tell an absent key from a zero compares the whole valeurs map instead.
  double val(const char* cle) { return lire().etat.valeurs[cle]; }
  void evt(Evt e) { ench_.surEvt(e); }
  // An empty optional means the command raised no error, which is why callers use ASSERT_FALSE on
  // the result. The value travels as the JSON field "valeur", and fois is how many times the
  // command applies.
  std::optional<std::string> cmd(const std::string& op, double valeur = 1, int64_t fois = 1) {
    return appliquerCommandeOverlay(liens_, "ch", "act", op, "", Json{{"valeur", valeur}}, nullptr, fois);
  }
  // Une étape de `quoi` et d'objectif donnés.
  static Json etape(const std::string& quoi, double objectif, Json autres = Json::object()) {
    // Both keys are written after autres is received, so they win over the same keys passed in it.
    autres["quoi"] = quoi;
    autres["objectif"] = objectif;
    return autres;
  }
  // This step has no "quoi": the gift's id alone decides what counts, so a gift with id 7777
  // brings it nothing.
  static Json rose(double objectif, Json autres = Json::object()) {
    autres["cadeau"] = {{"id", 5655}, {"nom", "Rose"}, {"img", "rose.png"}};
    autres["objectif"] = objectif;
    return autres;
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  test::DossierTemporaire dossier_;
  Magasin magasin_{dossier_.chemin()};
  test::HubEnregistreur hub_;
  Catalogue catalogue_{dossier_.chemin()};
  Classeurs classeurs_{dossier_.chemin()};
  // Declaration order matters here: ench_ is built from the store, hub, catalogue and binders
  // above it, and liens_ then takes its address.
  Enchainements ench_{magasin_, hub_, catalogue_, classeurs_};
  LiensOverlays liens_{magasin_, hub_, {}, {}, {}, {}, {}, {}, {}, &ench_};
};

// Each row pairs a step with an event and gives the amount the event brings to that step, 0 when
// the kinds do not match. For points, 3 gifts of 5 diamonds bring 15; for gifts, the same event
// brings 3.
TEST_F(BancEnchainements, CeQueCompteUneEtape) {
  Evt like = likes("a", 7), suivi = evtDe("follow", "a"), partage = evtDe("share", "a");
  Evt lion = cadeau("a", 3, 5, 7777), roses = cadeau("a", 0, 1), chat = evtDe("chat", "a");
  struct Cas {
    Json etape;
    const Evt* e;
    double apport;
  };
  const Json conditionRose = rose(1);
  for (const Cas& c : std::vector<Cas>{
           {etape("points", 100), &lion, 15},
           {etape("cadeaux", 1), &lion, 3},
           {etape("cadeaux", 1), &roses, 1},  // un compte de 0 vaut 1
           {conditionRose, &roses, 1},
           {conditionRose, &lion, 0},
           {etape("cadeau", 1, {{"cadeau", {{"id", 7777}}}}), &lion, 3},
           {etape("likes", 1), &like, 7},
           {etape("likes", 1), &lion, 0},
           {etape("abonnes", 1), &suivi, 1},
           {etape("partages", 1), &partage, 1},
           {etape("partages", 1), &suivi, 0},
           {etape("autre", 1), &lion, 0},
           {etape("cadeaux", 1), &chat, 0},
       })
    EXPECT_EQ(apportEtape(catalogue_, c.etape, *c.e), c.apport) << c.etape.dump() << " " << c.e->type;
  // The contribution score does not depend on the step: 10 per diamond, so 3 x 5 x 10 = 150 here,
  // against 1 per like, 20 for a share and 50 for a follow.
  EXPECT_EQ(scoreContribution(lion), 150);
  EXPECT_EQ(scoreContribution(roses), 10);
  EXPECT_EQ(scoreContribution(like), 7);
  EXPECT_EQ(scoreContribution(partage), 20);
  EXPECT_EQ(scoreContribution(suivi), 50);
  // The extra likes goal applies to a gift step only; on a step that already counts likes the
  // "likes" field is ignored and reads as 0.
  EXPECT_EQ(likesEtape(etape("likes", 5, {{"likes", 100}})), 0);
  EXPECT_EQ(likesEtape(rose(5, {{"likes", 100}})), 100);
}

// The bar has one cell per unit of the goal, kept between 1 and 60. A cell fills only once its
// full share is reached: for a goal of 1000 a cell is worth 16.67, so 16 fills none and 17 fills
// one. Amounts beyond the goal stop at the full bar, and a goal of 0.5 behaves as 1.
TEST_F(BancEnchainements, CasesDeLaBarre) {
  struct Cas {
    double objectif, montant;
    int cases, remplies;
  };
  for (const Cas& c : std::vector<Cas>{{20, 20, 20, 20},
                                       {20, 7.5, 20, 7},
                                       {1000, 16, 60, 0},
                                       {1000, 17, 60, 1},
                                       {1000, 1000, 60, 60},
                                       {1000, 5000, 60, 60},
                                       {0.5, 1, 1, 1},
                                       {0.5, 0.5, 1, 0},
                                       {30, 10, 30, 10},
                                       {3, 0.9999999999, 3, 1}}) {  // l'arrondi est absorbé
    Json e = rose(c.objectif);
    EXPECT_EQ(casesBarre(e), c.cases) << c.objectif;
    EXPECT_EQ(casesRemplies(e, c.montant), c.remplies) << c.objectif << " " << c.montant;
  }
}

TEST_F(BancEnchainements, UneEtapePointsCompteLesPiecesEtLesDiamants) {
  poser({{"etapes", {etape("points", 100)}}});
  evt(cadeau("a", 3, 5, 7777));
  EXPECT_EQ(val("compte"), 15);
  EXPECT_EQ(val("diamants"), 15);
  // 15 points divided by 100/60 per cell gives exactly 9 filled cells.
  EXPECT_EQ(lire().etat.barre, std::vector<int>(9, 0));  // 60 cases de 100/60
  auto envois = hub_.prendre();
  ASSERT_EQ(envois.size(), 1u);
  EXPECT_EQ(envois[0].cle, "ch");
  EXPECT_EQ(envois[0].type, "etat");
  EXPECT_EQ(envois[0].d["valeurs"]["compte"], 15);
}

// With a likes goal on a gift step, both goals must be met. The 20 roses reach the gift goal but
// the step holds at 999 likes; the next like completes it, resets both counters and moves on.
TEST_F(BancEnchainements, UnObjectifDeLikesEnPlusDuCadeau) {
  poser({{"etapes", {rose(20, {{"likes", 1000}}), rose(5)}}});
  for (int i = 0; i < 20; ++i) evt(cadeau("a", 1));
  evt(likes("b", 999));
  EXPECT_EQ(val("etape"), 0);
  EXPECT_EQ(val("compte"), 20);
  EXPECT_EQ(val("compteLikes"), 999);
  evt(likes("b", 1));
  EXPECT_EQ(val("etape"), 1);
  EXPECT_EQ(val("compteLikes"), 0);
  EXPECT_EQ(val("fetes"), 1);
  ASSERT_EQ(lire().etat.paliers.size(), 1u);
  // The recorded step names the viewer whose event completed it, here the one who sent the last
  // like, not the one who sent the roses.
  EXPECT_EQ(lire().etat.paliers[0].user->id, "b");
}

TEST_F(BancEnchainements, UnLikeSurUneEtapeCadeauSansObjectifDeLikes) {
  std::vector<std::pair<int, double>> bilans;
  ench_.bilans.evt = [&](const Overlay&, const Json&, const Evt&, int etape, double montant) {
    bilans.push_back({etape, montant});
  };
  poser({{"etapes", {rose(20)}}}, {{"valeurs", {{"compte", 3}}}});
  evt(likes("a", 50));
  // Comparing the whole map proves that no "compteLikes" key, not even a zero, was added by an
  // event that does not count.
  EXPECT_EQ(lire().etat.valeurs, (std::map<std::string, double>{{"compte", 3}}));
  EXPECT_TRUE(hub_.prendre().empty());
  // Le bilan le compte quand même, sans étape.
  EXPECT_EQ(bilans, (std::vector<std::pair<int, double>>{{-1, 0}}));
  evt(cadeau("a", 2));
  // Once an event does count, the report carries the index of the step and the amount brought,
  // here 2 roses on step 0.
  EXPECT_EQ(bilans.back(), (std::pair<int, double>{0, 2}));
}

TEST_F(BancEnchainements, LesBilansSeFontVerrouEnEcritureRelache) {
  // Le verrou du magasin tel qu'un autre fil le trouve pendant chaque appel des bilans.
  auto autreFil = [this] {
    bool partage = false, ecriture = false;
    // The probe needs its own thread because calling try_lock on a mutex the current thread
    // already holds is undefined. The join comes before the return, so the captured locals stay
    // valid.
    std::thread([&] {
      if ((partage = magasin_.mu.try_lock_shared())) magasin_.mu.unlock_shared();
      if ((ecriture = magasin_.mu.try_lock())) magasin_.mu.unlock();
    }).join();
    return std::pair{partage, ecriture};
  };
  std::vector<std::string> vus;
  std::vector<std::vector<std::string>> prepares;
  ench_.bilans.preparer = [&](const std::vector<std::string>& ids) {
    // Preparation runs with the store fully unlocked: another thread can take it for reading or
    // for writing.
    EXPECT_EQ(autreFil(), (std::pair{true, true}));
    prepares.push_back(ids);
  };
  ench_.bilans.evt = [&](const Overlay& o, const Json&, const Evt&, int etape, double montant) {
    // The event report runs under a shared lock: readers get in, writers do not. A callback that
    // tried to take the write lock here would block on itself.
    EXPECT_EQ(autreFil(), (std::pair{true, false}));
    vus.push_back("evt " + o.id + " " + std::to_string(etape) + " " + std::to_string(int(montant)));
  };
  ench_.bilans.palier = [&](const Overlay& o, const Palier& p) {
    vus.push_back("palier " + o.id + " " + std::to_string(p.etape));
  };
  poser({{"etapes", {rose(2), rose(2)}}, {"report", true}});
  evt(cadeau("a", 5));
  // The event is reported once with its whole amount, 5, against the step that was current when it
  // arrived, even though the carry-over completes two steps. The completed steps follow in order,
  // and preparation was called a single time.
  EXPECT_EQ(vus, (std::vector<std::string>{"evt ch 0 5", "palier ch 0", "palier ch 1"}));
  EXPECT_EQ(prepares, (std::vector<std::vector<std::string>>{{"ch"}}));

  // Un overlay retiré entre le passage et les bilans est passé ; un autre, déplacé, est retrouvé.
  vus.clear();
  {
    std::unique_lock g(magasin_.mu);
    Overlay deux = magasin_.overlays[0];
    deux.id = "deux";
    // The copied chain is already finished, so its step goes back to 0 to let the new overlay
    // count the next gift.
    deux.etat.valeurs = {{"etape", 0}};
    magasin_.overlays.push_back(deux);
  }
  std::vector<Enchainements::BilanDiffere> differes;
  const Evt e = cadeau("a", 1);
  {
    std::unique_lock g(magasin_.mu);
    // Counting needs the write lock held by the caller and only queues the reports. They are
    // delivered after the block releases the lock, since preparation expects it to be free.
    ench_.compterSousVerrou(e, nullptr, differes);
    magasin_.overlays.erase(magasin_.overlays.begin());
  }
  // The finished chain queues a report too, hence two entries. After the erase, "deux" has moved
  // from index 1 to 0 and is still found, so the match rests on the id and not on the position.
  ASSERT_EQ(differes.size(), 2u);
  ench_.reporterBilans(e, differes);
  EXPECT_EQ(vus, (std::vector<std::string>{"evt deux 0 1"}));
}

TEST_F(BancEnchainements, LeSurplusPasseALEtapeSuivanteAvecLeReport) {
  poser({{"etapes", {rose(20), rose(10)}}, {"report", true}});
  evt(cadeau("a", 25));
  Overlay o = lire();
  // 25 roses on a goal of 20 leave 5 for the second step. Its bar is refilled at once, 5 cells out
  // of 10, and credited to the same viewer.
  EXPECT_EQ(o.etat.valeurs["etape"], 1);
  EXPECT_EQ(o.etat.valeurs["compte"], 5);
  EXPECT_EQ(o.etat.barre, std::vector<int>(5, 0));
  ASSERT_EQ(o.etat.barreGens.size(), 1u);
  EXPECT_EQ(o.etat.barreGens[0].id, "a");

  // Sans report, le surplus est perdu.
  poser({{"etapes", {rose(20), rose(10)}}});
  evt(cadeau("a", 25));
  EXPECT_EQ(val("etape"), 1);
  EXPECT_EQ(val("compte"), 0);
  EXPECT_TRUE(lire().etat.barre.empty());
}

TEST_F(BancEnchainements, UnCadeauQuiVautTroisEtapes) {
  poser({{"etapes", {rose(10), rose(10, {{"titre", "Deux"}}), rose(10)}}, {"report", true}});
  evt(cadeau("a", 30));
  Overlay o = lire();
  ASSERT_EQ(o.etat.paliers.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(o.etat.paliers[i].etape, i);
  EXPECT_EQ(o.etat.paliers[0].nom, "Rose");
  EXPECT_EQ(o.etat.paliers[0].img, "rose.png");
  // A step's own title takes precedence over the name of its gift.
  EXPECT_EQ(o.etat.paliers[1].nom, "Deux");
  EXPECT_EQ(o.etat.valeurs["fetes"], 3);
  EXPECT_EQ(o.etat.valeurs["dernierAtteint"], 2);
  // Finie (« rester ») : etape vaut le nombre d'étapes, plus rien ne compte.
  EXPECT_EQ(o.etat.valeurs["etape"], 3);
  // Draining the hub first ensures the check below sees only what the second gift pushes.
  hub_.prendre();
  evt(cadeau("a", 30));
  EXPECT_EQ(lire().etat.paliers.size(), 3u);
  EXPECT_TRUE(hub_.prendre().empty());
}

TEST_F(BancEnchainements, LaBoucleRepartDuDebut) {
  poser({{"etapes", {rose(10), rose(10)}}, {"fin", "boucle"}});
  evt(cadeau("a", 10));
  evt(cadeau("a", 10));
  EXPECT_EQ(val("etape"), 0);
  EXPECT_EQ(val("fetes"), 2);
  // Une chaîne finie avant le passage en boucle reprend à la première étape.
  poser({{"etapes", {rose(10), rose(10)}}, {"fin", "boucle"}}, {{"valeurs", {{"etape", 2}}}});
  evt(cadeau("a", 4));
  EXPECT_EQ(val("etape"), 0);
  EXPECT_EQ(val("compte"), 4);
  // La boucle et le report : un gros cadeau fait le tour, borné à 4 tours de la liste.
  poser({{"etapes", {rose(1), rose(1)}}, {"fin", "boucle"}, {"report", true}});
  evt(cadeau("a", 100));
  // Two steps times 4 laps gives 8 completions of one rose each; the remaining 100 - 8 = 92 stay
  // in the current step's count.
  EXPECT_EQ(val("fetes"), 8);
  EXPECT_EQ(val("compte"), 92);
}

TEST_F(BancEnchainements, UneConfigurationAbimeeResteInerte) {
  for (const Json& config : {Json{{"etapes", "non"}}, Json{{"etapes", Json::array()}}, Json::object(),
                             Json{{"etapes", Json::array({42})}}}) {
    poser(config);
    evt(cadeau("a", 5));
    EXPECT_TRUE(hub_.prendre().empty()) << config.dump();
  }
  // Un objectif illisible vaut 1, un type d'overlay étranger n'est pas examiné.
  poser({{"etapes", {etape("cadeaux", 1, {{"objectif", "beaucoup"}})}}});
  evt(cadeau("a", 1));
  EXPECT_EQ(val("fetes"), 1);
  // The steps are valid here, so only the overlay type keeps the event from counting; "fetes"
  // reads 0.
  poser({{"etapes", {etape("cadeaux", 1)}}}, Json::object(), "compteur");
  evt(cadeau("a", 1));
  EXPECT_EQ(val("fetes"), 0);
}

TEST_F(BancEnchainements, ContributeursBornesEtClasses) {
  // The goal is out of reach on purpose: the likes add up to 80,601, so no step completes during
  // the test and the contributor table stays in place until it is taken.
  poser({{"etapes", {etape("likes", 1e9)}}, {"collection", false}});
  // 401 spectateurs : le dernier arrivé n'entre pas ; scores 1 à 401 likes.
  for (int i = 1; i <= 401; ++i) evt(likes("u" + std::to_string(i), i));
  {
    std::unique_lock g(magasin_.mu);
    ench_.noterEquipe(magasin_.overlays[0], nullptr, 5);  // sans spectateur : rien
    Utilisateur anonyme;
    ench_.noterEquipe(magasin_.overlays[0], &anonyme, 5);  // sans clé : rien
    Utilisateur u = test::spectateur("u401");
    ench_.noterEquipe(magasin_.overlays[0], &u, 1e6);  // toujours hors de la table
    u = test::spectateur("u1");
    ench_.noterEquipe(magasin_.overlays[0], &u, 0);  // un score nul ne compte pas
    u = test::spectateur("u2");
    ench_.noterEquipe(magasin_.overlays[0], &u, 398);  // u2 égale u400 et arrive avant
    auto equipe = ench_.prendreEquipe(magasin_.overlays[0]);
    // The table holds 400 viewers but the team taken from it keeps the best 300. u2 has 2 + 398 =
    // 400, ties with u400 and goes first as the earlier arrival; from index 1 on, the viewer is
    // u(401 - index), which gives u102 at 299.
    ASSERT_EQ(equipe.size(), 300u);
    EXPECT_EQ(equipe[0].id, "u2");
    EXPECT_EQ(equipe[1].id, "u400");
    EXPECT_EQ(equipe[2].id, "u399");
    EXPECT_EQ(equipe[299].id, "u102");
    EXPECT_TRUE(ench_.prendreEquipe(magasin_.overlays[0]).empty());  // la table est partie
  }
}

TEST_F(BancEnchainements, CinquanteEtapesAtteintesAuPlus) {
  poser({{"etapes", {etape("cadeaux", 1)}}, {"fin", "boucle"}});
  for (int i = 0; i < 51; ++i) {
    // The clock moves 1 ms before each gift, so each completed step has its own timestamp and the
    // oldest one kept can be identified.
    horloge_->avancer(1);
    evt(cadeau(i % 2 ? "a" : "b", 1));
  }
  Overlay o = lire();
  ASSERT_EQ(o.etat.paliers.size(), 50u);
  EXPECT_EQ(o.etat.paliers.front().ts, 1'700'000'000'002);  // le plus ancien est parti
  for (size_t i = 0; i < 50; ++i) {
    // Only the three most recent steps, indexes 47 to 49, keep their team and owner lists; older
    // ones are stripped of them to bound the size of the state.
    EXPECT_EQ(o.etat.paliers[i].equipe.empty(), i < 47) << i;
    EXPECT_EQ(o.etat.paliers[i].possesseurs.empty(), i < 47) << i;
  }
  EXPECT_EQ(o.etat.paliers.back().nbPossesseurs, 2);
  // The completion counter is separate from the capped list and keeps counting past 50.
  EXPECT_EQ(o.etat.valeurs["fetes"], 51);
}

// "aller" takes a position counted from 1 and clamps it to the list: 2 gives index 1, 0 gives
// index 0, 99 gives index 2. "suivant" may reach 3, the finished state, or wraps to 0 under
// "boucle". "precedent" stops at 0 and brings an out-of-range 7 back to the last step.
TEST_F(BancEnchainements, Commandes) {
  const Json trois = {{"etapes", {rose(10), rose(10), rose(10)}}};
  struct Cas {
    const char* op;
    double valeur;
    double etapeAvant;
    double etapeApres;
    Json config;
  };
  for (const Cas& c : std::vector<Cas>{
           {"enchainement.aller", 0, 2, 0, trois},
           {"enchainement.aller", 1, 2, 0, trois},
           {"enchainement.aller", 2, 0, 1, trois},
           {"enchainement.aller", 99, 0, 2, trois},
           {"enchainement.aller", 5, 0, 4, Json::object()},  // sans étapes, telle quelle
           {"enchainement.suivant", 1, 1, 2, trois},
           {"enchainement.suivant", 1, 2, 3, trois},  // finie
           {"enchainement.suivant", 1, 3, 3, trois},
           {"enchainement.suivant", 1, 2, 0, {{"etapes", trois["etapes"]}, {"fin", "boucle"}}},
           {"enchainement.precedent", 1, 2, 1, trois},
           {"enchainement.precedent", 1, 0, 0, trois},
           {"enchainement.precedent", 1, 7, 2, trois},
           {"enchainement.recommencer", 1, 2, 0, trois},
       }) {
    // Counters and bar start non-empty so that each move is seen to clear them, while "fetes" must
    // survive.
    poser(c.config, {{"valeurs", {{"etape", c.etapeAvant}, {"compte", 4}, {"compteLikes", 3}, {"fetes", 5}}},
                     {"barre", {0, 0}},
                     {"barreGens", {{{"id", "a"}}}}});
    ASSERT_FALSE(cmd(c.op, c.valeur));
    Overlay o = lire();
    const std::string cas = std::string(c.op) + " " + std::to_string(c.valeur);
    EXPECT_EQ(o.etat.valeurs["etape"], c.etapeApres) << cas;
    EXPECT_EQ(o.etat.valeurs["compte"], 0) << cas;
    EXPECT_EQ(o.etat.valeurs["compteLikes"], 0) << cas;
    EXPECT_EQ(o.etat.valeurs["fetes"], 5) << cas;
    EXPECT_TRUE(o.etat.barre.empty() && o.etat.barreGens.empty()) << cas;
    // types() has to empty the record as well, since every pass expects exactly these three
    // messages and nothing else drains the hub in the loop.
    EXPECT_EQ(hub_.types(), (std::vector<std::string>{"etat", "commande", "overlay"})) << cas;
  }
}

TEST_F(BancEnchainements, AjouterRetirerEtRecommencer) {
  poser({{"etapes", {rose(10), rose(10)}}, {"report", true}});
  evt(cadeau("a", 6));
  // 6 + 2 x 3 = 12 on a goal of 10: the first step completes and 2 carry over to the next.
  ASSERT_FALSE(cmd("enchainement.ajouter", 3, 2));  // 2 fois 3 : complète et reporte
  Overlay o = lire();
  EXPECT_EQ(o.etat.valeurs["etape"], 1);
  EXPECT_EQ(o.etat.valeurs["compte"], 2);
  ASSERT_EQ(o.etat.paliers.size(), 1u);
  // Personne n'est contributeur d'un ajout : l'équipe est celle des cadeaux.
  ASSERT_EQ(o.etat.paliers[0].equipe.size(), 1u);
  EXPECT_EQ(o.etat.paliers[0].equipe[0].id, "a");

  ASSERT_FALSE(cmd("enchainement.retirer", 1));
  EXPECT_EQ(val("compte"), 1);
  EXPECT_EQ(lire().etat.barre.size(), 1u);
  // Removing more than the count holds stops at 0 and does not go back to the previous step.
  ASSERT_FALSE(cmd("enchainement.retirer", 50));
  EXPECT_EQ(val("compte"), 0);
  EXPECT_TRUE(lire().etat.barre.empty());

  // This completes the second and last step, so the restart below begins from a finished chain
  // with two recorded steps.
  evt(cadeau("a", 10));
  ASSERT_EQ(lire().etat.paliers.size(), 2u);
  EXPECT_GT(val("diamants"), 0);
  hub_.prendre();
  ASSERT_FALSE(cmd("enchainement.recommencer"));
  o = lire();
  // Restarting clears the recorded steps and the diamonds as well as the progress, but the
  // completion counter keeps its 2.
  EXPECT_TRUE(o.etat.paliers.empty());
  EXPECT_EQ(o.etat.valeurs["diamants"], 0);
  EXPECT_EQ(o.etat.valeurs["fetes"], 2);
  EXPECT_EQ(o.etat.valeurs["etape"], 0);
  // Une opération inconnue ne change rien et ne pousse aucun état.
  hub_.prendre();
  ASSERT_FALSE(cmd("enchainement.sauter"));
  // An unknown operation returns no error, and the command is still relayed; only the "etat"
  // message is absent.
  EXPECT_EQ(hub_.types(), (std::vector<std::string>{"commande", "overlay"}));
}

// A single like reaches three overlays, but only the two whose step counts likes change. Each of
// those gets one push, in list order, and the gift step gets none.
TEST_F(BancEnchainements, UneMarqueEtUnEtatParOverlayChange) {
  Overlay a, b, c;
  a.id = "a";
  a.type = "enchainement-objectifs";
  a.config = {{"etapes", {etape("likes", 100)}}};
  b = a;
  b.id = "b";
  c = a;
  c.id = "c";
  c.config = {{"etapes", {rose(5)}}};
  {
    std::unique_lock g(magasin_.mu);
    magasin_.overlays = {a, b, c};
  }
  evt(likes("x", 3));
  auto envois = hub_.prendre();
  ASSERT_EQ(envois.size(), 2u);
  EXPECT_EQ(envois[0].cle, "a");
  EXPECT_EQ(envois[1].cle, "b");
  // 3 likes out of 100 fill one cell, as 3 divided by 100/60 is 1.8, so the viewer already appears
  // among the bar's contributors.
  EXPECT_EQ(envois[1].d["barreGens"][0]["id"], "x");
}

}  // namespace
}  // namespace kyv
