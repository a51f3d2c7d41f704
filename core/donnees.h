// Donnees : l'instantané des chiffres du live poussé à toutes les pages
// ("donnees"), reconstruit au plus toutes les 500 ms quand quelque chose a
// changé et renvoyé au moins toutes les 20 s. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/tache.h"

namespace kyv {

class Hub;
class Magasin;
class StoreLives;
class StoreSpectateurs;

class Donnees {
 public:
  static constexpr int64_t periodeMs = 500;
  static constexpr int64_t rappelMs = 20'000;

  Donnees(Magasin& magasin, Hub& hub, StoreSpectateurs& spectateurs, StoreLives& lives);

  // Quelque chose que l'instantané montre a pu changer.
  void marquer();
  // Le dernier instantané construit, ou un neuf quand il n'y en a pas encore.
  Json actuel();
  Json construireDonnees() const;
  // Les cadeaux des règles actives déclenchées par un cadeau, pour le panneau de la scène.
  Json panneauScene() const;

  void demarrer() { tache_.demarrer(); }
  void arreter() { tache_.arreter(); }
  // Une passe de la boucle ; les tests la pilotent sous une horloge manuelle.
  Tache& tache() { return tache_; }

 private:
  void passe();

  Magasin& magasin_;
  Hub& hub_;
  StoreSpectateurs& spectateurs_;
  StoreLives& lives_;

  std::mutex mu_;
  bool sale_ = false;
  std::optional<Json> dernier_;
  int64_t quand_ = 0;
  std::string octets_;

  Tache tache_;
};

}  // namespace kyv
