// Touches envoyées au système comme si l'utilisateur les tapait : elles vont à
// la fenêtre qui a le focus à ce moment. Les touches sont nommées par leur
// code de touche virtuelle de Windows (0x41 pour A, 0x70 pour F1...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kyv::plateforme {

class Clavier {
 public:
  virtual ~Clavier() = default;
  // Prépare l'envoi d'une combinaison ; le texte de l'échec quand aucune
  // touche ne peut partir (rien n'est alors envoyé).
  virtual std::optional<std::string> ouvrir() = 0;
  // Une touche enfoncée, ou relâchée quand `relachee` ; `etendue` : la touche
  // porte la marque des touches étendues (flèches, pavé de navigation...).
  // Le texte de l'échec quand la touche n'a pas pu partir.
  virtual std::optional<std::string> envoyerTouche(uint16_t code, bool etendue, bool relachee) = 0;
  // Fin de la combinaison, après ouvrir() réussi.
  virtual void fermer() = 0;
};

}  // namespace kyv::plateforme
