// Icône près de l'horloge pendant que le serveur de fond tourne : un clic
// ouvre la fenêtre, son menu l'ouvre ou quitte tout ; elle porte aussi les
// bulles des autres parties. La fiche et le drapeau « montrée » vivent sous
// le verrou de l'icône ; la plateforme (platform/barre.h) la montre.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/format.h"
#include "platform/barre.h"
#include "platform/processus.h"

namespace kyv {

// Tailles des champs UTF-16, zéro final déduit.
constexpr size_t unitesBulleIcone = 127, unitesTitreBulle = 62, unitesTexteBulle = 254;

// `texte` sans ses derniers caractères entiers jusqu'à tenir en `unites` unités UTF-16.
std::string couperUtf16(std::string_view texte, size_t unites);

// La bulle d'aide de l'icône pour ce titre d'affichage, déjà coupée.
std::string texteBulleIcone(const std::string& titre);

// Lignes de diagnostic de l'icône : sur stderr seulement quand KYV_ICONE vaut "1".
void journalIconeTexte(const std::string& ligne);
template <typename... A>
void journalIcone(std::string_view format, const A&... args) {
  journalIconeTexte(formater(format, args...));
}

class IconeBarre {
 public:
  struct Liens {
    plateforme::Barre& barre;
    plateforme::Processus& processus;
    // La fenêtre principale, quand elle existe, ramenée devant ; faux sans fenêtre.
    std::function<bool()> ramenerFenetre;
    std::function<void()> fermerFenetre;
  };

  explicit IconeBarre(Liens liens) : liens_(std::move(liens)) {}

  // Lance le fil de l'icône (titre d'affichage et action de fin) ; rend la main aussitôt prêt.
  void iconeBarre(std::function<void()> quitter, const std::string& titre);
  void poserIcone();
  void retirerIcone();
  // Vrai quand le système a pris la bulle ; faux sans icône montrée.
  bool bulleWindows(const std::string& titre, const std::string& texte);
  // La commande choisie dans le menu (0 : aucune).
  void menuIcone(int commande);
  void ouvrirFenetre();

  plateforme::DonneesIcone donnees() const;
  bool montree() const;

 private:
  // Un hôte a pris l'icône ou l'a perdue : à la perte, comme au retour de la
  // barre des tâches, elle n'est plus montrée et se repose.
  void surEtat(bool montree, const std::string& detail);

  Liens liens_;
  std::function<void()> quitter_;
  mutable std::mutex mu_;  // la fiche et le drapeau, tenu pendant chaque appel de la plateforme
  plateforme::DonneesIcone donnees_;
  bool montree_ = false;
  bool retiree_ = false;  // pour de bon
};

}  // namespace kyv
