// Boîte de message modale d'erreur (icône d'erreur, bouton OK).
#pragma once

#include <string>

namespace kyv::plateforme {

class BoiteMessage {
 public:
  virtual ~BoiteMessage() = default;
  // Montre le message et attend qu'il soit fermé ; faux quand aucune boîte n'a
  // pu être montrée (l'appelant se rabat alors sur le journal et stderr).
  virtual bool erreur(const std::string& titre, const std::string& texte) = 0;
};

}  // namespace kyv::plateforme
