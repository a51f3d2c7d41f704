// Fichiers que d'autres processus lisent pour joindre ce serveur (port.txt,
// jeton-local.txt). Une écriture ratée au démarrage (disque plein) laisserait
// ceux du démarrage précédent : elle est journalisée une fois puis retentée
// toutes les 2 s jusqu'à réussir. Thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/fichiers.h"
#include "core/tache.h"

namespace kyv {

class FichiersPartages {
 public:
  FichiersPartages();
  FichiersPartages(const FichiersPartages&) = delete;
  FichiersPartages& operator=(const FichiersPartages&) = delete;

  // Écrit tout de suite ; un échec reste à reprendre (une écriture plus récente
  // du même fichier remplace celle qui attend).
  void ecrire(const std::string& chemin, std::function<Echec()> ecriture);
  // Le fil des reprises ; les tests pilotent tache() sous une HorlogeManuelle.
  void demarrer();
  Tache& tache() { return tache_; }
  size_t enAttente() const;

 private:
  void reprendre();

  mutable std::mutex mu_;
  std::map<std::string, std::function<Echec()>> attente_;  // chemin, écriture
  Tache tache_;  // dernier membre : arrêtée avant que le reste ne disparaisse
};

// L'instance du processus.
FichiersPartages& fichiersPartages();

}  // namespace kyv
