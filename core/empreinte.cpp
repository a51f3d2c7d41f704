#include "core/empreinte.h"

#include <openssl/evp.h>

namespace kyv {

std::string sha1Hexa(std::string_view texte) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(texte.data(), texte.size(), md, &n, EVP_sha1(), nullptr);
  static const char chiffres[] = "0123456789abcdef";
  std::string r;
  for (unsigned int i = 0; i < n; ++i) {
    r += chiffres[md[i] >> 4];
    r += chiffres[md[i] & 15];
  }
  return r;
}

}  // namespace kyv
