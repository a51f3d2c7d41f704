// Protection des secrets pour l'utilisateur courant : ce qui est protégé ne se
// relit que sous le même compte du même PC. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kyv::plateforme {

class Protection {
 public:
  virtual ~Protection() = default;
  // Les octets protégés, ou rien avec le message d'échec.
  virtual std::optional<std::string> proteger(std::string_view clair, std::string* erreur = nullptr) = 0;
  // Les octets d'origine ; échoue sur des données d'un autre utilisateur, d'un
  // autre PC, ou abîmées.
  virtual std::optional<std::string> deproteger(std::string_view protege, std::string* erreur = nullptr) = 0;
};

}  // namespace kyv::plateforme
