// Classeurs de cartes : pour chaque overlay en mode cartes, les cartes gagnées
// par chaque spectateur, un fichier JSON compact par overlay
// (collections/<nom>.json), gardé en cache pour la vie du processus.
//
// Verrous : `verrouClasseurs` garde le cache et chaque classeur. Ordre :
// `Magasin::mu` d'abord (collectionPalier est appelé sous lui), puis
// verrouClasseurs ; les fichiers s'écrivent verrou relâché, un écrivain à la fois.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/evt.h"
#include "core/json.h"
#include "core/overlay.h"

namespace kyv {

struct CarteGagnee {
  std::string cle;
  std::string nom;
  std::string img;     // omis si vide
  std::string rarete;  // omis si vide
  std::string quoi;    // omis si vide
  int n = 0;
  int64_t premier = 0;
  int64_t dernier = 0;
};

struct Collectionneur {
  Utilisateur user;  // copie mince
  std::map<std::string, CarteGagnee> cartes;
  int64_t maj = 0;
};

struct Classeur {
  std::string overlay;
  std::map<std::string, Collectionneur> gens;  // par clé de contributeur
  bool change = false;                         // jamais écrit
};

void to_json(Json& j, const CarteGagnee& c);
void to_json(Json& j, const Collectionneur& c);
void to_json(Json& j, const Classeur& c);
// Lecture entrée par entrée : une entrée abîmée ne perd qu'elle-même.
Classeur classeurDepuis(const Json& j, const std::string& overlay);

// Clé de contributeur : `id`, sinon "@" + `unique`, sinon `nick` ; vide : pas compté.
std::string cleContributeur(const Utilisateur& u);

// Carte d'une étape : clé (nom rogné en minuscules, "objectif" sans nom), nom, image.
struct CarteEtape {
  std::string cle, nom, img;
};
CarteEtape carteDeEtape(const Json& etape, const Palier& palier);
// "commune", "rare", "legendaire", "brillante" ou "ultra" ; "auto" d'après le
// prix du cadeau de l'étape et les seuils de la configuration (peut manquer).
std::string rareteDeEtape(const Json& etape, const Json* config);
// Nom d'une étape atteinte sans `titre` ni `nom` : le cadeau, sinon le genre.
std::string libelleEtape(const Json& etape);

// Configuration d'un overlay : `complete`, sinon `config`.
const Json& configOverlay(const Overlay& o);

class Classeurs {
 public:
  // Aucune entrée-sortie, aucun fil.
  explicit Classeurs(std::string dossierDonnees);
  Classeurs(const Classeurs&) = delete;
  Classeurs& operator=(const Classeurs&) = delete;

  // Les possesseurs de la carte d'une étape atteinte (500 au plus) et leur
  // nombre, après l'avoir donnée ; rien quand l'overlay ne donne pas de cartes.
  struct Possesseurs {
    std::vector<Utilisateur> premiers;
    int nombre = 0;
  };
  std::optional<Possesseurs> collectionPalier(const Overlay& o, const Json& etape, const Palier& p);

  // Écrit chaque classeur changé ; un échec le laisse à écrire.
  void sauverClasseurs();
  // Vide le classeur de l'overlay et l'écrit tout de suite.
  void vider(const std::string& overlay);

  // Les collectionneurs et leurs cartes, pour l'album (verrouClasseurs pris ici).
  struct Vue {
    std::vector<Json> gens;               // triés par nb puis maj
    std::map<std::string, int> nbParCle;  // possesseurs par clé de carte
    std::vector<CarteGagnee> cartes;      // chaque clé une fois, à sa première rencontre
  };
  Vue vue(const std::string& overlay);

  // Le fichier du classeur d'un overlay.
  std::string fichierClasseur(const std::string& overlay) const;

  // Les possesseurs d'une carte, du plus ancien au plus récent, coupés à `maximum`.
  static Possesseurs possesseursDe(const Classeur& c, const std::string& cle, size_t maximum);

 private:
  // verrou_ tenu.
  Classeur& classeurDe(const std::string& overlay);

  const std::string dossier_;
  std::mutex ecritureMu_;  // pris avant verrou_ : un seul écrivain des fichiers
  std::mutex verrou_;      // verrouClasseurs
  std::map<std::string, std::unique_ptr<Classeur>> classeurs_;
};

}  // namespace kyv
