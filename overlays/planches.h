// Planches de cadeaux liées aux règles : la règle commande. À chaque
// changement des scènes, chaque case liée reprend le cadeau de sa règle, une
// case dont la règle n'existe plus est signalée, et les overlays changés sont
// enregistrés et poussés à leurs pages ("config").
//
// Verrous : la synchro prend `Magasin::mu` en écriture ; messages et journal
// après. La demande ne fait que réarmer la tâche (son verrou est une feuille),
// elle peut donc venir de Magasin::marquer.
#pragma once

#include <map>
#include <string>

#include "core/hub.h"
#include "core/json.h"
#include "core/magasin.h"
#include "core/tache.h"

namespace kyv {

// Les cadeaux d'une règle déclenchée par un cadeau : `declencheur.cadeaux`
// non vide, sinon `declencheur.cadeau` ; une liste, vide pour une autre règle.
Json cadeauxRegle(const Json& regle);
// L'id d'un cadeau en JSON, sans guillemets ni blancs (5655 et "5655" sont un même id).
std::string idCadeauGo(const Json& cadeau);
// `nom` (sinon `name`) sans casse ni accents, réduit à a–z et 0–9.
std::string cleCadeauGo(const Json& cadeau);
bool memeCadeauGo(const Json& a, const Json& b);

// Remet les cases liées d'une configuration sur le cadeau de leur règle ; dit si elle a changé.
bool synchroBlocs(Json& config, const std::map<std::string, const Json*>& regles);

class SynchroCases {
 public:
  static constexpr int64_t delaiMs = 150;

  SynchroCases(Magasin& magasin, Hub& hub);
  SynchroCases(const SynchroCases&) = delete;
  SynchroCases& operator=(const SynchroCases&) = delete;

  // Une synchro 150 ms après la dernière demande d'une rafale.
  void demander() { tache_.programmer(delaiMs); }
  // La synchro elle-même ; rend le nombre d'overlays changés.
  int synchroCasesRegles();

  Tache& tache() { return tache_; }
  void demarrer() { tache_.demarrer(); }
  void arreter() { tache_.arreter(); }

 private:
  Magasin& magasin_;
  Hub& hub_;
  Tache tache_;  // dernier membre : arrêtée avant que le reste ne disparaisse
};

}  // namespace kyv
