// Magasin : tout ce que le streamer configure (réglages, scènes et leurs
// règles, overlays, écrans), chargé une fois au démarrage et réécrit dans
// quatre fichiers JSON du dossier de données 400 ms après le dernier changement,
// et au plus 2 s après le premier changement pas encore écrit.
//
// Thread-safety : `mu` (lecteurs-écrivain) garde reglages, scenes, overlays et
// ecrans. Qui change une liste prend `mu` en écriture, le relâche, puis appelle
// marquer(). Ordre des verrous : jamais `mu` pris sous saleMu_. Les copies
// rendues (reglage, copieReglages, reglesActives, regle) sont libres de verrou.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/overlay.h"
#include "core/tache.h"

namespace kyv {

struct Scene {
  std::string id;
  std::string nom;
  std::string image;
  std::string jeu;                    // omis si vide
  std::vector<std::string> overlays;  // omis si vide
  bool toujours = false;              // règles actives quelle que soit la scène active
  int64_t cree = 0;
  int64_t maj = 0;
  std::vector<Json> regles;      // objets souples ; toujours une liste
  std::string origine;           // "kyv", "import", "partage" ; omis si vide
  Json autres = Json::object();  // clés inconnues, gardées telles quelles
};

void to_json(Json& j, const Scene& s);
Scene sceneDepuis(const Json& j);

class Magasin {
 public:
  // Aucune entrée-sortie, aucun fil.
  explicit Magasin(std::string dossierDonnees);
  ~Magasin();
  Magasin(const Magasin&) = delete;
  Magasin& operator=(const Magasin&) = delete;

  // Lit les quatre fichiers (réglages d'usine sous les réglages enregistrés,
  // migration des overlays, cartes manquantes remplies). Une fois, au démarrage.
  void charger();
  // Tâche d'écriture de fond ; les tests la pilotent par tacheEcriture().
  void demarrer();
  void arreter();

  // "reglages", "scenes", "overlays", "ecrans" : à écrire ; repousse l'écriture à
  // 400 ms, sans la porter au-delà de 2 s après le premier changement non écrit.
  void marquer(std::initializer_list<std::string_view> parties);
  // Écrit les parties marquées depuis la dernière écriture. Sans `mu` tenu.
  void ecrire();
  // Marque les quatre parties et les écrit tout de suite (arrêt, sauvegarde).
  void ecrireMaintenant();

  // Copie de la valeur au chemin pointé ; absente aussi pour un null.
  std::optional<Json> reglage(std::string_view chemin) const;
  std::string reglageTexte(std::string_view chemin) const;
  double reglageNombre(std::string_view chemin) const;
  bool reglageVrai(std::string_view chemin) const;
  // Fusionne un objet de changements (objets fusionnés, le reste remplacé,
  // rien n'est jamais supprimé), puis marque "reglages".
  void changerReglages(const Json& changements);
  Json copieReglages() const;

  // Copies des règles actives des scènes qui comptent, avec `_scene`.
  std::vector<Json> reglesActives() const;
  // La première règle de cet id, dans l'ordre des scènes, et sa scène.
  std::optional<std::pair<Json, Scene>> regle(const std::string& id) const;

  // Un id absent des overlays et des écrans ; l'appelant tient `mu` en écriture
  // jusqu'à l'ajout du nouvel enregistrement.
  std::string nouvelIdCourt() const;

  Tache& tacheEcriture() { return tache_; }

  // Appelé par marquer() quand "scenes" en est, hors de tout verrou ; fixé une
  // fois avant les fils. Il ne doit que réarmer une tâche, jamais prendre `mu`.
  std::function<void()> surScenes;

  static Json reglagesUsine();

  mutable std::shared_mutex mu;
  Json reglages = Json::object();
  std::vector<Scene> scenes;
  std::vector<Overlay> overlays;
  std::vector<Ecran> ecrans;

 private:
  std::string fichier(std::string_view partie) const;

  const std::string dossier_;

  // Sérialise les écrivains des fichiers (tâche de fond et ecrireMaintenant) ;
  // pris avant saleMu_ et avant `mu`.
  std::mutex ecritureMu_;
  std::set<std::string> partiesEnEchec_;  // sous ecritureMu_ : une ligne de journal par série d'échecs
  int echecsDeSuite_ = 0;                 // sous ecritureMu_ : fait grandir le délai de reprise

  std::mutex saleMu_;  // garde sale_ et l'échéance de la tâche
  std::set<std::string> sale_;

  Tache tache_;  // dernier membre : arrêtée avant que le reste ne disparaisse
};

}  // namespace kyv
