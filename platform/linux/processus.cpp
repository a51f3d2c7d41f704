#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

namespace kyv::plateforme {

namespace {
sigset_t signauxArret() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGINT);
  sigaddset(&s, SIGTERM);
  return s;
}
}  // namespace

std::string ProcessusLinux::executable() {
  char chemin[4096];
  ssize_t n = ::readlink("/proc/self/exe", chemin, sizeof chemin - 1);
  return n > 0 ? std::string(chemin, static_cast<size_t>(n)) : std::string();
}

bool ProcessusLinux::lancerDetache(const std::string& executable, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{executable};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return lancerSession(argv);
}

void ProcessusLinux::retenirArret() {
  // Bloqués avant tout fil, pour que seul le fil de surDemandeArret les reçoive.
  sigset_t s = signauxArret();
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

void ProcessusLinux::surDemandeArret(std::function<void()> action) {
  std::thread([action = std::move(action)] {
    sigset_t s = signauxArret();
    int sig = 0;
    while (sigwait(&s, &sig) != 0) {
    }
    action();
  }).detach();
}

}  // namespace kyv::plateforme
