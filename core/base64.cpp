/*
 * Converts bytes to padded Base64 text and back, keeping no state between calls. The encoder turns
 * three bytes into four letters and fills out a shorter tail with "=". The decoder strips line
 * breaks first, then rebuilds bytes from groups of four, looking letters up through valeur and
 * giving up at the first fault.
 */
#include "core/base64.h"

#include <cstdint>

namespace kyv {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valeur(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string encoderBase64(std::string_view octets) {
  std::string r;
  r.reserve((octets.size() + 2) / 3 * 4);
  size_t i = 0;
  // Without the unsigned cast, a byte from 0x80 up could turn negative and flood the higher bits
  // of v.
  auto o = [&](size_t k) { return static_cast<unsigned char>(octets[k]); };
  for (; i + 3 <= octets.size(); i += 3) {
    uint32_t v = o(i) << 16 | o(i + 1) << 8 | o(i + 2);
    r += kAlphabet[v >> 18 & 63];
    r += kAlphabet[v >> 12 & 63];
    r += kAlphabet[v >> 6 & 63];
    r += kAlphabet[v & 63];
  }
  size_t reste = octets.size() - i;
  if (reste > 0) {
    // A lone 'M' (77) splits into 19 and 16, giving "TQ=="; two leftover bytes give three letters
    // and one "=".
    uint32_t v = o(i) << 16 | (reste == 2 ? o(i + 1) << 8 : 0);
    r += kAlphabet[v >> 18 & 63];
    r += kAlphabet[v >> 12 & 63];
    r += reste == 2 ? kAlphabet[v >> 6 & 63] : '=';
    r += '=';
  }
  return r;
}

std::optional<std::string> decoderBase64(std::string_view texte) {
  std::string propre;
  propre.reserve(texte.size());
  for (char c : texte)
    if (c != '\r' && c != '\n') propre += c;
  // Empty text passes this test and decodes to an empty string, not to nullopt.
  if (propre.size() % 4 != 0) return std::nullopt;

  std::string r;
  r.reserve(propre.size() / 4 * 3);
  for (size_t i = 0; i < propre.size(); i += 4) {
    const bool dernier = i + 4 == propre.size();
    int v[4];
    int remplissage = 0;
    for (int k = 0; k < 4; ++k) {
      char c = propre[i + k];
      if (c == '=') {
        // Le remplissage ne vient qu'à la fin, et jamais dans les deux premières places.
        if (!dernier || k < 2) return std::nullopt;
        ++remplissage;
        v[k] = 0;
        continue;
      }
      if (remplissage > 0) return std::nullopt;  // "=" suivi d'un caractère
      v[k] = valeur(c);
      if (v[k] < 0) return std::nullopt;
    }
    uint32_t bloc = static_cast<uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
    r += static_cast<char>(bloc >> 16 & 0xFF);
    // Each "=" removes one output byte: "TQ==" has remplissage 2 and yields only 'M'.
    if (remplissage < 2) r += static_cast<char>(bloc >> 8 & 0xFF);
    if (remplissage < 1) r += static_cast<char>(bloc & 0xFF);
  }
  return r;
}

}  // namespace kyv
