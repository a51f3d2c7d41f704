/*
 * Encrypts secrets with AES-256-GCM under a random key kept in a file of the user's configuration
 * folder. proteger creates the key if it is missing, deproteger only reads it, and both keep it in
 * cle_ after the first successful load. The protected form is nonce, ciphertext, tag, in that
 * order, and both methods rely on that layout. The mutex mu_ covers the loading and use of the
 * key.
 */
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

namespace kyv::plateforme {

namespace {

// Sizes in bytes. Changing either one makes data already written unreadable.
constexpr size_t tailleNonce = 12, tailleEtiquette = 16;

using Contexte = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Lets a caller set the message and return nothing in one statement; erreur may be null.
std::nullopt_t echec(std::string* erreur, const std::string& message) {
  if (erreur) *erreur = message;
  return std::nullopt;
}

std::string messageSysteme(const std::string& quoi, const std::string& chemin, int e) {
  return quoi + " " + chemin + " : " + std::strerror(e);
}

// La clé du fichier : exactement 32 octets ; ENOENT quand il manque.
int lireCle(const std::string& chemin, std::array<unsigned char, 32>& cle, std::string* erreur) {
  // O_NOFOLLOW makes the open fail if the key file itself is a symbolic link.
  int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // Saved at once, since building the message could change errno, and cle depends on seeing
    // ENOENT exactly.
    int e = errno;
    if (erreur) *erreur = messageSysteme("lecture de", chemin, e);
    return e;
  }
  // One byte more than the key, so that a file that is too long shows up: 33 bytes read is refused
  // just like 31.
  unsigned char tampon[33];
  size_t lu = 0;
  while (lu < sizeof tampon) {
    ssize_t n = ::read(fd, tampon + lu, sizeof tampon - lu);
    if (n < 0 && errno == EINTR) continue;
    // End of file and read errors both stop here; the length check below then refuses a short key.
    if (n <= 0) break;
    lu += static_cast<size_t>(n);
  }
  ::close(fd);
  if (lu != cle.size()) {
    if (erreur) *erreur = "clé des secrets invalide : " + chemin;
    return EINVAL;
  }
  std::memcpy(cle.data(), tampon, cle.size());
  OPENSSL_cleanse(tampon, sizeof tampon);
  return 0;
}

// Écrit une clé neuve par un fichier temporaire lié ensuite sous son nom : un
// lecteur ne voit jamais une clé à moitié écrite, et de deux processus qui
// créent en même temps, un seul gagne (l'autre relit la sienne).
bool creerCle(const std::string& chemin, std::string* erreur) {
  namespace fs = std::filesystem;
  fs::path dossier = fs::path(chemin).parent_path();
  std::error_code ec;
  // The error is not looked at here: if the parent is still missing, the mkdir that follows fails
  // and reports it. Only the last folder is created with mode 0700.
  fs::create_directories(dossier.parent_path(), ec);
  if (::mkdir(dossier.c_str(), 0700) != 0 && errno != EEXIST) {
    if (erreur) *erreur = messageSysteme("création de", dossier.string(), errno);
    return false;
  }
  std::array<unsigned char, 32> cle{};
  if (RAND_bytes(cle.data(), static_cast<int>(cle.size())) != 1) {
    if (erreur) *erreur = "tirage de la clé des secrets impossible";
    return false;
  }
  unsigned char hasard[8];
  RAND_bytes(hasard, sizeof hasard);
  std::string tmp = chemin + ".";
  for (unsigned char c : hasard) tmp += "0123456789abcdef"[c & 15];
  tmp += ".tmp";
  // O_EXCL refuses a name that already exists, so another process's temporary file is never
  // written over.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (erreur) *erreur = messageSysteme("écriture de", tmp, errno);
    return false;
  }
  int e = 0;
  // The fsync comes before the link, so that the final name is only given to a key already pushed
  // to disk.
  if (::write(fd, cle.data(), cle.size()) != static_cast<ssize_t>(cle.size()) || ::fsync(fd) != 0)
    e = errno ? errno : EIO;
  if (::close(fd) != 0 && !e) e = errno;
  OPENSSL_cleanse(cle.data(), cle.size());
  // link, unlike rename, never replaces an existing file. EEXIST means another process has put its
  // key there first: this counts as success, and cle then reads that key, not the one drawn here.
  if (!e && ::link(tmp.c_str(), chemin.c_str()) != 0 && errno != EEXIST) e = errno;
  ::unlink(tmp.c_str());
  if (e && erreur) *erreur = messageSysteme("écriture de", chemin, e);
  return !e;
}

}  // namespace

std::string fichierCleSecrets() {
  // An empty variable counts as unset. With XDG_CONFIG_HOME at /home/x/.config the result is
  // /home/x/.config/kyv/cle-secrets.
  std::string config = variable("XDG_CONFIG_HOME");
  if (config.empty()) config = dossierPersonnel() + "/.config";
  return config + "/kyv/cle-secrets";
}

ProtectionLinux::~ProtectionLinux() {
  if (cle_) OPENSSL_cleanse(cle_->data(), cle_->size());
}

// To be called with mu_ held, as it fills fichier_ and cle_ without locking. The pointer returned
// leads into cle_, which is not reset once loaded. A first read that fails with ENOENT leaves its
// text in erreur even if creation then succeeds, so callers must judge by the pointer, not by the
// message.
const ProtectionLinux::Cle* ProtectionLinux::cle(bool creer, std::string* erreur) {
  if (cle_) return &*cle_;
  if (fichier_.empty()) fichier_ = fichierCleSecrets();
  Cle c{};
  int e = lireCle(fichier_, c, erreur);
  // Sans clé, rien de ce qui a été protégé ne peut se relire : pas de création pour lire.
  if (e == ENOENT && creer && creerCle(fichier_, erreur)) e = lireCle(fichier_, c, erreur);
  if (e != 0) return nullptr;
  cle_ = c;
  // Wipes the local copy; the one in cle_ is wiped by the destructor.
  OPENSSL_cleanse(c.data(), c.size());
  return &*cle_;
}

std::optional<std::string> ProtectionLinux::proteger(std::string_view clair, std::string* erreur) {
  std::lock_guard<std::mutex> g(mu_);
  const Cle* k = cle(true, erreur);
  if (!k) return std::nullopt;
  // OpenSSL takes lengths as int. The margin of 64 also covers the 28 bytes added, so the result
  // stays within the limit deproteger accepts.
  if (clair.size() > static_cast<size_t>(INT_MAX) - 64) return echec(erreur, "secret trop long");
  // A secret of 5 bytes gives 12 + 5 + 16 = 33 bytes: nonce at 0, ciphertext at 12, tag at 17. GCM
  // does not pad, so the ciphertext is as long as the secret.
  std::string sortie(tailleNonce + clair.size() + tailleEtiquette, '\0');
  auto* o = reinterpret_cast<unsigned char*>(sortie.data());
  // A new nonce for each call: GCM loses its protection if one is used twice with the same key. It
  // is stored in front, where deproteger finds it.
  if (RAND_bytes(o, tailleNonce) != 1) return echec(erreur, "tirage du nonce impossible");
  Contexte ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int n = 0, fin = 0;
  bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k->data(), o) == 1 &&
      EVP_EncryptUpdate(ctx.get(), o + tailleNonce, &n, reinterpret_cast<const unsigned char*>(clair.data()),
                        static_cast<int>(clair.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), o + tailleNonce + n, &fin) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tailleEtiquette, o + tailleNonce + clair.size()) ==
          1;
  if (!ok) return echec(erreur, "chiffrement impossible");
  return sortie;
}

std::optional<std::string> ProtectionLinux::deproteger(std::string_view protege, std::string* erreur) {
  // 28 bytes is the smallest valid input, an empty secret. Checking this first keeps the
  // subtraction for taille from wrapping around.
  if (protege.size() < tailleNonce + tailleEtiquette || protege.size() > static_cast<size_t>(INT_MAX))
    return echec(erreur, "données protégées invalides");
  std::lock_guard<std::mutex> g(mu_);
  const Cle* k = cle(false, erreur);
  if (!k) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(protege.data());
  size_t taille = protege.size() - tailleNonce - tailleEtiquette;
  std::string clair(taille, '\0');
  auto* o = reinterpret_cast<unsigned char*>(clair.data());
  unsigned char etiquette[tailleEtiquette];
  // Copied because the OpenSSL control call takes a non-const pointer.
  std::memcpy(etiquette, p + tailleNonce + taille, tailleEtiquette);
  Contexte ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int n = 0, fin = 0;
  // The tag must be set before EVP_DecryptFinal_ex, the step that compares it. Until that
  // succeeds, the bytes in clair are unverified.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k->data(), p) == 1 &&
            EVP_DecryptUpdate(ctx.get(), o, &n, p + tailleNonce, static_cast<int>(taille)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tailleEtiquette, etiquette) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), o + n, &fin) == 1;
  if (!ok) {
    // DecryptUpdate may already have written text here; it is wiped and not returned.
    OPENSSL_cleanse(clair.data(), clair.size());
    // Autre clé (autre compte, autre PC) ou octets abîmés : l'étiquette ne concorde pas.
    return echec(erreur, "données protégées illisibles pour cet utilisateur");
  }
  return clair;
}

}  // namespace kyv::plateforme
