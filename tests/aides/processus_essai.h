// Processus d'essai lancés par les tests : un Xvfb à nous, un programme
// quelconque (bus de session privé, zone de notification), chacun arrêté à
// la destruction.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kyv::test {

// Un Xvfb à nous, sur le premier numéro d'affichage libre ; arrêté à la destruction.
class XvfbPropre {
 public:
  XvfbPropre() {
    int tube[2];
    if (::pipe(tube) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(tube[0]);
      std::string fd = std::to_string(tube[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(tube[1]);
    char c;
    while (pid_ > 0 && ::read(tube[0], &c, 1) == 1 && c != '\n') numero_ += c;
    ::close(tube[0]);
  }
  ~XvfbPropre() { arreter(); }
  void arreter() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string affichage() const { return numero_.empty() ? "" : ":" + numero_; }

 private:
  pid_t pid_ = -1;
  std::string numero_;
};

// Un programme lancé avec ses arguments (cherché dans le PATH), sorties jetées,
// qui meurt avec le test ; `ligneSurFd` : il écrit une ligne sur le
// descripteur dont le numéro complète le dernier argument
// (dbus-daemon --print-address=N, Xvfb -displayfd N), rendue par ligne().
class ProgrammeEssai {
 public:
  explicit ProgrammeEssai(std::vector<std::string> args, bool ligneSurFd = false) {
    int tube[2] = {-1, -1};
    if (ligneSurFd && ::pipe(tube) != 0) return;
    if (ligneSurFd) args.back() += std::to_string(tube[1]);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (ligneSurFd) ::close(tube[0]);
      ::setpgid(0, 0);
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::freopen("/dev/null", "w", stdout);
      ::freopen("/dev/null", "w", stderr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    if (!ligneSurFd) return;
    ::close(tube[1]);
    char c;
    while (pid_ > 0 && ::read(tube[0], &c, 1) == 1 && c != '\n') ligne_ += c;
    ::close(tube[0]);
  }
  ~ProgrammeEssai() { arreter(); }
  ProgrammeEssai(const ProgrammeEssai&) = delete;
  ProgrammeEssai& operator=(const ProgrammeEssai&) = delete;

  void arreter(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    ::kill(-pid_, signal);
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool lance() const { return pid_ > 0; }
  const std::string& ligne() const { return ligne_; }

 private:
  pid_t pid_ = -1;
  std::string ligne_;
};

}  // namespace kyv::test
