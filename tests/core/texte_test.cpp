#include "core/texte.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aides/fixture_json.h"

namespace kyv {
namespace {

std::vector<char32_t> pointsCode(std::string_view s) {
  std::vector<char32_t> r;
  for (size_t i = 0; i < s.size();) r.push_back(lirePointCode(s, i));
  return r;
}

TEST(TexteUtf8, LitLesPointsCodeEtRemplaceChaqueOctetInvalide) {
  const char32_t F = 0xFFFD;
  struct Cas {
    std::string octets;
    std::vector<char32_t> attendu;
  } cas[] = {
      {"aZ", {'a', 'Z'}},
      {"\xC3\xA9", {U'é'}},
      {"\xE2\x82\xAC", {U'€'}},
      {"\xF0\x9F\x8E\x81", {0x1F381}},
      {"\xC0\xAF", {F, F}},                // forme trop longue de '/'
      {"\xE0\x80\xAF", {F, F, F}},         // idem sur trois octets
      {"\xED\xA0\x80", {F, F, F}},         // moitié de paire UTF-16
      {"\xF4\x90\x80\x80", {F, F, F, F}},  // au-delà de U+10FFFF
      {"\xE2\x82", {F, F}},                // tronqué en fin de texte
      {"\xE2\x82x", {F, F, 'x'}},          // tronqué avant un caractère
      {"\x80z", {F, 'z'}},                 // octet de suite orphelin
  };
  for (const auto& c : cas) EXPECT_EQ(pointsCode(c.octets), c.attendu) << c.octets;
}

TEST(TexteUtf8, EcritCeQuIlLit) {
  for (char32_t c :
       {U'\0', U'a', U'\x7F', U'\x80', U'é', U'\x7FF', U'\x800', U'€', U'\xFFFF', U'\x10000', U'\x10FFFF'}) {
    std::string s;
    ajouterUtf8(s, c);
    EXPECT_EQ(pointsCode(s), std::vector<char32_t>{c}) << static_cast<uint32_t>(c);
  }
  std::string s;
  ajouterUtf8(s, 0xD800);
  ajouterUtf8(s, 0x110000);
  EXPECT_EQ(s, "\uFFFD\uFFFD");
}

TEST(TexteRogner, OteLesBlancsUnicodeDesDeuxBouts) {
  struct Cas {
    std::string texte, attendu;
  } cas[] = {
      {"  a b  ", "a b"},           {"\t\r\n\v\fx\n", "x"}, {"\u00A0x\u3000", "x"},
      {"\u2028\u0085x\u2029", "x"}, {" \t ", ""},           {"", ""},
      {"\u200Bx", "\u200Bx"},  // l'espace sans chasse n'est pas un blanc
      {"x \xFF", "x \xFF"},    // un octet invalide n'est pas rogné
      {"\xC2 x", "\xC2 x"},
  };
  for (const auto& c : cas) EXPECT_EQ(rogner(c.texte), c.attendu) << c.texte;
}

TEST(TexteCasse, PointCodeParPointCode) {
  EXPECT_EQ(minuscules("ÉCOLE Ÿ"), "école ÿ");
  EXPECT_EQ(minuscules("\u0130"), "i");      // casse simple : un seul point de code
  EXPECT_EQ(minuscules("\u212Aey"), "key");  // signe kelvin
  EXPECT_EQ(minuscules("a\xFF"), "a\uFFFD");
  EXPECT_EQ(majuscules("kyv_pseudé=x"), "KYV_PSEUDÉ=X");
  EXPECT_EQ(minusculesAscii("ÉCOLE"),
            "\xC3\x89"
            "cole");
}

// Table partagée avec la copie des pages (web/overlay/lib/cles.js) : sigma final
// selon le contexte, minuscules complètes (İ), lettres hors table inchangées.
TEST(TexteSansAccents, MinusculesCompletesPuisTableDePliage) {
  const auto cas = lireJSONTest(KYV_SOURCES "/tests/fixtures/cles-texte.json").at("sansAccents");
  ASSERT_GT(cas.size(), 10u);
  for (const auto& c : cas) EXPECT_EQ(sansAccents(c[0].get<std::string>()), c[1].get<std::string>()) << c[0];
}

TEST(TexteSansAccents, UnOctetInvalideNeCassePasLaCle) {
  EXPECT_EQ(sansAccents("É\xFF"
                        "É"),
            "e\uFFFD"
            "e");
}

TEST(TexteNomPropre, UnNomQueWindowsAccepte) {
  const std::string e80 = [] {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "é";
    return s;
  }();
  struct Cas {
    std::string texte, attendu;
  } cas[] = {
      {"Défis", "Défis"},
      {"<>:\"/\\|?*", "Planche"},  // rien que des interdits
      {" .. . <>. ", "Planche"},   // interdits, blancs et points
      {"a\nb\tc   d", "a b c d"},  // saut de ligne, tabulation, suite de blancs
      {"a\x01\x1F"
       "b",
       "a b"},  // caractères de contrôle
      {"a/b\\c", "a b c"},
      {"a::b", "a b"},  // une suite d'interdits : un seul blanc
      {"a : b", "a b"},
      {"...Mon live. ", "Mon live"},
      {" . a . ", "a"},
      {"a\u00A0\u3000b", "a b"},  // blancs Unicode
      {std::string(100, 'x'), std::string(80, 'x')},
      {e80 + "ééé", e80},  // un accent est un seul caractère
      {std::string(79, 'x') + "🎁🎁", std::string(79, 'x') + "🎁"},
      {std::string(79, 'x') + " y", std::string(79, 'x') + " "},  // la coupe vient après le nettoyage
      {"", "Planche"},
  };
  for (const auto& c : cas) EXPECT_EQ(nomPropre(c.texte, "Planche"), c.attendu) << c.texte;
  EXPECT_EQ(nomPropre("??", "overlay"), "overlay");
}

}  // namespace
}  // namespace kyv
