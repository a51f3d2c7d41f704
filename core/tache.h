// Tache : une boucle de fond (premier délai, période, réveil à une place, arrêt).
// Un test n'appelle pas demarrer : il pilote la boucle avec passerSiEchue ou
// executerPasse sous une HorlogeManuelle, sans vrai sommeil ; la première
// échéance court alors depuis la construction.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

namespace kyv {

class Tache {
 public:
  static constexpr int64_t jamais = std::numeric_limits<int64_t>::max();

  // periodeMs <= 0 : après une passe, la tâche attend reveiller() ou programmer().
  Tache(std::string nom, std::function<void()> passe, int64_t premierDelaiMs, int64_t periodeMs);
  ~Tache();
  Tache(const Tache&) = delete;
  Tache& operator=(const Tache&) = delete;

  // Lance le fil ; la première passe vient après le premier délai, compté d'ici
  // sauf si une passe ou programmer() a déjà fixé l'échéance.
  void demarrer();
  // Arrête le fil et l'attend (une passe en cours se termine d'abord).
  void arreter();

  // Demande une passe au plus tôt ; ne bloque jamais, un réveil en attente suffit.
  void reveiller();
  // Fixe la prochaine passe à maintenant() + delaiMs (remplace l'échéance en cours).
  void programmer(int64_t delaiMs);
  // Anti-rebond borné : la passe recule à maintenant() + delaiMs, mais jamais
  // au-delà de borneMs après le premier report depuis la dernière passe, pour
  // que des changements plus rapprochés que le délai finissent par passer.
  void repousser(int64_t delaiMs, int64_t borneMs);
  // Échéance de la prochaine passe, `jamais` quand aucune n'est prévue.
  int64_t echeance() const;

  // Exécute une passe dans le fil appelant.
  void executerPasse();
  // Exécute une passe si l'échéance est atteinte ou qu'un réveil attend ; dit si elle a eu lieu.
  bool passerSiEchue();

 private:
  void boucle();
  bool prendrePasseSousVerrou();  // mu_ tenu
  void passeProtegee();

  const std::string nom_;
  const std::function<void()> passe_;
  const int64_t premierDelai_;
  const int64_t periode_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  int64_t echeance_;
  int64_t premierReport_ = jamais;  // premier repousser() depuis la dernière passe
  bool premiereAttendue_ = true;  // ni passe ni programmer() depuis la construction
  bool reveil_ = false;
  bool change_ = false;
  bool arret_ = false;
  std::thread fil_;
};

}  // namespace kyv
