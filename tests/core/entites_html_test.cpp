#include "core/entites_html.h"

#include <gtest/gtest.h>

#include <string>

namespace kyv {
namespace {

TEST(EntitesHTML, DecodeCommeUnNavigateur) {
  struct Cas {
    std::string html, attendu;
  } table[] = {
      {"Bravo &amp; merci", "Bravo & merci"},
      {"&lt;b&gt; &quot;x&quot; &apos;y&#39; &#x27;z&#X27;", "<b> \"x\" 'y' 'z'"},
      {"&eacute;t&eacute; &Eacute;", "été É"},
      {"&#233;&#xE9;&#xe9 fin", "ééé fin"},
      {"&#128512; &#x1F600;", "😀 😀"},
      // Noms de HTML5 à plusieurs caractères, et le plus long : le tableau entier est là.
      {"&NotNestedGreaterGreater; &CounterClockwiseContourIntegral;", "\u2AA2\u0338 \u2233"},
      // Anciens noms sans ";" et lecture au plus long.
      {"&amp &copy2024 &notit; &notin;", "& ©2024 ¬it; ∉"},
      // Nombres impossibles et plage de Windows-1252.
      {"&#0; &#xD800; &#x110000; &#99999999999999;", "\uFFFD \uFFFD \uFFFD \uFFFD"},
      {"&#x80;&#150;&#x81;", "\u20AC\u2013\u0081"},
      // Ce qui n'est pas une référence reste tel quel.
      {"&inconnu; & &; &#; &#x; &#xg; a&b", "&inconnu; & &; &#; &#x; &#xg; a&b"},
      {"&&amp;&", "&&&"},
      {"", ""},
  };
  for (const Cas& c : table) EXPECT_EQ(decoderEntitesHTML(c.html), c.attendu) << c.html;
}

TEST(EntitesHTML, TableTrieeEtComplete) {
  // 2 231 noms : ceux de HTML5, triés pour la recherche dichotomique.
  ASSERT_EQ(nombreEntitesHTML, 2231u);
  for (size_t i = 1; i < nombreEntitesHTML; ++i)
    ASSERT_LT(std::string_view(entitesHTML[i - 1].nom), std::string_view(entitesHTML[i].nom)) << i;
}

}  // namespace
}  // namespace kyv
