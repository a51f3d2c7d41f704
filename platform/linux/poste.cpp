/*
 * Answers three questions about the machine with direct system calls, plus one helper program for
 * the desktop folder. Failures come back as an empty name, a default path or a null pointer,
 * without a message.
 */
#include "platform/poste.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/linux/executer.h"

namespace kyv::plateforme {

namespace {

class PortLinux : public PortTenu {
 public:
  explicit PortLinux(int fd) : fd_(fd) {}
  ~PortLinux() override { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

std::string nomHote() {
  // Zeroed and filled to at most 255 bytes, so that a truncated name still ends with a null.
  char nom[256] = {};
  if (::gethostname(nom, sizeof nom - 1) != 0) return "";
  return nom;
}

std::string dossierBureau() {
  std::string maison = dossierPersonnel();
  std::string sortie;
  if (executer({"xdg-user-dir", "DESKTOP"}, {}, &sortie) == 0) {
    while (!sortie.empty() && (sortie.back() == '\n' || sortie.back() == '\r')) sortie.pop_back();
    // An answer equal to the home folder counts as no desktop, and the default below is used.
    if (!sortie.empty() && sortie != maison && sortie != maison + "/") return sortie;
  }
  return maison + "/Desktop";
}

// The port must lie in 1..65535: the cast keeps 16 bits, and 0 would let the system choose a port
// the caller cannot learn.
std::unique_ptr<PortTenu> tenirPort(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  int un = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &un, sizeof un);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PortLinux>(fd);
}

}  // namespace kyv::plateforme
