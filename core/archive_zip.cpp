#include "core/archive_zip.h"

#include <fcntl.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/horloge.h"

namespace kyv {

namespace {

constexpr uLong drapeauUtf8 = 1u << 11;
// Au-delà, l'entrée prend l'en-tête Zip64 : un fichier qui grandit pendant la
// copie peut encore passer 4 Gio sans casser l'archive.
constexpr uint64_t seuilZip64 = 0x80000000ull;
constexpr size_t tailleTampon = 1 << 20;

zip_fileinfo infosDe(const struct stat& st) {
  zip_fileinfo zi{};
  std::tm t = heureLocale(static_cast<int64_t>(st.st_mtime) * 1000);
  zi.tmz_date.tm_sec = static_cast<uInt>(t.tm_sec);
  zi.tmz_date.tm_min = static_cast<uInt>(t.tm_min);
  zi.tmz_date.tm_hour = static_cast<uInt>(t.tm_hour);
  zi.tmz_date.tm_mday = static_cast<uInt>(t.tm_mday);
  zi.tmz_date.tm_mon = static_cast<uInt>(t.tm_mon);
  zi.tmz_date.tm_year = static_cast<uInt>(t.tm_year + 1900);
  return zi;
}

}  // namespace

ArchiveZip::ArchiveZip(const std::string& chemin) {
  zip_ = zipOpen64(chemin.c_str(), APPEND_STATUS_CREATE);
  if (!zip_) erreur_ = "création de " + chemin + " : " + std::strerror(errno);
}

ArchiveZip::~ArchiveZip() {
  if (zip_) zipClose(static_cast<zipFile>(zip_), nullptr);
}

std::optional<uint64_t> ArchiveZip::ajouter(const std::string& nom, const std::string& source) {
  if (!zip_) return std::nullopt;
  int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  zipFile z = static_cast<zipFile>(zip_);
  zip_fileinfo zi = infosDe(st);
  int zip64 = static_cast<uint64_t>(st.st_size) >= seuilZip64 ? 1 : 0;
  if (zipOpenNewFileInZip4_64(z, nom.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                              nullptr, 0, 0, drapeauUtf8, zip64) != ZIP_OK) {
    ::close(fd);
    erreur_ = "entrée " + nom + " impossible à ouvrir dans l'archive";
    return std::nullopt;
  }
  std::vector<char> tampon(tailleTampon);
  uint64_t copies = 0;
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, tampon.data(), tampon.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (zipWriteInFileInZip(z, tampon.data(), static_cast<unsigned>(n)) != ZIP_OK) {
      erreur_ = "écriture de l'archive impossible";
      ok = false;
      break;
    }
    copies += static_cast<uint64_t>(n);
  }
  ::close(fd);
  if (zipCloseFileInZip(z) != ZIP_OK) ok = false;
  if (!ok) return std::nullopt;
  return copies;
}

bool ArchiveZip::fermer() {
  if (!zip_) return false;
  int r = zipClose(static_cast<zipFile>(zip_), nullptr);
  zip_ = nullptr;
  if (r != ZIP_OK) erreur_ = "fin de l'archive impossible";
  return r == ZIP_OK;
}

}  // namespace kyv
