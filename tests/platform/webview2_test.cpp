// Identifiant d'interface et couleur du futur back end Windows.
#include "platform/webview2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyv::plateforme {
namespace {

// Checks two conversions with tables of cases: text to GUID, where malformed text must give no
// value, and a four-channel colour to a 32-bit word and back.
TEST(WebView2, LireGUID) {
  const GUID controller2{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
  // Three spellings pass, in either letter case: hyphenated, hyphenated inside braces, and 32 bare
  // digits. Hyphens must stand at their exact places and braces must come as a pair.
  const std::vector<std::pair<std::string, bool>> cas = {
      {"c979903e-d4ca-4228-92eb-47ee3fa96eab", true},
      {"C979903E-D4CA-4228-92EB-47EE3FA96EAB", true},
      {"{c979903e-d4ca-4228-92eb-47ee3fa96eab}", true},
      {"c979903ed4ca422892eb47ee3fa96eab", true},
      {std::string(iidController2), true},
      {"c979903e-d4ca-4228-92eb-47ee3fa96eab0", false},   // 37 caractères
      {"c979903e-d4ca-4228-92eb-47ee3fa96eag", false},    // g n'est pas un chiffre
      {"c979903ed-4ca-4228-92eb-47ee3fa96eab", false},    // tiret déplacé
      {"c979903e-d4ca-4228-92eb+47ee3fa96eab", false},    // autre séparateur
      {"(c979903e-d4ca-4228-92eb-47ee3fa96eab)", false},  // ni accolades
      {"{c979903e-d4ca-4228-92eb-47ee3fa96eab", false},
      {"{c979903ed4ca422892eb47ee3fa96eab}", false},  // accolades autour de 32 chiffres
      {"c979903e-d4ca-4228-92eb47ee3fa96eab-", false},
      {"c979903ed4ca422892eb47ee3fa96ea ", false},
      {"", false},
  };
  for (const auto& [texte, valide] : cas) {
    SCOPED_TRACE(texte);
    auto g = lireGUID(texte);
    ASSERT_EQ(g.has_value(), valide);
    if (g) EXPECT_EQ(*g, controller2);
  }
  // Different small values in each field reveal a swap or a reversed byte order. The last two
  // groups, 0405 and 060708090a0b, fill the eight final bytes in reading order.
  auto autre = lireGUID("00000001-0002-0003-0405-060708090a0b");
  ASSERT_TRUE(autre);
  EXPECT_EQ(*autre, (GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}));
}

TEST(WebView2, CouleurEnUnMot) {
  // The first member lands in the lowest byte and the fourth in the highest, so {0x11, 0x22, 0x33,
  // 0x44} becomes 0x44332211. Cases with a single channel set pin each position separately.
  const std::vector<std::pair<COREWEBVIEW2_COLOR, uint32_t>> cas = {
      {{0, 0, 0, 0}, 0x00000000},    {{0xff, 0, 0, 0}, 0x000000ff}, {{0, 0xff, 0, 0}, 0x0000ff00},
      {{0, 0, 0xff, 0}, 0x00ff0000}, {{0, 0, 0, 0xff}, 0xff000000}, {{0x11, 0x22, 0x33, 0x44}, 0x44332211},
  };
  for (const auto& [c, mot] : cas) {
    EXPECT_EQ(emballerCouleur(c), mot);
    EXPECT_EQ(deballerCouleur(mot), c);
  }
}

}  // namespace
}  // namespace kyv::plateforme
