/*
 * Runs the server program as a child process confined to its own folders, and observes it through
 * the files it writes and its HTTP port. The constructor only prepares the tree and spawns;
 * attendrePret() must succeed before port_ is set. The end of the process is recorded once in
 * fin_, which the waiting and killing methods consult through vivant(). Destruction asks with
 * SIGTERM and kills after ten seconds.
 */
#include "aides/serveur_kyv.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "aides/client_http.h"

extern char** environ;

namespace kyv::test {

namespace {

#ifdef KYV_BINAIRE
constexpr const char* binaireConstruit = KYV_BINAIRE;
#else
constexpr const char* binaireConstruit = "";
#endif

using Horloge = std::chrono::steady_clock;

// std::nullopt means the file could not be opened, which callers can tell apart from an empty
// file.
std::optional<std::string> lire(const std::string& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Les variables du test l'emportent sur celles du lanceur (un KYV_PORT hérité
// fausserait le choix du port).
bool remplacee(const char* entree) {
  for (const char* p : {"KYV_", "HOME=", "XDG_", "LOCALAPPDATA="})
    if (std::strncmp(entree, p, std::strlen(p)) == 0) return true;
  return false;
}

// Death by SIGTERM (15) gives 143; -1 covers a status that is neither an exit nor a signal.
int codeDeSortie(int statut) {
  if (WIFEXITED(statut)) return WEXITSTATUS(statut);
  if (WIFSIGNALED(statut)) return 128 + WTERMSIG(statut);
  return -1;
}

void attendreUnPeu() {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

ServeurKYV::ServeurKYV(LancementKYV l) {
  namespace fs = std::filesystem;
  // An explicit base is used as it is, so two launches given the same one work on the same data.
  base_ = l.base.empty() ? dossier_.chemin() : l.base;
  auto dans = [this](const std::string& nom) { return base_ + "/" + nom; };
  const std::string racine = dans(l.normale ? "KYV" : "kyv");
  donnees_ = racine + "/donnees";
  fs::create_directories(donnees_);
  // "run" becomes XDG_RUNTIME_DIR, which the XDG specification wants accessible to its owner
  // alone, hence the chmod that follows.
  for (const char* d : {"maison", "maison/config", "maison/partage", "run"}) fs::create_directories(dans(d));
  ::chmod(dans("run").c_str(), 0700);
  for (const auto& [nom, contenu] : l.fichiers) {
    fs::path p = fs::path(donnees_) / nom;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenu;
  }

  // Une variable du lancement remplace celle du lanceur (DISPLAY d'un écran du test...).
  auto redefinie = [&l](const char* e) {
    // The comparison includes the "=": "DISPLAY=:5" removes an inherited "DISPLAY=:0" but leaves
    // "DISPLAY_NAME=x". An entry without "=" removes nothing.
    for (const auto& v : l.variables)
      if (size_t egal = v.find('='); egal != std::string::npos && std::strncmp(e, v.c_str(), egal + 1) == 0)
        return true;
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!remplacee(*e) && !redefinie(*e)) env.emplace_back(*e);
  // LOCALAPPDATA receives the parent of `racine`, KYV_DOSSIER receives `racine` itself; this must
  // stay in step with the folder name chosen above.
  env.push_back(l.normale ? "LOCALAPPDATA=" + base_ : "KYV_DOSSIER=" + racine);
  if (!l.icone) env.push_back("KYV_SANS_ICONE=1");
  if (!l.tiktok) env.push_back("KYV_SANS_TIKTOK=1");
  // A negative port leaves KYV_PORT unset, 0 picks a free one now, and a positive value is passed
  // unchanged.
  if (l.port >= 0) env.push_back("KYV_PORT=" + std::to_string(l.port == 0 ? portLibre() : l.port));
  env.push_back("HOME=" + dans("maison"));
  env.push_back("XDG_CONFIG_HOME=" + dans("maison/config"));
  env.push_back("XDG_DATA_HOME=" + dans("maison/partage"));
  env.push_back("XDG_RUNTIME_DIR=" + dans("run"));
  env.insert(env.end(), l.variables.begin(), l.variables.end());
  std::vector<char*> envp;
  // These pointers refer to the strings inside `env`, which must not change until the spawn is
  // done.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string binaire = l.binaire.empty() ? binaireConstruit : l.binaire;
  std::string sortie = dans("sortie.txt");
  std::vector<std::string> arguments = l.enveloppe;
  // With a wrapper {"w", "-x"} the command is w -x <binary> --serveur. Without one, the path goes
  // to posix_spawn separately and "kyv" is only argv[0].
  arguments.push_back(l.enveloppe.empty() ? "kyv" : binaire);
  arguments.push_back("--serveur");
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // O_TRUNC makes a relaunch in the same base start with an empty output file, and stderr then
  // joins it through the dup2.
  posix_spawn_file_actions_addopen(&actions, 1, sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Masque et dispositions propres : rien hérité du lanceur de tests.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t vide, defaut;
  sigemptyset(&vide);
  sigemptyset(&defaut);
  // Ignored signals and the blocked mask survive exec: a child that inherited an ignored SIGTERM
  // would not react to the destructor's request.
  for (int s : {SIGTERM, SIGINT, SIGPIPE, SIGCHLD}) sigaddset(&defaut, s);
  posix_spawnattr_setsigmask(&attr, &vide);
  posix_spawnattr_setsigdefault(&attr, &defaut);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The wrapper is looked up in PATH, the binary is not.
  int lance = l.enveloppe.empty()
                  ? posix_spawn(&pid_, binaire.c_str(), &actions, &attr, argv.data(), envp.data())
                  : posix_spawnp(&pid_, l.enveloppe[0].c_str(), &actions, &attr, argv.data(), envp.data());
  if (lance != 0) pid_ = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // Marks the launch as finished, so that no later call waits on or signals pid -1.
  if (pid_ < 0) fin_ = 127;
}

ServeurKYV::~ServeurKYV() {
  if (!vivant()) return;
  ::kill(pid_, SIGTERM);
  if (!attendreFin(10'000)) tuer();
}

bool ServeurKYV::vivant() {
  if (fin_) return false;
  int statut = 0;
  pid_t r = ::waitpid(pid_, &statut, WNOHANG);
  if (r == pid_) fin_ = codeDeSortie(statut);
  return !fin_;
}

std::optional<int> ServeurKYV::attendreFin(int delaiMs) {
  // Un processus à part : une attente réelle par petits pas.
  auto limite = Horloge::now() + std::chrono::milliseconds(delaiMs);
  while (vivant()) {
    if (Horloge::now() > limite) return std::nullopt;
    attendreUnPeu();
  }
  return fin_;
}

// Gives up as soon as the process ends. A ping under way is not interrupted, so the wait can
// exceed `delaiMs`.
bool ServeurKYV::attendrePret(int delaiMs) {
  auto limite = Horloge::now() + std::chrono::milliseconds(delaiMs);
  while (vivant() && Horloge::now() < limite) {
    if (auto texte = fichier("port.txt")) {
      // atoi gives 0 for a file that is still empty, and the loop tries again.
      int p = std::atoi(texte->c_str());
      if (p > 0) {
        ConnexionHTTP c(p, 5'000);
        // The file alone proves nothing, as it may remain from an earlier launch in the same base;
        // port_ is set only after a 200.
        if (c.envoyerRequete("GET", "/api/ping", {{"Host", "127.0.0.1:" + std::to_string(p)}}) &&
            c.lireReponse().statut == 200) {
          port_ = p;
          return true;
        }
      }
    }
    attendreUnPeu();
  }
  return false;
}

std::optional<std::string> ServeurKYV::fichier(const std::string& nom) const {
  return lire(donnees_ + "/" + nom);
}

std::string ServeurKYV::jeton() const {
  return fichier("jeton-local.txt").value_or("");
}

std::string ServeurKYV::journal() const {
  return fichier("kyv.log").value_or("");
}

std::string ServeurKYV::sortie() const {
  return lire(base_ + "/sortie.txt").value_or("");
}

// Blocks until the killed process is reaped, then records its code, 137 if SIGKILL ended it. Does
// nothing on a process that has already finished.
void ServeurKYV::tuer() {
  if (!vivant()) return;
  ::kill(pid_, SIGKILL);
  int statut = 0;
  ::waitpid(pid_, &statut, 0);
  fin_ = codeDeSortie(statut);
}

}  // namespace kyv::test
