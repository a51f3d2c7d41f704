/*
 * Keeps viewer totals in memory and maintains two donor rankings, one of all time and one for the
 * current live. Events update the viewer's record and live totals, gifts and likes also fill a day
 * bucket, and each change marks what must be rewritten. The rankings are vectors of pointers into
 * the maps: a gift moves its entry up in place, and a stale ranking is rebuilt just before it is
 * read. The writer copies marked data under the lock, writes files outside it and restores the
 * mark of a failed file. debutLive must precede a new live's events, since live totals depend on
 * its id.
 */
#include "lives/store_spectateurs.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "lives/totaux.h"

namespace kyv {

namespace {

// Must hold every key versJson writes. A key left out would also be kept in autres, and versJson
// starts from autres: an optional field reset to empty, such as note, would then come back with
// its old value on the next write.
constexpr const char* clesConnues[] = {"id",    "u",    "n",   "p",    "pts", "cad", "lk",  "msg",
                                       "lives", "prem", "der", "vu",   "dl",  "fol", "sub", "mod",
                                       "niv",   "fan",  "aj",  "note", "src", "t360"};

bool connue(const std::string& cle) {
  for (const char* c : clesConnues)
    if (cle == c) return true;
  return false;
}

// Un nombre JSON en entier exact ; tout le reste vaut 0.
int64_t entierDe(const Json& v) {
  // is_number_integer is also true for unsigned values, so they are excluded here and capped
  // below: a value above INT64_MAX becomes INT64_MAX instead of turning negative.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX));
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Written as a negated range so that NaN, which fails both comparisons, gives 0 too. The
    // limits stay just inside the int64_t range, where the cast is defined; the cast drops the
    // fraction, so 3.9 gives 3.
    if (!(d > -9.2e18 && d < 9.2e18)) return 0;
    return static_cast<int64_t>(d);
  }
  return 0;
}

// Un tableau [diamants, cadeaux, likes] ; ce qui manque ou n'est pas un nombre vaut 0.
Seau seauDepuis(const Json& j) {
  // Short arrays are accepted: [120, 2] gives {120, 2, 0}, and entries past the third are ignored.
  Seau s{0, 0, 0};
  if (!j.is_array()) return s;
  for (size_t i = 0; i < 3 && i < j.size(); ++i) s[i] = entierDe(j[i]);
  return s;
}

// Un objet jour → (id → seau), ajouté à `jours` (un jour déjà là est remplacé).
void lireJours(const Json& j, std::map<std::string, std::unordered_map<std::string, Seau>>& jours) {
  if (!j.is_object()) return;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!it->is_object()) continue;
    auto& jour = jours[it.key()];
    jour.clear();
    for (auto s = it->begin(); s != it->end(); ++s) jour[s.key()] = seauDepuis(*s);
  }
}

// Inverse of lireJours: each day becomes an object from viewer id to a three-number array. With no
// day at all the result is an empty object, not null.
template <typename Iterable>
Json joursVersJson(const Iterable& jours) {
  Json j = Json::object();
  for (const auto& [jour, seaux] : jours) {
    Json& o = j[jour];
    o = Json::object();
    for (const auto& [id, s] : seaux) o[id] = Json::array({s[0], s[1], s[2]});
  }
  return j;
}

}  // namespace

// Starts from the unknown keys so that the known ones, written after, win over them. Optional
// fields are left out when empty, false or 0, which spectateurDepuis reads back as the same
// defaults.
Json versJson(const Spectateur& s) {
  Json j = s.autres.is_object() ? s.autres : Json::object();
  j["id"] = s.id;
  j["u"] = s.u;
  j["n"] = s.n;
  if (!s.p.empty()) j["p"] = s.p;
  j["pts"] = s.pts;
  j["cad"] = s.cad;
  j["lk"] = s.lk;
  j["msg"] = s.msg;
  j["lives"] = s.lives;
  j["prem"] = s.prem;
  j["der"] = s.der;
  j["vu"] = s.vu;
  if (!s.dl.empty()) j["dl"] = s.dl;
  if (s.fol) j["fol"] = true;
  if (s.sub) j["sub"] = true;
  if (s.mod) j["mod"] = true;
  if (s.niv != 0) j["niv"] = s.niv;
  if (s.fan != 0) j["fan"] = s.fan;
  if (s.aj != 0) j["aj"] = s.aj;
  if (!s.note.empty()) j["note"] = s.note;
  if (!s.src.empty()) j["src"] = s.src;
  if (!s.t360.is_null()) j["t360"] = s.t360;
  return j;
}

// Anything but an object gives a viewer with an empty id, which charger discards.
Spectateur spectateurDepuis(const Json& j) {
  Spectateur s;
  if (!j.is_object()) return s;
  s.id = texte(j, "id");
  s.u = texte(j, "u");
  s.n = texte(j, "n");
  s.p = texte(j, "p");
  s.pts = entier(j, "pts");
  s.cad = entier(j, "cad");
  s.lk = entier(j, "lk");
  s.msg = entier(j, "msg");
  s.lives = entier(j, "lives");
  s.prem = entier(j, "prem");
  s.der = entier(j, "der");
  s.vu = entier(j, "vu");
  s.dl = texte(j, "dl");
  s.fol = vrai(j, "fol");
  s.sub = vrai(j, "sub");
  s.mod = vrai(j, "mod");
  s.niv = entier(j, "niv");
  s.fan = entier(j, "fan");
  s.aj = entier(j, "aj");
  s.note = texte(j, "note");
  s.src = texte(j, "src");
  // A null t360 counts as absent, so baseDe sees no base and versJson omits the key.
  if (auto it = j.find("t360"); it != j.end() && !it->is_null()) s.t360 = *it;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (connue(it.key())) continue;
    if (!s.autres.is_object()) s.autres = Json::object();
    s.autres[it.key()] = *it;
  }
  return s;
}

// Without a t360 object every total is 0, so adding the base to a viewer's own counts changes
// nothing.
BaseT360 baseDe(const Spectateur& s) {
  BaseT360 b;
  if (!s.t360.is_object()) return b;
  b.pts = entier(s.t360, "pts");
  b.cad = entier(s.t360, "cad");
  b.lk = entier(s.t360, "lk");
  b.msg = entier(s.t360, "msg");
  b.lives = entier(s.t360, "lives");
  b.prem = entier(s.t360, "prem");
  b.der = entier(s.t360, "der");
  return b;
}

// Found by argument-dependent lookup when fiche assigns a Totaux into its JSON.
void to_json(Json& j, const Totaux& t) {
  j = Json::object();
  j["Pts"] = t.pts;
  j["Cad"] = t.cad;
  j["Lk"] = t.lk;
  j["Msg"] = t.msg;
}

// A strict order, as std::sort requires: two entries equal on both values are not before each
// other. With 100 points each and first gifts at 5000 and 2000, the one at 2000 comes first.
bool avantDans(int64_t pointsA, int64_t premA, int64_t pointsB, int64_t premB) {
  if (pointsA != pointsB) return pointsA > pointsB;
  return premA < premB;
}

// The task captures this but only runs once demarrer is called. Its periodic pass is not forced,
// so the viewer list keeps its slower rhythm while changed months go out on each pass.
StoreSpectateurs::StoreSpectateurs(std::string dossierDonnees)
    : dossier_(std::move(dossierDonnees)),
      tache_(
          "écriture des spectateurs", [this] { ecrireAvec(false); }, periodeEcritureMs, periodeEcritureMs) {}

std::string StoreSpectateurs::fichier(const std::string& nom) const {
  return dossier_ + "/" + nom;
}

void StoreSpectateurs::demarrer() {
  tache_.demarrer();
}
void StoreSpectateurs::arreter() {
  tache_.arreter();
}

void StoreSpectateurs::charger() {
  Json liste;
  lireJSON(fichier("spectateurs.json"), liste);
  Json t360;
  lireJSON(fichier("jours-tik360.json"), t360);
  // Les mois dans l'ordre des noms : un jour présent dans deux fichiers garde le dernier lu.
  std::vector<std::string> mois;
  // The error_code forms do not throw: a missing folder ends the loop at once and leaves no month
  // to read.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(fichier("jours"), ec), fin; !ec && it != fin;
       it.increment(ec)) {
    std::string nom = it->path().filename().string();
    if (nom.size() > 5 && nom.ends_with(".json")) mois.push_back(nom);
  }
  std::sort(mois.begin(), mois.end());

  std::lock_guard<std::mutex> g(mu_);
  tous_.clear();
  if (liste.is_array()) {
    for (const Json& r : liste) {
      Spectateur s = spectateurDepuis(r);
      if (s.id.empty()) continue;
      // The id is copied and the base computed before s is moved into the entry. If an id appears
      // twice in the file, the later record replaces the earlier one.
      std::string id = s.id;
      Entree& e = tous_[id];
      e.base = baseDe(s);
      e.s = std::move(s);
    }
  }
  joursT360_.clear();
  lireJours(t360, joursT360_);
  jours_.clear();
  for (const std::string& nom : mois) {
    Json m;
    if (!lireJSON(fichier("jours/" + nom), m)) lireJours(m, jours_);
  }
  ordreOk_ = ordreLvOk_ = false;
}

// Finds or creates the viewer and refreshes the profile. Empty or zero values leave the known ones
// alone, and the flags only ever turn on, because an event may carry a partial profile. A new
// entry has rank 0 and no place in ordre_, so creating it leaves a valid order valid. The
// reference survives later insertions, as unordered_map does not move its elements.
StoreSpectateurs::Entree& StoreSpectateurs::obtenir(const Utilisateur& u) {
  auto [it, neuf] = tous_.try_emplace(u.id);
  Entree& e = it->second;
  if (neuf) e.s.id = u.id;
  Spectateur& s = e.s;
  if (!u.unique.empty()) s.u = u.unique;
  if (!u.nick.empty()) s.n = u.nick;
  if (!u.pic.empty()) s.p = u.pic;
  if (u.follower) s.fol = true;
  if (u.sub) s.sub = true;
  if (u.mod) s.mod = true;
  if (u.niveau > 0) s.niv = u.niveau;
  if (u.fan > 0) s.fan = u.fan;
  return e;
}

void StoreSpectateurs::enregistrer(const Evt& ev) {
  // Sans id, pas de clé : le spectateur ne se retrouverait jamais et le fichier l'écarterait.
  if (!ev.user || ev.user->id.empty()) return;
  // La clôture d'une série (count 0) n'apporte aucun cadeau : rien à compter.
  if (ev.type == "gift" && ev.gift && ev.gift->count <= 0) return;
  std::lock_guard<std::mutex> g(mu_);
  Entree& e = obtenir(*ev.user);
  Spectateur& s = e.s;
  s.vu = ev.ts;
  // Created for any event with an id, so someone who only chats has live totals with rank 0.
  EntreeLive& el = live_[s.id];
  Totaux& lv = el.t;
  const std::string jour = jourDe(ev.ts);
  Jour& seaux = jours_[jour];

  if (ev.type == "chat") {
    s.msg = sommeBornee(s.msg, 1);
    lv.msg = sommeBornee(lv.msg, 1);
  } else if (ev.type == "gift" && ev.gift) {
    const int64_t n = ev.gift->count;
    const int64_t d = produitBorne(ev.gift->coins, n);
    s.pts = sommeBornee(s.pts, d);
    s.cad = sommeBornee(s.cad, n);
    // The earliest time is kept even if events arrive out of order, while der takes the time of
    // the latest gift processed.
    if (s.prem == 0 || ev.ts < s.prem) s.prem = ev.ts;
    s.der = ev.ts;
    // Counts a live once per viewer: three gifts in the same live add 1 to lives, since dl already
    // equals liveId_ from the second gift on. Gifts received before any live id is set do not
    // count as a live.
    if (!liveId_.empty() && liveId_ != s.dl) {
      s.dl = liveId_;
      s.lives = sommeBornee(s.lives, 1);
    }
    lv.pts = sommeBornee(lv.pts, d);
    lv.cad = sommeBornee(lv.cad, n);
    Seau& b = seaux[s.id];
    b[0] = sommeBornee(b[0], d);
    b[1] = sommeBornee(b[1], n);
    // Des points qui baissent (données aberrantes) sortiraient de la remontée : on retrie.
    if (d < 0)
      ordreOk_ = false;
    else if (ordreOk_)
      remonter(e);
    // Le rang du live suit chaque cadeau, sans retrier : un tri par événement coûtait trop.
    if (d < 0)
      ordreLvOk_ = false;
    else if (ordreLvOk_)
      remonterLive(el);
    // The first seven characters of AAAA-MM-JJ are AAAA-MM, the name of the month file to rewrite.
    moisSale_.insert(jour.substr(0, 7));
  } else if (ev.type == "like" && ev.likes) {
    const int64_t c = ev.likes->count;
    s.lk = sommeBornee(s.lk, c);
    lv.lk = sommeBornee(lv.lk, c);
    Seau& b = seaux[s.id];
    b[2] = sommeBornee(b[2], c);
    // L'ordre du live ne suit que les diamants : un like ne le défait pas.
    moisSale_.insert(jour.substr(0, 7));
  }
  // Set for every recorded event, chat included, because vu and the profile may have changed even
  // when no day bucket did.
  sale_ = true;
}

// Rebuilds the all-time order only when it is stale, so readers can call it every time. Requires
// mu_. Ranks are first reset to 0, which stays the mark of viewers without positive points: they
// are left out of ordre_.
void StoreSpectateurs::trier() {
  if (ordreOk_) return;
  ordre_.clear();
  for (auto& [id, e] : tous_) {
    e.rang = 0;
    if (pointsTotaux(e.s, e.base) > 0) ordre_.push_back(&e);
  }
  std::sort(ordre_.begin(), ordre_.end(), [](const Entree* a, const Entree* b) {
    return avantDans(pointsTotaux(a->s, a->base), premierTotal(a->s, a->base), pointsTotaux(b->s, b->base),
                     premierTotal(b->s, b->base));
  });
  for (size_t i = 0; i < ordre_.size(); ++i) ordre_[i]->rang = static_cast<int64_t>(i) + 1;
  ordreOk_ = true;
}

// Moves one entry up after a gift, in a single pass instead of a full sort. It relies on ordre_
// being sorted and on the entry's points not having dropped, since it never moves anything down.
void StoreSpectateurs::remonter(Entree& e) {
  const int64_t pts = pointsTotaux(e.s, e.base);
  if (pts < 1) return;
  const int64_t prem = premierTotal(e.s, e.base);
  size_t place;
  // Checks that the slot named by the rank really holds this entry; rank 0 or a mismatch means it
  // is not placed yet and enters at the bottom.
  if (e.rang >= 1 && static_cast<size_t>(e.rang) <= ordre_.size() && ordre_[e.rang - 1] == &e) {
    place = static_cast<size_t>(e.rang - 1);
  } else {
    ordre_.push_back(&e);  // nouveau donateur
    place = ordre_.size() - 1;
  }
  while (place > 0) {
    Entree* dessus = ordre_[place - 1];
    if (!avantDans(pts, prem, pointsTotaux(dessus->s, dessus->base), premierTotal(dessus->s, dessus->base)))
      break;
    // Shifts the overtaken entry down one slot and updates its rank at the same time, so vector
    // and ranks agree when the loop ends.
    ordre_[place] = dessus;
    dessus->rang = static_cast<int64_t>(place) + 1;
    --place;
  }
  ordre_[place] = &e;
  e.rang = static_cast<int64_t>(place) + 1;
}

// Same lazy rebuild as trier, on the live's diamonds alone: neither the imported base nor the date
// of the first gift plays a part.
void StoreSpectateurs::trierLive() {
  if (ordreLvOk_) return;
  std::vector<EntreeLive*>& ordre = ordreLv_;
  ordre.clear();
  for (auto& [id, l] : live_) {
    l.rang = 0;
    if (l.t.pts > 0) ordre.push_back(&l);
  }
  std::sort(ordre.begin(), ordre.end(),
            [](const EntreeLive* a, const EntreeLive* b) { return a->t.pts > b->t.pts; });
  for (size_t i = 0; i < ordre.size(); ++i) ordre[i]->rang = static_cast<int64_t>(i) + 1;
  ordreLvOk_ = true;
}

// Les points du live ne font que monter : l'entrée passe au-dessus de celles
// qu'elle dépasse strictement (à égalité, la première arrivée reste devant).
void StoreSpectateurs::remonterLive(EntreeLive& l) {
  const int64_t pts = l.t.pts;
  if (pts < 1) return;
  size_t place;
  if (l.rang >= 1 && static_cast<size_t>(l.rang) <= ordreLv_.size() && ordreLv_[l.rang - 1] == &l) {
    place = static_cast<size_t>(l.rang - 1);
  } else {
    ordreLv_.push_back(&l);  // premier cadeau du live
    place = ordreLv_.size() - 1;
  }
  // With 50, 30 and 10 points, a gift of 25 takes the third to 35: it passes 30, stops below 50
  // and gets rank 2, while the 30 drops to rank 3.
  while (place > 0 && ordreLv_[place - 1]->t.pts < pts) {
    ordreLv_[place] = ordreLv_[place - 1];
    ordreLv_[place]->rang = static_cast<int64_t>(place) + 1;
    --place;
  }
  ordreLv_[place] = &l;
  l.rang = static_cast<int64_t>(place) + 1;
}

void StoreSpectateurs::debutLive(const std::string& liveId) {
  std::lock_guard<std::mutex> g(mu_);
  // A live resumed under the same id keeps its totals and ranks.
  if (liveId == liveId_) return;
  liveId_ = liveId;
  // ordreLv_ points into live_, so both are emptied together under the lock; otherwise the
  // pointers would dangle.
  live_.clear();
  ordreLv_.clear();
  ordreLvOk_ = false;
}

std::optional<StatsUtil> StoreSpectateurs::stats(const std::string& id) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = tous_.find(id);
  if (it == tous_.end()) return std::nullopt;
  // Both orders must be current before any rank is read. Sorting does not alter the maps, so the
  // iterator found above stays valid.
  trier();
  trierLive();
  const Entree& e = it->second;
  StatsUtil st;
  st.points = pointsTotaux(e.s, e.base);
  st.rang = static_cast<int>(e.rang);
  st.likes = sommeBornee(e.s.lk, e.base.lk);
  st.cadeaux = sommeBornee(e.s.cad, e.base.cad);
  st.lives = static_cast<int>(sommeBornee(e.s.lives, e.base.lives));
  st.premier = premierTotal(e.s, e.base);
  if (auto l = live_.find(id); l != live_.end()) {
    st.pointsLive = l->second.t.pts;
    st.rangLive = static_cast<int>(l->second.rang);
  }
  return st;
}

std::optional<Json> StoreSpectateurs::fiche(const std::string& id) {
  // Les 30 jours avant de prendre le verrou : localtime_r n'a rien à y faire.
  std::vector<std::string> derniers;
  std::tm aujourdhui = heureLocale(maintenant());
  for (int k = 29; k >= 0; --k) {
    std::tm t = aujourdhui;
    // The day may fall to zero or below and is left for the conversion to normalise: on the 3rd, k
    // = 5 gives day -2, which belongs to the previous month. The loop runs from 29 days ago to
    // today, oldest first.
    t.tm_mday -= k;
    t.tm_hour = 12;  // midi : aucun changement d'heure ne fait sauter le jour
    t.tm_min = t.tm_sec = 0;
    derniers.push_back(jourDe(depuisHeureLocale(t)));
  }

  std::lock_guard<std::mutex> g(mu_);
  auto it = tous_.find(id);
  if (it == tous_.end()) return std::nullopt;
  trier();
  const Entree& e = it->second;
  Json f = Json::object();
  f["spectateur"] = versJson(e.s);
  f["rang"] = e.rang;
  f["points"] = pointsTotaux(e.s, e.base);
  if (auto l = live_.find(id); l != live_.end()) f["live"] = l->second.t;
  // Stays null when the viewer has no bucket in these 30 days. Days without one are skipped, so
  // the array can have gaps.
  Json jours = nullptr;
  for (const std::string& jour : derniers) {
    auto j = jours_.find(jour);
    if (j == jours_.end()) continue;
    auto b = j->second.find(id);
    if (b == j->second.end()) continue;
    if (jours.is_null()) jours = Json::array();
    jours.push_back(Json{{"jour", jour}, {"pts", b->second[0]}, {"cad", b->second[1]}, {"lk", b->second[2]}});
  }
  f["jours"] = std::move(jours);
  return f;
}

bool StoreSpectateurs::ajuster(const std::string& id, int64_t delta, const std::optional<std::string>& note) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = tous_.find(id);
  if (it == tous_.end()) return false;
  Spectateur& s = it->second.s;
  s.aj = sommeBornee(s.aj, delta);
  if (note) s.note = *note;
  // An adjustment can move the viewer either way, which remonter cannot do, so the order is
  // rebuilt at the next read.
  ordreOk_ = false;
  sale_ = true;
  return true;
}

bool StoreSpectateurs::oublier(const std::string& id) {
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = tous_.find(id);
    if (it == tous_.end()) return false;
    // Erasing destroys the entry that ordre_ may point to; everything stays under the same lock
    // until both orders are emptied, so no reader can follow a dead pointer.
    tous_.erase(it);
    live_.erase(id);
    for (auto& [jour, seaux] : jours_)
      if (seaux.erase(id)) moisSale_.insert(jour.substr(0, 7));
    for (auto& [jour, seaux] : joursT360_)
      if (seaux.erase(id)) t360Sale_ = true;
    ordreOk_ = ordreLvOk_ = false;
    ordre_.clear();  // pointait peut-être vers l'entrée effacée
    ordreLv_.clear();
    sale_ = true;
    // Lets the next pass write the list even if the previous write is less than a minute old. It
    // stays set until a list is copied for writing.
    forcer_ = true;
  }
  // Called after mu_ is released, because the cache of top lists has its own lock, never held
  // together with it.
  oublierClassements();
  // L'écrivain écrit tout de suite, liste comprise : l'oubli ne doit pas
  // attendre la minute, et reste en file derrière une écriture en cours.
  tache_.reveiller();
  return true;
}

Nombres StoreSpectateurs::nombres() {
  std::lock_guard<std::mutex> g(mu_);
  // ordre_ holds exactly the viewers with positive points once sorted, so its size is the number
  // of donors.
  trier();
  return Nombres{static_cast<int64_t>(tous_.size()), static_cast<int64_t>(ordre_.size())};
}

void StoreSpectateurs::ecrireAvec(bool force) {
  // Held from the copy to the last file, so a second writer cannot take a newer copy and then see
  // it overwritten by an older one.
  std::lock_guard<std::mutex> ecriture(ecritureMu_);
  std::optional<std::vector<Spectateur>> liste;
  std::map<std::string, Jours> mois;
  std::optional<Jours> t360;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!sale_ && moisSale_.empty() && !t360Sale_) return;
    force = force || forcer_;
    const int64_t t = maintenant();
    if (sale_ && (force || t - listeEcriteA_ >= periodeListeMs)) {
      liste.emplace();
      liste->reserve(tous_.size());
      for (const auto& [id, e] : tous_) liste->push_back(e.s);
      // Marks are cleared under the same lock as the copy: an event arriving during the write sets
      // them again and goes out in a later pass.
      sale_ = false;
      forcer_ = false;
      listeEcriteA_ = t;
    }
    for (const std::string& m : moisSale_) {
      Jours& copie = mois[m];
      // AAAA-MM sorts just before its own days, so lower_bound lands on the first of them and the
      // prefix test stops at the next month. The whole month is copied because its file is
      // rewritten in full.
      for (auto it = jours_.lower_bound(m); it != jours_.end() && it->first.starts_with(m); ++it)
        copie.insert(*it);
    }
    moisSale_.clear();
    if (t360Sale_) {
      t360 = joursT360_;
      t360Sale_ = false;
    }
  }

  // Hors du verrou. Un fichier manqué garde sa marque : sans cela, rien ne le
  // réécrirait avant un autre changement, pas même l'arrêt.
  bool listeRatee = false, t360Rate = false;
  std::set<std::string> moisRates;
  if (liste) {
    // The map has no defined order; sorting by id keeps the file's order the same from one write
    // to the next.
    std::sort(liste->begin(), liste->end(),
              [](const Spectateur& a, const Spectateur& b) { return a.id < b.id; });
    std::string octets = "[";
    for (size_t i = 0; i < liste->size(); ++i) {
      if (i) octets += ',';
      octets += encoder(versJson((*liste)[i]));
    }
    octets += ']';
    // Frees the copied viewers before the disk write, which only needs the encoded text.
    liste.reset();
    if (Echec e = ecrireFichier(fichier("spectateurs.json"), octets)) {
      journal("spectateurs : écriture impossible : %v", e->message);
      listeRatee = true;
    }
  }
  for (const auto& [m, jours] : mois) {
    if (Echec e = ecrireJSON(fichier("jours/" + m + ".json"), joursVersJson(jours))) {
      journal("spectateurs : écriture impossible : %v", e->message);
      moisRates.insert(m);
    }
  }
  if (t360) {
    if (Echec e = ecrireJSON(fichier("jours-tik360.json"), joursVersJson(*t360))) {
      journal("spectateurs : écriture impossible : %v", e->message);
      t360Rate = true;
    }
  }
  if (listeRatee || t360Rate || !moisRates.empty()) {
    std::lock_guard<std::mutex> g(mu_);
    if (listeRatee) sale_ = true;
    if (t360Rate) t360Sale_ = true;
    // Inserts rather than assigns, because events may have marked other months while the files
    // were being written.
    moisSale_.insert(moisRates.begin(), moisRates.end());
  }
}

}  // namespace kyv
