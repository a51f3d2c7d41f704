/*
 * Compares formatted text with exact expected strings for reals, integers, text, faulty templates
 * and a French locale. Each table calls the formatter while its rows are built, and verifier then
 * just compares finished strings. A missing argument, a missing verb or an unsuitable value does
 * not raise an exception: the output carries a marker starting with %! at that place.
 */
#include "core/format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace kyv {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Cas {
  std::string obtenu;
  std::string attendu;
};

// Takes a half-open range and keeps going after a mismatch. Failures are reported from this one
// line, so the printed index, counted from 0, is what identifies the row.
void verifier(const Cas* debut, const Cas* fin) {
  for (const Cas* c = debut; c != fin; ++c) EXPECT_EQ(c->obtenu, c->attendu) << "cas n°" << (c - debut);
}

// Plain notation covers decimal exponents from -4 to 5: 999999 stays as it is and 1000000 becomes
// 1e+06, while 0.0001 stays and 0.00001 becomes 1e-05. The digits are the fewest that read back as
// the same value, hence 17 of them for 0.1 + 0.2.
TEST(FormatReel, VFormeCourteAvecExposantDesUnMillion) {
  const Cas cas[] = {
      {formater("%v", 1000000.0), "1e+06"},
      {formater("%v", 1234567.0), "1.234567e+06"},
      {formater("%v", 123456.0), "123456"},
      {formater("%v", 999999.0), "999999"},
      {formater("%v", 2.5), "2.5"},
      {formater("%v", -2.5), "-2.5"},
      {formater("%v", 3.0), "3"},
      {formater("%v", 0.0), "0"},
      {formater("%v", 0.0001), "0.0001"},
      {formater("%v", 0.00001), "1e-05"},
      {formater("%v", 1e21), "1e+21"},
      {formater("%v", 1e100), "1e+100"},
      {formater("%v", 0.1 + 0.2), "0.30000000000000004"},
      {formater("%v", 0.1f), "0.1"},  // forme courte du float, pas celle du double
      {formater("%v", nan), "NaN"},
      {formater("%v", inf), "+Inf"},
      {formater("%v", -inf), "-Inf"},
  };
  verifier(std::begin(cas), std::end(cas));
}

TEST(FormatReel, SansExposant) {
  const Cas cas[] = {
      {reelSansExposant(1e21), "1" + std::string(21, '0')},
      {reelSansExposant(3), "3"},
      {reelSansExposant(2.5), "2.5"},
      {reelSansExposant(-0.125), "-0.125"},
      {reelSansExposant(1e-7), "0.0000001"},
      {reelSansExposant(123456789012.0), "123456789012"},
      {reelSansExposant(nan), "NaN"},
  };
  verifier(std::begin(cas), std::end(cas));
}

// Rounding works on the exact binary value and sends ties to the even digit: -1.25 gives -1.2, and
// 2.5 without decimals gives 2. Width counts the whole text, so 3.14 gets two leading spaces to
// reach 6.
TEST(FormatReel, PrecisionFixe) {
  const Cas cas[] = {
      {formater("%.1f", 3.14159), "3.1"},
      {formater("%.1f", 2.0), "2.0"},
      {formater("%.1f", 0.25), "0.2"},  // 0.25 est exact : arrondi au pair
      {formater("%.1f", 0.35), "0.3"},  // 0.35 vaut un peu moins en binaire
      {formater("%.1f", -1.25), "-1.2"},
      {formater("%f", 1.5), "1.500000"},
      {formater("%.0f", 2.5), "2"},
      {formater("%+.1f", 2.0), "+2.0"},
      {formater("%6.2f", 3.14159), "  3.14"},
      {formater("%.1f", inf), "+Inf"},
      {formater("%.3f", 1e20), "100000000000000000000.000"},
  };
  verifier(std::begin(cas), std::end(cas));
}

// The smallest int64_t has no positive counterpart in its type, so negating it there would
// overflow; its magnitude is 8000000000000000 in hexadecimal. Zero padding counts the sign, hence
// -0042 for width 5. A real is truncated when it fits an integer; otherwise the marker shows its
// type and value.
TEST(FormatEntier, DecimalEtHexadecimal) {
  const Cas cas[] = {
      {formater("%d", 42), "42"},
      {formater("%d", -42), "-42"},
      {formater("%d", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {formater("%d", std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {formater("%5d|", 42), "   42|"},
      {formater("%-5d|", 42), "42   |"},
      {formater("%05d", -42), "-0042"},
      {formater("%03d", 7), "007"},
      {formater("%+d", 5), "+5"},
      {formater("%+d", 5u), "+5"},
      {formater("%d", 2.9), "2"},
      {formater("%d", 1e30), "%!d(float64=1e+30)"},
      {formater("%d", nan), "%!d(float64=NaN)"},
      {formater("%x", 255), "ff"},
      {formater("%X", 255), "FF"},
      {formater("%x", -255), "-ff"},
      {formater("%x", std::numeric_limits<int64_t>::min()), "-8000000000000000"},
      {formater("%x", uint64_t{0xdeadbeef}), "deadbeef"},
      {formater("%x", "hi"), "6869"},
      {formater("%v", true), "true"},
  };
  verifier(std::begin(cas), std::end(cas));
}

// Precision counts characters as width does, so %.1s keeps both bytes of é. %q leaves valid UTF-8
// readable, and writes invalid bytes and control characters that have no short escape as \x with
// two digits.
TEST(FormatTexte, SVEtQ) {
  const Cas cas[] = {
      {formater("%s", "abc"), "abc"},
      {formater("%s", std::string("é")), "é"},
      {formater("%s", std::runtime_error("panne")), "panne"},
      {formater("%v", "texte"), "texte"},
      {formater("%.2s", "abc"), "ab"},
      {formater("%.1s", "éa"), "é"},
      {formater("%-4s|", "ab"), "ab  |"},
      {formater("%-4s|", "éa"), "éa  |"},  // la largeur compte les caractères, pas les octets
      {formater("%4s", "é"), "   é"},
      {formater("%q", "a\"b\\c"), R"("a\"b\\c")"},
      {formater("%q", "l1\nl2\t\r"), R"("l1\nl2\t\r")"},
      {formater("%q", "\a\b\f\v"), R"("\a\b\f\v")"},
      {formater("%q", "\x01\x7f"), R"("\x01\x7f")"},
      {formater("%q", "été"), "\"été\""},
      {formater("%q", "a\xff"), R"("a\xff")"},  // octet UTF-8 invalide
  };
  verifier(std::begin(cas), std::end(cas));
}

TEST(FormatGabarit, PourcentEtArgumentsManquants) {
  const Cas cas[] = {
      {formater("100%%"), "100%"},
      {formater("%d%%", 50), "50%"},
      {formater("%d"), "%!d(MISSING)"},
      {formater("%s et %d", "a"), "a et %!d(MISSING)"},
      {formater("fin %"), "fin %!(NOVERB)"},
      {formater("sans verbe"), "sans verbe"},
      {formater("%s=%v (%.1f)", "x", 1000000.0, 2.25), "x=1e+06 (2.2)"},
  };
  verifier(std::begin(cas), std::end(cas));
}

// GTK règle la locale du processus ; les textes gardent le point décimal.
TEST(FormatLocale, PointDecimalSousUneLocaleFrancaise) {
  const char* avant = std::setlocale(LC_ALL, nullptr);
  // Copied because the next setlocale call may overwrite the string that avant points to.
  std::string sauve = avant ? avant : "C";
  if (!std::setlocale(LC_ALL, "fr_FR.UTF-8")) GTEST_SKIP() << "locale fr_FR.UTF-8 absente";
  std::string fixe = formater("%.1f", 2.5), court = formater("%v", 2.5);
  // Restored before the checks, so that the French locale, whose decimal separator is a comma,
  // does not leak into later tests.
  std::setlocale(LC_ALL, sauve.c_str());
  EXPECT_EQ(fixe, "2.5");
  EXPECT_EQ(court, "2.5");
}

}  // namespace
}  // namespace kyv
