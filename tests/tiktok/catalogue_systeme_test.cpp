// Le catalogue dans le Systeme : l'entrée des événements, l'écriture de fond,
// l'arrêt et la route GET /api/cadeaux.
#include <gtest/gtest.h>

#include <filesystem>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/routes.h"
#include "app/systeme.h"
#include "app/traiter.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "fakes/plateforme.h"
#include "server/arbre_web.h"
#include "server/gardes.h"
#include "server/routeur.h"
#include "server/serveur.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// Sends gift events through traiter into a Systeme backed by a two-gift catalogue and a manual
// clock. What comes out is read in three places: the message a subscribed page receives, the
// learned gifts file on disk, and the JSON of the gifts route. The fixture writes the catalogue
// file before loading it, and subscribes the page before any event is sent.
Evt evtCadeau(int64_t id, std::string name, int64_t coins = 0, std::string img = "") {
  Evt e;
  e.type = "gift";
  e.gift.emplace();
  e.gift->id = id;
  e.gift->name = std::move(name);
  e.gift->coins = coins;
  e.gift->img = std::move(img);
  return e;
}

class CatalogueSysteme : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the Systeme is built, so that any time read during construction already
    // comes from the manual clock.
    definirHorloge(horloge_);
    definirPortCourant(8850);
    definirJetonLocal("j");
    ecrireFichier(web_ / "cadeaux-tiktok.json", R"({"cadeaux": [
      {"id": "rose", "nom": "Rose", "en": "Rose", "coins": 1, "img": "/img/cadeaux/rose.svg", "fr": true, "ids": [5655]},
      {"id": "lion", "nom": "Lion", "en": "Lion", "coins": 29999, "img": "", "fr": true}]})");
    arbre_ = arbreDossier(web_.chemin());
    sys_ = std::make_unique<Systeme>(racine_.chemin(), faux_.plateforme);
    sys_->charger();
    sys_->chargerCatalogue(*arbre_);
    page_ = std::make_shared<Abonne>("");
    sys_->hub.inscrire(page_);
  }
  // The Systeme goes first, while the manual clock is still in place; the global clock is then put
  // back for the next test.
  void TearDown() override {
    sys_.reset();
    definirHorloge(nullptr);
  }

  // Takes one waiting message, so call it once after each traiter. With none waiting the test
  // fails, but an empty Json comes back instead of a null pointer being parsed.
  Json cadeauPublie() {
    Octets m = page_->prendreMessage();
    EXPECT_TRUE(m);
    return m ? Json::parse(*m)["d"]["gift"] : Json();
  }
  std::string fichierAppris() const { return sys_->dossierDonnees() + "/cadeaux-appris.json"; }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  test::DossierTemporaire racine_, web_;
  test::FaussePlateforme faux_;
  std::unique_ptr<ArbreWeb> arbre_;
  std::unique_ptr<Systeme> sys_;
  std::shared_ptr<Abonne> page_;
};

TEST_F(CatalogueSysteme, LEntreeApprendEtCompleteLeCadeau) {
  Evt premier = evtCadeau(5655, "Rose", 1, "https://p16-webcast.tiktokcdn.com/r.png");
  premier.test = true;  // un cadeau de test s'apprend aussi
  traiter(*sys_, premier);
  EXPECT_EQ(cadeauPublie()["img"], "https://p16-webcast.tiktokcdn.com/r.png");  // l'image reçue reste

  // Sent with neither price nor image: coins goes from 0 to the known 1, and the image is the
  // catalogue's local one, not the remote one learned just before.
  Evt second = evtCadeau(5655, "Rose");
  traiter(*sys_, second);
  Json g = cadeauPublie();
  EXPECT_EQ(g["coins"], 1);
  EXPECT_EQ(g["img"], "/img/cadeaux/rose.svg");

  // L'écriture de fond passe toutes les 30 s.
  EXPECT_FALSE(sys_->catalogue.tacheEcriture().passerSiEchue());
  horloge_->avancer(Catalogue::periodeEcritureMs);
  EXPECT_TRUE(sys_->catalogue.tacheEcriture().passerSiEchue());
  Json appris;
  // lireJSON returns an error, so false means the file was read.
  ASSERT_FALSE(lireJSON(fichierAppris(), appris));
  EXPECT_EQ(appris[0]["id"], 5655);
}

TEST_F(CatalogueSysteme, LArretEcritLesCadeauxAppris) {
  Evt e = evtCadeau(77, "Galaxy", 1000);
  traiter(*sys_, e);
  // The clock has not moved since the gift came in, so the periodic write is not due and the file
  // has to come from the stop itself.
  sys_->arreter();
  Json appris;
  ASSERT_FALSE(lireJSON(fichierAppris(), appris));
  EXPECT_EQ(appris[0]["nom"], "Galaxy");
}

TEST_F(CatalogueSysteme, RouteCadeaux) {
  Evt e = evtCadeau(5655, "Rose", 1);
  traiter(*sys_, e);

  Routeur routeur;
  monterRoutes(routeur, *sys_, *arbre_);
  Reponse rep = test::servirPage(routeur, "GET", "/api/cadeaux");
  ASSERT_EQ(rep.statut(), 200) << rep.corps();
  EXPECT_EQ(rep.entetes().valeur("Cache-Control"), "private, max-age=30");
  Json l = Json::parse(rep.corps());
  // The received Rose merges into its catalogue entry instead of adding a third one, and gives it
  // the id 5655. Order is by price: 1 for rose, then 29999 for lion.
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0]["slug"], "rose");
  EXPECT_EQ(l[0]["id"], 5655);
  EXPECT_EQ(l[1]["slug"], "lion");
}

}  // namespace
}  // namespace kyv
