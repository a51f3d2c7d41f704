// Processus surveillés : fork + exec depuis un fil lanceur unique, groupe à
// lui, PR_SET_PDEATHSIG, masque de signaux vide, aucun descripteur hérité
// au-delà de 0, 1 et 2.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

namespace kyv::plateforme {

namespace {

class FilsLinux : public ProcessusFils {
 public:
  explicit FilsLinux(pid_t pid) : pid_(pid) {
    // Un fil récolte le fils et signale sa fin.
    std::thread([pid, etat = etat_] {
      int s = 0;
      while (::waitpid(pid, &s, 0) < 0 && errno == EINTR) {
      }
      std::lock_guard<std::mutex> g(etat->mu);
      etat->fini = true;
      etat->cv.notify_all();
    }).detach();
  }
  ~FilsLinux() override { tuer(); }

  bool fini() override {
    std::lock_guard<std::mutex> g(etat_->mu);
    return etat_->fini;
  }
  void tuer() override {
    {
      std::lock_guard<std::mutex> g(etat_->mu);
      if (etat_->fini) return;
    }
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    std::unique_lock<std::mutex> g(etat_->mu);
    etat_->cv.wait(g, [&] { return etat_->fini; });
  }

 private:
  struct Etat {
    std::mutex mu;
    std::condition_variable cv;
    bool fini = false;
  };
  pid_t pid_;
  std::shared_ptr<Etat> etat_ = std::make_shared<Etat>();
};

// Lance dans le fils ; le texte de l'échec revient par un tube fermé à l'exec.
pid_t forker(const LancementFils& l, std::string* erreur) {
  std::vector<std::string> argv{l.executable};
  argv.insert(argv.end(), l.arguments.begin(), l.arguments.end());
  std::vector<char*> a = pointeurs(argv);
  std::vector<char*> e = pointeurs(l.environnement);
  int tube[2];
  if (::pipe2(tube, O_CLOEXEC) != 0) {
    if (erreur) *erreur = std::strerror(errno);
    return -1;
  }
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    // Seuls des appels sûrs après fork dans un processus à plusieurs fils.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int code = 0;
    if (::getppid() != parent) ::_exit(127);
    sigset_t vide;
    sigemptyset(&vide);
    ::sigprocmask(SIG_SETMASK, &vide, nullptr);
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    int nul = ::open("/dev/null", O_RDWR);
    int sortie = l.sortie >= 0 ? l.sortie : nul;
    if (nul < 0 || ::dup2(nul, 0) < 0 || ::dup2(sortie, 1) < 0 || ::dup2(sortie, 2) < 0) code = errno;
    if (!code && !l.dossier.empty() && ::chdir(l.dossier.c_str()) != 0) code = errno;
    if (!code) {
      // Le tube d'erreur reste ouvert (fermé à l'exec) ; tout le reste se ferme.
      if (tube[1] > 3) ::syscall(SYS_close_range, 3u, static_cast<unsigned>(tube[1] - 1), 0u);
      ::syscall(SYS_close_range, static_cast<unsigned>(tube[1] + 1), ~0u, 0u);
      ::execve(a[0], a.data(), e.data());
      code = errno;
    }
    (void)!::write(tube[1], &code, sizeof code);
    ::_exit(127);
  }
  ::close(tube[1]);
  if (pid < 0) {
    if (erreur) *erreur = std::strerror(errno);
    ::close(tube[0]);
    return -1;
  }
  int code = 0;
  ssize_t n;
  while ((n = ::read(tube[0], &code, sizeof code)) < 0 && errno == EINTR) {
  }
  ::close(tube[0]);
  if (n == sizeof code) {
    int s;
    ::waitpid(pid, &s, 0);
    if (erreur) *erreur = std::strerror(code);
    return -1;
  }
  return pid;
}

// Le fil lanceur : tous les fork passent par lui et il ne finit jamais.
class Lanceur {
 public:
  Lanceur() {
    std::thread([this] { boucle(); }).detach();
  }
  std::pair<pid_t, std::string> lancer(const LancementFils& l) {
    std::packaged_task<std::pair<pid_t, std::string>()> t([&l] {
      std::string e;
      pid_t p = forker(l, &e);
      return std::pair{p, e};
    });
    auto f = t.get_future();
    {
      std::lock_guard<std::mutex> g(mu_);
      file_.push_back(std::move(t));
    }
    cv_.notify_one();
    return f.get();
  }

 private:
  void boucle() {
    for (;;) {
      std::packaged_task<std::pair<pid_t, std::string>()> t;
      {
        std::unique_lock<std::mutex> g(mu_);
        cv_.wait(g, [&] { return !file_.empty(); });
        t = std::move(file_.front());
        file_.pop_front();
      }
      t();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::packaged_task<std::pair<pid_t, std::string>()>> file_;
};

}  // namespace

std::shared_ptr<ProcessusFils> ProcessusLinux::lancerFils(const LancementFils& l, std::string* erreur) {
  static Lanceur* lanceur = new Lanceur;  // jamais détruit : son fil est le parent des fils
  auto [pid, e] = lanceur->lancer(l);
  if (pid < 0) {
    if (erreur) *erreur = e;
    return nullptr;
  }
  return std::make_shared<FilsLinux>(pid);
}

}  // namespace kyv::plateforme
