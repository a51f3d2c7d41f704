#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

namespace kyv::plateforme {

std::string dossierExecution() {
  if (auto d = variable("XDG_RUNTIME_DIR"); !d.empty()) return d;
  std::string d = "/tmp/kyv-" + std::to_string(::getuid());
  ::mkdir(d.c_str(), 0700);
  // Un dossier posé là par un autre compte lui donnerait nos verrous.
  struct stat st {};
  if (::lstat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  return d;
}

bool VerrousLinux::prendre(const std::string& nom) {
  std::string dossier = dossierExecution();
  if (dossier.empty()) return true;
  std::string chemin = dossier + "/" + nom + ".verrou";
  // Pas hérité : le serveur lancé par la fenêtre ne doit pas tenir son verrou.
  int fd = ::open(chemin.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    ::close(fd);
    return e != EWOULDBLOCK;
  }
  // Le descripteur reste ouvert : le système le relâche à la fin du processus.
  return true;
}

}  // namespace kyv::plateforme
