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

class RoutesCollections : public ::testing::Test {
 protected:
  void SetUp() override {
    definirPortCourant(8850);
    definirJetonLocal("j");
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
    sys_->charger();
    monterRoutes(routeur_, *sys_, *arbre_);
    Overlay o;
    o.id = "cc";
    o.type = "collection-cartes";
    o.config = {{"etapes", {{{"titre", "Rose"}, {"quoi", "cadeaux"}, {"objectif", 2}}}}, {"fin", "boucle"}};
    std::unique_lock g(sys_->magasin.mu);
    sys_->magasin.overlays.push_back(o);
  }

  Reponse appeler(const std::string& methode, const std::string& chemin, const std::string& corps = {}) {
    return test::servirPage(routeur_, methode, chemin, corps);
  }
  void simulerCadeau() {
    ASSERT_EQ(appeler("POST", "/api/simuler", R"({"type":"gift","gift":{"name":"Rose","count":2}})").statut(),
              200);
  }
  std::optional<Json> classeur() {
    auto f = lireFichier(sys_->dossierDonnees() + "/collections/cc.json");
    return f ? decoder(*f) : std::nullopt;
  }

  test::DossierTemporaire dossier_;
  test::FaussePlateforme faux_;
  std::unique_ptr<ArbreWeb> arbre_ = arbreEmbarque();
  std::unique_ptr<Systeme> sys_;
  Routeur routeur_;
};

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
  EXPECT_EQ(Json::parse(r.corps())["cartes"][0]["cle"], "rose");
}

TEST_F(RoutesCollections, UnCadeauSimuleDonneUneCarteEtViderLEfface) {
  simulerCadeau();
  {
    std::shared_lock g(sys_->magasin.mu);
    const Overlay& o = sys_->magasin.overlays.back();
    ASSERT_EQ(o.etat.paliers.size(), 1u);
    EXPECT_EQ(o.etat.paliers[0].nbPossesseurs, 1);
  }
  Json album = Json::parse(appeler("GET", "/api/collections/cc").corps());
  EXPECT_EQ(album["cartes"][0]["proprietaires"], 1);
  EXPECT_EQ(album["gens"][0]["user"]["id"], "test-kyv");

  Reponse r = appeler("POST", "/api/collections/cc/vider");
  ASSERT_EQ(r.statut(), 200);
  EXPECT_EQ(Json::parse(r.corps()), (Json{{"ok", true}}));
  EXPECT_EQ(classeur(), (Json{{"overlay", "cc"}, {"gens", Json::object()}}));
  EXPECT_EQ(Json::parse(appeler("GET", "/api/collections/cc").corps())["cartes"][0]["proprietaires"], 0);
}

TEST_F(RoutesCollections, CartesObtenuesSansBilan) {
  Reponse r = appeler("GET", "/api/cartes-obtenues");
  ASSERT_EQ(r.statut(), 200);
  EXPECT_EQ(Json::parse(r.corps()), (Json{{"lives", Json::array()}}));
}

TEST_F(RoutesCollections, LArretEcritLesClasseurs) {
  simulerCadeau();
  EXPECT_FALSE(classeur());  // la tâche des 15 s n'est pas encore passée
  sys_->arreter();
  auto c = classeur();
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["gens"]["test-kyv"]["cartes"]["rose"]["n"], 1);
}

}  // namespace
}  // namespace kyv
