/*
 * Finds and starts programs, and turns SIGINT and SIGTERM into a callback. The three launch
 * methods each build an argv and leave the start itself to lancerSession. For stopping,
 * retenirArret blocks both signals first, then surDemandeArret starts the thread that waits for
 * them; later threads inherit the blocked mask.
 */
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

extern char** environ;

namespace kyv::plateforme {

namespace {
bool executableOrdinaire(const std::string& chemin) {
  struct stat st {};
  // Directories often carry the x bit too, hence the regular file test. stat follows links, so a
  // link to a program is accepted.
  return ::stat(chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(chemin.c_str(), X_OK) == 0;
}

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
  // readlink adds no final null, so the string is built from the returned length.
  return n > 0 ? std::string(chemin, static_cast<size_t>(n)) : std::string();
}

bool ProcessusLinux::lancerDetache(const std::string& executable, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{executable};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return lancerSession(argv);
}

bool ProcessusLinux::lancerDetacheDans(const std::string& executable, const std::string& dossier) {
  return lancerSession({executable}, nullptr, &dossier);
}

std::string ProcessusLinux::trouverProgramme(const std::string& programme) {
  if (programme.empty()) return "";
  if (programme.find('/') != std::string::npos) return executableOrdinaire(programme) ? programme : "";
  std::string chemins = variable("PATH");
  // With "/usr/bin:/bin" (13 characters), the first pass takes 0 to 8 and sets i to 9; the second
  // finds no colon, takes "/bin" and sets i to 14, which ends the loop. An empty PATH gives one
  // empty entry, skipped below.
  for (size_t i = 0; i <= chemins.size();) {
    size_t fin = chemins.find(':', i);
    if (fin == std::string::npos) fin = chemins.size();
    std::string dossier = chemins.substr(i, fin - i);
    i = fin + 1;
    // Un dossier relatif (ou vide : le dossier courant) dépendrait d'où tourne le serveur.
    if (dossier.empty() || dossier.front() != '/') continue;
    std::string candidat = dossier + (dossier.back() == '/' ? "" : "/") + programme;
    if (executableOrdinaire(candidat)) return candidat;
  }
  return "";
}

std::vector<std::string> ProcessusLinux::environnement() {
  std::vector<std::string> env;
  // environ itself may be null, for instance after clearenv.
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

// The slash test also refuses the empty string trouverProgramme returns when it finds nothing.
bool ProcessusLinux::lancerProgramme(const std::string& executable, const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& environnement) {
  // Jamais par un chemin cherché ailleurs que celui déjà trouvé.
  if (executable.find('/') == std::string::npos) return false;
  std::vector<std::string> argv{executable};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return lancerSession(argv, &environnement);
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
    // sigwait returns an error number rather than setting errno; it is called again until a signal
    // is really taken. The action then runs once and the thread ends.
    while (sigwait(&s, &sig) != 0) {
    }
    action();
  }).detach();
}

}  // namespace kyv::plateforme
