// Installateur sous Linux : la lecture vérifiée par un seul descripteur ; le
// lancement est impossible, l'installateur publié étant un programme Windows.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/linux.h"

namespace kyv::plateforme {

namespace {

class FichierTenuLinux : public FichierTenu {
 public:
  explicit FichierTenuLinux(int fd) : fd_(fd) {}
  ~FichierTenuLinux() override { ::close(fd_); }

  std::optional<int64_t> taille() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<int64_t>(st.st_size);
  }

  std::string empreinte() override {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
      EVP_MD_CTX_free(ctx);
      return "";
    }
    std::vector<unsigned char> tampon(1 << 20);
    off_t position = 0;
    bool ok = true;
    for (;;) {
      ssize_t n = ::pread(fd_, tampon.data(), tampon.size(), position);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      EVP_DigestUpdate(ctx, tampon.data(), static_cast<size_t>(n));
      position += n;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int lg = 0;
    ok = EVP_DigestFinal_ex(ctx, md, &lg) == 1 && ok;
    EVP_MD_CTX_free(ctx);
    if (!ok) return "";
    static const char hex[] = "0123456789abcdef";
    std::string r;
    for (unsigned int i = 0; i < lg; ++i) {
      r += hex[md[i] >> 4];
      r += hex[md[i] & 0xF];
    }
    return r;
  }

 private:
  int fd_;
};

}  // namespace

bool InstallateurLinux::peutLancer() {
  return false;
}

std::unique_ptr<FichierTenu> InstallateurLinux::ouvrirSansEcrivain(const std::string& chemin,
                                                                   std::string* erreur) {
  // Pas de verrou d'écriture sous Linux : le hachage passe par ce descripteur,
  // un remplacement du fichier par renommage ne le touche pas.
  int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (erreur) *erreur = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<FichierTenuLinux>(fd);
}

std::optional<std::string> InstallateurLinux::lancer(const std::string&) {
  return "l'installateur publié est un programme Windows : il ne se lance pas sous Linux";
}

}  // namespace kyv::plateforme
