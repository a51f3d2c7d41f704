// Fenêtres hôtes d'une vue web (la fenêtre principale, la fenêtre épinglée) et
// recherche des fenêtres du bureau. Toute géométrie est en pixels physiques.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/png.h"
#include "platform/webview2.h"

namespace kyv::plateforme {

// Un rectangle de fenêtre : gauche, haut, droite, bas.
struct Rectangle {
  int G = 0, H = 0, D = 0, B = 0;
  int largeur() const { return D - G; }
  int hauteur() const { return B - H; }
  bool operator==(const Rectangle&) const = default;
};

struct OptionsFenetreWeb {
  std::string classe = "webview";  // ce que trouverFenetre compare
  std::string titre;
  int largeur = 640, hauteur = 480;  // taille extérieure
  bool centree = false;              // au centre de l'écran principal
  bool transparente = false;         // surface avec canal alpha
  std::string profil;                // dossier du profil du navigateur ; vide : celui par défaut
  // Les pages de 127.0.0.1 ou localhost sur ce port lisent le presse-papiers
  // sans demande ; 0 : aucune.
  int portPressePapier = 0;
  ImageRGBA icone;  // vide : aucune
};

// Une fenêtre de premier niveau remplie par une vue web. Tout appel se fait sur
// le fil qui l'a créée, sauf reveiller.
class FenetreWeb {
 public:
  virtual ~FenetreWeb() = default;

  // La vue.
  virtual void naviguer(const std::string& adresse) = 0;
  virtual void montrerHtml(const std::string& html) = 0;
  // Le script tourne dans le document courant ; son résultat n'est pas lu.
  virtual void executerScript(const std::string& script) = 0;
  // Script lancé à la création de chaque document suivant, cadres compris.
  virtual void ajouterScriptDemarrage(const std::string& script) = 0;
  // Chaque texte que la page envoie par window.external.invoke ; un message
  // qui n'est pas du texte arrive vide.
  virtual void surMessage(std::function<void(const std::string&)> rappel) = 0;
  virtual void focus() = 0;
  // Menus contextuels par défaut et outils de développement.
  virtual void reglerDebogage(bool actif) = 0;
  // Couleur de fond de la vue ; le texte d'erreur quand elle ne se pose pas.
  virtual std::optional<std::string> poserCouleurFond(COREWEBVIEW2_COLOR c) = 0;
  virtual std::optional<COREWEBVIEW2_COLOR> lireCouleurFond() = 0;
  // La zone visible, fond transparent, rendue à `fin` sur ce fil (rien en cas d'échec).
  virtual void capturer(std::function<void(std::optional<ImageRGBA>)> fin) = 0;

  // La fenêtre. Le rectangle extérieur est celui que la dernière demande a
  // fixé, puis ce que le système annonce.
  virtual Rectangle rectangle() = 0;
  virtual void deplacer(int x, int y) = 0;
  virtual void redimensionner(int largeur, int hauteur) = 0;  // taille extérieure, sans bouger
  virtual void tailleClient(int largeur, int hauteur) = 0;    // zone cliente, sans bouger
  // Tailles minimale et maximale ; 0 × 0 : aucune.
  virtual void limites(int minL, int minH, int maxL, int maxH) = 0;
  virtual void redimensionnable(bool oui) = 0;
  virtual void sansCadre() = 0;
  virtual void garderDessus(bool oui) = 0;
  virtual void sansBarreDesTaches(bool oui) = 0;
  virtual void titre(const std::string& t) = 0;
  // L'identifiant du système (XID sous X11).
  virtual uint64_t identifiant() = 0;

  // Boucle de la fenêtre, jusqu'à sa destruction.
  virtual void boucle() = 0;
  // Détruit la fenêtre : la boucle rend la main.
  virtual void fermer() = 0;
  // Arrête la boucle sans détruire.
  virtual void terminer() = 0;
  // Depuis n'importe quel fil : `rappel` tournera sur le fil de la fenêtre au
  // prochain tour de boucle, un réveil par appel, dans l'ordre.
  virtual void reveiller(std::function<void()> rappel) = 0;
};

class Fenetres {
 public:
  virtual ~Fenetres() = default;
  // Nul sans affichage ou quand la vue ne se crée pas.
  virtual std::unique_ptr<FenetreWeb> creer(const OptionsFenetreWeb& options) = 0;
  // L'écran principal ; rien sans affichage.
  virtual std::optional<Rectangle> ecranPrincipal() = 0;
  // Tous les écrans ; vide sans affichage.
  virtual std::vector<Rectangle> ecrans() = 0;
  // La fenêtre de premier niveau de cette classe et de ce titre ; de tout fil.
  virtual std::optional<uint64_t> trouverFenetre(const std::string& classe, const std::string& titre) = 0;
  // Restaure la fenêtre si elle est réduite, la montre et l'active.
  virtual bool ramenerDevant(uint64_t fenetre) = 0;
  // Demande sa fermeture, comme le bouton de fermeture.
  virtual bool fermerFenetre(uint64_t fenetre) = 0;
};

}  // namespace kyv::plateforme
