// Systeme : possède l'unique instance de chaque store et service du serveur.
// Le constructeur ne fait aucune E/S et ne lance aucun fil ; charger() puis
// demarrer() suivent l'ordre de démarrage, arreter() écrit tout ce qui attend.
#pragma once

#include <string>

#include "core/donnees.h"
#include "core/hub.h"
#include "core/magasin.h"

namespace kyv {

class Systeme {
 public:
  // `dossierRacine` contient le dossier de données `donnees`.
  explicit Systeme(std::string dossierRacine);
  Systeme(const Systeme&) = delete;
  Systeme& operator=(const Systeme&) = delete;

  const std::string& dossierRacine() const { return racine_; }
  const std::string& dossierDonnees() const { return donnees_; }

  void charger();
  void demarrer();
  // Écrit les stores et arrête les tâches de fond.
  void arreter();

  // Corps du message "etat" de l'application et de GET /api/etat.
  Json etatGeneral() const;

  Hub hub;
  Magasin magasin;
  Donnees donnees;

 private:
  std::string racine_;
  std::string donnees_;
};

}  // namespace kyv
