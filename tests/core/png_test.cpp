// Le PNG relu bloc par bloc : signature, tailles, CRC, et les pixels après inflation.
#include "core/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>

namespace kyv {
namespace {

// Big-endian: the bytes 00 00 01 02 give 258. The cast to uint8_t comes first because a signed
// char such as 0xFF would otherwise widen to 0xFFFFFFFF.
uint32_t lire32(const std::string& s, size_t i) {
  return uint32_t(uint8_t(s[i])) << 24 | uint32_t(uint8_t(s[i + 1])) << 16 |
         uint32_t(uint8_t(s[i + 2])) << 8 | uint8_t(s[i + 3]);
}

// Les blocs dans l'ordre ; un CRC faux fait échouer le test.
std::vector<std::pair<std::string, std::string>> blocs(const std::string& png) {
  std::vector<std::pair<std::string, std::string>> r;
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // 12 is the size of an empty block: length, type and CRC, four bytes each.
  for (size_t i = 8; i + 12 <= png.size();) {
    uint32_t n = lire32(png, i);
    // The type is kept with the data because the CRC covers both, but not the length.
    std::string corps = png.substr(i + 4, 4 + n);
    EXPECT_EQ(lire32(png, i + 8 + n),
              crc32(0, reinterpret_cast<const Bytef*>(corps.data()), uInt(corps.size())));
    r.emplace_back(corps.substr(0, 4), corps.substr(4));
    i += 12 + n;
  }
  return r;
}

TEST(PNG, EnteteEtPixels) {
  ImageRGBA img{3, 2, {}};
  for (int i = 0; i < 3 * 2 * 4; ++i) img.octets.push_back(uint8_t(i * 10));
  auto b = blocs(encoderPNG(img));
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].first, "IHDR");
  EXPECT_EQ(lire32(b[0].second, 0), 3u);
  EXPECT_EQ(lire32(b[0].second, 4), 2u);
  // The explicit length 5 is needed because the literal contains zero bytes, where a plain C
  // string would end.
  EXPECT_EQ(b[0].second.substr(8), std::string("\x08\x06\x00\x00\x00", 5));
  EXPECT_EQ(b[1].first, "IDAT");
  EXPECT_EQ(b[2].first, "IEND");
  EXPECT_EQ(b[2].second, "");

  // Each row is one filter byte plus 3 × 4 pixel bytes, so 26 in all. uncompress takes n as the
  // capacity and returns the size actually written.
  std::string brut(2 * (1 + 12), '\0');
  uLongf n = brut.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(brut.data()), &n,
                       reinterpret_cast<const Bytef*>(b[1].second.data()), uLong(b[1].second.size())),
            Z_OK);
  ASSERT_EQ(n, brut.size());
  std::string attendu;
  for (int y = 0; y < 2; ++y) {
    attendu += '\0';
    attendu.append(reinterpret_cast<const char*>(img.octets.data()) + y * 12, 12);
  }
  EXPECT_EQ(brut, attendu);
}

// 2 × 2 pixels need 16 bytes, so 15 is refused; 0 × 0 is refused even though its empty buffer
// matches.
TEST(PNG, TailleQuiNeCorrespondPas) {
  EXPECT_EQ(encoderPNG(ImageRGBA{2, 2, std::vector<uint8_t>(15)}), "");
  EXPECT_EQ(encoderPNG(ImageRGBA{0, 0, {}}), "");
  EXPECT_NE(encoderPNG(ImageRGBA{1, 1, std::vector<uint8_t>(4)}), "");
}

}  // namespace
}  // namespace kyv
