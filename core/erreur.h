// Erreur : un échec destiné à l'utilisateur, message en français et statut HTTP.
// Levée par les handlers et les stores ; l'enveloppe de l'API la change en
// {"erreur": message} avec ce statut.
#pragma once

#include <stdexcept>
#include <string>

namespace kyv {

class Erreur : public std::runtime_error {
 public:
  Erreur(int statut, const std::string& message) : std::runtime_error(message), statut_(statut) {}
  int statut() const { return statut_; }

 private:
  int statut_;
};

}  // namespace kyv
