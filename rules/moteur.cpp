/*
 * Decides which rules an event fires and how many times, and keeps the journal of reactions.
 * surEvt passes each active rule through correspond, which returns a multiplicity, then
 * conditionsOK and attenteOK, and finally hands it to `lanceur_`. Several of these checks record
 * state as they pass (counters, timestamps, once-per-live marks), so their order is part of the
 * behaviour. `mu_` guards that state and the journal; it is taken in short sections and is not
 * held while the launcher, the hub or the lives store is called.
 */
#include "rules/moteur.h"

#include <charconv>
#include <optional>
#include <random>

#include "core/accesseurs.h"
#include "core/bornes.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "core/magasin.h"
#include "core/texte.h"
#include "lives/store_lives.h"
#include "rules/execution.h"
#include "tiktok/catalogue.h"

namespace kyv {

namespace {

// Builds the keys of the state maps, for example "r1:pts:42". The fixed words in the middle keep
// apart the different uses of one map by the same rule.
std::string joindre(std::initializer_list<std::string_view> pieces) {
  std::string r;
  bool premier = true;
  for (std::string_view p : pieces) {
    if (!premier) r += ':';
    r += p;
    premier = false;
  }
  return r;
}

// L'id du spectateur de l'événement, ou `absent` quand il n'y en a pas.
std::string idSpectateur(const Evt& e, std::string_view absent) {
  return e.user && !e.user->id.empty() ? e.user->id : std::string(absent);
}

double hasardParDefaut() {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

// Morceaux séparés par `sep`, rognés et repliés ; les vides sont écartés.
std::vector<std::string> mots(std::string_view s, char sep) {
  std::vector<std::string> r;
  size_t debut = 0;
  // With `<=`, the piece after a trailing separator is still visited; it is empty and gets
  // dropped. The loop ends once `debut` reaches size + 1.
  while (debut <= s.size()) {
    size_t f = s.find(sep, debut);
    if (f == std::string_view::npos) f = s.size();
    std::string m = sansAccents(rogner(s.substr(debut, f - debut)));
    if (!m.empty()) r.push_back(std::move(m));
    debut = f + 1;
  }
  return r;
}

// Compares whole words: "salut, toi!" contains "toi" but not "to". Since the message is cut at
// these five separators, a `mot` containing one of them cannot match.
bool morceauEgal(std::string_view cle, std::string_view mot) {
  auto sep = [](char c) { return c == ' ' || c == ',' || c == '.' || c == '!' || c == '?'; };
  size_t i = 0;
  while (i < cle.size()) {
    while (i < cle.size() && sep(cle[i])) ++i;
    size_t d = i;
    while (i < cle.size() && !sep(cle[i])) ++i;
    if (i > d && cle.substr(d, i - d) == mot) return true;
  }
  return false;
}

// Minutes depuis minuit d'une borne HH:MM ; rien quand elle est mal formée.
std::optional<int> borneMinutes(std::string_view s) {
  size_t deux = s.find(':');
  if (deux == std::string_view::npos) return std::nullopt;
  std::string_view h = s.substr(0, deux), m = s.substr(deux + 1);
  // Drops any seconds: "21:30:00" reads as 21 * 60 + 30 = 1290.
  m = m.substr(0, m.find(':'));
  auto lire = [](std::string_view p) {
    int v = 0;
    auto [fin, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
    return ec == std::errc() && fin == p.data() + p.size() ? v : 0;
  };
  return lire(h) * 60 + lire(m);
}

bool roleTient(const Utilisateur& u, const std::string& role) {
  if (role == "follower") return u.follower;
  if (role == "abonne") return u.sub;
  if (role == "moderateur") return u.mod;
  if (role == "fan") return u.fan > 0;
  if (role == "ami") return u.ami;
  if (role == "donateur") return u.gifter;
  // An unknown role is held by nobody, so under the "sauf" mode it excludes nobody.
  return false;
}

}  // namespace

Moteur::Moteur(const Magasin& magasin, const Catalogue& catalogue, const StoreLives& lives, Hub& hub)
    : magasin_(magasin), catalogue_(catalogue), lives_(lives), hub_(hub), hasard_(hasardParDefaut) {}

void Moteur::surEvt(const Evt& e) {
  // A new live restarts counters, thresholds, ranks and combos. `dernieresFois_` and
  // `marquesLive_` are kept: the first runs on clock time, and the second stores the live each
  // mark belongs to.
  if (e.type == "live" && texte(e.live, "etat") == "debut") {
    std::lock_guard<std::mutex> g(mu_);
    compteurs_.clear();
    seuilsVus_.clear();
    rangsVus_.clear();
    combos_.clear();
  }
  if (e.type == "like" && e.user && likes_) likes_(e);
  // Les règles sont des copies propres au moteur : lues sans le verrou du magasin.
  for (const Regle& r : magasin_.reglesActives()) {
    int64_t n = correspond(r, e);
    // attenteOK comes after the conditions because it starts the cooldown when it passes; a rule
    // refused by a condition must not use up its waiting time.
    if (n > 0 && conditionsOK(r, e) && attenteOK(r, e) && lanceur_) lanceur_(r, e, n);
  }
  // Stored only after the rules have run, because correspondRang compares the event's rank with
  // the previous one. Done earlier, both would be equal and no entry into the top would be seen.
  if (e.user && e.user->stats) {
    std::lock_guard<std::mutex> g(mu_);
    rangsVus_[e.user->id] = e.user->stats->rangLive;
  }
}

// Returns how many times the rule should run for this event, 0 meaning no match. Only gifts and
// like thresholds can give more than 1.
int64_t Moteur::correspond(const Regle& r, const Evt& e) {
  const Declencheur& d = declencheurDe(r);
  const std::string type = texte(d, "type");
  const std::string id = texte(r, "id");
  if (type == "gift") {
    return e.type == "gift" && e.gift ? correspondCadeau(r, d, e) : 0;
  }
  if (type == "like") {
    if (e.type != "like" || !e.likes) return 0;
    int64_t palier = entier(d, "palier");
    // Below 2 there is no threshold to count towards: the rule runs once per like event, however
    // many likes it carries.
    if (palier < 2) return 1;
    bool parSpectateur = texte(d, "portee") == "spectateur" && e.user;
    return franchir(joindre({id, parSpectateur ? idSpectateur(e, "?") : "tous"}), e.likes->count, palier);
  }
  if (type == "chat") return e.type == "chat" && chatCorrespond(d, e.comment) ? 1 : 0;
  if (type == "live" || type == "battle") {
    if (e.type != type) return 0;
    std::string etat = texte(d, "etat");
    return etat.empty() || etat == texte(type == "live" ? e.live : e.battle, "etat") ? 1 : 0;
  }
  if (type == "minuteur") {
    if (e.type != "minuteur") return 0;
    std::string ov = texte(d, "overlay");
    return ov.empty() || ov == texte(e.live, "overlay") ? 1 : 0;
  }
  if (type == "levelup") {
    return e.type == "levelup" && nombre(e.levelup, "apres") >= nombre(d, "niveauMin") ? 1 : 0;
  }
  if (type == "viewers") {
    double seuil = nombre(d, "seuil");
    if (e.type != "viewers" || seuil <= 0 || static_cast<double>(e.viewers) < seuil) return 0;
    // The live id is part of the key, so the threshold fires at most once per rule and live. The
    // key is built before taking `mu_`, since liveActuel queries the lives store.
    std::string cle = joindre({id, liveActuel()});
    std::lock_guard<std::mutex> g(mu_);
    return seuilsVus_.insert(cle).second ? 1 : 0;
  }
  if (type == "rang") return correspondRang(d, e);
  static const std::set<std::string> simples{"join", "emote", "share", "follow", "superfan", "subscribe"};
  if (simples.count(type)) return e.type == type ? 1 : 0;
  return 0;  // "manuel", vide ou inconnu
}

int64_t Moteur::correspondCadeau(const Regle& r, const Declencheur& d, const Evt& e) {
  const CadeauEvt& g = *e.gift;
  const std::string id = texte(r, "id");
  // Un cadeau sans spectateur compte sous "?", comme les clés d'attente.
  const std::string qui = idSpectateur(e, "?");
  // Holds pointers into the rule's own JSON, valid only while `d` lives. The "cadeaux" list and
  // the single "cadeau" are merged, and either may be missing.
  std::vector<const Json*> liste;
  if (const Json* l = chemin(d, "cadeaux"); l && l->is_array())
    for (const Json& c : *l) liste.push_back(&c);
  if (const Json* c = objet(d, "cadeau")) liste.push_back(c);
  std::string mode = texte(d, "mode");
  if (mode.empty()) mode = liste.empty() ? "tous" : "specifique";

  // Compares the price of one gift, not price times count. Both bounds are inclusive, and a `max`
  // of 0 means no upper limit.
  if (mode == "valeur") {
    double coins = static_cast<double>(g.coins), max = nombre(d, "max");
    if (coins < nombre(d, "min") || (max > 0 && coins > max)) return 0;
  } else if (mode == "specifique") {
    bool trouve = false;
    for (const Json* c : liste)
      if (cadeauCorrespond(catalogue_, *c, g)) {
        trouve = true;
        break;
      }
    if (!trouve) return 0;
  }

  int64_t comboMin = entier(d, "comboMin");
  if (comboMin >= 2) {
    std::string cle = joindre({id, qui, std::to_string(g.id)});
    std::lock_guard<std::mutex> verrou(mu_);
    int64_t n = 0;
    // Fires once, when the running total reaches the minimum; the key left in `combos_` blocks the
    // rest of the series. With a minimum of 10, totals of 4, 9, 12 and 15 give 0, 0, 1 and 0. The
    // insertion comes before the erasure below, so a gift outside any series can fire and still
    // leave no mark.
    if (g.count > 0 && g.total >= comboMin && combos_.insert(cle).second) n = 1;
    // Fin de série : la suivante pourra déclencher à son tour.
    if (g.end || !g.streak) combos_.erase(cle);
    return n;
  }

  // La clôture d'une série (count 0) ne déclenche rien, quel que soit le mode.
  if (g.count <= 0) return 0;
  const std::string quantite = texte(d, "quantite");
  const int64_t palier = entier(d, "palier");
  if (quantite == "envoi") return 1;
  // With a threshold of 5 and three sends of 2, the totals 2, 4 and 6 give 0, 0 and 1. A threshold
  // of 1 or less skips this branch and ends at the plain gift count, which is one run per gift.
  if (quantite == "palier" && palier > 1) {
    return franchir(joindre({id, texte(d, "portee") == "live" ? "tous" : qui}), g.count, palier);
  }
  if (quantite == "points") {
    if (palier < 1) return 1;
    // "pts" keeps this total of coins apart from the total of gifts that the same rule and viewer
    // would have under "palier".
    return franchir(joindre({id, "pts", qui}), produitBorne(g.coins, g.count), palier);
  }
  return g.count;
}

int64_t Moteur::correspondRang(const Declencheur& d, const Evt& e) {
  // A rank of 0 means unranked and never fires.
  if (!e.user || !e.user->stats || e.user->stats->rangLive == 0) return 0;
  int64_t top = entier(d, "top");
  if (top < 1) top = 3;
  const int r = e.user->stats->rangLive;
  int p = 0;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (auto it = rangsVus_.find(e.user->id); it != rangsVus_.end()) p = it->second;
  }
  // `p` is 0 when no rank is known for the viewer, which counts as coming from outside. With a top
  // of 3, going from 5 to 2 fires, but 2 to 3 does not.
  if (r <= top && (p == 0 || p > top)) return 1;  // vient d'entrer dans le haut
  // Adds a case for someone already in the top: going from 2 to 1 fires too.
  if (texte(d, "quand") == "premier" && r == 1 && p != 1) return 1;
  return 0;
}

// Adds to a running total and returns how many multiples of `pas` were crossed. With a step of 10,
// going from 7 to 25 gives 2 - 0 = 2, and the remaining 5 counts towards the next one. `pas` must
// not be 0; the callers check this before calling.
int64_t Moteur::franchir(const std::string& cle, int64_t montant, int64_t pas) {
  std::lock_guard<std::mutex> g(mu_);
  int64_t& total = compteurs_[cle];
  int64_t ancien = total;
  total = sommeBornee(total, montant);
  return total / pas - ancien / pas;
}

bool Moteur::conditionsOK(const Regle& r, const Evt& e) {
  const Json* liste = chemin(r, "conditions");
  if (!liste || !liste->is_array()) return true;
  const std::string id = texte(r, "id");
  // All conditions must hold, and the first failure stops the list. Order matters: a "delai" or
  // "unefois" placed after a failing condition is not reached and records nothing.
  for (const Json& c : *liste)
    if (!conditionOK(id, c, e)) return false;
  return true;
}

bool Moteur::conditionOK(const std::string& id, const Condition& c, const Evt& e) {
  const std::string type = texte(c, "type");
  const Utilisateur* u = e.user ? &*e.user : nullptr;
  const bool parSpectateur = texte(c, "portee") == "spectateur";
  if (type == "fan") return u && u->fan >= nombre(c, "min");
  if (type == "niveau") return u && u->niveau >= nombre(c, "min");
  if (type == "points") return u && u->stats && static_cast<double>(u->stats->points) >= nombre(c, "min");
  if (type == "role") {
    // Without a viewer the condition fails in both modes, so "sauf" does not let anonymous events
    // through.
    if (!u) return false;
    bool tient = false;
    if (const Json* roles = chemin(c, "roles"); roles && roles->is_array())
      for (const Json& role : *roles)
        if (role.is_string() && roleTient(*u, role.get<std::string>())) tient = true;
    return texte(c, "mode") == "sauf" ? !tient : tient;
  }
  if (type == "pseudos") {
    if (!u) return false;
    const std::string unique = minuscules(u->unique), nick = minuscules(u->nick);
    bool trouve = false;
    std::string liste = texte(c, "liste");
    size_t debut = 0;
    while (debut <= liste.size() && !trouve) {
      size_t f = liste.find(',', debut);
      if (f == std::string::npos) f = liste.size();
      std::string_view nom = rogner(std::string_view(liste).substr(debut, f - debut));
      // The list accepts names with or without the @. Each is compared, ignoring case, with both
      // the identifier and the display name.
      if (nom.starts_with('@')) nom.remove_prefix(1);
      if (!nom.empty()) {
        std::string m = minuscules(nom);
        trouve = m == unique || m == nick;
      }
      debut = f + 1;
    }
    return texte(c, "mode") == "sauf" ? !trouve : trouve;
  }
  if (type == "delai") {
    double secondes = nombre(c, "secondes");
    if (secondes <= 0) return true;
    std::string cle = parSpectateur ? joindre({id, idSpectateur(e, "")}) : id;
    int64_t t = maintenant();
    std::lock_guard<std::mutex> g(mu_);
    auto it = dernieresFois_.find(cle);
    // 0 stands for never, so the first attempt passes. With 30 seconds, an attempt 29,000 ms after
    // the last success is refused and leaves the stored time unchanged.
    int64_t avant = it == dernieresFois_.end() ? 0 : it->second;
    if (static_cast<double>(t - avant) < secondes * 1000) return false;
    // Marqué dès ici, même si une condition suivante arrête la règle.
    dernieresFois_[cle] = t;
    return true;
  }
  // The default source draws from 0 inclusive to 1 exclusive, so 100 percent passes and 0 percent
  // does not.
  if (type == "hasard") return nombre(c, "pourcent") > 100 * hasard_();
  if (type == "horaire") return dansHoraire(texte(c, "de"), texte(c, "a"));
  if (type == "unefois") {
    return marquerLive(parSpectateur ? joindre({id, idSpectateur(e, "")}) : id);
  }
  // Test events pass even off air. Without an `enDirect_` function, real events are treated as off
  // air.
  if (type == "enDirect") return e.test || (enDirect_ && enDirect_());
  return true;  // type inconnu : aucune restriction
}

bool Moteur::attenteOK(const Regle& r, const Evt& e) {
  const Declencheur& d = declencheurDe(r);
  const double w = nombre(d, "attente");
  // The sign selects the rule: 0 means no wait, a positive value is a cooldown in seconds, and a
  // negative one allows a single run per live.
  if (w == 0) return true;
  const std::string id = texte(r, "id");
  std::string cle = texte(d, "attentePortee") == "tous" ? joindre({id, "attente"})
                                                        : joindre({id, "attente", idSpectateur(e, "?")});
  if (w < 0) return marquerLive(cle);
  const int64_t t = maintenant();
  const int64_t attenteMs = msDe(w);
  std::lock_guard<std::mutex> g(mu_);
  auto it = dernieresFois_.find(cle);
  // A refused attempt does not touch the stored time, so repeated events cannot prolong the
  // cooldown.
  if (it != dernieresFois_.end() && t - it->second < attenteMs) return false;
  dernieresFois_[cle] = t;
  return true;
}

bool Moteur::marquerLive(const std::string& cle) {
  // Lu avant `mu_` : le verrou du store des lives n'est jamais pris sous le nôtre.
  const std::string live = liveActuel();
  std::lock_guard<std::mutex> g(mu_);
  // Storing the live id instead of a flag reopens the key without any clearing: it passes in live
  // A, is refused again in A, then passes in B.
  auto [it, neuf] = marquesLive_.try_emplace(cle, live);
  if (neuf) return true;
  if (it->second == live) return false;
  it->second = live;
  return true;
}

std::string Moteur::liveActuel() const {
  std::string id = lives_.idEnCours();
  // Time spent outside a live shares one name and so behaves like a live of its own: a
  // once-per-live rule runs once there until a mark from a real live replaces it.
  return id.empty() ? "hors-live" : id;
}

void Moteur::noter(EntreeReaction entree) {
  entree["ts"] = maintenant();
  {
    std::lock_guard<std::mutex> g(mu_);
    entrees_.push_back(entree);
    while (entrees_.size() > tailleJournal) entrees_.pop_front();
  }
  // Sent after `mu_` is released, so the hub is never called under the engine's lock.
  hub_.versApp("reaction", entree);
}

Json Moteur::journalReactions() const {
  std::lock_guard<std::mutex> g(mu_);
  Json l = Json::array();
  for (const EntreeReaction& e : entrees_) l.push_back(e);
  return l;
}

bool chatCorrespond(const Declencheur& d, std::string_view message) {
  const std::string cle = sansAccents(rogner(message));
  const std::string mode = texte(d, "mode");
  // Without a mode, or with "tous", every message matches, even an empty one.
  if (mode.empty() || mode == "tous") return true;
  // One matching word is enough. Message and words go through the same folding, so accents do not
  // prevent a match; an empty list matches nothing.
  for (const std::string& mot : mots(texte(d, "texte"), ',')) {
    if (mode == "exact" && cle == mot) return true;
    if (mode == "commence" && cle.starts_with(mot)) return true;
    if (mode == "contient" && cle.find(mot) != std::string::npos) return true;
    if (mode == "mot" && morceauEgal(cle, mot)) return true;
  }
  return false;
}

bool dansHoraire(std::string_view de, std::string_view a) {
  const std::optional<int> b1 = borneMinutes(de), b2 = borneMinutes(a);
  if (!b1 || !b2) return true;  // borne mal formée : aucune restriction
  const int debut = *b1, fin = *b2;
  std::tm t = heureLocale(maintenant());
  const int m = t.tm_hour * 60 + t.tm_min;
  // The window crosses midnight. For 22:00 to 02:00 (1320 and 120), 23:30 passes as 1410 >= 1320
  // and 01:00 as 60 < 120, while 02:00 itself is outside.
  if (fin < debut) return m >= debut || m < fin;
  // The end is exclusive, so two equal bounds give an empty window that never passes.
  return debut <= m && m < fin;
}

}  // namespace kyv
