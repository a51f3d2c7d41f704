// Verrous nommés : un processus de chaque sorte par édition et par utilisateur.
#pragma once

#include <string>

namespace kyv::plateforme {

class Verrous {
 public:
  virtual ~Verrous() = default;
  // Crée le verrou `nom` (ex. "Kyv.Serveur.essai"), tenu jusqu'à la fin du
  // processus. Faux seulement quand il est déjà tenu ; une création qui échoue
  // compte comme première instance (vrai). Thread-safe.
  virtual bool prendre(const std::string& nom) = 0;
};

}  // namespace kyv::plateforme
