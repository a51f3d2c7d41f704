// Ce que le moteur des jeux demande du PC : nom d'hôte, Bureau, ports locaux.
#pragma once

#include <memory>
#include <string>

namespace kyv::plateforme {

// Nom d'hôte du PC ; "" quand inconnu.
std::string nomHote();
// Bureau de l'utilisateur (xdg-user-dir DESKTOP, sinon ~/Desktop).
std::string dossierBureau();

// Un port TCP 127.0.0.1 tenu en écoute (rien n'est jamais accepté), fermé à
// la destruction ; jamais hérité par un fils.
class PortTenu {
 public:
  virtual ~PortTenu() = default;
};
// Écoute avec SO_REUSEADDR, comme Node : un port en TIME_WAIT n'est pas pris.
// Rien quand le port est pris.
std::unique_ptr<PortTenu> tenirPort(int port);

}  // namespace kyv::plateforme
