/*
 * Launches child programs with posix_spawn, either waiting for them or leaving them in their own
 * session. Both paths prepare an Actions for the descriptors and an Attributs for the signals,
 * then spawn and hand the pid to attendre or to a polling loop. Each started child has to be
 * reaped by somebody, so a call that returns early passes the pid to a detached thread.
 */
#include "platform/linux/executer.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/environnement.h"
#include "core/fichiers.h"

extern char** environ;

namespace kyv::plateforme {

namespace {

// A signal caught by this process interrupts waitpid without the child having ended, hence the
// retry.
int attendre(pid_t pid) {
  int statut = 0;
  while (::waitpid(pid, &statut, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
}

}  // namespace

Attributs::Attributs(Detache detache) {
  posix_spawnattr_init(&a_);
  sigset_t vide, defaut;
  sigemptyset(&vide);
  sigemptyset(&defaut);
  // Ignored signals stay ignored across exec, so an empty mask is not enough: these must also
  // return to their default action.
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaut, s);
  posix_spawnattr_setsigmask(&a_, &vide);
  posix_spawnattr_setsigdefault(&a_, &defaut);
  short drapeaux = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (detache == Detache::session) drapeaux |= POSIX_SPAWN_SETSID;
  if (detache == Detache::groupe) {
    // Group 0 means a new group numbered after the child's own pid, so one kill on that group
    // reaches its descendants that stayed in it.
    posix_spawnattr_setpgroup(&a_, 0);
    drapeaux |= POSIX_SPAWN_SETPGROUP;
  }
  // posix_spawn ignores the mask, signal set and group stored above unless their flags are set.
  posix_spawnattr_setflags(&a_, drapeaux);
}

Attributs::~Attributs() {
  posix_spawnattr_destroy(&a_);
}

Actions::Actions() {
  posix_spawn_file_actions_init(&a_);
}
Actions::~Actions() {
  posix_spawn_file_actions_destroy(&a_);
}
void Actions::nul(int fd, int mode) {
  posix_spawn_file_actions_addopen(&a_, fd, "/dev/null", mode, 0);
}
void Actions::relier(int source, int fd) {
  posix_spawn_file_actions_adddup2(&a_, source, fd);
}
// Actions run in the order they were added, so this goes after relier: the pipe ends must be
// copied to 0 or 1 before the originals are closed.
void Actions::fermerLeReste() {
  posix_spawn_file_actions_addclosefrom_np(&a_, 3);
}

// The pointers borrow the strings' memory, so argv must outlive the spawn and stay unchanged until
// then.
std::vector<char*> pointeurs(const std::vector<std::string>& argv) {
  std::vector<char*> p;
  for (const auto& a : argv) p.push_back(const_cast<char*>(a.c_str()));
  p.push_back(nullptr);
  return p;
}

// Un programme qui ne lit pas son entrée ne doit pas tuer le processus par SIGPIPE.
bool ecrireSansSIGPIPE(int fd, std::string_view octets) {
  sigset_t pipe, ancien;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &ancien);
  bool ok = ecrireToutFd(fd, octets);
  // The blocked SIGPIPE is pending on this thread; it is consumed here without waiting, otherwise
  // restoring the old mask would deliver it.
  if (!ok && errno == EPIPE) {
    timespec zero{};
    sigtimedwait(&pipe, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &ancien, nullptr);
  return ok;
}

int executer(const std::vector<std::string>& argv, std::string_view entree, std::string* sortie) {
  if (argv.empty()) return -1;
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (::pipe2(in, O_CLOEXEC) != 0) return -1;
  if (sortie && ::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return -1;
  }
  Actions actions;
  actions.relier(in[0], 0);
  if (sortie)
    actions.relier(out[1], 1);
  else
    actions.nul(1, O_WRONLY);
  actions.nul(2, O_WRONLY);
  actions.fermerLeReste();
  Attributs attributs(Detache::non);
  auto p = pointeurs(argv);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself and does not report through errno.
  int e = ::posix_spawnp(&pid, p[0], actions.get(), attributs.get(), p.data(), environ);
  ::close(in[0]);
  // While the parent keeps this write end open, the read loop below can never see the end of the
  // output.
  if (sortie) ::close(out[1]);
  if (e != 0) {
    ::close(in[1]);
    if (sortie) ::close(out[0]);
    return -1;
  }
  ecrireSansSIGPIPE(in[1], entree);
  ::close(in[1]);
  // The output is drained before the wait: a child blocked on a full pipe would not exit if
  // attendre came first.
  if (sortie) {
    char tampon[4096];
    while (true) {
      ssize_t n = ::read(out[0], tampon, sizeof tampon);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      sortie->append(tampon, static_cast<size_t>(n));
    }
    ::close(out[0]);
  }
  return attendre(pid);
}

namespace {

// Gives the pid, which the caller must reap, or -1. The folder change happens in the child, so the
// parent's current folder is untouched.
pid_t lancerEnSession(const std::vector<std::string>& argv, const std::vector<std::string>* environnement,
                      const std::string* dossier = nullptr) {
  if (argv.empty()) return -1;
  Actions actions;
  if (dossier) posix_spawn_file_actions_addchdir_np(actions.get(), dossier->c_str());
  actions.nul(0, O_RDONLY);
  actions.nul(1, O_WRONLY);
  actions.nul(2, O_WRONLY);
  actions.fermerLeReste();
  Attributs attributs(Detache::session);
  auto p = pointeurs(argv);
  pid_t pid = -1;
  std::vector<char*> env;
  if (environnement) env = pointeurs(*environnement);
  char** envp = environnement ? env.data() : environ;
  if (::posix_spawnp(&pid, p[0], actions.get(), attributs.get(), p.data(), envp) != 0) return -1;
  return pid;
}

}  // namespace

bool lancerSession(const std::vector<std::string>& argv, const std::vector<std::string>* environnement,
                   const std::string* dossier) {
  pid_t pid = lancerEnSession(argv, environnement, dossier);
  if (pid < 0) return false;
  // Récolté à sa fin, pour ne pas laisser de zombie au processus qui dure.
  std::thread([pid] { attendre(pid); }).detach();
  return true;
}

std::optional<int> lancerSessionBornee(const std::vector<std::string>& argv, int64_t delaiMs) {
  pid_t pid = lancerEnSession(argv, nullptr);
  if (pid < 0) return -1;
  // The count is in milliseconds slept: a delay of 25 tests at 0, 10 and 20 before giving up. A
  // delay of 0 still tests once.
  for (int64_t attendu = 0; attendu <= delaiMs; attendu += 10) {
    int statut = 0;
    pid_t r = ::waitpid(pid, &statut, WNOHANG);
    if (r == pid) return WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    if (r < 0 && errno != EINTR) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The child keeps running after the delay; it is not killed.
  std::thread([pid] { attendre(pid); }).detach();
  return std::nullopt;
}

bool affichagePresent() {
  return !variable("DISPLAY").empty() || !variable("WAYLAND_DISPLAY").empty();
}

std::string dossierPersonnel() {
  std::string h = variable("HOME");
  if (!h.empty()) return h;
  // getpwuid answers from static storage, so the path is copied into the returned string at once.
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

}  // namespace kyv::plateforme
