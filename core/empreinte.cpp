/*
 * Computes digests with OpenSSL's EVP calls and prints them in hex through enHexa. Short text is
 * hashed in a single call. A descriptor is read in blocks that feed one Sha256 object, which
 * hexa() then closes.
 */
#include "core/empreinte.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kyv {

std::string enHexa(const unsigned char* octets, size_t n) {
  static const char chiffres[] = "0123456789abcdef";
  std::string r;
  r.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // High half first: 0xA7 gives 'a' (10), then '7'.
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

bool empreinteValide(std::string_view sha256) {
  if (sha256.size() != 64) return false;
  for (char c : sha256)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

struct Sha256::Ctx {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {
  EVP_DigestInit_ex(ctx_->md.get(), EVP_sha256(), nullptr);
}
Sha256::~Sha256() = default;

void Sha256::ajouter(const void* p, size_t n) {
  EVP_DigestUpdate(ctx_->md.get(), p, n);
}

// Finalises the OpenSSL context, so neither ajouter() nor hexa() may be called on this object
// afterwards.
std::string Sha256::hexa() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx_->md.get(), md, &n);
  return enHexa(md, n);
}

std::string empreinteDescripteur(int fd) {
  Sha256 hache;
  std::vector<char> tampon(1 << 18);  // tient dans le cache L2 entre lecture et hachage
  off_t position = 0;
  for (;;) {
    // A short read is not the end: position moves by what was read, and 0 alone ends the loop.
    ssize_t n = ::pread(fd, tampon.data(), tampon.size(), position);
    if (n < 0 && errno == EINTR) continue;
    // Cannot be mistaken for a digest, which has 64 characters.
    if (n < 0) return "";
    if (n == 0) return hache.hexa();
    hache.ajouter(tampon.data(), static_cast<size_t>(n));
    position += n;
  }
}

}  // namespace kyv
