// Icône près de l'horloge (zone de notification) et ses bulles. Le shell tient
// la fiche de l'icône et décide ; la plateforme la montre, dit quand un hôte la
// prend ou la perd, et rapporte les commandes de l'utilisateur.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kyv::plateforme {

// La fiche de l'icône, champ pour champ celle de la zone de notification de
// Windows ; les textes sont en UTF-8, déjà coupés à la taille de leur champ.
struct DonneesIcone {
  static constexpr uint32_t nifMessage = 0x1, nifIcone = 0x2, nifBulle = 0x4, nifInfo = 0x10;
  static constexpr uint32_t niifUtilisateur = 0x4, niifGrandeIcone = 0x20;
  static constexpr uint32_t messageRappelIcone = 0x8001;  // WM_APP + 1

  uint32_t taille = 0;
  uintptr_t fenetre = 0;  // 0 : la fiche n'est pas prête
  uint32_t id = 0;
  uint32_t drapeaux = 0;
  uint32_t messageRappel = 0;
  uintptr_t icone = 0;
  std::string bulle;  // 127 unités UTF-16 au plus
  uint32_t etat = 0, masqueEtat = 0;
  std::string info;  // 254 unités au plus
  uint32_t version = 0;
  std::string titreInfo;  // 62 unités au plus
  uint32_t drapeauxInfo = 0;
  std::array<uint8_t, 16> guid{};
  uintptr_t iconeBulle = 0;
  // Textes du menu de l'icône (commande 1, puis commande 2).
  std::string menuOuvrir, menuQuitter;

  bool operator==(const DonneesIcone&) const = default;
};

class Barre {
 public:
  // Commandes de l'utilisateur : 1 ouvre la fenêtre (clic, clic d'une bulle,
  // premier élément du menu), 2 quitte (second élément).
  static constexpr int commandeOuvrir = 1, commandeQuitter = 2;

  struct Rappels {
    std::function<void(int commande)> commande;
    // Un hôte a pris l'icône (vrai) ou l'a perdue (faux), avec le détail pour le journal.
    std::function<void(bool montree, const std::string& detail)> etat;
  };

  // Ce que rend un ajout : refusé, montré aussitôt, ou montré quand `etat` le dira.
  enum class Ajout { refuse, montre, enAttente };

  virtual ~Barre() = default;
  // Lance le fil de l'icône et attend qu'il soit prêt : la poignée de sa
  // fenêtre (non nulle), ou 0 avec la raison dans `erreur`. Les rappels
  // viennent de ce fil, jamais de l'intérieur des appels ci-dessous.
  virtual uintptr_t demarrer(Rappels rappels, std::string& erreur) = 0;
  virtual Ajout ajouter(const DonneesIcone& d, std::string& erreur) = 0;
  // Une bulle (drapeaux NIF_INFO seuls) ; vrai quand le système l'a prise.
  virtual bool modifier(const DonneesIcone& d, std::string& erreur) = 0;
  virtual void supprimer(const DonneesIcone& d) = 0;
};

}  // namespace kyv::plateforme
