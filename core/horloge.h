// Horloge du processus : l'heure en millisecondes Unix et les attentes minutées.
// Tout ce qui lit l'heure ou attend une échéance passe par elle, pour que les
// tests puissent la remplacer par une HorlogeManuelle avant de bâtir le Systeme.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kyv {

class Horloge {
 public:
  virtual ~Horloge() = default;

  // Millisecondes depuis l'époque Unix (UTC).
  virtual int64_t maintenant() const = 0;

  // Attend, le verrou tenu, que `pret` soit vrai ou que l'horloge atteigne
  // `echeanceMs`. `cv` doit être notifiée sous `verrou` par qui change l'état.
  // Renvoie la valeur finale de `pret()`.
  virtual bool attendreJusqua(std::unique_lock<std::mutex>& verrou, std::condition_variable& cv,
                              int64_t echeanceMs, const std::function<bool()>& pret) = 0;
};

// Temps réel : system_clock pour l'heure, steady_clock pour les attentes.
class HorlogeReelle : public Horloge {
 public:
  int64_t maintenant() const override;
  bool attendreJusqua(std::unique_lock<std::mutex>& verrou, std::condition_variable& cv,
                      int64_t echeanceMs, const std::function<bool()>& pret) override;
};

// Temps virtuel des tests : n'avance que sur `avancer`, qui réveille les attentes.
// Thread-safe.
class HorlogeManuelle : public Horloge {
 public:
  explicit HorlogeManuelle(int64_t depart = 1'700'000'000'000);

  int64_t maintenant() const override { return ms_.load(); }
  bool attendreJusqua(std::unique_lock<std::mutex>& verrou, std::condition_variable& cv,
                      int64_t echeanceMs, const std::function<bool()>& pret) override;

  void avancer(int64_t ms);
  void regler(int64_t ms);
  // Nombre d'attentes en cours (pour qu'un test sache qu'un fil s'est endormi).
  size_t attentes() const;

 private:
  struct Attente {
    std::mutex* mu;
    std::condition_variable* cv;
  };
  void reveillerTout();

  std::atomic<int64_t> ms_;
  mutable std::mutex registreMu_;  // feuille : jamais pris avant le verrou d'un attendant
  std::vector<Attente> attentes_;
};

// Horloge du processus ; réelle par défaut.
Horloge& horloge();
void definirHorloge(std::shared_ptr<Horloge> h);

// L'heure du processus en millisecondes Unix.
inline int64_t maintenant() { return horloge().maintenant(); }

// Attend `ms` sur l'horloge du processus, sans rien qui l'abrège.
void attendrePendant(int64_t ms);

// Heure locale (fuseau du système, heure d'été comprise) d'un instant en ms.
std::tm heureLocale(int64_t ms);
// Instant en ms d'une heure locale (mktime : normalise les champs hors bornes).
int64_t depuisHeureLocale(std::tm t);

}  // namespace kyv
