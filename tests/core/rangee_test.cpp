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

}  // namespace
}  // namespace kyv
