// Lancement de programmes pour les services Linux : environnement hérité,
// aucun descripteur hérité au-delà de 0, 1 et 2, masque et dispositions des
// signaux remis à zéro.
#pragma once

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
                   const std::vector<std::string>* environnement = nullptr);

// Écrit tout sur `fd`, en reprenant après EINTR ; faux à la première erreur.
bool ecrireTout(int fd, std::string_view octets);
// La même, SIGPIPE bloqué le temps de l'écriture : un fils qui ne lit plus ne
// tue pas le processus.
bool ecrireSansSIGPIPE(int fd, std::string_view octets);

// Dossier personnel : HOME, sinon celui du compte.
std::string dossierPersonnel();

}  // namespace kyv::plateforme
