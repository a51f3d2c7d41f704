// Ouverture d'une adresse dans le navigateur par défaut de l'utilisateur.
#pragma once

#include <string>

namespace kyv::plateforme {

class Ouvreur {
 public:
  virtual ~Ouvreur() = default;
  // L'adresse a déjà passé ses contrôles. Vrai quand un navigateur s'ouvre ;
  // faux sans affichage ou quand le programme d'ouverture manque ou échoue.
  virtual bool ouvrir(const std::string& adresse) = 0;
  // Montre un dossier dans le gestionnaire de fichiers : xdg-open sur lui,
  // comme une adresse (et noté comme elle par l'ouvreur des tests).
  virtual bool montrerDossier(const std::string& dossier) { return ouvrir(dossier); }
};

// Ouvreur des tests de bout en bout : ajoute chaque adresse, une par ligne,
// au fichier donné au lieu d'ouvrir un navigateur ; rend `ouvert` (un
// navigateur se serait ouvert) quand l'adresse est notée.
class OuvreurVersFichier : public Ouvreur {
 public:
  explicit OuvreurVersFichier(std::string fichier, bool ouvert = true)
      : fichier_(std::move(fichier)), ouvert_(ouvert) {}
  bool ouvrir(const std::string& adresse) override;

 private:
  std::string fichier_;
  bool ouvert_;
};

}  // namespace kyv::plateforme
