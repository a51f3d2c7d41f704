/*
 * Checks the path from an event to filled text: a table of named values is built from the event,
 * then its entries replace {name} markers in plain text, a URL or JSON. The fillers are first
 * tried with hand-made tables, then through the overloads that take the rule context and the event
 * and do both steps in one call. The JSON body of corpsTik360 is tested apart, since it reads the
 * event directly and uses no template.
 */
#include "rules/modeles.h"

#include <gtest/gtest.h>

#include <limits>

#include "rules/banc_regles.h"

namespace kyv::test {
namespace {

using Modeles = BancRegles;

// The id, the unique name and the display name all differ, so an assertion shows which one a
// variable was taken from. The accent and the space make any encoding visible.
Evt zoe(const std::string& type = "chat") {
  Evt e = evtDe(type);
  e.user = spectateur("z1");
  e.user->unique = "zoe.lune";
  e.user->nick = "Zoé Lune";
  e.user->pic = "https://p/zoe.jpg";
  return e;
}

TEST_F(Modeles, ValeursDesReperes) {
  Evt don = cadeau("a", 3, 1, 5655, 9);
  // Points are the gift count times the unit value, 3 x 1 = 3. The total, 9, is carried by the
  // gift itself, and "fois" is simply the third argument.
  Valeurs v = valeursVariables(sys().contexteRegles, &don, 7);
  EXPECT_EQ(v["nombre"], "3");
  EXPECT_EQ(v["points"], "3");
  EXPECT_EQ(v["fois"], "7");
  EXPECT_EQ(v["total"], "9");
  EXPECT_EQ(v["cadeau"], "Rose");
  // Absence is tested with count because [] would insert the key. It matters to the fillers: a
  // missing key leaves its marker in the text, while a key with an empty value erases it.
  EXPECT_EQ(v.count("rang"), 0u);  // sans statistiques

  Evt l = likes("a", 15);
  l.likes->total = 300;
  v = valeursVariables(sys().contexteRegles, &l, 1);
  EXPECT_EQ(v["nombre"], "15");
  EXPECT_EQ(v["total"], "300");
  EXPECT_EQ(v["points"], "0");

  Evt c = zoe();
  c.comment = "salut";
  c.user->stats = StatsUtil{};
  c.user->stats->rang = 4;
  c.user->stats->points = 1200;
  c.user->nick.clear();
  v = valeursVariables(sys().contexteRegles, &c, 1);
  EXPECT_EQ(v["pseudo"], "zoe.lune");  // sans nom affiché, le pseudo unique
  EXPECT_EQ(v["identifiant"], "zoe.lune");
  EXPECT_EQ(v["message"], "salut");
  EXPECT_EQ(v["rang"], "4");
  EXPECT_EQ(v["pointsTotal"], "1200");
  EXPECT_EQ(v["nombre"], "1");
  EXPECT_EQ(v["total"], "");

  Evt n = evtDe("levelup");
  n.levelup = {{"apres", 21}};
  EXPECT_EQ(valeursVariables(sys().contexteRegles, &n, 1)["niveau"], "21");

  v = valeursVariables(sys().contexteRegles, nullptr, 2);
  for (const char* nom : {"pseudo", "identifiant", "photo", "cadeau", "total", "message", "niveau"})
    EXPECT_EQ(v[nom], "") << nom;
  EXPECT_EQ(v["nombre"], "1");
  EXPECT_EQ(v["points"], "0");
  EXPECT_EQ(v["fois"], "2");
  EXPECT_EQ(v["spectateurs"], "0");
  EXPECT_EQ(v.count("rang") + v.count("pointsTotal"), 0u);
}

// The scan is a single pass with case-sensitive names. A brace that opens no known marker is
// copied and the search resumes just after it: in "{a{pseudo}}" the first brace stays, the inner
// marker is replaced, and the last brace stays, which gives "{aZoé}".
TEST(RemplirAvec, Balayage) {
  const Valeurs v{{"pseudo", "Zoé"}, {"nombre", "3"}, {"vide", ""}};
  struct Cas {
    const char* modele;
    const char* attendu;
  };
  const std::vector<Cas> cas = {
      {"merci {pseudo} pour {nombre}", "merci Zoé pour 3"},
      {"sans accolade", "sans accolade"},
      {"{inconnu} et {Pseudo}", "{inconnu} et {Pseudo}"},
      {"{a{pseudo}}", "{aZoé}"},
      {"{} { {pseudo", "{} { {pseudo"},
      {"{vide}!", "!"},
      {"}{pseudo}{", "}Zoé{"},
  };
  for (const Cas& c : cas) EXPECT_EQ(remplirAvec(c.modele, v), c.attendu) << c.modele;
  // The filter receives the substituted values, not the template text or the markers left in
  // place.
  auto filtre = [](std::string_view s) { return "[" + std::string(s) + "]"; };
  EXPECT_EQ(remplirAvec("{pseudo} {x}", v, filtre), "[Zoé] {x}");
}

// Encoding works on UTF-8 bytes, not characters, so é (C3 A9) gives two escapes. The explicit
// length of 2 in the last case keeps the NUL byte, where a plain literal would end.
TEST(EncoderComposant, Octets) {
  EXPECT_EQ(encoderComposant("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(encoderComposant("Zoé Lune"), "Zo%C3%A9%20Lune");
  EXPECT_EQ(encoderComposant("a&b=c/d?e#f+%"), "a%26b%3Dc%2Fd%3Fe%23f%2B%25");
  EXPECT_EQ(encoderComposant(std::string("\n\0", 2)), "%0A%00");
}

// The address is copied untouched, even its raw space or its existing %20, which would otherwise
// be encoded twice. A slash, & or # inside a value is escaped, so the value stays within its path
// segment or parameter.
TEST(RemplirURL, SeulesLesValeursSontEncodees) {
  struct Cas {
    const char* pseudo;
    const char* adresse;
    const char* attendu;
  };
  const std::vector<Cas> cas = {
      {"Zoé Lune", "https://h/x?u={pseudo}&n=1", "https://h/x?u=Zo%C3%A9%20Lune&n=1"},
      {"a&admin=1#", "https://h/{pseudo}/p", "https://h/a%26admin%3D1%23/p"},
      {"../../etc", "https://h/{pseudo}", "https://h/..%2F..%2Fetc"},
      {"x", "https://h/a b?q=%20é", "https://h/a b?q=%20é"},
      {"x", "https://h/{inconnu}/{pseudo", "https://h/{inconnu}/{pseudo"},
      {"Zoé", "https://h/{a{pseudo}}", "https://h/{aZo%C3%A9}"},
      // Un nom qui imite le repère est encodé lui aussi.
      {"{pseudo}", "https://h/?u={pseudo}", "https://h/?u=%7Bpseudo%7D"},
  };
  for (const Cas& c : cas)
    EXPECT_EQ(remplirURL(c.adresse, Valeurs{{"pseudo", c.pseudo}}), c.attendu) << c.adresse;
}

TEST(RemplirJSON, TexteHostileNeChangePasLaStructure) {
  const std::vector<std::string> hostiles = {
      "a\"b", "\"}, \"admin\": true, \"x\": {\"", "{nombre}", "{pseudo}", "ligne\nligne\r\t", "\\", "\\\"",
      "}{][", std::string("nul\0x", 5),           "é😀",
  };
  for (const std::string& h : hostiles) {
    Valeurs v{{"pseudo", h}, {"nombre", "3"}, {"message", h}};
    // The same value is placed inside quotes, where it must be escaped, and bare, where it must
    // become a quoted string. The size of 4 checked below shows that no value managed to add a
    // key.
    auto [texte, ok] =
        remplirJSON(R"({"qui": "{pseudo}", "dit": "« {message} »", "n": {nombre}, "brut": {message}})", v);
    ASSERT_TRUE(ok) << texte;
    Json j = Json::parse(texte);
    EXPECT_EQ(j.size(), 4u);
    EXPECT_EQ(j["qui"], h);
    EXPECT_EQ(j["dit"], "« " + h + " »");
    EXPECT_EQ(j["n"], 3);
    EXPECT_EQ(j["brut"], h);
  }
}

TEST(RemplirJSON, NombresChainesEtModelesRefuses) {
  struct Cas {
    const char* modele;
    const char* valeur;
    const char* attendu;
    bool ok;
  };
  // A bare value stays a number only if it fits the JSON grammar: "007" has a leading zero and
  // "1." lacks a digit after the point, so both become strings. An escaped quote in the template
  // must not end the string being scanned.
  const std::vector<Cas> cas = {
      {R"({"n": {v}})", "3", R"({"n": 3})", true},
      {R"({"n": {v}})", "-1.5e+3", R"({"n": -1.5e+3})", true},
      {R"({"n": {v}})", "007", R"({"n": "007"})", true},
      {R"({"n": {v}})", "1.", R"({"n": "1."})", true},
      {R"({"n": {v}})", "", R"({"n": ""})", true},
      {R"(["{v}", {v}])", "x", R"(["x", "x"])", true},
      {R"({"a\"{v}": 1})", "b", R"({"a\"b": 1})", true},
      // Une accolade de structure suivie d'un repère inconnu est copiée.
      {R"({"a": {"b": "{v}"}})", "x", R"({"a": {"b": "x"}})", true},
      {R"(  {"a": 1}  )", "x", R"(  {"a": 1}  )", true},
      {R"({"a": {v})", "x", R"({"a": "x")", false},
      {"merci {v}", "x", "", false},
      {"   ", "x", "", false},
      {"\"{v}\"", "x", "", false},
  };
  for (const Cas& c : cas) {
    auto [texte, ok] = remplirJSON(c.modele, Valeurs{{"v", c.valeur}});
    EXPECT_EQ(texte, c.attendu) << c.modele;
    EXPECT_EQ(ok, c.ok) << c.modele;
  }
}

TEST_F(Modeles, RemplisseursDuSystemeNeCalculentQuAvecUneAccolade) {
  Evt e = zoe();
  EXPECT_EQ(remplirAvec(sys().contexteRegles, "salut {pseudo} x{fois}", &e, 2), "salut Zoé Lune x2");
  EXPECT_EQ(remplirURL(sys().contexteRegles, "https://h/?u={identifiant}", &e, 1), "https://h/?u=zoe.lune");
  EXPECT_EQ(remplirJSON(sys().contexteRegles, R"({"u": "{pseudo}"})", &e, 1).first, R"({"u": "Zoé Lune"})");
  EXPECT_EQ(remplirAvec(sys().contexteRegles, "{rang}", nullptr, 1), "{rang}");
}

// Des valeurs absurdes venues d'un corps ou du live saturent au lieu de déborder.
TEST_F(Modeles, ValeursExtremesSansDebordement) {
  constexpr int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
  // The product max x max does not fit in 64 bits, and signed overflow is undefined in C++, so the
  // result has to be clamped. With a unit value of min, the clamp goes to the other end.
  Evt don = cadeau("a", max, max);
  EXPECT_EQ(valeursVariables(sys().contexteRegles, &don, 1)["points"], std::to_string(max));
  EXPECT_EQ(corpsTik360(&don, max)["coins"], max);
  don = cadeau("a", 2, min);
  EXPECT_EQ(valeursVariables(sys().contexteRegles, &don, 1)["points"], std::to_string(min));
  EXPECT_EQ(corpsTik360(&don, max)["coins"], min);
}

TEST(CorpsTik360, ClesSelonLEvenement) {
  Evt vide = evtDe("chat");
  Json c = corpsTik360(&vide, 1);
  EXPECT_EQ(c, (Json{{"source", "kyv"}, {"test", false}, {"eventtype", "chat"}, {"count", 1}}));

  Evt don = cadeau("a", 5, 2, 5655, 5);
  don.test = true;
  don.gift->name = "rose_new";
  don.gift->img = "https://i/rose.png";
  don.user->pic = "https://p/a.jpg";
  don.user->follower = true;
  don.comment = "coucou";
  // The second argument replaces the gift's own count of 5: coins are 1 x 2 = 2 here, and 40 x 2 =
  // 80 further down.
  c = corpsTik360(&don, 1);
  EXPECT_EQ(c["test"], true);
  EXPECT_EQ(c["count"], 1);
  EXPECT_EQ(c["repeatCount"], 1);
  EXPECT_EQ(c["diamondCount"], 2);
  EXPECT_EQ(c["coins"], 2);
  EXPECT_EQ(c["giftName"], "rose_new");
  EXPECT_EQ(c["giftId"], 5655);
  EXPECT_EQ(c["giftPictureUrl"], "https://i/rose.png");
  EXPECT_EQ(c["user"], "a");
  EXPECT_EQ(c["userId"], "a");
  EXPECT_EQ(c["profilePictureUrl"], "https://p/a.jpg");
  EXPECT_EQ(c["isFollower"], true);
  EXPECT_EQ(c["isModerator"], false);
  EXPECT_EQ(c["comment"], "coucou");
  EXPECT_FALSE(c.contains("likeCount"));
  EXPECT_EQ(corpsTik360(&don, 40)["coins"], 80);

  Evt l = likes("", 7);
  c = corpsTik360(&l, 1);
  EXPECT_EQ(c["likeCount"], 7);
  EXPECT_EQ(c["totalLikeCount"], 7);
  for (const char* k :
       {"user", "nickname", "uniqueId", "userId", "avatar", "isFollower", "giftId", "comment"})
    EXPECT_FALSE(c.contains(k)) << k;
  EXPECT_EQ(corpsTik360(nullptr, 3),
            (Json{{"source", "kyv"}, {"test", false}, {"eventtype", ""}, {"count", 3}}));
}

}  // namespace
}  // namespace kyv::test
