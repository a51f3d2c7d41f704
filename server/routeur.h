// Routeur : un motif sans "/" final vaut ce chemin exact, un motif finissant par
// "/" vaut tout ce qui est dessous ; le plus long motif gagne, le reste tombe
// sur "/". Un chemin avec des segments "." ou ".." ou des "//" est redirigé
// définitivement vers sa forme propre. Les méthodes ne font pas partie des motifs.
#pragma once

#include <map>
#include <string>

#include "server/ecouteur.h"

namespace kyv {

class Routeur {
 public:
  void ajouter(const std::string& motif, Gestionnaire g);
  void servir(Reponse& rep, const Requete& req) const;

 private:
  std::map<std::string, Gestionnaire> motifs_;
};

// Forme propre d'un chemin : "." et ".." résolus, "//" réduits, "/" final gardé.
std::string cheminPropre(const std::string& chemin);

}  // namespace kyv
