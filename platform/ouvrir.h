// Ouverture d'une adresse dans le navigateur par défaut de l'utilisateur.
#pragma once

#include <string>

namespace kyv::plateforme {

class Ouvreur {
 public:
  virtual ~Ouvreur() = default;
  // L'adresse a déjà passé ses contrôles. Vrai quand le programme d'ouverture a
  // démarré ; sans lui, l'adresse est écrite sur la sortie standard (faux).
  virtual bool ouvrir(const std::string& adresse) = 0;
};

// Ouvreur des tests de bout en bout : ajoute chaque adresse, une par ligne,
// au fichier donné au lieu d'ouvrir un navigateur.
class OuvreurVersFichier : public Ouvreur {
 public:
  explicit OuvreurVersFichier(std::string fichier) : fichier_(std::move(fichier)) {}
  bool ouvrir(const std::string& adresse) override;

 private:
  std::string fichier_;
};

}  // namespace kyv::plateforme
