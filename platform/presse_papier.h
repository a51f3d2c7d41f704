// Presse-papiers de l'utilisateur.
#pragma once

#include <string>

namespace kyv::plateforme {

class PressePapier {
 public:
  virtual ~PressePapier() = default;
  // Met le texte UTF-8 dans le presse-papiers ; vrai en cas de succès.
  virtual bool copier(const std::string& texte) = 0;
};

}  // namespace kyv::plateforme
