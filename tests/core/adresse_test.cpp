#include "core/adresse.h"

#include <gtest/gtest.h>

#include <string>

namespace kyv {
namespace {

TEST(AdresseLire, DecoupeSansDecoder) {
  auto a = lireAdresse("HTTPS://Moi:mot%40passe@Hote.Example:8443/a/%C3%A9?x=1&y=%20#frag/x?");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->schema, "https");
  EXPECT_TRUE(a->autorite);
  EXPECT_EQ(a->utilisateur, "Moi:mot%40passe");
  EXPECT_EQ(a->hote, "Hote.Example");
  EXPECT_EQ(a->port, "8443");
  EXPECT_EQ(a->chemin, "/a/%C3%A9");
  EXPECT_EQ(a->requete, "x=1&y=%20");
  EXPECT_EQ(a->fragment, "frag/x?");
  EXPECT_EQ(a->opaque, "");
}

TEST(AdresseLire, FormesParticulieres) {
  struct Cas {
    std::string texte;
    bool autorite;
    std::optional<std::string> utilisateur;
    std::string hote, port, chemin, opaque;
  } cas[] = {
      {"http://[2001:db8::1]:80/", true, std::nullopt, "2001:db8::1", "80", "/", ""},
      {"https://h", true, std::nullopt, "h", "", "", ""},
      {"https://@h/", true, "", "h", "", "/", ""},  // utilisateur vide mais présent
      {"file:///etc/x", true, std::nullopt, "", "", "/etc/x", ""},
      {"https:/x", false, std::nullopt, "", "", "/x", ""},
      {"mailto:a@b.c", false, std::nullopt, "", "", "", "a@b.c"},
      {"https:eulerstream.com", false, std::nullopt, "", "", "", "eulerstream.com"},
      {"https://h:0/", true, std::nullopt, "h", "0", "/", ""},
      {"https://h/é", true, std::nullopt, "h", "", "/é", ""},
  };
  for (const auto& c : cas) {
    auto a = lireAdresse(c.texte);
    ASSERT_TRUE(a) << c.texte;
    EXPECT_EQ(a->autorite, c.autorite) << c.texte;
    EXPECT_EQ(a->utilisateur, c.utilisateur) << c.texte;
    EXPECT_EQ(a->hote, c.hote) << c.texte;
    EXPECT_EQ(a->port, c.port) << c.texte;
    EXPECT_EQ(a->chemin, c.chemin) << c.texte;
    EXPECT_EQ(a->opaque, c.opaque) << c.texte;
    EXPECT_EQ(a->texte(), c.texte) << "relecture";
  }
}

TEST(AdresseLire, RefuseCeQuiSortDeLaNorme) {
  for (std::string texte : {
           "",
           "/relative",
           "//h/x",
           "h/x",
           ":x",
           "1http://x",
           "ht tp://x",
           "https://h:99999/",
           "https://h:/",
           "https://h:8a/",
           "https://h:-1/",
           "https://a b/",
           "https://h/a b",
           "https://h/a\tb",
           "https://h/\x01",
           "https://h/\x7F",
           "https://h/%zz",
           "https://h/%4",
           "https://h/a%",
           "https://h/a\\b",
           "https://h/<x>",
           "https://h/{x}",
           "https://h/a|b",
           "https://h/a^b",
           "https://h/a`b",
           "https://h/\"",
           "https://[::1/",
           "https://[zz]/",
           "https://[::1]x/",
           "https://ex%41mple.com/",
           "https://h\xC3\xA9.com/",
           "https://h!.com/",
           "https://u\"@h/",
           "https://a@b@h/",
           "https://h/a#b#c",
           "https://h/?a=<b>",
       })
    EXPECT_FALSE(lireAdresse(texte)) << texte;
}

TEST(AdresseTexte, RemetLesMorceauxEnsemble) {
  Adresse a;
  a.schema = "http";
  a.autorite = true;
  a.hote = "::1";
  a.port = "8080";
  a.chemin = "hook/a";
  a.requete = "key=x";
  EXPECT_EQ(a.texte(), "http://[::1]:8080/hook/a?key=x");
  EXPECT_EQ(a.hotePort(), "[::1]:8080");
  EXPECT_EQ(lireAdresse("https://h")->cible(), "/");
  EXPECT_EQ(lireAdresse("https://h/p?q=1#f")->cible(), "/p?q=1");
  EXPECT_EQ(lireAdresse("https://h/p?")->texte(), "https://h/p?");  // requête vide mais présente
}

TEST(AdresseParametres, LitTrieEtReecrit) {
  Parametres p = lireParametres("b=2&a=1&a=x+y&c=%zz&d;e=1&&f&=vide&%C3%A9=%26");
  Parametres attendu = {{"", {"vide"}}, {"a", {"1", "x y"}}, {"b", {"2"}}, {"f", {""}}, {"é", {"&"}}};
  EXPECT_EQ(p, attendu);
  EXPECT_EQ(encoderParametres(p), "=vide&a=1&a=x+y&b=2&f=&%C3%A9=%26");
  EXPECT_EQ(encoderParametres({}), "");
}

TEST(AdresseParametres, Echappement) {
  EXPECT_EQ(echapperRequete("aZ09-_.~ &+/=?é"), "aZ09-_.~+%26%2B%2F%3D%3F%C3%A9");
  EXPECT_EQ(desechapper("%41+b%c3%a9", true), "A b\xC3\xA9");
  EXPECT_EQ(desechapper("a+b", false), "a+b");
  for (std::string mauvais : {"%", "%4", "%4g", "a%zz"}) EXPECT_FALSE(desechapper(mauvais, true)) << mauvais;
}

}  // namespace
}  // namespace kyv
