// Catalogue des cadeaux sur un petit arbre web du test et un dossier de données
// temporaire, sous une horloge manuelle.
#include "tiktok/catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "server/arbre_web.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// Deux fois le même nom (le premier gagne), une image locale, un cadeau sans
// prix connu, un cadeau d'événement.
const char catalogueTest[] = R"({"_note": "test", "cadeaux": [
  {"id": "rose", "nom": "Rose", "en": "Rose", "coins": 1, "img": "/img/cadeaux/rose.svg", "fr": true, "ids": [5655, 9001]},
  {"id": "coeur", "nom": "Cœur", "en": "Heart Me", "coins": 1, "img": "https://p16-webcast.tiktokcdn.com/coeur.png", "fr": true, "ids": [7934]},
  {"id": "pistolet-a-eau", "nom": "Pistolet à eau", "en": "Aqua Gun", "coins": 5000, "img": "", "fr": true, "ev": "Gaming Arena"},
  {"id": "lion", "nom": "Lion", "en": "Lion", "coins": 29999, "img": "", "fr": false},
  {"id": "rose-bis", "nom": "ROSE", "coins": 3, "img": "https://p16-webcast.tiktokcdn.com/autre.png", "fr": true},
  {"id": "mystere", "nom": "Mystère", "en": "Mystery", "img": "", "fr": true},
  "pas un cadeau"
]})";

CadeauEvt recu(int64_t id, std::string name, int64_t coins = 0, std::string img = "") {
  CadeauEvt g;
  g.id = id;
  g.name = std::move(name);
  g.coins = coins;
  g.img = std::move(img);
  return g;
}

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    fs::create_directories(web_.chemin());
    ecrireFichier(web_ / "cadeaux-tiktok.json", catalogueTest);
    arbre_ = arbreDossier(web_.chemin());
    catalogue_ = std::make_unique<Catalogue>(donnees_.chemin());
    catalogue_->charger(*arbre_);
  }
  void TearDown() override {
    catalogue_.reset();
    definirHorloge(nullptr);
  }

  std::string fichierAppris() const { return donnees_ / "cadeaux-appris.json"; }
  // Écrit ce qui attend ; vrai quand le fichier a été (ré)écrit.
  bool ecritUnFichier() {
    fs::remove(fichierAppris());
    catalogue_->ecrire();
    return fs::exists(fichierAppris());
  }
  Json lireAppris() const {
    Json j;
    EXPECT_FALSE(lireJSON(fichierAppris(), j));
    return j;
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  test::DossierTemporaire web_, donnees_;
  std::unique_ptr<ArbreWeb> arbre_;
  std::unique_ptr<Catalogue> catalogue_;
};

TEST_F(CatalogueTest, CorrespondanceDesCadeaux) {
  struct Cas {
    const char* condition;
    std::optional<CadeauEvt> cadeau;
    bool attendu;
  } table[] = {
      // Par id, quels que soient nom et prix ; un nombre peut venir en texte.
      {R"({"id": 5655})", recu(5655, "Autre chose", 99), true},
      {R"({"id": "5655"})", recu(5655, ""), true},
      {R"({"id": 5655})", recu(5656, "Zzz"), false},
      // La liste ids, même quand id vaut 0 ; nombres tronqués, le reste ignoré.
      {R"({"id": 0, "ids": [7934]})", recu(7934, "Zzz"), true},
      {R"({"ids": ["x", -5, 7934.7]})", recu(7934, "Zzz"), true},
      {R"({"ids": ["7934"]})", recu(7934, "Zzz"), false},
      // Un nom du catalogue vaut pour tous ses ids officiels.
      {R"({"nom": "Rose"})", recu(9001, "Rosa", 1), true},
      // Noms reçus différents par la casse, les accents, la ponctuation, les blancs ou un préfixe.
      {R"({"nom": "Rose"})", recu(424242, "EU Rose", 1), true},
      {R"({"nom": "us rose"})", recu(0, "Rose", 1), true},
      {R"({"name": "pistolet a eau"})", recu(0, "  PISTOLET-À-EAU ! ", 0), true},
      {R"({"en": "Heart Me"})", recu(0, "Cœur", 1), true},
      {R"({"nom": "Truc inconnu"})", recu(0, "uk truc  INCONNU", 77), true},
      {R"({"nom": "Lion"})", recu(0, "Rose", 1), false},
      // Le prix ne départage que connu des deux côtés ; sans prix, celui du catalogue.
      {R"({"nom": "Pistolet à eau"})", recu(0, "Pistolet à eau", 4000), false},
      {R"({"nom": "Pistolet à eau"})", recu(0, "Pistolet à eau", 5000), true},
      {R"({"nom": "Pistolet à eau"})", recu(0, "Pistolet à eau", 0), true},
      {R"({"nom": "Truc inconnu", "coins": 10})", recu(0, "truc inconnu", 10), true},
      {R"({"nom": "Truc inconnu", "coins": "10"})", recu(0, "truc inconnu", 11), false},
      {R"({"nom": "Truc inconnu", "coins": 10})", recu(0, "truc inconnu", 0), true},
      // Une condition d'un autre prix que son cadeau du catalogue n'a que ses propres noms,
      // même sous un id officiel de ce cadeau.
      {R"({"nom": "Rose", "coins": 5})", recu(0, "Rose", 5), true},
      {R"({"nom": "Rose", "coins": 5})", recu(0, "Rose", 1), false},
      {R"({"nom": "Rose", "coins": 5})", recu(5655, "Rose", 1), false},
      {R"({"nom": "Rose", "coins": 5})", recu(9001, "Rosa", 0), false},
      // Ni objet, ni clé, ni cadeau : jamais.
      {R"("Rose")", recu(5655, "Rose", 1), false},
      {R"(5655)", recu(5655, "Rose", 1), false},
      {R"({})", recu(5655, "Rose", 1), false},
      {R"(null)", recu(5655, "Rose", 1), false},
      {R"({"nom": ""})", recu(0, ""), false},
      {R"({"nom": "🌹"})", recu(0, "🎁"), false},
      {R"({"id": 5655})", std::nullopt, false},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(std::string(cas.condition) + " / " + (cas.cadeau ? cas.cadeau->name : "(aucun)"));
    EXPECT_EQ(cadeauCorrespond(*catalogue_, Json::parse(cas.condition), cas.cadeau), cas.attendu);
  }
}

TEST_F(CatalogueTest, ApprendSeulementUnIdEtUnNom) {
  for (CadeauEvt g : {recu(0, "Rose", 1), recu(-3, "Rose", 1), recu(77, "", 1)}) catalogue_->apprendre(g);
  EXPECT_FALSE(ecritUnFichier());
  EXPECT_EQ(catalogue_->liste().size(), 6u);  // rien que le catalogue

  CadeauEvt g = recu(77, "Galaxy", 1000, "https://p16-webcast.tiktokcdn.com/galaxy.png");
  catalogue_->apprendre(g);
  ASSERT_TRUE(ecritUnFichier());
  EXPECT_EQ(lireAppris(), Json::parse(R"([{"id": 77, "nom": "Galaxy", "en": "Galaxy", "coins": 1000,
      "img": "https://p16-webcast.tiktokcdn.com/galaxy.png", "recu": 1750000000000}])"));

  // Sans prix, l'événement prend celui appris ; sans image, le cadeau garde la sienne.
  CadeauEvt sansPrix = recu(77, "Galaxy");
  catalogue_->apprendre(sansPrix);
  EXPECT_EQ(sansPrix.coins, 1000);
  EXPECT_FALSE(ecritUnFichier());
  EXPECT_EQ(catalogue_->image(recu(77, "Galaxy")), "https://p16-webcast.tiktokcdn.com/galaxy.png");
}

TEST_F(CatalogueTest, RecuAuPlusUneFoisLHeureEtRienSansChangement) {
  CadeauEvt g = recu(77, "Galaxy", 1000);
  catalogue_->apprendre(g);
  ASSERT_TRUE(ecritUnFichier());
  // Le même cadeau chaque seconde pendant une heure : aucune écriture.
  int ecritures = 0;
  for (int s = 1; s <= 3600; ++s) {
    horloge_->avancer(1000);
    CadeauEvt meme = recu(77, "Galaxy", 1000);
    catalogue_->apprendre(meme);
    ecritures += ecritUnFichier();
  }
  EXPECT_EQ(ecritures, 0);
  horloge_->avancer(1);
  CadeauEvt apresUneHeure = recu(77, "Galaxy", 1000);
  catalogue_->apprendre(apresUneHeure);
  ASSERT_TRUE(ecritUnFichier());
  EXPECT_EQ(lireAppris()[0]["recu"], 1'750'000'000'000 + 3'600'001);

  // Un vrai changement (prix, image, nom) s'écrit tout de suite.
  for (CadeauEvt change : {recu(77, "Galaxy", 1100), recu(77, "Galaxy", 0, "https://x.tiktokcdn.com/g.png"),
                           recu(77, "Galaxie", 0)}) {
    SCOPED_TRACE(change.name + " " + std::to_string(change.coins) + " " + change.img);
    catalogue_->apprendre(change);
    EXPECT_TRUE(ecritUnFichier());
  }
  EXPECT_EQ(lireAppris(), Json::parse(R"([{"id": 77, "nom": "Galaxie", "en": "Galaxie", "coins": 1100,
      "img": "https://x.tiktokcdn.com/g.png", "recu": 1750003600001}])"));
}

TEST_F(CatalogueTest, EcritureRateeReessayeeSansNouveauChangement) {
  CadeauEvt g = recu(77, "Galaxy", 1000);
  catalogue_->apprendre(g);
  // Un dossier à la place du fichier temporaire fait échouer l'écriture, même sous root.
  fs::create_directories(fichierAppris() + ".tmp");
  catalogue_->ecrire();
  EXPECT_FALSE(fs::exists(fichierAppris()));
  fs::remove(fichierAppris() + ".tmp");
  catalogue_->ecrire();
  ASSERT_TRUE(fs::exists(fichierAppris()));
  EXPECT_EQ(lireAppris()[0]["id"], 77);
  EXPECT_FALSE(ecritUnFichier());
}

TEST_F(CatalogueTest, CadeauxAppris) {
  for (CadeauEvt g : {recu(77, "Galaxy", 1000, "https://x.tiktokcdn.com/g.png"), recu(5, "Zèbre", 2)})
    catalogue_->apprendre(g);
  catalogue_->ecrire();
  // Un autre catalogue (redémarrage) les relit ; sans fichier du catalogue, il apprend encore.
  test::DossierTemporaire webVide;
  Catalogue relu(donnees_.chemin());
  relu.charger(*arbreDossier(webVide.chemin()));
  EXPECT_EQ(relu.image(recu(77, "")), "https://x.tiktokcdn.com/g.png");
  std::vector<Cadeau> l = relu.liste();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].nom, "Zèbre");
  EXPECT_EQ(l[1].id, 77);
  // Un fichier illisible (et pas de .bak) : aucun cadeau appris.
  ecrireFichier(fichierAppris(), "{pas du json");
  fs::remove(fichierAppris() + ".bak");
  Catalogue illisible(donnees_.chemin());
  illisible.charger(*arbre_);
  EXPECT_EQ(illisible.liste().size(), 6u);
}

TEST_F(CatalogueTest, ImageDuCadeauRecu) {
  for (CadeauEvt g : {recu(5655, "Rose", 1, "https://p16-webcast.tiktokcdn.com/rose-du-live.png"),
                      recu(88, "Nouveau", 1, "https://p16-webcast.tiktokcdn.com/nouveau.png")})
    catalogue_->apprendre(g);
  struct Cas {
    CadeauEvt cadeau;
    const char* attendu;
  } table[] = {
      {recu(5655, ""), "/img/cadeaux/rose.svg"},  // l'image locale passe avant celle du live
      {recu(9001, "Rose"), "/img/cadeaux/rose.svg"},
      {recu(88, "Nouveau"), "https://p16-webcast.tiktokcdn.com/nouveau.png"},
      {recu(0, " heart me "), "https://p16-webcast.tiktokcdn.com/coeur.png"},
      {recu(0, "HEART-ME!"), "https://p16-webcast.tiktokcdn.com/coeur.png"},
      {recu(0, "Inconnu"), ""},
      {recu(0, "Lion"), ""},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.cadeau.name + " " + std::to_string(cas.cadeau.id));
    EXPECT_EQ(catalogue_->image(cas.cadeau), cas.attendu);
  }
}

TEST_F(CatalogueTest, NomsEtRecherches) {
  struct Cas {
    const char* nom;
    const char* francais;  // nomFrancais
    const char* slug;      // trouverParNom, "" : rien
  } table[] = {
      {"Heart Me", "Cœur", "coeur"},
      {"heart me", "Cœur", "coeur"},
      {" Heart Me ", " Heart Me ", "coeur"},  // nomFrancais ne rogne pas
      {"AQUA GUN", "Pistolet à eau", "pistolet-a-eau"},
      {"pistolet-a-eau", "pistolet-a-eau", "pistolet-a-eau"},
      {"rose", "Rose", "rose"},  // le premier « rose » du fichier gagne
      {"Mystery", "Mystère", "mystere"},
      {"Inconnu", "Inconnu", ""},
      {"", "", ""},
      {"🌹", "🌹", ""},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    EXPECT_EQ(catalogue_->nomFrancais(cas.nom), cas.francais);
    auto k = catalogue_->trouverParNom(cas.nom);
    EXPECT_EQ(k ? k->slug : "", cas.slug);
  }
}

TEST_F(CatalogueTest, ListeFusionnee) {
  horloge_->avancer(10);
  for (CadeauEvt g : {recu(5655, "Rose", 1, "https://p16-webcast.tiktokcdn.com/rose-du-live.png"),
                      recu(999, "Heart Me", 2, "https://p16-webcast.tiktokcdn.com/coeur-du-live.png"),
                      recu(42, "Pumpkin Night", 0), recu(43, "Zeta", 5), recu(44, "alpha", 5)})
    catalogue_->apprendre(g);
  // Un second « Rose » reçu plus tard : c'est lui qui est lié, l'autre reste à part.
  horloge_->avancer(3'600'001);
  CadeauEvt autreRose = recu(6000, "Rose", 0);
  catalogue_->apprendre(autreRose);

  std::vector<Cadeau> l = catalogue_->liste();
  std::vector<std::pair<std::string, int64_t>> ordre;
  for (const Cadeau& c : l) ordre.emplace_back(c.nom, c.id);
  // Prix croissant puis nom dans l'ordre des octets ("Z" avant "a").
  EXPECT_EQ(ordre, (std::vector<std::pair<std::string, int64_t>>{{"Mystère", 0},
                                                                 {"Pumpkin Night", 42},
                                                                 {"Rose", 6000},
                                                                 {"Rose", 5655},
                                                                 {"Cœur", 999},
                                                                 {"ROSE", 0},
                                                                 {"Zeta", 43},
                                                                 {"alpha", 44},
                                                                 {"Pistolet à eau", 0},
                                                                 {"Lion", 0}}));
  auto trouve = [&](int64_t id) {
    for (const Cadeau& c : l)
      if (c.id == id) return c;
    ADD_FAILURE() << id;
    return Cadeau{};
  };
  // L'entrée du catalogue prend l'id, l'heure et le prix appris ; son image locale reste.
  Cadeau rose = trouve(6000);
  EXPECT_EQ(rose.slug, "rose");
  EXPECT_EQ(rose.img, "/img/cadeaux/rose.svg");
  EXPECT_EQ(rose.recu, 1'750'003'600'011);
  EXPECT_EQ(rose.coins, 1);  // appris sans prix : celui du catalogue reste
  // Une image distante du catalogue cède à celle du live.
  Cadeau coeur = trouve(999);
  EXPECT_EQ(coeur.slug, "coeur");
  EXPECT_EQ(coeur.img, "https://p16-webcast.tiktokcdn.com/coeur-du-live.png");
  EXPECT_EQ(coeur.coins, 2);
  EXPECT_EQ(coeur.ids, std::vector<int64_t>{7934});
  // Le cadeau appris resté à part garde son image et a ses étiquettes.
  Cadeau rose2 = trouve(5655);
  EXPECT_EQ(rose2.slug, "");
  EXPECT_EQ(rose2.img, "https://p16-webcast.tiktokcdn.com/rose-du-live.png");
  EXPECT_EQ(trouve(42).cats, std::vector<std::string>{"halloween"});
  // Les étiquettes du catalogue sont faites au chargement.
  EXPECT_EQ(l.back().cats, std::vector<std::string>{});
  EXPECT_EQ(l[8].cats, (std::vector<std::string>{"arena", "gaming"}));

  // Forme JSON : vides omis, sauf nom, coins et img.
  EXPECT_EQ(Json(l[0]), Json::parse(R"({"slug": "mystere", "nom": "Mystère", "en": "Mystery", "coins": 0,
      "img": "", "fr": true})"));
}

TEST_F(CatalogueTest, CadeauAppriSansImagePrendCelleDuCatalogue) {
  horloge_->avancer(10);
  CadeauEvt premier = recu(1, "Heart Me", 1);
  catalogue_->apprendre(premier);
  horloge_->avancer(3'600'001);
  CadeauEvt second = recu(2, "Heart Me", 1);
  catalogue_->apprendre(second);
  int vus = 0;
  for (const Cadeau& c : catalogue_->liste()) {
    if (c.id != 1) continue;
    ++vus;
    EXPECT_EQ(c.slug, "");
    EXPECT_EQ(c.img, "https://p16-webcast.tiktokcdn.com/coeur.png");
  }
  EXPECT_EQ(vus, 1);
}

TEST_F(CatalogueTest, FichierDuCatalogueIllisible) {
  for (const char* contenu : {"", "[1, 2]", "{\"cadeaux\": 3}", "{pas du json"}) {
    SCOPED_TRACE(contenu);
    test::DossierTemporaire web;
    ecrireFichier(web / "cadeaux-tiktok.json", contenu);
    Catalogue c(donnees_.chemin());
    c.charger(*arbreDossier(web.chemin()));
    EXPECT_TRUE(c.liste().empty());
    CadeauEvt g = recu(3, "Rose", 1);
    c.apprendre(g);
    EXPECT_EQ(c.liste().size(), 1u);
  }
}

}  // namespace
}  // namespace kyv
