// Lancement de programmes pour les services Linux : environnement hérité,
// aucun descripteur hérité au-delà de 0, 1 et 2, masque et dispositions des
// signaux remis à zéro.
#pragma once

#include <spawn.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/environnement.h"

namespace kyv::plateforme {

// Lance argv (argv[0] cherché dans PATH quand il n'a pas de "/") et attend sa
// fin. `entree` va sur son entrée standard ; sa sortie standard va dans
// `sortie` quand il est donné, sinon sur /dev/null. Code de sortie ; -1 quand
// il n'a pas démarré ou a fini par un signal.
int executer(const std::vector<std::string>& argv, std::string_view entree = {},
             std::string* sortie = nullptr);

// Lance argv dans une session à lui, entrées et sorties sur /dev/null, sans
// l'attendre (un fil le récolte à sa fin). `environnement` donné : son seul
// environnement (entrées NOM=valeur), sinon celui du processus. Vrai quand il a démarré.
bool lancerSession(const std::vector<std::string>& argv,
                   const std::vector<std::string>* environnement = nullptr,
                   const std::string* dossier = nullptr);
// Comme lancerSession, puis attend sa fin au plus `delaiMs` : son code de
// sortie quand il a fini à temps (-1 : pas démarré, ou fini par un signal),
// std::nullopt quand il tourne encore (un fil le récolte à sa fin).
std::optional<int> lancerSessionBornee(const std::vector<std::string>& argv, int64_t delaiMs);
// Un affichage X11 ou Wayland est là.
bool affichagePresent();

// Attributs de lancement : rien des signaux du parent (le serveur bloque
// SIGTERM) ; une session à lui, ou un groupe à lui (pour tout tuer d'un coup).
enum class Detache { non, session, groupe };
class Attributs {
 public:
  explicit Attributs(Detache detache);
  ~Attributs();
  Attributs(const Attributs&) = delete;
  Attributs& operator=(const Attributs&) = delete;
  const posix_spawnattr_t* get() const { return &a_; }

 private:
  posix_spawnattr_t a_;
};

// Descripteurs du fils : /dev/null, tubes, et rien d'hérité au-delà de 2.
class Actions {
 public:
  Actions();
  ~Actions();
  Actions(const Actions&) = delete;
  Actions& operator=(const Actions&) = delete;
  posix_spawn_file_actions_t* get() { return &a_; }
  void nul(int fd, int mode);
  void relier(int source, int fd);
  // Un verrou ou un socket hérité par erreur survivrait au processus.
  void fermerLeReste();

 private:
  posix_spawn_file_actions_t a_;
};

// argv pour posix_spawn : les textes, puis nullptr.
std::vector<char*> pointeurs(const std::vector<std::string>& argv);

// Écrit tout sur `fd` (ecrireToutFd), SIGPIPE bloqué le temps de l'écriture : un fils qui ne lit plus ne
// tue pas le processus.
bool ecrireSansSIGPIPE(int fd, std::string_view octets);

// Dossier personnel : HOME, sinon celui du compte.
std::string dossierPersonnel();

}  // namespace kyv::plateforme
