// Aides des tests du store des spectateurs : événements, fuseau horaire, instants UTC.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "core/evt.h"

namespace kyv::test {

// Fuseau horaire fixé le temps d'un test, l'ancien remis ensuite.
class Fuseau {
 public:
  explicit Fuseau(const char* tz) {
    if (const char* v = std::getenv("TZ")) ancien_ = v;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~Fuseau() {
    if (ancien_)
      setenv("TZ", ancien_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  Fuseau(const Fuseau&) = delete;
  Fuseau& operator=(const Fuseau&) = delete;

 private:
  std::optional<std::string> ancien_;
};

// Instant UTC en ms, indépendant du fuseau du processus.
inline int64_t utc(int annee, int mois, int jour, int heure = 0, int minute = 0) {
  std::tm t{};
  t.tm_year = annee - 1900;
  t.tm_mon = mois - 1;
  t.tm_mday = jour;
  t.tm_hour = heure;
  t.tm_min = minute;
  return static_cast<int64_t>(timegm(&t)) * 1000;
}

inline Utilisateur qui(const std::string& id, const std::string& nick = "", const std::string& unique = "") {
  Utilisateur u;
  u.id = id;
  u.nick = nick.empty() ? "Nom " + id : nick;
  u.unique = unique.empty() ? id : unique;
  return u;
}

inline Evt evt(const std::string& type, const Utilisateur& u, int64_t ts) {
  Evt e;
  e.type = type;
  e.user = u;
  e.ts = ts;
  return e;
}

inline Evt cadeau(const Utilisateur& u, int64_t coins, int64_t count, int64_t ts) {
  Evt e = evt("gift", u, ts);
  e.gift = CadeauEvt{};
  e.gift->coins = coins;
  e.gift->count = count;
  return e;
}

inline Evt like(const Utilisateur& u, int64_t count, int64_t ts) {
  Evt e = evt("like", u, ts);
  e.likes = LikesEvt{count, count};
  return e;
}

}  // namespace kyv::test
