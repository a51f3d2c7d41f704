#include "core/accesseurs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace kyv {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t maxI64 = std::numeric_limits<int64_t>::max();
constexpr int64_t minI64 = std::numeric_limits<int64_t>::min();

Json J(const char* texteJson) {
  return Json::parse(texteJson);
}

// Arbre {"a": a, "b": repli} ; sans a, la clé est absente. Chaque cas lit les
// chemins a puis b : le repli montre si la valeur de a arrête la recherche.
Json arbre(const std::optional<Json>& a, const Json& repli) {
  Json t = Json::object();
  if (a) t["a"] = *a;
  t["b"] = repli;
  return t;
}

std::string decrire(const std::optional<Json>& a) {
  return a ? a->dump() : "absent";
}

TEST(AccesseursChemin, SuitLesObjetsEtRienDAutre) {
  const Json t = J(R"({"a":{"b":{"c":5}},"l":[{"b":1}],"":7,"v":{"":3},"x.y":1,"n":null})");
  struct Cas {
    const char* chemin;
    std::optional<Json> attendu;
  };
  const Cas cas[] = {
      {"a.b.c", J("5")},       {"a.b", J(R"({"c":5})")},
      {"a.x", std::nullopt},   {"a.b.c.d", std::nullopt},  // 5 n'est pas un objet
      {"l.0.b", std::nullopt},                             // pas d'indice de liste
      {"l.b", std::nullopt},   {"", J("7")},               // le chemin vide cherche la clé vide
      {"v.", J("3")},          {"x.y", std::nullopt},      // pas d'échappement du point
      {"n", J("null")},                                    // null est une valeur trouvée
  };
  for (const auto& c : cas) {
    const Json* v = chemin(t, c.chemin);
    if (!c.attendu) {
      EXPECT_EQ(v, nullptr) << c.chemin;
    } else {
      ASSERT_NE(v, nullptr) << c.chemin;
      EXPECT_EQ(*v, *c.attendu) << c.chemin;
    }
  }
  EXPECT_EQ(chemin(J("[1]"), "a"), nullptr);
  EXPECT_EQ(chemin(J("null"), "a"), nullptr);
}

TEST(AccesseursTexte, ChaqueSorteDeValeur) {
  struct Cas {
    std::optional<Json> a;
    std::string attendu;
  };
  const Cas cas[] = {
      {J("false"), "false"},  // faux arrête la recherche
      {J("true"), "true"},
      {J(R"("")"), "suivant"},
      {J(R"("x")"), "x"},
      {J("3.0"), "3"},
      {J("2.5"), "2.5"},
      {J("-0.125"), "-0.125"},
      {J("1e21"), "1000000000000000000000"},
      {J("1e-7"), "0.0000001"},
      {J("0.1"), "0.1"},
      {J("9007199254740993"), "9007199254740993"},  // exact, sans passer par un double
      {J("-9223372036854775808"), "-9223372036854775808"},
      {J("18446744073709551615"), "18446744073709551615"},
      {Json(int64_t{-42}), "-42"},
      {Json(nan), "NaN"},
      {J("null"), "suivant"},
      {J("{}"), "suivant"},
      {J("[1]"), "suivant"},
      {std::nullopt, "suivant"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(texte(arbre(c.a, "suivant"), {"a", "b"}), c.attendu) << decrire(c.a);
  }
  EXPECT_EQ(texte(J(R"({"a":""})"), {"a"}), "");
  EXPECT_EQ(texte(J("{}"), {"a", "b"}), "");
}

TEST(AccesseursNombre, ChaqueSorteDeValeur) {
  struct Cas {
    std::optional<Json> a;
    double attendu;
  };
  const Cas cas[] = {
      {J(R"(" 12.5 ")"), 12.5},
      {J(R"("\t4\n")"), 4},
      {J(R"("-3")"), -3},
      {J(R"("+2.5")"), 2.5},
      {J(R"("1e3")"), 1000},
      {J(R"(".5")"), 0.5},
      {J(R"("1e400")"), inf},
      {J(R"("-1e400")"), -inf},
      {J(R"("1e-400")"), 0},
      {J(R"("12abc")"), 99},
      {J(R"("0x10")"), 99},  // décimal seulement
      {J(R"("1,5")"), 99},
      {J(R"("+-1")"), 99},
      {J(R"("")"), 99},
      {J(R"("  ")"), 99},
      {J("true"), 1},
      {J("false"), 99},
      {J("7"), 7},
      {J("-7"), -7},
      {J("2.5"), 2.5},
      {J("18446744073709551615"), 18446744073709551615.0},
      {J("null"), 99},
      {J("{}"), 99},
      {std::nullopt, 99},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(nombre(arbre(c.a, 99), {"a", "b"}), c.attendu) << decrire(c.a);
  }
  EXPECT_TRUE(std::isnan(nombre(arbre(Json(nan), 99), {"a", "b"})));
  EXPECT_EQ(nombre(J(R"({"a":"12abc"})"), {"a"}), 0);
}

TEST(AccesseursEntier, TronqueEtBorne) {
  struct Cas {
    std::optional<Json> a;
    int64_t attendu;
  };
  const Cas cas[] = {
      {J("7.9"), 7},
      {J("-7.9"), -7},
      {J(R"("1e400")"), 0},  // infini : 0, sans passer au chemin suivant
      {Json(inf), 0},
      {Json(nan), 0},
      {J("9007199254740993"), 9007199254740993},
      {J(R"("9007199254740993")"), 9007199254740993},
      {J(R"(" 42 ")"), 42},
      {J(R"("12.9")"), 12},
      {J("-9223372036854775808"), minI64},
      {J("9223372036854775807"), maxI64},
      {J("9223372036854775808"), maxI64},  // non signé au-delà d'int64
      {J("18446744073709551615"), maxI64},
      {J("9.2e18"), 9200000000000000000},
      {J("1e19"), maxI64},
      {J("-1e19"), minI64},
      {J(R"("9223372036854775808")"), maxI64},
      {J(R"("-1e30")"), minI64},
      {J("true"), 1},
      {J("false"), 99},
      {J(R"("12abc")"), 99},
      {J("null"), 99},
      {std::nullopt, 99},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(entier(arbre(c.a, 99), {"a", "b"}), c.attendu) << decrire(c.a);
  }
}

TEST(AccesseursVrai, SeulesLesValeursVraiesArretent) {
  struct Cas {
    std::optional<Json> a;
    bool attendu;
  };
  const Cas cas[] = {
      {J("true"), true},      {J("false"), false},
      {J("1"), true},         {J("-1"), true},
      {J("0"), false},        {J("2.5"), true},
      {J("0.0"), false},      {J("-0.0"), false},
      {Json(nan), true},      {J("18446744073709551615"), true},
      {J(R"("true")"), true}, {J(R"("1")"), true},
      {J(R"("yes")"), false}, {J(R"("TRUE")"), false},
      {J(R"("0")"), false},   {J(R"(" true")"), false},
      {J(R"("")"), false},    {J("null"), false},
      {J("{}"), false},       {J("[true]"), false},
      {std::nullopt, false},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(vrai(arbre(c.a, false), {"a", "b"}), c.attendu) << decrire(c.a);
  }
  // Une valeur fausse n'arrête pas la recherche.
  EXPECT_TRUE(vrai(J(R"({"a":false,"b":1})"), {"a", "b"}));
  EXPECT_TRUE(vrai(J(R"({"a":"yes","b":"true"})"), {"a", "b"}));
}

TEST(AccesseursVraiOuDefaut, DefautSeulementQuandRienNEstLa) {
  struct Cas {
    const char* arbre;
    bool defaut;
    bool attendu;
  };
  const Cas cas[] = {
      {R"({})", true, true},
      {R"({"x":null})", true, true},
      {R"({"y":{"x":false}})", true, true},  // x n'est pas sous la racine
      {R"({"x":0})", true, false},
      {R"({"x":"non"})", true, false},
      {R"({"x":false})", true, false},
      {R"({"x":{}})", true, false},
      {R"({"x":"1"})", false, true},
      {R"({"x":true})", false, true},
      {R"({})", false, false},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(vraiOuDefaut(J(c.arbre), "x", c.defaut), c.attendu) << c.arbre << " défaut " << c.defaut;
  }
  EXPECT_TRUE(vraiOuDefaut(J(R"({"x":5})"), "x.y", true));  // étape qui n'est pas un objet
}

TEST(AccesseursCopieProfonde, CopieIndependanteCommeUnAllerRetourJSON) {
  Json original = J(R"({"a":{"b":[1,"x",null,true,2.5]},"id":9007199254740993})");
  Json copie = copieProfonde(original);
  EXPECT_EQ(copie, original);
  copie["a"]["b"][0] = 2;
  EXPECT_EQ(original["a"]["b"][0], 1);
  EXPECT_EQ(entier(copie, "id"), 9007199254740993);

  // Ce qu'aucun fichier JSON ne peut garder ne survit pas à la copie.
  Json bizarre = {{"n", nan}, {"t", "a\xff"}};
  Json c = copieProfonde(bizarre);
  EXPECT_TRUE(c["n"].is_null());
  EXPECT_EQ(c["t"].get<std::string>(), "a\xEF\xBF\xBD");
  EXPECT_TRUE(copieProfonde(Json(Json::value_t::discarded)).is_null());
}

// GTK règle la locale du processus : un réglage français ne doit changer ni la
// lecture ni l'écriture des nombres.
TEST(AccesseursLocale, NombresIndependantsDeLaLocale) {
  const char* avant = std::setlocale(LC_ALL, nullptr);
  std::string sauve = avant ? avant : "C";
  if (!std::setlocale(LC_ALL, "fr_FR.UTF-8")) GTEST_SKIP() << "locale fr_FR.UTF-8 absente";
  double n = nombre(J(R"({"a":"12.5"})"), "a");
  int64_t e = entier(J(R"({"a":"7.9"})"), "a");
  double virgule = nombre(J(R"({"a":"12,5","b":3})"), {"a", "b"});
  std::setlocale(LC_ALL, sauve.c_str());
  EXPECT_EQ(n, 12.5);
  EXPECT_EQ(e, 7);
  EXPECT_EQ(virgule, 3);
}

}  // namespace
}  // namespace kyv
