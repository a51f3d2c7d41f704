// Écouteur TCP du serveur local et connexions HTTP/1.1 : un fil par connexion,
// chaque fil avec son propre contexte d'E/S pour que les délais (en-têtes en
// 10 s, écritures des flux) reposent sur des opérations minutées.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "server/http.h"

namespace kyv {

using Gestionnaire = std::function<void(Reponse&, const Requete&)>;

class Ecouteur {
 public:
  // Écoute sur 127.0.0.1:port (0 : un port libre) ; nullptr et l'erreur en cas d'échec.
  static std::unique_ptr<Ecouteur> ouvrir(int port, std::string* erreur);
  virtual ~Ecouteur() = default;

  virtual int port() const = 0;
  // Accepte et sert jusqu'à arreter() ; chaque connexion sur un fil à elle.
  virtual void servir(Gestionnaire g) = 0;
  // Fait rendre servir() ; les connexions ouvertes finissent d'elles-mêmes.
  virtual void arreter() = 0;
};

// Corps plus long que cette limite : coupé, la requête est marquée corpsTropLong.
constexpr size_t tailleMaxCorps = 120u * 1024 * 1024;

}  // namespace kyv
