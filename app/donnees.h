// Donnees : l'instantané des chiffres du live poussé à toutes les pages
// ("donnees"), reconstruit au plus toutes les 500 ms quand quelque chose a
// changé et renvoyé au moins toutes les 20 s. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/tache.h"

namespace kyv {

class ClassementTikTok;
class Hub;
class Magasin;
class StoreLives;
class StoreSpectateurs;

class Donnees {
 public:
  static constexpr int64_t periodeMs = 500;
  static constexpr int64_t rappelMs = 20'000;

  Donnees(Magasin& magasin, Hub& hub, StoreSpectateurs& spectateurs, StoreLives& lives,
          ClassementTikTok& classementTikTok);

  // Quelque chose que l'instantané montre a pu changer.
  void marquer();
  // Le dernier instantané construit, ou un neuf quand il n'y en a pas encore.
  Json actuel();
  Json construireDonnees() const;
  // Les cadeaux des règles actives déclenchées par un cadeau, pour le panneau de la scène.
  Json panneauScene() const;

  // Spectateurs et abonnés de la connexion au live, copiés dans `live` ; une
  // fois, avant demarrer (la connexion est bâtie après ce store).
  // Vide : débranche (la connexion disparaît avant ce store).
  void brancherConnexion(std::function<std::pair<int64_t, int64_t>()> vue) {
    std::lock_guard l(vueMu_);
    vueConnexion_ = std::move(vue);
  }

  // La vue publique de la battle ; vide : débranche (elle disparaît avant ce store).
  void brancherBattle(std::function<Json()> vue) {
    std::lock_guard l(vueMu_);
    vueBattle_ = std::move(vue);
  }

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
  ClassementTikTok& classementTikTok_;
  mutable std::mutex vueMu_;  // tenu pendant l'appel : puis les verrous de la connexion
  std::function<std::pair<int64_t, int64_t>()> vueConnexion_;
  std::function<Json()> vueBattle_;

  std::mutex mu_;
  bool sale_ = false;
  std::optional<Json> dernier_;
  int64_t quand_ = 0;
  std::string octets_;

  Tache tache_;
};

}  // namespace kyv
