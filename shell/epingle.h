// La fenêtre épinglée : un processus à lui (--epingle, --vue=casse|nexus), une
// petite fenêtre sans cadre, au-dessus des autres par défaut, qui montre "Mon
// live" ou le tableau d'un overlay ; une par vue et par édition, sa place
// gardée d'une ouverture à l'autre, et neuf fonctions pour ses pages.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "platform/plateforme.h"
#include "shell/webview.h"

namespace kyv {

// Vue ("" pour "Mon live") → titre de la fenêtre, par lequel un second lancement la trouve.
extern const std::map<std::string, std::string> titresEpingle;

// La vue du dernier argument "--vue=" dont la valeur est une vue connue ; "" sinon.
std::string vueEpingle(const std::vector<std::string>& arguments);

// Où est la fenêtre et comment elle se tient ; les clés du fichier de place.
struct placeEpingle {
  int X = 0;
  int Y = 0;
  int L = 380;
  int H = 640;
  bool Dessus = true;
  bool Verrou = false;
  bool operator==(const placeEpingle&) const = default;
};
Json versJson(const placeEpingle& p);

// epingle-fenetre.json pour "Mon live", epingle-<vue>.json pour un tableau.
std::string fichierPlace(const std::string& dossierDonnees, const std::string& vue);

// La place lue sur les défauts. Illisible, L sous 240 ou H sous 160 : les
// défauts à la position calculée sur la largeur de l'écran principal. Une place
// dont aucun écran ne montre 40 × 40 pixels revient à la position calculée, sa
// taille et ses drapeaux gardés.
placeEpingle chargerPlace(const std::string& chemin, const std::string& vue,
                          const plateforme::Rectangle& principal,
                          const std::vector<plateforme::Rectangle>& ecrans);

// Le script de démarrage : KYV_PC, KYV_EPINGLE, KYV_VERSION, et KYV_JETON dans
// un document de premier niveau sur 127.0.0.1 ou localhost et ce port.
std::string scriptEpingle(int port, const std::string& jeton);

// Les neuf fonctions de la page sur une fenêtre ; sur le fil de la fenêtre.
class FenetreEpingle {
 public:
  // `ouvrirSOLK` : la fenêtre principale devant, sinon SOLK lancé.
  FenetreEpingle(WebView& w, placeEpingle place, std::string fichier, std::function<void()> ouvrirSOLK)
      : w_(w), place_(place), fichier_(std::move(fichier)), ouvrirSOLK_(std::move(ouvrirSOLK)) {}

  // Dessus, puis la place et la taille : la fenêtre se montre là.
  void appliquerDessus();
  // Les neuf fonctions, dans l'ordre de la table.
  void lier();
  const placeEpingle& place() const { return place_; }

 private:
  void retenir();
  void ecrire();

  WebView& w_;
  placeEpingle place_;
  std::string fichier_;
  std::function<void()> ouvrirSOLK_;
};

// Ce que le processus prend du dehors.
struct ContexteEpingle {
  Plateforme& plateforme;
  std::string dossierRacine;
  // Prend le verrou nommé (le suffixe d'édition ajouté) ; faux quand un autre le tient.
  std::function<bool(const std::string&)> verrou;
  // Le port du serveur de cette version, lancé au besoin ; rien en cas d'échec.
  std::function<std::optional<int>()> lancerServeur;
  // La boîte d'erreur au titre du programme (journal et stderr sans boîte).
  std::function<void(const std::string&)> messageErreur;
};

// Le processus entier ; son code de sortie.
int modeEpingle(const ContexteEpingle& ctx, const std::vector<std::string>& arguments);

// La ligne du rapport de capture (sans son saut de ligne).
std::string ligneCapture(const std::string& fond, bool reussie, int largeur, int hauteur,
                         const ImageRGBA& image);

}  // namespace kyv
