#include "core/empreinte.h"

#include <openssl/evp.h>

namespace kyv {

std::string enHexa(const unsigned char* octets, size_t n) {
  static const char chiffres[] = "0123456789abcdef";
  std::string r;
  r.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    r += chiffres[octets[i] >> 4];
    r += chiffres[octets[i] & 15];
  }
  return r;
}

std::string sha1Hexa(std::string_view texte) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(texte.data(), texte.size(), md, &n, EVP_sha1(), nullptr);
  return enHexa(md, n);
}

}  // namespace kyv
