/*
 * Ranks viewers over a period and turns the results into JSON. A period name becomes
 * local-midnight bounds, the day buckets between them are summed per viewer, and the sums are
 * joined to the viewer entries to give either a paginated table or a short top list. classement
 * and calculerTop take mu_ themselves and then call sommePeriode, which takes no lock. top puts a
 * short-lived cache in front of calculerTop, guarded by its own mutex, cacheMu_, which is released
 * while a list is being computed.
 */
#include "lives/classement.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/accesseurs.h"
#include "core/horloge.h"
#include "core/texte.h"
#include "lives/store_spectateurs.h"
#include "lives/totaux.h"

namespace kyv {

namespace {

// An empty view passes this test, so callers must check the length first, as dateDe does.
bool chiffres(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Has no overflow or digit check: callers pass at most four characters that chiffres has accepted.
int valeur(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Le jour "AAAA-MM-JJ" lu en (année, mois, jour), ou rien.
std::optional<std::tm> dateDe(std::string_view j) {
  // The length and both dashes are checked first, which keeps the three fixed slices below in
  // range.
  if (j.size() != 10 || j[4] != '-' || j[7] != '-') return std::nullopt;
  std::string_view a = j.substr(0, 4), m = j.substr(5, 2), d = j.substr(8, 2);
  if (!chiffres(a) || !chiffres(m) || !chiffres(d)) return std::nullopt;
  int annee = valeur(a), mois = valeur(m), jour = valeur(d);
  static const int longueurs[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mois < 1 || mois > 12 || jour < 1) return std::nullopt;
  // 2024 and 2000 get a 29 February, 1900 and 2023 do not.
  bool bissextile = (annee % 4 == 0 && annee % 100 != 0) || annee % 400 == 0;
  int longueur = longueurs[mois - 1] + (mois == 2 && bissextile ? 1 : 0);
  if (jour > longueur) return std::nullopt;
  std::tm t{};
  t.tm_year = annee - 1900;
  t.tm_mon = mois - 1;
  t.tm_mday = jour;
  return t;
}

// Minuit local du jour `t` décalé de `jours` jours civils.
int64_t minuitPlus(std::tm t, int jours) {
  // The day may leave its month here: 3 March with -6 gives day -3, and 31 with +1 gives day 32.
  // The bounds rely on depuisHeureLocale carrying such values into the neighbouring month. Adding
  // multiples of 24 h instead would miss midnight across a clock change.
  t.tm_mday += jours;
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  return depuisHeureLocale(t);
}

}  // namespace

std::string jourDe(int64_t ms) {
  std::tm t = heureLocale(ms);
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return b;
}

std::optional<int64_t> minuitDe(std::string_view jour) {
  auto t = dateDe(jour);
  if (!t) return std::nullopt;
  return minuitPlus(*t, 0);
}

// Both ends of a "du:" period are included and may come in either order.
// "du:2024-03-05:2024-03-01" is swapped, then runs from midnight on 1 March to midnight on 6
// March. A third colon or an invalid date gives (0, 0), like an unknown name.
std::pair<int64_t, int64_t> bornesPeriode(std::string_view periode) {
  if (periode.starts_with("du:")) {
    size_t a = periode.find(':'), b = periode.find(':', a + 1);
    if (b == std::string_view::npos || periode.find(':', b + 1) != std::string_view::npos) return {0, 0};
    auto d1 = dateDe(periode.substr(a + 1, b - a - 1));
    auto d2 = dateDe(periode.substr(b + 1));
    if (!d1 || !d2) return {0, 0};
    int64_t m1 = minuitPlus(*d1, 0), m2 = minuitPlus(*d2, 0);
    if (m2 < m1) std::swap(d1, d2);
    return {minuitPlus(*d1, 0), minuitPlus(*d2, 1)};
  }
  std::tm aujourdhui = heureLocale(maintenant());
  // Just the date is copied, so the time of day and daylight saving flag of the current instant do
  // not follow into midnights of other days.
  std::tm jour{};
  jour.tm_year = aujourdhui.tm_year;
  jour.tm_mon = aujourdhui.tm_mon;
  jour.tm_mday = aujourdhui.tm_mday;
  if (periode == "jour") return {minuitPlus(jour, 0), minuitPlus(jour, 1)};
  // Today counts as one of the days: six days back up to tomorrow's midnight makes seven, and the
  // same reckoning gives 29 for "30j".
  if (periode == "7j") return {minuitPlus(jour, -6), minuitPlus(jour, 1)};
  if (periode == "30j") return {minuitPlus(jour, -29), minuitPlus(jour, 1)};
  if (periode == "semaine") {
    // tm_wday puts Sunday at 0, which would start a new week one day early. On a Wednesday w is 3,
    // so the bounds are two days back (Monday) and five days ahead (the next Monday).
    int w = aujourdhui.tm_wday == 0 ? 7 : aujourdhui.tm_wday;  // lundi 1 … dimanche 7
    return {minuitPlus(jour, -(w - 1)), minuitPlus(jour, 8 - w)};
  }
  if (periode == "mois") {
    std::tm premier = jour;
    // Moving to day 1 before adding a month matters: 31 January plus one month would be 31
    // February and spill into March. In December tm_mon becomes 12, which again needs the
    // conversion to carry into the next year.
    premier.tm_mday = 1;
    std::tm suivant = premier;
    suivant.tm_mon += 1;
    return {minuitPlus(premier, 0), minuitPlus(suivant, 0)};
  }
  return {0, 0};
}

// False flags, zero fan and niv, and an empty src are left out, so a reader must take an absent
// key as false, zero or empty. The other keys are written even when they are zero.
void to_json(Json& j, const LigneClassement& l) {
  j = Json::object();
  j["rang"] = l.rang;
  j["id"] = l.id;
  j["u"] = l.u;
  j["n"] = l.n;
  j["p"] = l.p;
  j["pts"] = l.pts;
  j["cad"] = l.cad;
  j["lk"] = l.lk;
  j["msg"] = l.msg;
  j["lives"] = l.lives;
  j["prem"] = l.prem;
  j["der"] = l.der;
  j["vu"] = l.vu;
  if (l.fol) j["fol"] = true;
  if (l.sub) j["sub"] = true;
  if (l.mod) j["mod"] = true;
  if (l.fan != 0) j["fan"] = l.fan;
  if (l.niv != 0) j["niv"] = l.niv;
  j["rangTotal"] = l.rangTotal;
  if (!l.src.empty()) j["src"] = l.src;
}

void to_json(Json& j, const LigneTop& l) {
  j = Json::object();
  j["rang"] = l.rang;
  j["user"] = Json{{"id", l.id}, {"unique", l.unique}, {"nick", l.nick}, {"pic", l.pic}};
  j["valeur"] = l.valeur;
  j["cadeaux"] = l.cadeaux;
}

// Resets the target first, so nothing from a previous value survives, and a non-object leaves a
// default line. The dotted paths mirror the nested "user" object written by to_json.
void from_json(const Json& j, LigneTop& l) {
  l = LigneTop{};
  if (!j.is_object()) return;
  l.rang = entier(j, "rang");
  l.id = texte(j, "user.id");
  l.unique = texte(j, "user.unique");
  l.nick = texte(j, "user.nick");
  l.pic = texte(j, "user.pic");
  l.valeur = entier(j, "valeur");
  l.cadeaux = entier(j, "cadeaux");
}

// The caller must already hold mu_. In each Seau, index 0 holds points, 1 gifts and 2 likes, as
// the callers read them. An unknown period gives an empty map.
std::unordered_map<std::string, Seau> StoreSpectateurs::sommePeriode(const std::string& periode) const {
  std::unordered_map<std::string, Seau> sommes;
  auto [debut, fin] = bornesPeriode(periode);
  if (debut == 0 && fin == 0) return sommes;
  // Bornes en jours : début et fin sont des minuits locaux, et les clés
  // "AAAA-MM-JJ" valides se rangent comme les dates.
  const std::string premier = jourDe(debut), dernier = jourDe(fin - 1);
  // The end bound is exclusive, so the last day is that of the millisecond before it. Both day
  // maps feed the same sums, so a viewer present in the two on one day gets the total of both.
  for (const Jours* jours : {&jours_, &joursT360_}) {
    for (auto it = jours->lower_bound(premier); it != jours->end() && it->first <= dernier; ++it) {
      // Text order alone would let a malformed key through: "2024-03-05x" sorts between
      // "2024-03-05" and "2024-03-06".
      if (!dateDe(it->first)) continue;
      for (const auto& [id, s] : it->second) {
        Seau& t = sommes.try_emplace(id, Seau{0, 0, 0}).first->second;
        for (int i = 0; i < 3; ++i) t[i] = sommeBornee(t[i], s[i]);
      }
    }
  }
  return sommes;
}

// Lines are collected under mu_, then sorted, ranked, searched and cut into a page on local data
// once the lock is released. Ranks and the sum are fixed before the search, the total after it.
Classement StoreSpectateurs::classement(const std::string& periode, const std::string& tri,
                                        const std::string& sens, const std::string& q, int64_t debut,
                                        int64_t n) {
  // An unrecognised tri leaves the sort on points.
  int64_t LigneClassement::*cle = &LigneClassement::pts;
  if (tri == "likes")
    cle = &LigneClassement::lk;
  else if (tri == "lives")
    cle = &LigneClassement::lives;
  else if (tri == "cadeaux")
    cle = &LigneClassement::cad;
  else if (tri == "dernier")
    cle = &LigneClassement::der;
  else if (tri == "premier")
    cle = &LigneClassement::prem;
  else if (tri == "messages")
    cle = &LigneClassement::msg;
  const bool asc = sens == "asc";

  // La recherche se plie hors du verrou.
  std::string cherche = q;
  // "@bob" therefore searches for "bob". Names go through the same sansAccents folding before they
  // are compared.
  if (cherche.starts_with("@")) cherche.erase(0, 1);
  cherche = sansAccents(rogner(cherche));

  std::vector<LigneClassement> lignes;
  {
    std::lock_guard<std::mutex> g(mu_);
    trier();
    // Fills a line with all-time figures, the viewer's own plus those of its base. The "live" and
    // calendar branches then overwrite just the columns they have, so lives, prem and der stay
    // all-time there, and so does msg for a calendar period.
    auto ligneDe = [](const Entree& e) {
      const Spectateur& s = e.s;
      LigneClassement l;
      l.id = s.id;
      l.u = s.u;
      l.n = s.n;
      l.p = s.p;
      l.pts = pointsTotaux(s, e.base);
      l.cad = sommeBornee(s.cad, e.base.cad);
      l.lk = sommeBornee(s.lk, e.base.lk);
      l.msg = sommeBornee(s.msg, e.base.msg);
      l.lives = sommeBornee(s.lives, e.base.lives);
      l.prem = premierTotal(s, e.base);
      l.der = dernierTotal(s, e.base);
      l.vu = s.vu;
      l.fol = s.fol;
      l.sub = s.sub;
      l.mod = s.mod;
      l.fan = s.fan;
      l.niv = s.niv;
      l.rangTotal = e.rang;
      l.src = s.src;
      return l;
    };
    if (periode == "live") {
      for (const auto& [id, lv] : live_) {
        const Totaux& t = lv.t;
        if (t.pts == 0 && t.lk == 0 && t.msg == 0) continue;
        auto it = tous_.find(id);
        // Totals whose id has no entry in tous_ are skipped, since there would be no name or
        // picture to show.
        if (it == tous_.end()) continue;
        LigneClassement l = ligneDe(it->second);
        l.pts = t.pts;
        l.cad = t.cad;
        l.lk = t.lk;
        l.msg = t.msg;
        lignes.push_back(std::move(l));
      }
    } else if (periode == "toujours" || periode.empty()) {
      // Sorting by likes or messages widens the filter: a viewer with no points, no likes and 12
      // messages appears under those two sorts but not under the others.
      const bool activite = tri == "likes" || tri == "messages";
      for (const auto& [id, e] : tous_) {
        const int64_t pts = pointsTotaux(e.s, e.base);
        const int64_t lk = sommeBornee(e.s.lk, e.base.lk);
        const int64_t msg = sommeBornee(e.s.msg, e.base.msg);
        if (pts != 0 || lk > 0 || (activite && (lk != 0 || msg != 0))) lignes.push_back(ligneDe(e));
      }
    } else {
      for (const auto& [id, s] : sommePeriode(periode)) {
        if (s[0] == 0 && s[2] == 0) continue;
        auto it = tous_.find(id);
        if (it == tous_.end()) continue;
        LigneClassement l = ligneDe(it->second);
        l.pts = s[0];
        l.cad = s[1];
        l.lk = s[2];
        lignes.push_back(std::move(l));
      }
    }
  }

  std::stable_sort(lignes.begin(), lignes.end(),
                   [cle, asc](const LigneClassement& a, const LigneClassement& b) {
                     // Ties on the chosen column fall back to points, highest first, whatever the
                     // direction. Two viewers with 40 likes and with 10 and 90 points list the 90
                     // first in both "asc" and descending order.
                     if (a.*cle != b.*cle) return asc ? a.*cle < b.*cle : a.*cle > b.*cle;
                     return a.pts > b.pts;
                   });
  Classement c;
  for (size_t i = 0; i < lignes.size(); ++i) {
    // Set before the search, so a viewer found by name keeps their place in the whole table.
    lignes[i].rang = static_cast<int64_t>(i) + 1;
    c.somme = sommeBornee(c.somme, lignes[i].pts);
  }
  if (!cherche.empty()) {
    std::erase_if(lignes, [&cherche](const LigneClassement& l) {
      return sansAccents(l.n).find(cherche) == std::string::npos &&
             sansAccents(l.u).find(cherche) == std::string::npos;
    });
  }
  c.total = static_cast<int64_t>(lignes.size());
  // Clamping against what remains keeps the page in range and avoids overflow with a huge n. With
  // 60 lines, debut 50 and n 20, depart is 50 and fin is 60; a start past the end gives an empty
  // page.
  const int64_t depart = std::min(std::max<int64_t>(debut, 0), c.total);
  const int64_t fin = depart + std::min(std::max<int64_t>(n, 0), c.total - depart);
  c.lignes.assign(std::make_move_iterator(lignes.begin() + depart),
                  std::make_move_iterator(lignes.begin() + fin));
  return c;
}

std::vector<LigneTop> StoreSpectateurs::calculerTop(const std::string& periode, const std::string& critere,
                                                    int64_t n) {
  std::vector<LigneTop> l;
  if (n < 1) return l;
  const bool likes = critere == "likes";
  auto ligneDe = [](const Spectateur& s, int64_t valeur, int64_t cadeaux) {
    LigneTop t;
    t.id = s.id;
    t.unique = s.u;
    t.nick = s.n;
    t.pic = s.p;
    t.valeur = valeur;
    t.cadeaux = cadeaux;
    return t;
  };
  std::lock_guard<std::mutex> g(mu_);
  // This case reads the first n entries of ordre_ once trier() has run, with no new sort. The
  // other cases gather their candidates, drop values of zero or less and sort them below.
  if (periode == "toujours" && critere == "points") {
    trier();
    for (size_t i = 0; i < ordre_.size() && static_cast<int64_t>(i) < n; ++i) {
      const Entree& e = *ordre_[i];
      l.push_back(ligneDe(e.s, pointsTotaux(e.s, e.base), e.s.cad));
    }
  } else {
    if (periode == "live") {
      for (const auto& [id, lv] : live_) {
        const int64_t v = likes ? lv.t.lk : lv.t.pts;
        if (v <= 0) continue;
        if (auto it = tous_.find(id); it != tous_.end()) l.push_back(ligneDe(it->second.s, v, lv.t.cad));
      }
    } else if (periode == "toujours") {
      for (const auto& [id, e] : tous_) {
        const int64_t v = sommeBornee(e.s.lk, e.base.lk);
        if (v > 0) l.push_back(ligneDe(e.s, v, 0));
      }
    } else {
      for (const auto& [id, s] : sommePeriode(periode)) {
        const int64_t v = likes ? s[2] : s[0];
        if (v <= 0) continue;
        if (auto it = tous_.find(id); it != tous_.end()) l.push_back(ligneDe(it->second.s, v, s[1]));
      }
    }
    // n is at least 1 here, and capping it before the cast keeps the conversion to size_t in
    // range. partial_sort then orders just the part that is kept; equal values come out in no
    // promised order.
    const size_t garde = std::min(l.size(), static_cast<size_t>(std::min<int64_t>(n, INT32_MAX)));
    auto plusGrand = [](const LigneTop& a, const LigneTop& b) { return a.valeur > b.valeur; };
    std::partial_sort(l.begin(), l.begin() + garde, l.end(), plusGrand);
    l.resize(garde);
  }
  for (size_t i = 0; i < l.size(); ++i) l[i].rang = static_cast<int64_t>(i) + 1;
  return l;
}

// Each mix of period, criterion and size has its own entry, such as "7j|likes|10", and "live" has
// its own lifetime. Since cacheMu_ is free during the computation, two threads may compute the
// same list, and the later one replaces the entry. The two mutexes are never held together here.
std::vector<LigneTop> StoreSpectateurs::top(const std::string& periode, const std::string& critere,
                                            int64_t n) {
  const std::string cle = periode + "|" + critere + "|" + std::to_string(n);
  const int64_t vie = periode == "live" ? vieTopLiveMs : vieTopMs;
  {
    std::lock_guard<std::mutex> g(cacheMu_);
    auto it = cache_.find(cle);
    // Une horloge qui recule ne doit pas figer une entrée.
    if (it != cache_.end()) {
      int64_t age = maintenant() - it->second.quand;
      if (age >= 0 && age < vie) return it->second.l;
    }
  }
  std::vector<LigneTop> l = calculerTop(periode, critere, n);
  std::lock_guard<std::mutex> g(cacheMu_);
  // The age counts from the end of the computation, not from the request.
  cache_[cle] = EnCache{maintenant(), l};
  return l;
}

void StoreSpectateurs::oublierClassements() {
  std::lock_guard<std::mutex> g(cacheMu_);
  cache_.clear();
}

}  // namespace kyv
