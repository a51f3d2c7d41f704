#include "core/motif.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyv {
namespace {

// Chaque correspondance mise à plat : ses groupes séparés par "|", "-" pour un groupe absent.
std::vector<std::string> aPlat(const Motif& m, std::string_view texte, bool* complet = nullptr) {
  std::vector<std::string> vues;
  bool fini = m.pourChaque(texte, [&](const Motif::Groupes& g) {
    std::string s;
    for (size_t i = 0; i < g.size(); ++i) {
      if (i) s += '|';
      s += g[i].data() ? std::string(g[i]) : "-";
    }
    vues.push_back(s);
  });
  if (complet) *complet = fini;
  return vues;
}

TEST(Motif, PourChaqueDonneLesGroupesDansLOrdre) {
  struct Cas {
    const char* expression;
    std::string texte;
    std::vector<std::string> attendu;
  } table[] = {
      {R"((\w+)=(\d+)?;)", "a=1;b=;c=33;", {"a=1;|a|1", "b=;|b|-", "c=33;|c|33"}},
      {R"(x(y)?)", "", {}},
      // Correspondances vides : une par position, sans couper un caractère UTF-8.
      {"x*", "axxé", {"", "xx", "", ""}},
      // Un octet invalide compte comme U+FFFD ; la vue vient du texte réparé.
      {"a(.)b",
       "a\xff"
       "b a\xc3\xa9"
       "b",
       {"a\xef\xbf\xbd"
        "b|\xef\xbf\xbd",
        "aéb|é"}},
  };
  for (const Cas& c : table) {
    SCOPED_TRACE(c.texte);
    bool complet = false;
    EXPECT_EQ(aPlat(Motif(c.expression), c.texte, &complet), c.attendu);
    EXPECT_TRUE(complet);
  }
}

TEST(Motif, LaLimiteArreteLeParcoursEtGardeLeDebut) {
  // (a+)+$ sur des "a" suivis d'un "b" explose en retours arrière.
  const std::string hostile = "ok1 ok2 " + std::string(40, 'a') + "b ok3";
  Motif m(R"(ok(\d)|(?:a+)+$)", Motif::Options{.limite = 10'000});
  bool complet = true;
  EXPECT_EQ(aPlat(m, hostile, &complet), (std::vector<std::string>{"ok1|1", "ok2|2"}));
  EXPECT_FALSE(complet);
  // La même limite laisse passer un texte ordinaire en entier.
  EXPECT_EQ(aPlat(m, "ok4 aaa", &complet), (std::vector<std::string>{"ok4|4", "aaa|-"}));
  EXPECT_TRUE(complet);
}

}  // namespace
}  // namespace kyv
