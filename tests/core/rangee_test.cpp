// La suite par blocs : l'ordre d'arrivée, et des références qui restent bonnes
// quand elle grandit d'un bloc à l'autre.
#include "core/rangee.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyv {
namespace {

TEST(Rangee, GrandirNeDeplaceRien) {
  Rangee<std::string, 4> r;
  EXPECT_TRUE(r.empty());
  std::string& premier = r.push_back("p0");
  const std::string* adresse = &premier;
  for (int i = 1; i < 11; ++i) r.push_back("p" + std::to_string(i));  // trois blocs, le dernier entamé
  EXPECT_EQ(&r[0], adresse);
  EXPECT_EQ(premier, "p0");
  ASSERT_EQ(r.size(), 11u);
  EXPECT_EQ(r[4], "p4");  // la première place du deuxième bloc
  EXPECT_EQ(r.back(), "p10");
  std::vector<std::string> vus;
  r.pourChacun([&vus](const std::string& s) { vus.push_back(s); });
  ASSERT_EQ(vus.size(), 11u);
  EXPECT_EQ(vus.front(), "p0");
  EXPECT_EQ(vus.back(), "p10");
  r.clear();
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(r.push_back("neuf"), "neuf");
  EXPECT_EQ(r.size(), 1u);
}

// Compte les vivants : chaque élément construit est détruit une fois, pas plus.
struct Compte {
  static inline int vivants = 0;
  std::string v;
  explicit Compte(std::string s = {}) : v(std::move(s)) { ++vivants; }
  Compte(const Compte& c) : v(c.v) { ++vivants; }
  Compte(Compte&& c) noexcept : v(std::move(c.v)) { ++vivants; }
  Compte& operator=(const Compte&) = default;
  Compte& operator=(Compte&&) = default;
  ~Compte() { --vivants; }
};

TEST(Rangee, CopieDeplacementEtDestructionSansFuite) {
  {
    Rangee<Compte, 4> r;
    for (int i = 0; i < 6; ++i)
      r.push_back(Compte("une chaîne assez longue pour le tas " + std::to_string(i)));
    EXPECT_EQ(Compte::vivants, 6);  // un bloc entamé ne construit que ses places prises
    Rangee<Compte, 4> copie(r);
    EXPECT_EQ(Compte::vivants, 12);
    EXPECT_EQ(copie[5].v, r[5].v);
    Rangee<Compte, 4> deplacee(std::move(copie));
    EXPECT_TRUE(copie.empty());
    EXPECT_EQ(deplacee.size(), 6u);
    EXPECT_EQ(deplacee[4].v, r[4].v);
    deplacee = r;
    EXPECT_EQ(Compte::vivants, 12);
    r = std::move(deplacee);
    EXPECT_EQ(Compte::vivants, 6);
    EXPECT_EQ(r[0].v, "une chaîne assez longue pour le tas 0");
    r.clear();
    EXPECT_EQ(Compte::vivants, 0);
    r.push_back(Compte("x"));
  }
  EXPECT_EQ(Compte::vivants, 0);
}

}  // namespace
}  // namespace kyv
