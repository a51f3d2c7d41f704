#include "core/horloge.h"

#include <algorithm>
#include <chrono>

namespace kyv {

int64_t HorlogeReelle::maintenant() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool HorlogeReelle::attendreJusqua(std::unique_lock<std::mutex>& verrou,
                                   std::condition_variable& cv, int64_t echeanceMs,
                                   const std::function<bool()>& pret) {
  // L'échéance est convertie en durée sur l'horloge monotone : un réglage de
  // l'heure du PC ne doit ni figer ni précipiter une tâche.
  int64_t reste = echeanceMs - maintenant();
  if (reste <= 0) return pret();
  if (reste > 100LL * 365 * 24 * 3600 * 1000) {  // « jamais » : pas d'échéance à calculer
    cv.wait(verrou, pret);
    return true;
  }
  auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(reste);
  return cv.wait_until(verrou, fin, pret);
}

HorlogeManuelle::HorlogeManuelle(int64_t depart) : ms_(depart) {}

bool HorlogeManuelle::attendreJusqua(std::unique_lock<std::mutex>& verrou,
                                     std::condition_variable& cv, int64_t echeanceMs,
                                     const std::function<bool()>& pret) {
  if (pret() || maintenant() >= echeanceMs) return pret();
  // On s'inscrit sans tenir le verrou de l'appelant : `avancer` prend le registre
  // puis ce verrou, jamais l'inverse.
  verrou.unlock();
  {
    std::lock_guard<std::mutex> g(registreMu_);
    attentes_.push_back({verrou.mutex(), &cv});
  }
  verrou.lock();
  while (!pret() && maintenant() < echeanceMs) cv.wait(verrou);
  verrou.unlock();
  {
    std::lock_guard<std::mutex> g(registreMu_);
    auto it = std::find_if(attentes_.begin(), attentes_.end(),
                           [&](const Attente& a) { return a.cv == &cv && a.mu == verrou.mutex(); });
    if (it != attentes_.end()) attentes_.erase(it);
  }
  verrou.lock();
  return pret();
}

void HorlogeManuelle::reveillerTout() {
  std::lock_guard<std::mutex> g(registreMu_);
  for (auto& a : attentes_) {
    // Prendre le verrou de l'attendant garantit qu'il est bien endormi ou qu'il
    // relira l'heure après nous : pas de réveil perdu.
    std::lock_guard<std::mutex> m(*a.mu);
    a.cv->notify_all();
  }
}

void HorlogeManuelle::avancer(int64_t ms) {
  ms_.fetch_add(ms);
  reveillerTout();
}

void HorlogeManuelle::regler(int64_t ms) {
  ms_.store(ms);
  reveillerTout();
}

size_t HorlogeManuelle::attentes() const {
  std::lock_guard<std::mutex> g(registreMu_);
  return attentes_.size();
}

namespace {
// Les horloges remplacées restent en vie : un fil peut encore tenir une référence.
std::mutex horlogeMu;
std::vector<std::shared_ptr<Horloge>> horlogesGardees;
std::atomic<Horloge*> horlogeCourante{nullptr};
}  // namespace

Horloge& horloge() {
  Horloge* h = horlogeCourante.load(std::memory_order_acquire);
  if (h) return *h;
  std::lock_guard<std::mutex> g(horlogeMu);
  if (!horlogeCourante.load()) {
    horlogesGardees.push_back(std::make_shared<HorlogeReelle>());
    horlogeCourante.store(horlogesGardees.back().get(), std::memory_order_release);
  }
  return *horlogeCourante.load(std::memory_order_acquire);
}

void definirHorloge(std::shared_ptr<Horloge> h) {
  std::lock_guard<std::mutex> g(horlogeMu);
  if (!h) h = std::make_shared<HorlogeReelle>();
  horlogesGardees.push_back(h);
  horlogeCourante.store(h.get(), std::memory_order_release);
}

std::tm heureLocale(int64_t ms) {
  std::time_t s = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm t{};
  localtime_r(&s, &t);
  return t;
}

int64_t depuisHeureLocale(std::tm t) {
  t.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&t)) * 1000;
}

void attendrePendant(int64_t ms) {
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> verrou(mu);
  horloge().attendreJusqua(verrou, cv, maintenant() + ms, [] { return false; });
}

}  // namespace kyv
