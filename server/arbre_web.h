// Arbre web en lecture seule : celui embarqué dans l'exécutable à la
// construction, ou un dossier du disque quand KYV_WEB le nomme. Les pages, le
// catalogue des cadeaux et la liste des widgets lisent tous le même arbre.
// Les implémentations sont sûres entre fils (rien n'y change après création).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyv {

// Un fichier lu. `octets` reste valable tant que `possede` vit (fichier lu du
// disque) ou toujours (fichier embarqué, `possede` nul).
struct FichierWeb {
  std::string_view octets;
  std::shared_ptr<const std::string> possede;
  int64_t modifie = 0;  // ms Unix, 0 si inconnu
  std::string etag;     // empreinte hexadécimale sans guillemets, "" si inconnue
};

class ArbreWeb {
 public:
  virtual ~ArbreWeb() = default;

  // `chemin` relatif ("overlay/overlay.html"). Refuse les segments vides, "."
  // ou "..", les barres inverses et les NUL : rien ne sort de l'arbre.
  virtual std::optional<FichierWeb> lire(std::string_view chemin) const = 0;

  // Noms triés des fichiers posés directement dans `dossier` ("" : la racine),
  // sans les sous-dossiers.
  virtual std::vector<std::string> lister(std::string_view dossier) const = 0;
};

// Vrai quand le chemin relatif reste dans l'arbre (règles de `lire`).
bool cheminWebValide(std::string_view chemin);

std::unique_ptr<ArbreWeb> arbreEmbarque();
// Un dossier du disque ; `modifie` est la date de modification du fichier.
std::unique_ptr<ArbreWeb> arbreDossier(std::string dossier);
// Le dossier de KYV_WEB quand la variable n'est pas vide, sinon l'arbre embarqué.
std::unique_ptr<ArbreWeb> arbreDuProcessus();

}  // namespace kyv
