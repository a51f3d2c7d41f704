// Les VIP pendant le live : clés VIP d'un corps vers un jeu, choix et contenu
// de la carte (jeu en direct, jeux éteints, entrée, cœur, cadeaux communs),
// noms des cinématiques, vue des lignes de likes et compte des likes par live.
#include "games/vip_carte.h"

#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "tiktok/catalogue.h"

namespace kyv {
namespace {

const Json rose{{"id", 5655}, {"name", "Rose"}, {"nom", "Rose"}, {"coins", 1}};
const Json lion{{"id", 6369}, {"name", "Lion"}, {"nom", "Lion"}, {"coins", 29999}};
const Json coeurMe{{"id", 7934}, {"name", "Heart Me"}, {"coins", 1}};

Json fiche(std::string id, int64_t cree, std::string jeu, Json plus = Json::object()) {
  Json v{{"id", id},     {"jeu", jeu},  {"pseudo", "zoe"}, {"nom", "Zoé"},   {"actif", true},
         {"cree", cree}, {"win", "c1"}, {"lose", ""},      {"choix", false}, {"photo", "/medias/zoe.png"}};
  for (auto& [k, x] : plus.items()) v[k] = x;
  return v;
}

InfoJeux catalogueJeux() {
  InfoJeux i;
  i.adresse = "http://127.0.0.1:1";
  i.jeux = {Json{{"id", "j1"},
                 {"nom", "Jeu Un"},
                 {"actions",
                  {{{"id", "vip"},
                    {"nom", "VIP"},
                    {"fields", {{"win", {{"options", {{"c1", "Cinéma Un"}, {"c2"}, {3, "Trois"}}}}}}}},
                   {{"id", "boom"}, {"nom", "Boum"}}}}}};
  return i;
}

class CarteVIPTest : public ::testing::Test {
 protected:
  // Les fiches VIP, les jeux aux VIP éteints, les cadeaux communs ; le store les lit une fois.
  void poser(std::vector<Json> vips, std::vector<std::string> eteints = {}, Json communs = nullptr) {
    ASSERT_FALSE(ecrireJSON(dossier_ / "vip.json", Json{{"vips", vips}, {"eteints", eteints}}));
    if (!communs.is_null()) {
      ASSERT_FALSE(ecrireJSON(dossier_ / "vip-communs.json", Json{{"communs", communs}}));
    }
    store_ = std::make_unique<StoreVIP>(dossier_.chemin(), catalogue_);
  }
  void sceneActive(const std::string& jeu) {
    Scene s;
    s.id = "s1";
    s.jeu = jeu;
    std::unique_lock g(magasin_.mu);
    magasin_.scenes = {s};
    magasin_.reglages["sceneActive"] = "s1";
  }
  std::optional<Json> carte(const std::string& unique = "@Zoe") {
    Utilisateur u;
    u.id = "1";
    u.unique = unique;
    return carteVIP(*store_, &info_, magasin_, &u);
  }

  test::DossierTemporaire dossier_;
  Catalogue catalogue_{dossier_.chemin()};
  Magasin magasin_{dossier_.chemin()};
  InfoJeux info_ = catalogueJeux();
  std::unique_ptr<StoreVIP> store_;
};

TEST_F(CarteVIPTest, ClesVIPDuCorps) {
  poser({fiche("a", 1, "j1", {{"sonLose", "/medias/perte.mp3"}}), fiche("b", 2, "j2", {{"win", ""}}),
         fiche("c", 3, "j3", {{"actif", false}}), fiche("d", 4, "j4")},
        {"j4"});
  CatalogueJeux jeux(magasin_, dossier_.chemin(), dossier_.chemin());
  CartesVIP cartes(*store_, jeux, magasin_);
  Evt e;
  e.user = Utilisateur{.id = "1", .unique = "zoe"};
  // Un vipWin non vide des paramètres reste ; un vide est remplacé ; sans sonWin, pas de clé.
  Json corps{{"vipWin", "garde"}, {"vipLose", ""}};
  cartes.ajouterVIP(corps, "j1", &e);
  EXPECT_EQ(corps, (Json{{"vip", true},
                         {"vipChoix", false},
                         {"vipWin", "garde"},
                         {"vipLose", ""},
                         {"vipSonLose", "/medias/perte.mp3"}}));
  // Sans `win`, vipWin part quand même, vide.
  corps = Json::object();
  cartes.ajouterVIP(corps, "j2", &e);
  EXPECT_EQ(corps["vipWin"], "");
  EXPECT_FALSE(corps.contains("vipSonWin"));
  // Fiche éteinte, jeu aux VIP éteints, autre jeu, sans spectateur : rien.
  for (const char* jeu : {"j3", "j4", "j9", ""}) {
    corps = Json::object();
    cartes.ajouterVIP(corps, jeu, &e);
    EXPECT_EQ(corps, Json::object()) << jeu;
  }
  Evt anonyme;
  cartes.ajouterVIP(corps, "j1", &anonyme);
  cartes.ajouterVIP(corps, "j1", nullptr);
  EXPECT_EQ(corps, Json::object());
}

TEST_F(CarteVIPTest, ChoixDeLaFiche) {
  poser({fiche("vieux", 1, "j1"), fiche("neuf", 2, "j2"), fiche("eteint", 3, "j3", {{"actif", false}})});
  // Aucun jeu en direct : la plus ancienne.
  auto c = carte();
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["jeu"], "j1");
  EXPECT_EQ((*c)["jeuNom"], "Jeu Un");
  EXPECT_EQ((*c)["pseudo"], "zoe");
  EXPECT_EQ((*c)["nom"], "Zoé");
  EXPECT_EQ((*c)["photo"], "/medias/zoe.png");
  EXPECT_EQ((*c)["win"], "Cinéma Un");
  // Le jeu de la scène active l'emporte ; un jeu inconnu du catalogue montre son id.
  sceneActive("j2");
  c = carte();
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["jeu"], "j2");
  EXPECT_EQ((*c)["jeuNom"], "j2");
  EXPECT_EQ((*c)["win"], "c1");  // pas d'action "vip" connue : la valeur elle-même
  // Une fiche éteinte ne donne pas de carte ; un autre pseudo non plus.
  poser({fiche("eteint", 3, "j3", {{"actif", false}})});
  EXPECT_FALSE(carte());
  poser({fiche("a", 1, "j1")});
  EXPECT_FALSE(carte("quelquun"));
  EXPECT_FALSE(carte(""));
}

TEST_F(CarteVIPTest, JeuEteintEtEntree) {
  // Le jeu j1 a ses VIP éteints : pas de carte de lui, mais son entrée sert la fiche de j2.
  poser({fiche("a", 1, "j1",
               {{"entreeMode", "media"}, {"entreeMedia", "/medias/entree.mp4"}, {"entreeVolumeMedia", 40}}),
         fiche("b", 2, "j2")},
        {"j1"});
  auto c = carte();
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["jeu"], "j2");
  EXPECT_EQ((*c)["entree"], (Json{{"mode", "media"},
                                  {"media", "/medias/entree.mp4"},
                                  {"son", ""},
                                  {"volume", 0},
                                  {"volumeMedia", 40}}));
  // "media" sans adresse : la cinématique.
  EXPECT_EQ(vueEntreeVIP(Json{{"entreeMode", "media"}})["mode"], "cinema");
  EXPECT_EQ(vueEntreeVIP(Json{{"entreeMode", "rien"}})["mode"], "rien");
  EXPECT_EQ(vueEntreeVIP(Json::object())["mode"], "cinema");
  poser({fiche("a", 1, "j1")}, {"j1"});
  EXPECT_FALSE(carte());
}

TEST_F(CarteVIPTest, CoeurLignesEtCadeauxCommuns) {
  const Json lignes =
      Json::array({{{"id", "l1"},
                    {"actif", true},
                    {"cadeau", lion},
                    {"action", "boom"},
                    {"params", {{"quantite", 2}, {"nombre", 5}}}},
                   {{"id", "l2"}, {"actif", false}, {"cadeau", lion}, {"action", "boom"}},
                   {{"id", "l3"}, {"actif", true}, {"cadeau", rose}, {"action", "inconnue"}}});
  poser({fiche("a", 1, "j1", {{"regles", lignes}, {"winCadeau", lion}, {"winNombre", 2}})});
  auto c = carte();
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["regles"], (Json{{{"cadeau", lion}, {"action", "Boum"}, {"quantite", "5"}},
                                  {{"cadeau", rose}, {"action", "inconnue"}, {"quantite", ""}}}));
  // Sans cœur enregistré : le Heart Me qui donne une WIN, au libellé de la WIN du VIP.
  EXPECT_EQ((*c)["coeur"]["quoi"], "win");
  EXPECT_EQ((*c)["coeur"]["nombre"], 1);
  EXPECT_EQ((*c)["coeur"]["cine"], "Cinéma Un");
  EXPECT_EQ((*c)["winCadeau"], lion);
  EXPECT_FALSE(c->contains("commun"));

  // Cadeaux communs allumés avec le Heart Me pour WIN : le cœur disparaît, la rose
  // (cadeau commun de LOSE) cache la ligne l3, la ligne commune vient en tête.
  Json communs{{"j1",
                {{"actif", true},
                 {"winCadeau", coeurMe},
                 {"winNombre", 3},
                 {"loseCadeau", rose},
                 {"loseNombre", 1},
                 {"actions",
                  {{{"id", "c1"},
                    {"actif", true},
                    {"cadeau", {{"id", 1}, {"name", "GG"}, {"coins", 1}}},
                    {"parts", {{"a", {{"action", "boom"}, {"params", {{"nombre", 1000000}}}}}}}}}}}}};
  poser({fiche("a", 1, "j1", {{"regles", lignes}, {"winCadeau", lion}})}, {}, communs);
  c = carte();
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["commun"], true);
  EXPECT_TRUE((*c)["coeur"].is_null());
  EXPECT_EQ((*c)["winCadeau"], coeurMe);
  EXPECT_EQ((*c)["winNombre"], 3);
  ASSERT_EQ((*c)["regles"].size(), 2u);
  EXPECT_EQ((*c)["regles"][0]["commun"], true);
  EXPECT_EQ((*c)["regles"][0]["quantite"], "1e+06");
  EXPECT_EQ((*c)["regles"][1]["cadeau"], lion);
}

TEST(ReglesWinLoseVIP, LignesDEssai) {
  auto ids = [](const Json& r) {
    std::vector<std::string> v;
    for (const Json& x : r)
      v.push_back(x["id"].get<std::string>() + ":" + x["reactions"][0]["action"].get<std::string>());
    return v;
  };
  const Json base{{"id", "v1"}, {"jeu", "j1"}, {"pseudo", "zoe"}};
  // Sans cœur enregistré ni cadeau WIN : le Heart Me, une WIN par cœur.
  Json r = reglesWinLoseVIP(base, std::nullopt);
  EXPECT_EQ(ids(r), std::vector<std::string>{"vipwl-coeur-v1:wins-plus"});
  EXPECT_EQ(r[0]["nom"], "VIP @zoe");
  EXPECT_EQ(r[0]["declencheur"]["cadeaux"][0]["id"], 7934);
  EXPECT_EQ(r[0]["reactions"][0]["params"], (Json{{"quantite", 1}}));
  // Un cadeau WIN qui est celui du cœur n'est joué que par le cœur ; la LOSE a sa règle.
  Json v = base;
  v["winCadeau"] = coeurMe;
  v["loseCadeau"] = lion;
  v["loseNombre"] = 0;
  r = reglesWinLoseVIP(v, std::nullopt);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"vipwl-coeur-v1:wins-plus", "vipwl-lose-v1:wins-moins"}));
  EXPECT_EQ(r[1]["reactions"][0]["params"]["quantite"], 1);
  // Un cœur LOSE avec sa cinématique et son son : ils passent dans les paramètres.
  v["coeur"] = {{"actif", true}, {"cadeau", rose}, {"quoi", "lose"},
                {"nombre", 3},   {"cine", "l2"},   {"son", "/medias/c.mp3"}};
  r = reglesWinLoseVIP(v, std::nullopt);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"vipwl-coeur-v1:wins-moins", "vipwl-win-v1:wins-plus",
                                              "vipwl-lose-v1:wins-moins"}));
  EXPECT_EQ(r[0]["reactions"][0]["params"],
            (Json{{"quantite", 3}, {"vipLose", "l2"}, {"vipSonLose", "/medias/c.mp3"}}));
  // Cœur éteint : WIN et LOSE seules.
  v["coeur"]["actif"] = false;
  EXPECT_EQ(ids(reglesWinLoseVIP(v, std::nullopt)),
            (std::vector<std::string>{"vipwl-win-v1:wins-plus", "vipwl-lose-v1:wins-moins"}));
  // Cadeaux communs : leurs WIN et LOSE d'abord, jamais celles du VIP ; un cœur sur la rose commune est
  // caché.
  v["coeur"]["actif"] = true;
  Json commun{{"actif", true},      {"winCadeau", rose}, {"winNombre", 4},
              {"loseCadeau", lion}, {"loseNombre", 2},   {"actions", Json::array()}};
  r = reglesWinLoseVIP(v, commun);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"vipwl-win-v1:wins-plus", "vipwl-lose-v1:wins-moins"}));
  EXPECT_EQ(r[0]["declencheur"]["cadeaux"][0], rose);
  EXPECT_EQ(r[0]["reactions"][0]["params"]["quantite"], 4);
}

TEST(VueLikes, LignesAllumeesEtQuantites) {
  InfoJeux info = catalogueJeux();
  Json lignes = Json::array(
      {{{"actif", true}, {"tous", 100}, {"action", "boom"}, {"params", {{"quantite", 2}, {"nombre", 5}}}},
       {{"actif", false}, {"tous", 5}, {"action", "boom"}},
       {{"actif", true}, {"tous", 1000000}, {"action", "x"}, {"params", {{"quantite", 1000000}}}},
       {{"actif", true}, {"tous", 7}, {"action", "boom"}, {"params", {{"quantite", "trois"}}}},
       {{"actif", true}, {"tous", 7}, {"action", "boom"}, {"params", {{"nombre", 2.5}}}}});
  EXPECT_EQ(vueLikes(&info, "j1", lignes), (Json{{{"tous", 100}, {"action", "Boum"}, {"quantite", "5"}},
                                                 {{"tous", 1000000}, {"action", "x"}, {"quantite", "1e+06"}},
                                                 {{"tous", 7}, {"action", "Boum"}, {"quantite", "trois"}},
                                                 {{"tous", 7}, {"action", "Boum"}, {"quantite", "2.5"}}}));
  EXPECT_EQ(nomCineVIP(&info, "j1", "win", "3"), "Trois");
  EXPECT_EQ(nomCineVIP(&info, "j1", "win", "c2"), "c2");  // une option d'une seule entrée ne compte pas
  EXPECT_EQ(nomCineVIP(nullptr, "j1", "win", "c1"), "c1");
  EXPECT_EQ(nomCineVIP(&info, "j1", "win", ""), "");
  // La règle d'une ligne : l'action, puis son son à 100 quand le volume manque.
  Json r = regleDeLike("essai", "essai", "j1",
                       {{"tous", 50}, {"action", "boom"}, {"params", {{"n", 1}}}, {"son", "/medias/s.mp3"}});
  EXPECT_EQ(r["declencheur"], (Json{{"type", "like"}, {"palier", 50}}));
  EXPECT_EQ(r["reactions"],
            (Json{{{"type", "qvn"}, {"jeu", "j1"}, {"action", "boom"}, {"params", {{"n", 1}}}},
                  {{"type", "son"}, {"url", "/medias/s.mp3"}, {"volume", 100}}}));
}

TEST(LikesDuLive, TotalParSpectateurRemisAZeroAuLiveSuivant) {
  test::DossierTemporaire d;
  Catalogue catalogue(d.chemin());
  StoreVIP vip(d.chemin(), catalogue);
  Magasin magasin(d.chemin());
  CatalogueJeux jeux(magasin, d.chemin(), d.chemin());
  CartesVIP cartes(vip, jeux, magasin);
  Evt e;
  e.type = "like";
  e.user = Utilisateur{.id = "1"};
  e.likes = LikesEvt{10, 10};
  cartes.likesSurEvt(e, "live1");
  cartes.likesSurEvt(e, "live1");
  EXPECT_EQ(cartes.likesDuLive("1"), 20);
  cartes.likesSurEvt(e, "live2");
  EXPECT_EQ(cartes.likesDuLive("1"), 10);
  e.likes->count = 0;
  cartes.likesSurEvt(e, "live2");
  e.type = "chat";
  e.likes->count = 5;
  cartes.likesSurEvt(e, "live2");
  EXPECT_EQ(cartes.likesDuLive("1"), 10);
}

}  // namespace
}  // namespace kyv
