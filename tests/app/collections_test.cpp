// Les collections de cartes par la vraie table des routes (gardes comprises),
// un enchaînement mené par /api/simuler, et l'arrêt qui écrit les classeurs.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/routes.h"
#include "app/systeme.h"
#include "core/fichiers.h"
#include "fakes/plateforme.h"
#include "server/arbre_web.h"
#include "server/gardes.h"
#include "server/routeur.h"
#include "server/serveur.h"

namespace kyv {
namespace {

// Each test drives a real Systeme built on a temporary folder and a fake platform, with one
// overlay "cc" already in memory. Requests go through appeler, and results are read back from the
// replies, from magasin or from the files on disk.
class RoutesCollections : public ::testing::Test {
 protected:
  void SetUp() override {
    definirPortCourant(8850);
    definirJetonLocal("j");
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
    sys_->charger();
    monterRoutes(routeur_, *sys_, *arbre_);
    // The overlay is pushed straight into magasin after charger, so it does not come from a file.
    // Its single step wants 2 gifts, which one simulated gift with count 2 reaches. The values
    // "ultra" and 4 are there to be found again in the obtained cards.
    Overlay o;
    o.id = "cc";
    o.type = "collection-cartes";
    o.config = {{"etapes",
                 {{{"titre", "Rose"},
                   {"quoi", "cadeaux"},
                   {"objectif", 2},
                   {"rarete", "ultra"},
                   {"numeroCarte", 4}}}},
                {"fin", "boucle"}};
    // overlays is shared with the system, so it is changed under the exclusive lock, which is held
    // until SetUp returns.
    std::unique_lock g(sys_->magasin.mu);
    sys_->magasin.overlays.push_back(o);
  }

  Reponse appeler(const std::string& methode, const std::string& chemin, const std::string& corps = {}) {
    return test::servirPage(routeur_, methode, chemin, corps);
  }
  // The count of 2 fills the step's goal in one call. An ASSERT that fails here leaves only this
  // helper, and the calling test goes on with the failure recorded.
  void simulerCadeau() {
    ASSERT_EQ(appeler("POST", "/api/simuler", R"({"type":"gift","gift":{"name":"Rose","count":2}})").statut(),
              200);
  }
  // Reads the album from disk and not from memory, so a missing file (std::nullopt) shows that
  // nothing has been written yet.
  std::optional<Json> classeur() {
    auto f = lireFichier(sys_->dossierDonnees() + "/collections/cc.json");
    return f ? decoder(*f) : std::nullopt;
  }

  // Order matters: routeur_ is destroyed first, then sys_, and only afterwards the web tree, the
  // fake platform and the folder that they were given.
  test::DossierTemporaire dossier_;
  test::FaussePlateforme faux_;
  std::unique_ptr<ArbreWeb> arbre_ = arbreEmbarque();
  std::unique_ptr<Systeme> sys_;
  Routeur routeur_;
};

// An id is checked before anything is looked up: empty, with an underscore, or 41 characters long
// gives 400. A valid id followed by "vider" gives 405 for GET and PUT alike.
TEST_F(RoutesCollections, IdsRefusesEtMethodes) {
  struct Cas {
    const char* methode;
    std::string chemin;
    int statut;
    const char* erreur;
  };
  for (const Cas& c : std::vector<Cas>{
           {"GET", "/api/collections/", 400, "overlay inconnu"},
           {"GET", "/api/collections/a_b", 400, "overlay inconnu"},
           {"GET", "/api/collections/" + std::string(41, 'a'), 400, "overlay inconnu"},
           {"GET", "/api/collections/cc/vider", 405, "POST seulement"},
           {"PUT", "/api/collections/cc/vider", 405, "POST seulement"},
       }) {
    Reponse r = appeler(c.methode, c.chemin);
    EXPECT_EQ(r.statut(), c.statut) << c.chemin;
    EXPECT_EQ(Json::parse(r.corps()), (Json{{"erreur", c.erreur}})) << c.chemin;
  }
  // 40 caractères, sans overlay : un album vide ; toute autre partie du chemin lit l'album.
  EXPECT_EQ(appeler("GET", "/api/collections/" + std::string(40, 'a')).statut(), 200);
  Reponse r = appeler("POST", "/api/collections/cc/autre");
  ASSERT_EQ(r.statut(), 200);
  // The card key is "rose", in lower case, although the step's title is "Rose".
  EXPECT_EQ(Json::parse(r.corps())["cartes"][0]["cle"], "rose");
}

TEST_F(RoutesCollections, UnCadeauSimuleDonneUneCarteEtViderLEfface) {
  simulerCadeau();
  {
    // Shared lock for reading magasin; the block releases it before the next request goes through
    // the routes.
    std::shared_lock g(sys_->magasin.mu);
    const Overlay& o = sys_->magasin.overlays.back();
    ASSERT_EQ(o.etat.paliers.size(), 1u);
    EXPECT_EQ(o.etat.paliers[0].nbPossesseurs, 1);
  }
  Json album = Json::parse(appeler("GET", "/api/collections/cc").corps());
  EXPECT_EQ(album["cartes"][0]["proprietaires"], 1);
  // The simulated gift names no user, and the album lists its owner under the id "test-kyv".
  EXPECT_EQ(album["gens"][0]["user"]["id"], "test-kyv");

  Reponse r = appeler("POST", "/api/collections/cc/vider");
  ASSERT_EQ(r.statut(), 200);
  EXPECT_EQ(Json::parse(r.corps()), (Json{{"ok", true}}));
  // Emptying writes the file during the request, without waiting for the periodic task or the
  // shutdown. The file keeps the overlay id with an empty "gens" object.
  EXPECT_EQ(classeur(), (Json{{"overlay", "cc"}, {"gens", Json::object()}}));
  // The card itself stays in the album, since it comes from the overlay's steps; only its owners
  // drop from 1 to 0.
  EXPECT_EQ(Json::parse(appeler("GET", "/api/collections/cc").corps())["cartes"][0]["proprietaires"], 0);
}

// With no gift received, the reply is a 200 holding an empty list, not an error.
TEST_F(RoutesCollections, CartesObtenuesSansBilan) {
  Reponse r = appeler("GET", "/api/cartes-obtenues");
  ASSERT_EQ(r.statut(), 200);
  EXPECT_EQ(Json::parse(r.corps()), (Json{{"lives", Json::array()}}));
}

TEST_F(RoutesCollections, LesBilansSuiventLaChaine) {
  simulerCadeau();
  // The current key is kept because the same one must come back as the key of the live in the
  // obtained cards.
  const std::string cle = sys_->bilans.cleDuMoment().cle;
  auto b = sys_->bilans.lireBilan("cc", cle);
  ASSERT_TRUE(b);
  // parEtape is indexed by the step's position written as text: step "0" received 2 gifts.
  EXPECT_EQ((*b)["personnes"]["test-kyv"]["parEtape"], (Json{{"0", 2}}));
  EXPECT_EQ((*b)["etapes"][0]["rarete"], "ultra");
  ASSERT_EQ((*b)["paliers"].size(), 1u);
  // Les cartes obtenues écrivent les bilans avant de les lire.
  Json r = Json::parse(appeler("GET", "/api/cartes-obtenues").corps());
  ASSERT_EQ(r["lives"].size(), 1u) << r.dump();
  EXPECT_EQ(r["lives"][0]["cle"], cle);
  const Json& carte = r["lives"][0]["cartes"][0];
  EXPECT_EQ(carte["nom"], "Rose");
  EXPECT_EQ(carte["rarete"], "ultra");
  EXPECT_EQ(carte["numero"], 4);
  EXPECT_EQ(carte["overlay"], "cc");
  EXPECT_EQ(carte["equipe"][0]["id"], "test-kyv");
  Json liste = Json::parse(appeler("GET", "/api/bilans-objectifs/cc").corps());
  // The list gives the number of paliers, whereas the report read above holds them as an array.
  EXPECT_EQ(liste["bilans"][0]["paliers"], 1);
}

// Une modification par l'éditeur (config, seuils, puis complete) est suivie dès
// l'événement suivant, par la chaîne comme par le bilan.
TEST_F(RoutesCollections, UneModificationDesEtapesEstSuivieDesLEvenementSuivant) {
  // Sends the same kind of partial body for each change: "config" for the settings, "complete" for
  // the steps placed there.
  auto modifier = [this](const Json& corps) {
    ASSERT_EQ(appeler("PUT", "/api/overlays/cc", corps.dump()).statut(), 200) << corps.dump();
  };
  // Copies both counters under the shared lock, so the caller compares values that no longer
  // depend on magasin.
  auto etat = [this] {
    std::shared_lock g(sys_->magasin.mu);
    const auto& v = sys_->magasin.overlays.back().etat.valeurs;
    return std::pair{v.at("compte"), v.at("fetes")};
  };
  // Reads the steps as the current report knows them, or a null Json when there is no report yet.
  auto etapes = [this] {
    auto b = sys_->bilans.lireBilan("cc", sys_->bilans.cleDuMoment().cle);
    return b ? (*b)["etapes"] : Json();
  };
  simulerCadeau();  // l'objectif de 2 atteint
  // 2 out of 2 completes the step: the count goes back to 0 and the celebrations go to 1.
  EXPECT_EQ(etat(), (std::pair{0.0, 1.0}));
  EXPECT_EQ(etapes()[0]["nom"], "Rose");

  Json config = {
      {"etapes",
       {{{"titre", "Lys"}, {"quoi", "cadeaux"}, {"objectif", 5}},
        {{"titre", "Tulipe"}, {"cadeau", {{"name", "Tulipe"}, {"coins", 10}}}, {"rarete", "auto"}}}}};
  modifier({{"config", config}});
  simulerCadeau();  // 2 sur 5 : l'ancien objectif de 2 serait atteint
  // The count restarts from 0 and reaches 2, below the new goal of 5, so the celebrations stay at
  // 1.
  EXPECT_EQ(etat(), (std::pair{2.0, 1.0}));
  Json e = etapes();
  ASSERT_EQ(e.size(), 2u) << e.dump();
  EXPECT_EQ(e[0]["nom"], "Lys");
  EXPECT_EQ(e[0]["objectif"], 5);
  // "auto" is resolved in the report: with no threshold in the config, a gift of 10 coins is
  // "commune".
  EXPECT_EQ(e[1]["rarete"], "commune");

  // 10 coins now reach the threshold of 5, hence "rare". The count moves from 2 to 4, so changing
  // a threshold does not reset it.
  config["seuilRare"] = 5;  // un seuil seul change la rareté
  modifier({{"config", config}});
  simulerCadeau();
  EXPECT_EQ(etapes()[1]["rarete"], "rare");
  EXPECT_EQ(etat(), (std::pair{4.0, 1.0}));

  // The count of 4 is kept across the change of steps, and 2 more gifts make 6 for a goal of 3.
  // The surplus of 3 is dropped: the count returns to 0 and the celebrations go from 1 to 2.
  modifier({{"complete", {{"etapes", {{{"titre", "Iris"}, {"quoi", "cadeaux"}, {"objectif", 3}}}}}}});
  simulerCadeau();  // 6 sur 3 : atteinte, sans report
  EXPECT_EQ(etat(), (std::pair{0.0, 2.0}));
  e = etapes();
  ASSERT_EQ(e.size(), 1u) << e.dump();
  EXPECT_EQ(e[0]["nom"], "Iris");
}

TEST_F(RoutesCollections, LArretEcritLesClasseurs) {
  simulerCadeau();
  EXPECT_FALSE(classeur());  // la tâche des 15 s n'est pas encore passée
  sys_->arreter();
  auto c = classeur();
  ASSERT_TRUE(c);
  // One card is owned, not two: the gift's count of 2 completed the step once.
  EXPECT_EQ((*c)["gens"]["test-kyv"]["cartes"]["rose"]["n"], 1);
  // Et le bilan compté hors live.
  EXPECT_TRUE(fichierExiste(sys_->dossierDonnees() + "/bilans-objectifs/cc/" +
                            sys_->bilans.cleDuMoment().cle + ".json"));
}

}  // namespace
}  // namespace kyv
