// Le fichier des cadeaux livré dans l'arbre web embarqué : il se lit, ses images
// locales existent, et les cadeaux que le reste du système nomme y sont.
#include <gtest/gtest.h>

#include <set>

#include "aides/dossier_temporaire.h"
#include "core/horloge.h"
#include "server/arbre_web.h"
#include "tiktok/catalogue.h"

namespace kyv {
namespace {

// Loads the gift file from the embedded web tree into a Catalogue whose data folder is new and
// empty, so no learned gift mixes into the list. A first pass over liste() checks the entries one
// by one and against each other; a second looks up a table of expected names and compares prices.
TEST(CatalogueLivre, SeLitEtTientSesPromesses) {
  test::DossierTemporaire donnees;
  auto arbre = arbreEmbarque();
  Catalogue catalogue(donnees.chemin());
  catalogue.charger(*arbre);
  std::vector<Cadeau> l = catalogue.liste();
  ASSERT_GE(l.size(), 40u);

  // Filled across the whole loop: insert().second is false on a repeat, so a slug or official id
  // shared by two gifts fails at the later one.
  std::set<std::string> slugs;
  std::set<int64_t> ids;
  int locales = 0;
  for (const Cadeau& c : l) {
    SCOPED_TRACE(c.slug);
    EXPECT_TRUE(slugs.insert(c.slug).second);
    EXPECT_FALSE(c.nom.empty());
    EXPECT_GE(c.coins, 0);
    EXPECT_LE(c.coins, 44'999);
    for (int64_t id : c.ids) EXPECT_TRUE(ids.insert(id).second) << id;
    // A gift may have no image; it then skips the path checks and stays out of the count.
    if (c.img.empty()) continue;
    // Rien n'est pris dehors : seules des images locales, qui existent.
    ASSERT_TRUE(c.img.starts_with("/img/cadeaux/")) << c.img;
    // The leading slash is dropped for the lookup: "/img/cadeaux/rose.svg" is read as
    // "img/cadeaux/rose.svg".
    EXPECT_TRUE(arbre->lire(c.img.substr(1))) << c.img;
    ++locales;
  }
  // An exact count, so adding or removing a local image in the gift file means changing this
  // number.
  EXPECT_EQ(locales, 11);

  struct Attendu {
    const char* nom;
    int64_t coins;  // 0 : prix laissé inconnu
  } attendus[] = {
      {"Rose", 1},
      {"TikTok", 1},
      {"GG", 1},
      {"Heart Me", 1},
      {"Finger Heart", 5},
      {"Ice Cream Cone", 1},
      {"Doughnut", 30},
      {"Hat and Mustache", 99},
      {"Perfume", 20},
      {"Confetti", 100},
      {"Sunglasses", 199},
      {"Corgi", 299},
      {"Money Gun", 500},
      {"Galaxy", 1000},
      {"Lion", 29999},
      {"Swan", 699},
      {"Train", 899},
      {"Fireworks", 1088},
      {"Cap", 99},
      {"Rosa", 10},
      {"Friendship Necklace", 10},
      {"Tiny Diny", 10},
      {"Chocolate", 10},
      {"Lucky Pony", 10},
      {"Music Cloud", 10},
      {"Cœur coréen", 0},
      {"Pistolet à eau", 5000},
      {"Manette", 10},
      {"Maître du live", 199},
      {"Équipement de live", 1400},
      {"Console de jeu", 15000},
      {"Manette de jeu", 100},
      {"Gamer 2025", 299},
      {"DJ Glasses", 500},
      {"Crystal Crown", 2000},
      {"Diamond Gun", 5000},
      {"Interstellar", 10000},
      {"Phoenix", 25999},
      {"TikTok Universe", 44999},
  };
  for (const auto& a : attendus) {
    SCOPED_TRACE(a.nom);
    auto k = catalogue.trouverParNom(a.nom);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->coins, a.coins);
  }
  // These lookups are dereferenced unchecked: the loop above has already stopped the test if one
  // of these names is absent.
  EXPECT_EQ(catalogue.trouverParNom("Rose")->ids, std::vector<int64_t>{5655});
  EXPECT_EQ(catalogue.trouverParNom("Heart Me")->ids, std::vector<int64_t>{7934});
  EXPECT_EQ(catalogue.nomFrancais("Heart Me"), "Cœur");
  EXPECT_EQ(catalogue.trouverParNom("GG")->cats, (std::vector<std::string>{"arena", "gaming", "legende"}));
}

}  // namespace
}  // namespace kyv
