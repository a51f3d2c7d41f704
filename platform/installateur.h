// Installateur d'une mise à jour : ouvert pour sa vérification et tenu ouvert
// jusqu'à son lancement (le fichier vérifié est celui qui démarre), puis lancé
// en silence. Sous Windows, personne ne peut l'écrire tant qu'il est tenu ;
// sous Linux, l'installateur publié (un programme Windows) ne se lance pas.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kyv::plateforme {

// Un fichier ouvert en lecture seule ; tout se lit par ce même descripteur.
class FichierTenu {
 public:
  virtual ~FichierTenu() = default;
  virtual std::optional<int64_t> taille() = 0;
  // SHA-256 du contenu entier, 64 chiffres minuscules ; vide quand la lecture échoue.
  virtual std::string empreinte() = 0;
};

class Installateur {
 public:
  virtual ~Installateur() = default;
  // Cette plateforme sait lancer l'installateur publié.
  virtual bool peutLancer() = 0;
  // Ouvre un fichier qui existe, sans écrivain possible tant qu'il est tenu ;
  // rien, avec le texte du système, quand il ne s'ouvre pas.
  virtual std::unique_ptr<FichierTenu> ouvrirSansEcrivain(const std::string& chemin, std::string* erreur) = 0;
  // Lance l'installateur sans fenêtre ni question, détaché, sans l'attendre ; l'erreur ou rien.
  virtual std::optional<std::string> lancer(const std::string& chemin) = 0;
};

}  // namespace kyv::plateforme
