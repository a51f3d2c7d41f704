/*
 * Turns the text form of an interface identifier into its 16-byte structure: the accepted layouts
 * are first reduced to 32 bare characters, then decoded by one common loop.
 */
#include "platform/webview2.h"

#include <string>

namespace kyv::plateforme {

namespace {

int chiffre(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<GUID> lireGUID(std::string_view t) {
  if (t.size() == 38) {
    if (t.front() != '{' || t.back() != '}') return std::nullopt;
    t = t.substr(1, 36);
  }
  std::string chiffres;
  if (t.size() == 36) {
    for (size_t i = 0; i < t.size(); ++i) {
      bool tiret = i == 8 || i == 13 || i == 18 || i == 23;
      if (tiret != (t[i] == '-')) return std::nullopt;
      if (!tiret) chiffres += t[i];
    }
  } else if (t.size() == 32) {
    chiffres = t;
  } else {
    return std::nullopt;
  }
  uint8_t octets[16];
  // The text was cut down to exactly 32 characters above, so both indexes stay in range; one that
  // is not hexadecimal yields -1 and rejects the whole text.
  for (int i = 0; i < 16; ++i) {
    int h = chiffre(chiffres[2 * i]), b = chiffre(chiffres[2 * i + 1]);
    if (h < 0 || b < 0) return std::nullopt;
    octets[i] = uint8_t(h << 4 | b);
  }
  GUID g;
  // Digits are read high byte first: "c979903e" gives Data1 = 0xc979903e whatever the byte order
  // of the machine.
  g.Data1 = uint32_t(octets[0]) << 24 | uint32_t(octets[1]) << 16 | uint32_t(octets[2]) << 8 | octets[3];
  g.Data2 = uint16_t(octets[4] << 8 | octets[5]);
  g.Data3 = uint16_t(octets[6] << 8 | octets[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = octets[8 + i];
  return g;
}

}  // namespace kyv::plateforme
