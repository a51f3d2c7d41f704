// Canal Linux : posix_spawn dans un groupe de processus à lui, deux tubes, et
// un tube de réveil pour qu'arreter() interrompe une lecture en cours.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/fichiers.h"
#include "platform/linux/executer.h"
#include "platform/linux/parole.h"

// Starts a program with its standard input and output on pipes, then exchanges lines of text with
// it. lancerCanal spawns the child, leaves its reaping to a detached thread, and returns a channel
// that owns the parent's pipe ends. Channel and thread share one Fils, whose mutex orders killing
// the group against reaping its leader. One thread reads; arreter may come from another and wakes
// it through the third pipe.
extern char** environ;

namespace kyv::plateforme {

namespace {

constexpr size_t ligneMax = 1 << 20;  // au-delà, la sortie est tenue pour close

// Le groupe n'est tué que tant que son chef n'est pas récolté : après, son
// numéro peut servir à un autre processus.
struct Fils {
  std::mutex mu;
  pid_t pid = -1;
  bool termine = false;

  void tuer() {
    std::lock_guard<std::mutex> g(mu);
    // The negative pid targets the whole group, so descendants still in it die too. Holding mu
    // keeps recolter from releasing the number between the test and the kill.
    if (!termine) ::kill(-pid, SIGKILL);
  }
};

void recolter(const std::shared_ptr<Fils>& fils) {
  siginfo_t info{};
  // WNOWAIT reports the exit but leaves the zombie, so the pid stays reserved until termine is set
  // under the lock.
  while (::waitid(P_PID, static_cast<id_t>(fils->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  std::lock_guard<std::mutex> g(fils->mu);
  fils->termine = true;
  int statut;
  while (::waitpid(fils->pid, &statut, 0) < 0 && errno == EINTR) {
  }
}

class CanalLinux : public Canal {
 public:
  CanalLinux(std::shared_ptr<Fils> fils, int entree, int sortie, int reveilLu, int reveilEcrit)
      : fils_(std::move(fils)),
        entree_(entree),
        sortie_(sortie),
        reveilLu_(reveilLu),
        reveilEcrit_(reveilEcrit) {}

  ~CanalLinux() override {
    arreter();
    for (int fd : {entree_, sortie_, reveilLu_, reveilEcrit_}) ::close(fd);
  }

  bool ecrireLigne(std::string_view ligne) override {
    if (arrete()) return false;
    std::string l(ligne);
    l += '\n';
    return ecrireSansSIGPIPE(entree_, l);
  }

  // Bytes left after a line or a timeout stay in tampon_ for the next call: "ab\ncd" gives "ab",
  // then "cd" once the output has closed, then fin.
  Lu lireLigne(std::string& ligne, int64_t delaiMs) override {
    auto echeance = std::chrono::steady_clock::now() + std::chrono::milliseconds(delaiMs);
    while (true) {
      if (arrete()) return Lu::fin;
      if (size_t nl = tampon_.find('\n'); nl != std::string::npos) {
        ligne = tampon_.substr(0, nl);
        tampon_.erase(0, nl + 1);
        if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
        return Lu::ligne;
      }
      if (close_) {
        // La dernière ligne sans saut de ligne compte encore.
        if (tampon_.empty()) return Lu::fin;
        ligne = std::move(tampon_);
        tampon_.clear();
        return Lu::ligne;
      }
      // Reached only when the buffer holds no newline, so the limit applies to one unfinished
      // line, not to several complete ones.
      if (tampon_.size() > ligneMax) {
        close_ = true;
        tampon_.clear();
        return Lu::fin;
      }
      auto reste =
          std::chrono::duration_cast<std::chrono::milliseconds>(echeance - std::chrono::steady_clock::now());
      if (reste.count() <= 0) return Lu::delai;
      pollfd fds[2] = {{sortie_, POLLIN, 0}, {reveilLu_, POLLIN, 0}};
      // The cap keeps the wait within poll's int. A delay of 150 000 ms becomes waits of 60 000,
      // 60 000 and about 30 000, as a zero result loops and recomputes the rest.
      int n = ::poll(fds, 2, static_cast<int>(std::min<int64_t>(reste.count(), 60'000)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || fds[1].revents) return Lu::fin;
      if (n == 0) continue;
      char morceau[4096];
      ssize_t lus = ::read(sortie_, morceau, sizeof morceau);
      if (lus < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (lus <= 0)
        close_ = true;
      else
        tampon_.append(morceau, static_cast<size_t>(lus));
    }
  }

  void arreter() override {
    {
      std::lock_guard<std::mutex> g(mu_);
      if (arrete_) return;
      arrete_ = true;
    }
    // The flag is already set here, so a reader that sees the output close after the kill stops at
    // its next arrete() check.
    fils_->tuer();
    ecrireToutFd(reveilEcrit_, "x");
  }

 private:
  bool arrete() {
    std::lock_guard<std::mutex> g(mu_);
    return arrete_;
  }

  std::shared_ptr<Fils> fils_;
  const int entree_, sortie_, reveilLu_, reveilEcrit_;
  std::mutex mu_;
  bool arrete_ = false;
  // Au seul fil lecteur.
  std::string tampon_;
  bool close_ = false;
};

}  // namespace

std::shared_ptr<Canal> lancerCanal(const std::vector<std::string>& argv, std::string& erreur) {
  if (argv.empty()) {
    erreur = "aucun programme";
    return nullptr;
  }
  int in[2], out[2], reveil[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    erreur = std::string("tubes impossibles : ") + std::strerror(errno);
    return nullptr;
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    erreur = std::string("tubes impossibles : ") + std::strerror(errno);
    ::close(in[0]);
    ::close(in[1]);
    return nullptr;
  }
  if (::pipe2(reveil, O_CLOEXEC) != 0) {
    erreur = std::string("tubes impossibles : ") + std::strerror(errno);
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    return nullptr;
  }

  pid_t pid = -1;
  int e;
  {
    Actions actions;
    actions.relier(in[0], 0);
    actions.relier(out[1], 1);
    actions.nul(2, O_WRONLY);
    actions.fermerLeReste();
    Attributs attributs(Detache::groupe);
    auto p = pointeurs(argv);
    e = ::posix_spawnp(&pid, p[0], actions.get(), attributs.get(), p.data(), environ);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The parent has closed the child's ends by now: keeping out[1] open would prevent end of file
  // on the output.
  if (e != 0) {
    erreur = "impossible de lancer " + argv[0] + " : " + std::strerror(e);
    for (int fd : {in[1], out[0], reveil[0], reveil[1]}) ::close(fd);
    return nullptr;
  }
  auto fils = std::make_shared<Fils>();
  fils->pid = pid;
  // The thread holds its own reference to fils, so the child is still reaped if the channel is
  // destroyed first.
  std::thread([fils] { recolter(fils); }).detach();
  return std::make_shared<CanalLinux>(fils, in[1], out[0], reveil[0], reveil[1]);
}

}  // namespace kyv::plateforme
