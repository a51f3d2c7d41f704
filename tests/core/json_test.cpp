#include "core/json.h"

#include <gtest/gtest.h>

#include <string>

#include "core/accesseurs.h"

namespace kyv {
namespace {

// `n` objets imbriqués : {"a":{"a":…{}…}}.
std::string objets(int n) {
  std::string t;
  for (int i = 1; i < n; ++i) t += "{\"a\":";
  t += "{}";
  t.append(static_cast<size_t>(n - 1), '}');
  return t;
}

std::string listes(int n) {
  return std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']');
}

TEST(Decoder, ImbricationBornee) {
  const std::string crochets(300, '[');
  struct Cas {
    std::string texte;
    bool lu;
  } cas[] = {
      {objets(profondeurJsonMax), true},
      {objets(profondeurJsonMax + 1), false},
      {listes(profondeurJsonMax), true},
      {listes(profondeurJsonMax + 1), false},
      {"[" + objets(profondeurJsonMax - 1) + "]", true},
      {"{\"a\":" + listes(profondeurJsonMax) + "}", false},
      // Les crochets d'une chaîne ne comptent pas ; ceux qui suivent une chaîne
      // finie par un échappement (\" puis \\), si.
      {"{\"t\":\"" + crochets + "\"}", true},
      {"[\"\\\"\"," + listes(profondeurJsonMax) + "]", false},
      {"[\"\\\\\"," + listes(profondeurJsonMax) + "]", false},
      // 100 000 objets imbriqués (près de 600 Ko) : refusés sans rien construire.
      {objets(100'000), false},
      {listes(100'000), false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.texte.substr(0, 40) + "… (" + std::to_string(c.texte.size()) + " octets)");
    EXPECT_EQ(decoder(c.texte).has_value(), c.lu);
  }
}

// Le plus profond qui passe se copie, s'encode et se relit tel quel ; un fichier
// de données a sa propre borne, un peu plus haute.
TEST(Decoder, LePlusProfondAccepteSeCopieEtSEncode) {
  auto v = decoder(objets(profondeurJsonMax));
  ASSERT_TRUE(v);
  Json copie = copieProfonde(*v);
  EXPECT_EQ(copie, *v);
  EXPECT_EQ(decoder(encoder(copie)), *v);
  EXPECT_EQ(decoder(encoderIndente(copie)), *v);

  EXPECT_TRUE(decoder(objets(profondeurFichierMax), profondeurFichierMax));
  EXPECT_FALSE(decoder(objets(profondeurFichierMax + 1), profondeurFichierMax));
}

}  // namespace
}  // namespace kyv
