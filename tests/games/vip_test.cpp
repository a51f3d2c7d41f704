/*
 * Checks the pure functions that clean and interpret VIP settings: text, media addresses, gifts,
 * gift and like rows, the heart, and the gifts shared between VIPs. Each test feeds raw JSON or
 * strings to one or two functions and compares the normalised result, so no store, clock or folder
 * is involved. Bad input is expected to be dropped, clamped or replaced by a default. The last
 * test goes one step further and turns a shared-gift sheet into the trigger rules of one VIP.
 */
#include "games/vip.h"

#include <gtest/gtest.h>

#include "core/texte.h"

namespace kyv {
namespace {

TEST(VipTextes, PseudoNormalise) {
  struct Cas {
    std::string entree, attendu;
  };
  // "é" takes two bytes in UTF-8, so a39 followed by "é" is 41 bytes and a plain cut at 40 would
  // leave half a character.
  const std::string a39(39, 'a'), a40(40, 'a');
  for (const Cas& c : std::vector<Cas>{
           {"  @MonVIP  ", "monvip"},
           {"@  Zoé_42 ", "zoé_42"},
           {"   ", ""},
           {"@", ""},
           {std::string(45, 'A'), a40},
           // Coupé avant le caractère qui déborderait des 40 octets.
           {a39 + "é", a39},
           {a39 + "éa", a39},
       }) {
    SCOPED_TRACE(c.entree);
    std::string p = pseudoVIP(c.entree);
    EXPECT_EQ(p, c.attendu);
    // Repairing the result must change nothing, which proves that the cut never leaves a broken
    // UTF-8 sequence.
    EXPECT_EQ(reparerUtf8(p), p);
  }
}

// The limit counts characters, not bytes: 61 "é" are 122 bytes and come back as 60 "é", 120 bytes.
// Angle brackets, tabs and line breaks are removed without leaving a space.
TEST(VipTextes, NettoyageCompteLesCaracteres) {
  EXPECT_EQ(nettoyerTexteVIP(" Zoé<\n>Z ", 60), "ZoéZ");
  EXPECT_EQ(nettoyerTexteVIP("a\tb<script>c", 60), "abscriptc");
  std::string e61;
  for (int i = 0; i < 61; ++i) e61 += "é";
  std::string e60;
  for (int i = 0; i < 60; ++i) e60 += "é";
  EXPECT_EQ(nettoyerTexteVIP(e61, 60), e60);
}

TEST(VipTextes, RegleDesAdressesMedias) {
  struct Cas {
    std::string entree, attendu;
  };
  // Only /medias/ paths and http(s) addresses survive, after trimming; anything else becomes an
  // empty string. The last row is 19 + 1990 = 2009 bytes, over the limit.
  for (const Cas& c : std::vector<Cas>{
           {"/medias/abc-son.mp3", "/medias/abc-son.mp3"},
           {"  https://exemple.fr/a.mp3 ", "https://exemple.fr/a.mp3"},
           {"http://exemple.fr/a.mp3", "http://exemple.fr/a.mp3"},
           {"file:///C:/son.mp3", ""},
           {"C:\\sons\\a.mp3", ""},
           {"sons/a.mp3", ""},
           {"medias/a.mp3", ""},
           {"https://exemple.fr/" + std::string(1990, 'a'), ""},
       }) {
    SCOPED_TRACE(c.entree.substr(0, 40));
    EXPECT_EQ(sonVIP(c.entree), c.attendu);
  }
  // The limit is inclusive: 13 + 1987 gives exactly 2000 bytes, and the address is kept whole.
  EXPECT_EQ(sonVIP("https://e.fr/" + std::string(1987, 'a')).size(), 2000u);
}

TEST(VipCadeaux, LectureEtLignes) {
  // Neither a usable id nor a name: an image alone does not make a gift.
  const Json invalide = {{"id", 0}, {"img", "x.png"}};
  EXPECT_FALSE(lireCadeauVIP(invalide));
  EXPECT_FALSE(lireCadeauVIP("Rose"));
  // The name is cleaned and copied to both "name" and "nom", the price given as text becomes a
  // number, and "x" is dropped from ids while 12.0 stays.
  auto rose =
      lireCadeauVIP(Json{{"nom", "Rose<b>"}, {"coins", "1"}, {"ids", {5655, "x", 12.0}}, {"autre", 1}});
  ASSERT_TRUE(rose);
  EXPECT_EQ((*rose)["name"], "Roseb");
  EXPECT_EQ((*rose)["nom"], "Roseb");
  EXPECT_EQ((*rose)["coins"], 1);
  EXPECT_EQ((*rose)["ids"].size(), 2u);
  EXPECT_FALSE(rose->contains("autre"));

  // 42 entries go in: one with an invalid gift, one string that is skipped, then l0 to l39. The 41
  // objects are capped at 40, so r[0] is the first, r[1] is l0 and r[39] is l38. Nested objects
  // and arrays are dropped from params.
  Json lignes = Json::array();
  lignes.push_back(
      Json{{"cadeau", invalide}, {"action", "a"}, {"params", {{"n", 2}, {"o", {{"x", 1}}}, {"l", {1}}}}});
  lignes.push_back("pas un objet");
  for (int i = 0; i < 40; ++i) lignes.push_back(Json{{"id", "l" + std::to_string(i)}, {"actif", false}});
  Json r = lireReglesVIP(lignes);
  ASSERT_EQ(r.size(), 40u);  // la 41e ligne (l39) tombe
  EXPECT_EQ(r[39]["id"], "l38");
  EXPECT_TRUE(r[0]["id"].get<std::string>().starts_with("vr_"));
  EXPECT_EQ(r[0]["actif"], true);
  EXPECT_EQ(r[0]["cadeau"]["id"], 0);  // gardé, même invalide
  EXPECT_EQ(r[0]["params"], (Json{{"n", 2}}));
  EXPECT_EQ(r[1]["actif"], false);
}

TEST(VipCadeaux, MemeCadeau) {
  struct Cas {
    Json a, b;
    bool meme;
  };
  // A shared id, directly or through "ids", is enough. Otherwise names decide, ignoring case,
  // accents and the "EU" prefix, unless both prices are known and differ (1 against 10). Id 0 with
  // an empty name matches nothing, not even itself.
  for (const Cas& c : std::vector<Cas>{
           {{{"id", 1}, {"name", "Rose"}, {"coins", 1}}, {{"id", 2}, {"name", "rose"}, {"coins", 1}}, true},
           {{{"id", 1}, {"name", "Rose"}, {"coins", 1}},
            {{"id", 2}, {"nom", "x"}, {"name", "Rose"}, {"coins", 10}},
            false},
           {{{"id", 1}, {"name", "Rose"}}, {{"id", 2}, {"name", "EU Rosé"}, {"coins", 10}}, true},
           {{{"id", 5}, {"name", "A"}}, {{"id", 9}, {"name", "B"}, {"ids", {5}}}, true},
           {{{"id", 5}, {"name", "A"}}, {{"id", 9}, {"name", "B"}}, false},
           {{{"id", 0}, {"name", ""}}, {{"id", 0}, {"name", ""}}, false},
           {{{"id", 0}, {"name", "Lion"}}, {{"id", 0}, {"name", "Lion"}}, true},
       }) {
    SCOPED_TRACE(c.a.dump() + " / " + c.b.dump());
    EXPECT_EQ(memeCadeauVIP(c.a, c.b), c.meme);
    // The comparison must be symmetric, so each pair is also tried the other way round.
    EXPECT_EQ(memeCadeauVIP(c.b, c.a), c.meme);
  }
}

TEST(VipLikes, LectureDesLignes) {
  // Five rows give four, since a blank action drops its row. "tous" is clamped to 1..1000000 and
  // read from text too, while the duplicate id "x" is kept on both rows.
  Json l = Json::array();
  l.push_back(Json{{"tous", 0}, {"action", "a"}});
  l.push_back(Json{{"tous", -5}, {"action", "b"}, {"id", "x"}});
  l.push_back(Json{{"tous", 2000000}, {"action", "c"}, {"id", "x"}, {"params", {{"o", {1}}, {"n", 3}}}});
  l.push_back(Json{{"tous", "50"}, {"action", "d"}, {"son", "file:///a"}});
  l.push_back(Json{{"tous", 5}, {"action", "  "}});
  Json r = lireLikesRegles(l);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0]["tous"], 1);
  EXPECT_EQ(r[0]["id"].get<std::string>().size(), 29u);  // "lk_" et 26 caractères
  // Indexing a non-const Json with a missing key yields null, so this accepts an absent "params"
  // as well as a null one.
  EXPECT_EQ(r[0]["params"], nullptr);
  EXPECT_EQ(r[1]["tous"], 1);
  EXPECT_EQ(r[2]["tous"], 1000000);
  EXPECT_EQ(r[1]["id"], r[2]["id"]);
  EXPECT_EQ(r[2]["params"], (Json{{"n", 3}}));
  EXPECT_EQ(r[3]["tous"], 50);
  EXPECT_FALSE(r[3].contains("son"));
  Json vingtEtUn = Json::array();
  for (int i = 0; i < 21; ++i) vingtEtUn.push_back(Json{{"action", "a"}});
  EXPECT_EQ(lireLikesRegles(vingtEtUn).size(), 20u);
}

TEST(VipCoeur, ParDefautEtNormalise) {
  Json d = coeurDe(Json{{"id", "vip_a"}});
  EXPECT_EQ(d["cadeau"], cadeauCoeur());
  EXPECT_EQ(d["quoi"], "win");
  EXPECT_EQ(d["nombre"], 1);
  EXPECT_EQ(d["actif"], true);
  // Any "quoi" other than "lose" falls back to "win", and a count of 0 is raised to 1.
  Json c = coeurDe(Json{{"coeur", {{"quoi", "autre"}, {"nombre", 0}, {"actif", false}}}});
  EXPECT_EQ(c["quoi"], "win");
  EXPECT_EQ(c["nombre"], 1);
  EXPECT_EQ(coeurDe(Json{{"coeur", {{"quoi", "lose"}, {"nombre", 7}}}})["quoi"], "lose");
}

TEST(VipCommuns, CacheEtReglesDesLignes) {
  const Json rose{{"id", 5655}, {"name", "Rose"}, {"coins", 1}};
  const Json rosa{{"id", 8913}, {"name", "Rosa"}, {"coins", 10}};
  const Json lion{{"id", 1}, {"name", "Lion"}, {"coins", 29999}};
  const Json gg{{"id", 2}, {"name", "GG"}, {"coins", 1}};
  // "parts" is keyed by VIP id: vip_a has an action and a sound on l1, vip_b only an empty action.
  // Line l2 is off, so it must neither hide its gift nor produce a rule.
  Json commun{
      {"actif", true},
      {"winCadeau", rose},
      {"loseCadeau", rosa},
      {"actions",
       {{{"id", "l1"},
         {"actif", true},
         {"cadeau", lion},
         {"parts", {{"vip_a", {{"action", "boom"}, {"son", "/medias/s.mp3"}}}, {"vip_b", {{"action", ""}}}}}},
        {{"id", "l2"}, {"actif", false}, {"cadeau", gg}, {"parts", {{"vip_a", {{"action", "x"}}}}}}}}};
  EXPECT_TRUE(cacheParCommun(commun, rose));
  EXPECT_TRUE(cacheParCommun(commun, lion));
  EXPECT_FALSE(cacheParCommun(commun, gg));  // ligne éteinte
  EXPECT_FALSE(cacheParCommun(std::nullopt, rose));

  Json regles = reglesActionsCommunesVIP(Json{{"id", "vip_a"}, {"jeu", "j1"}, {"pseudo", "zoe"}}, commun);
  ASSERT_EQ(regles.size(), 1u);
  // The rule id joins the line id and the VIP id, which keeps the rules of two VIPs on one shared
  // line apart.
  EXPECT_EQ(regles[0]["id"], "vipac-l1-vip_a");
  EXPECT_EQ(regles[0]["nom"], "VIP @zoe (cadeau commun)");
  EXPECT_EQ(regles[0]["declencheur"]["cadeaux"][0], lion);
  ASSERT_EQ(regles[0]["reactions"].size(), 2u);
  EXPECT_EQ(regles[0]["reactions"][0]["action"], "boom");
  EXPECT_EQ(regles[0]["reactions"][0]["jeu"], "j1");
  // The part gives a sound without a volume, so the second reaction plays it at 100.
  EXPECT_EQ(regles[0]["reactions"][1]["volume"], 100);
  EXPECT_TRUE(reglesActionsCommunesVIP(Json{{"id", "vip_b"}, {"jeu", "j1"}}, commun).empty());
  EXPECT_TRUE(reglesActionsCommunesVIP(Json{{"id", "vip_a"}}, std::nullopt).empty());
}

}  // namespace
}  // namespace kyv
