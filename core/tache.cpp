#include "core/tache.h"

#include <algorithm>
#include <exception>

#include "core/horloge.h"
#include "core/journal.h"

namespace kyv {

namespace {
// Instant + délai sans débordement : un délai `jamais` reste `jamais`.
int64_t apres(int64_t instant, int64_t delai) {
  if (delai > 0 && instant > Tache::jamais - delai) return Tache::jamais;
  if (delai < 0 && instant < std::numeric_limits<int64_t>::min() - delai)
    return std::numeric_limits<int64_t>::min();
  return instant + delai;
}
}  // namespace

// La première échéance court dès la construction, pour qu'un test qui pilote la
// tâche par passerSiEchue sans lancer de fil la voie venir.
Tache::Tache(std::string nom, std::function<void()> passe, int64_t premierDelaiMs, int64_t periodeMs)
    : nom_(std::move(nom)),
      passe_(std::move(passe)),
      premierDelai_(premierDelaiMs),
      periode_(periodeMs),
      echeance_(apres(maintenant(), premierDelaiMs)) {}

Tache::~Tache() {
  arreter();
}

void Tache::demarrer() {
  std::lock_guard<std::mutex> g(mu_);
  if (fil_.joinable()) return;
  arret_ = false;
  // Tant que rien n'a fixé l'échéance, le premier délai compte depuis le démarrage.
  if (premiereAttendue_) echeance_ = apres(maintenant(), premierDelai_);
  fil_ = std::thread([this] { boucle(); });
}

void Tache::arreter() {
  {
    std::lock_guard<std::mutex> g(mu_);
    arret_ = true;
    cv_.notify_all();
  }
  if (fil_.joinable() && fil_.get_id() != std::this_thread::get_id()) fil_.join();
}

void Tache::reveiller() {
  std::lock_guard<std::mutex> g(mu_);
  reveil_ = true;
  cv_.notify_all();
}

void Tache::programmer(int64_t delaiMs) {
  std::lock_guard<std::mutex> g(mu_);
  echeance_ = apres(maintenant(), delaiMs);
  premiereAttendue_ = false;
  change_ = true;
  cv_.notify_all();
}

void Tache::repousser(int64_t delaiMs, int64_t borneMs) {
  std::lock_guard<std::mutex> g(mu_);
  const int64_t t = maintenant();
  if (premierReport_ == jamais) premierReport_ = t;
  echeance_ = std::min(apres(t, delaiMs), apres(premierReport_, borneMs));
  premiereAttendue_ = false;
  change_ = true;
  cv_.notify_all();
}

int64_t Tache::echeance() const {
  std::lock_guard<std::mutex> g(mu_);
  return echeance_;
}

bool Tache::prendrePasseSousVerrou() {
  if (!reveil_ && maintenant() < echeance_) return false;
  reveil_ = false;
  premiereAttendue_ = false;
  premierReport_ = jamais;
  // L'échéance suivante est posée avant la passe : un programmer() fait pendant
  // la passe n'est pas écrasé après elle.
  echeance_ = periode_ > 0 ? apres(maintenant(), periode_) : jamais;
  return true;
}

void Tache::passeProtegee() {
  try {
    passe_();
  } catch (const std::exception& e) {
    journal("tâche %s : %v", nom_, e.what());
  } catch (...) {
    journal("tâche %s : erreur inconnue", nom_);
  }
}

void Tache::executerPasse() {
  passeProtegee();
}

bool Tache::passerSiEchue() {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!prendrePasseSousVerrou()) return false;
  }
  passeProtegee();
  return true;
}

void Tache::boucle() {
  std::unique_lock<std::mutex> lk(mu_);
  while (!arret_) {
    change_ = false;
    horloge().attendreJusqua(lk, cv_, echeance_, [this] { return arret_ || reveil_ || change_; });
    if (arret_) break;
    if (!prendrePasseSousVerrou()) continue;
    lk.unlock();
    passeProtegee();
    lk.lock();
  }
}

}  // namespace kyv
