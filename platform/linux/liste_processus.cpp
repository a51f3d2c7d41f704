// Liste des processus par le nom de leur exécutable, sur /proc.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "core/texte.h"
#include "platform/linux/linux.h"

namespace kyv::plateforme {

namespace {

struct Entree {
  uint32_t pid = 0;
  uint32_t parent = 0;
  char etat = '?';
  unsigned long long depart = 0;  // tops d'horloge depuis le démarrage du système
  bool lu = false;
};

std::string lireTout(const std::string& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

// /proc/<pid>/stat : le nom entre parenthèses peut contenir des blancs et des
// parenthèses, les champs suivent la dernière.
Entree lireStat(uint32_t pid) {
  Entree e;
  e.pid = pid;
  std::string s = lireTout("/proc/" + std::to_string(pid) + "/stat");
  size_t fin = s.rfind(')');
  if (fin == std::string::npos) return e;
  std::istringstream champs(s.substr(fin + 1));
  std::string etat;
  champs >> etat >> e.parent;
  std::string ignore;
  // Champs 5 à 21, puis 22 : l'heure de départ.
  for (int i = 5; i <= 21; ++i) champs >> ignore;
  champs >> e.depart;
  e.etat = etat.empty() ? '?' : etat[0];
  e.lu = !champs.fail();
  return e;
}

std::vector<uint32_t> pids() {
  std::vector<uint32_t> r;
  DIR* d = ::opendir("/proc");
  if (!d) return r;
  while (dirent* e = ::readdir(d)) {
    char* fin = nullptr;
    unsigned long n = std::strtoul(e->d_name, &fin, 10);
    if (fin != e->d_name && *fin == '\0' && n > 0) r.push_back(static_cast<uint32_t>(n));
  }
  ::closedir(d);
  return r;
}

// Le chemin de l'exécutable : son lien, sinon argv[0].
std::string cheminExe(uint32_t pid) {
  char tampon[4096];
  ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), tampon, sizeof tampon - 1);
  if (n > 0) {
    std::string c(tampon, static_cast<size_t>(n));
    // Un exécutable remplacé sur le disque garde son nom.
    constexpr std::string_view efface = " (deleted)";
    if (c.ends_with(efface)) c.resize(c.size() - efface.size());
    return c;
  }
  std::string cmd = lireTout("/proc/" + std::to_string(pid) + "/cmdline");
  return cmd.substr(0, cmd.find('\0'));
}

std::string nomFichier(const std::string& chemin) {
  size_t i = chemin.find_last_of("/\\");
  return i == std::string::npos ? chemin : chemin.substr(i + 1);
}

// Heure du démarrage du système en ms Unix (btime de /proc/stat).
int64_t demarrageSysteme() {
  std::istringstream l(lireTout("/proc/stat"));
  std::string mot;
  while (l >> mot)
    if (mot == "btime") {
      long long s = 0;
      l >> s;
      return s * 1000;
    }
  return 0;
}

}  // namespace

namespace {

// Les processus vivants dont le nom du fichier, en minuscules, passe `garde`.
std::vector<ProcessusNomme> lister(const std::function<bool(const std::string&)>& garde) {
  std::vector<ProcessusNomme> r;
  const int64_t boot = demarrageSysteme();
  const long tops = ::sysconf(_SC_CLK_TCK);
  for (uint32_t pid : pids()) {
    std::string exe = cheminExe(pid);
    if (exe.empty() || !garde(minusculesAscii(nomFichier(exe)))) continue;
    Entree e = lireStat(pid);
    if (e.etat == 'Z' || e.etat == 'X') continue;
    ProcessusNomme p;
    p.pid = pid;
    p.exe = exe.find('/') == std::string::npos ? std::string() : exe;
    if (e.lu && boot > 0 && tops > 0) p.debut = boot + static_cast<int64_t>(e.depart * 1000 / tops);
    r.push_back(std::move(p));
  }
  return r;
}

}  // namespace

std::vector<ProcessusNomme> ProcessusLinux::processusNommes(const std::string& nom) {
  return lister([&](const std::string& n) { return n == nom; });
}

std::vector<ProcessusNomme> ProcessusLinux::processusCommencantPar(const std::vector<std::string>& debuts) {
  return lister([&](const std::string& n) {
    return std::any_of(debuts.begin(), debuts.end(), [&](const std::string& d) { return n.starts_with(d); });
  });
}

std::vector<uint64_t> ProcessusLinux::fenetresVisibles(const std::set<uint32_t>&) {
  return {};
}

bool ProcessusLinux::demanderFermeture(uint64_t) {
  return false;
}

void ProcessusLinux::terminerNommes(const std::string& nom) {
  std::multimap<uint32_t, uint32_t> enfants;  // parent → enfant
  for (uint32_t pid : pids()) {
    Entree e = lireStat(pid);
    if (e.lu) enfants.emplace(e.parent, pid);
  }
  std::vector<uint32_t> a;
  for (const auto& p : processusNommes(nom)) a.push_back(p.pid);
  std::set<uint32_t> vus;
  while (!a.empty()) {
    uint32_t pid = a.back();
    a.pop_back();
    if (!vus.insert(pid).second || pid == static_cast<uint32_t>(::getpid())) continue;
    auto [debut, fin] = enfants.equal_range(pid);
    for (auto it = debut; it != fin; ++it) a.push_back(it->second);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
}

}  // namespace kyv::plateforme
