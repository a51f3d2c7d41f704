/*
 * Saves and loads data files so that an interrupted save leaves a complete version to read. Most
 * writers fill a temporary file next to the target, then rename it into place; they differ in
 * whether they keep a .bak, force the data to disk or restrict the mode. copierFichier is the
 * exception and writes straight into its target. lireJSON is the counterpart of ecrireFichier and
 * falls back on the .bak it leaves. Functions returning Echec give nullopt on success.
 */
#include "core/fichiers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/identifiants.h"
#include "core/journal.h"

namespace kyv {

namespace {

// The error number is a parameter because callers often have to close a descriptor first, which
// may change errno. ENOENT alone sets `absent`.
ErreurFichier erreurSysteme(const std::string& quoi, const std::string& chemin, int e) {
  return ErreurFichier{quoi + " " + chemin + " : " + std::strerror(e), e == ENOENT};
}

std::string dossierDe(const std::string& chemin) {
  auto p = std::filesystem::path(chemin).parent_path();
  // A bare name such as "a.json" has no parent path; "." lets the directory still be opened and
  // synced.
  return p.empty() ? "." : p.string();
}

// Vide le dossier sur disque, pour que les renommages survivent à une coupure.
void synchroniserDossier(const std::string& dossier) {
  int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY);
  // Best effort: the new file is already in place, so a directory that cannot be opened does not
  // fail the save.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool ecrireToutFd(int fd, std::string_view octets) {
  while (!octets.empty()) {
    ssize_t n = ::write(fd, octets.data(), octets.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // write() may take only part of the data: with 10 bytes given and 4 accepted, the next turn
    // sends the remaining 6.
    octets.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

namespace {

// In private mode O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link,
// so the content is not written through it.
Echec ecrireToutSurDisque(const std::string& chemin, std::string_view octets, bool prive = false) {
  // Privé : créé d'emblée en 0600, et ramené à 0600 si le fichier existait.
  int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (prive ? O_NOFOLLOW : 0),
                  prive ? 0600 : 0644);
  if (fd < 0) return erreurSysteme("écriture de", chemin, errno);
  if (prive) ::fchmod(fd, 0600);
  if (!ecrireToutFd(fd, octets)) {
    int e = errno;
    ::close(fd);
    return erreurSysteme("écriture de", chemin, e);
  }
  // Must happen before the caller renames: otherwise a power cut could leave the final name on a
  // file whose content never reached the disk.
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return erreurSysteme("écriture de", chemin, e);
  }
  // close() can still report a write error, and the caller must not rename in that case.
  if (::close(fd) != 0) return erreurSysteme("écriture de", chemin, errno);
  return std::nullopt;
}

}  // namespace

bool creerDossiers(const std::string& dossier) {
  std::error_code ec;
  std::filesystem::create_directories(dossier, ec);
  // The result of the creation is ignored; what counts is that a directory is there, so an
  // existing one gives true.
  return std::filesystem::is_directory(dossier, ec);
}

bool fichierExiste(const std::string& chemin) {
  std::error_code ec;
  auto st = std::filesystem::status(chemin, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

Echec ecrireFichier(const std::string& chemin, std::string_view octets) {
  std::string dossier = dossierDe(chemin);
  creerDossiers(dossier);
  std::string tmp = chemin + ".tmp", bak = chemin + ".bak";
  // On failure chemin and its .bak are still untouched. The leftover .tmp is truncated by the next
  // save.
  if (auto e = ecrireToutSurDisque(tmp, octets)) return e;
  struct stat st {};
  // Between the two renames nothing exists under chemin; a reader arriving then, or after a crash,
  // finds the old version in .bak. When chemin does not exist, the present .bak is kept.
  if (::stat(chemin.c_str(), &st) == 0) {
    std::remove(bak.c_str());
    std::rename(chemin.c_str(), bak.c_str());
  }
  if (std::rename(tmp.c_str(), chemin.c_str()) != 0) return erreurSysteme("renommage de", tmp, errno);
  synchroniserDossier(dossier);
  return std::nullopt;
}

namespace {

// Le .tmp vidé sur disque puis renommé par-dessus : jamais d'instant sans fichier.
Echec remplacerSansCopie(const std::string& chemin, std::string_view octets, bool prive) {
  std::string dossier = dossierDe(chemin);
  creerDossiers(dossier);
  std::string tmp = chemin + ".tmp";
  Echec e = ecrireToutSurDisque(tmp, octets, prive);
  // The rename is tried only after a complete write, and its errno is captured before std::remove
  // can change it.
  if (!e && std::rename(tmp.c_str(), chemin.c_str()) != 0) e = erreurSysteme("renommage de", tmp, errno);
  if (e) {
    std::remove(tmp.c_str());
    return e;
  }
  synchroniserDossier(dossier);
  return std::nullopt;
}

}  // namespace

Echec ecrireFichierPrive(const std::string& chemin, std::string_view octets) {
  return remplacerSansCopie(chemin, octets, true);
}

Echec ecrireFichierAtomique(const std::string& chemin, std::string_view octets) {
  return remplacerSansCopie(chemin, octets, false);
}

bool ecrireCache(const std::string& chemin, std::string_view octets) {
  std::string tmp = chemin + "." + idAleatoire() + ".tmp";
  // O_EXCL refuses a name already taken, so two writers of the same entry cannot share a temporary
  // file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const char* p = octets.data();
  size_t reste = octets.size();
  bool ok = true;
  while (reste > 0 && ok) {
    ssize_t n = ::write(fd, p, reste);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      p += n;
      reste -= static_cast<size_t>(n);
    }
  }
  // close() comes first in the expression so that the descriptor is released even after a failed
  // write.
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(tmp.c_str(), chemin.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

Echec ecrireJSON(const std::string& chemin, const Json& valeur) {
  // Une valeur rejetée s'écrirait « <discarded> » : un fichier que rien ne relit.
  if (valeur.is_discarded()) return ErreurFichier{"encodage de " + chemin + " : valeur invalide", false};
  std::string octets;
  // Encoding finishes in memory before any file is touched, so an exception leaves the saved
  // version intact.
  try {
    octets = encoderIndente(valeur);
  } catch (const std::exception& e) {
    return ErreurFichier{std::string("encodage de ") + chemin + " : " + e.what(), false};
  }
  return ecrireFichier(chemin, octets);
}

Echec copierFichier(const std::string& source, const std::string& cible) {
  FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) return erreurSysteme("lecture de", source, errno);
  FILE* out = std::fopen(cible.c_str(), "wb");
  if (!out) {
    int e = errno;
    std::fclose(in);
    return erreurSysteme("écriture de", cible, e);
  }
  char tampon[64 * 1024];
  Echec echec;
  while (true) {
    size_t n = std::fread(tampon, 1, sizeof tampon, in);
    if (n > 0 && std::fwrite(tampon, 1, n, out) != n) {
      echec = erreurSysteme("écriture de", cible, errno);
      break;
    }
    // A short fread means end of file or an error, and only ferror tells them apart.
    if (n < sizeof tampon) {
      if (std::ferror(in)) echec = erreurSysteme("lecture de", source, errno);
      break;
    }
  }
  std::fclose(in);
  // fclose flushes what is still buffered, so a full disk may show up only here. An earlier error
  // is kept, as it is closer to the cause.
  if (std::fclose(out) != 0 && !echec) echec = erreurSysteme("écriture de", cible, errno);
  return echec;
}

namespace {
// `identite` : le fichier lu (périphérique et inœud), pour le reconnaître ensuite.
std::optional<std::string> lireFichierDe(const std::string& chemin, ErreurFichier* erreur,
                                         struct stat* identite) {
  int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (erreur) *erreur = erreurSysteme("lecture de", chemin, errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && identite) *identite = st;
  // Opening a directory read-only succeeds, so it has to be refused here to give a clear message.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (erreur) *erreur = ErreurFichier{"lecture de " + chemin + " : c'est un dossier", false};
    return std::nullopt;
  }
  std::string r;
  // The size is only a hint for the allocation: the loop reads until 0, even if the file grows
  // meanwhile.
  if (st.st_size > 0) r.reserve(static_cast<size_t>(st.st_size));
  char tampon[64 * 1024];
  while (true) {
    ssize_t n = ::read(fd, tampon, sizeof tampon);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      if (erreur) *erreur = erreurSysteme("lecture de", chemin, e);
      return std::nullopt;
    }
    if (n == 0) break;
    r.append(tampon, static_cast<size_t>(n));
  }
  ::close(fd);
  return r;
}
}  // namespace

std::optional<std::string> lireFichier(const std::string& chemin, ErreurFichier* erreur) {
  return lireFichierDe(chemin, erreur, nullptr);
}

namespace {
Echec decoderDans(const std::string& octets, const std::string& chemin, Json& destination) {
  auto v = decoder(octets, profondeurFichierMax);
  if (!v) return ErreurFichier{"décodage de " + chemin + " : JSON illisible", false};
  destination = std::move(*v);
  return std::nullopt;
}

// Le fichier abîmé part en .illisible : sinon la prochaine écriture le pousserait
// en .bak à la place de la seule bonne copie. Seulement s'il est encore celui
// qui a été lu (un écrivain a pu le remplacer entre-temps).
void mettreDeCote(const std::string& chemin, const struct stat& lu) {
  struct stat st {};
  // Device and inode identify the file itself, not its name: a save renamed over chemin brings
  // another inode, and that new file must stay.
  if (::stat(chemin.c_str(), &st) != 0 || st.st_dev != lu.st_dev || st.st_ino != lu.st_ino) return;
  const std::string cote = chemin + ".illisible";
  if (std::rename(chemin.c_str(), cote.c_str()) != 0) {
    journal("%s illisible, relu depuis son .bak ; mise de côté impossible : %s", chemin,
            std::strerror(errno));
    return;
  }
  journal("%s illisible, mis de côté en %s ; relu depuis son .bak", chemin, cote);
}
}  // namespace

// Tries chemin, then its .bak. With no readable .bak the first error is returned, so `absent`
// still tells a file never saved from a damaged one. If both contents fail to decode, the error
// names the .bak.
Echec lireJSON(const std::string& chemin, Json& destination) {
  ErreurFichier premiere;
  struct stat lu {};
  auto octets = lireFichierDe(chemin, &premiere, &lu);
  std::string bak = chemin + ".bak";
  if (!octets) {
    // Absent : la prochaine écriture garde le .bak tel quel.
    auto secours = lireFichier(bak);
    if (!secours) return premiere;
    return decoderDans(*secours, bak, destination);
  }
  auto echec = decoderDans(*octets, chemin, destination);
  if (!echec) return std::nullopt;
  auto secours = lireFichier(bak);
  if (!secours) return echec;
  Echec e = decoderDans(*secours, bak, destination);
  // Moved aside only once the .bak has decoded; otherwise the damaged file stays under its name.
  if (!e) mettreDeCote(chemin, lu);
  return e;
}

}  // namespace kyv
