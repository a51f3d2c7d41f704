/*
 * Runs a battle between teams of viewers, through the states "attente", "en-cours" and "fini".
 * Chat messages and gifts bring viewers into teams, gifts and likes add points, and a timer or a
 * command ends the battle and names the winner. Teams, members and scores are guarded by mu_; the
 * settings are read from the store before mu_ is taken. Calls to marquerDonnees and traiter are
 * made with mu_ released, so a handler that comes back to this class can lock it.
 */
#include "overlays/battle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <shared_mutex>

#include "core/accesseurs.h"
#include "core/bornes.h"
#include "core/horloge.h"
#include "core/overlay.h"
#include "core/texte.h"

namespace kyv {

namespace {

// Un double coupé vers zéro, borné à l'int64 ; NaN : 0.
int64_t tronque(double x) {
  if (std::isnan(x)) return 0;
  // As a double this constant rounds to 2^63, one more than the largest int64. The comparison must
  // include equality, because converting 2^63 would be undefined.
  if (x >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::trunc(x));
}

// `m` commence par `k` suivi d'un blanc.
bool commencePar(const std::string& m, const std::string& k) {
  // m must be strictly longer than k, so there is a character to read after it. With the keyword
  // "bleu", "bleu go" matches and "bleus" doesn't.
  if (m.size() <= k.size() || m.compare(0, k.size(), k) != 0) return false;
  size_t i = k.size();
  return estBlanc(lirePointCode(m, i));
}

// Le message rejoint l'équipe du mot-clé : le mot seul, le mot suivi d'un
// blanc, ou la commande « !mot » (seule ou suivie d'un blanc).
bool motCleDit(const std::string& m, const std::string& k) {
  if (m == k || commencePar(m, k)) return true;
  const std::string commande = "!" + k;
  return m == commande || commencePar(m, commande);
}

// Key of membres_, users_ and contrib_. It may be empty when both fields are, and surEvt then
// ignores the event.
std::string cleSpectateur(const Utilisateur& u) {
  return u.id.empty() ? u.unique : u.id;
}

}  // namespace

// The end task is created without a due time; lancer gives it one.
Battle::Battle(Liens liens)
    : liens_(std::move(liens)),
      fin_(
          "battle", [this] { passeFin(); }, Tache::jamais, 0) {}

// Gives a full copy of the battle settings, or an empty object when they are missing or malformed,
// so callers need no test.
Json Battle::reglages() const {
  auto r = liens_.magasin.reglage("battle");
  return r && r->is_object() ? std::move(*r) : Json::object();
}

// Serves surEvt, which runs for each event: it copies three simple values and takes the teams,
// which are heavier, just when asked.
Json Battle::reglagesLegers(bool avecEquipes) const {
  Json r = Json::object();
  std::shared_lock g(liens_.magasin.mu);
  const Json* b = chemin(liens_.magasin.reglages, "battle");
  if (!b || !b->is_object()) return r;
  for (const char* k : {"rejoindreParChat", "rejoindreParCadeau", "pointsParLike"})
    if (auto it = b->find(k); it != b->end() && it->is_primitive()) r[k] = *it;
  if (avecEquipes)
    if (auto it = b->find("equipes"); it != b->end()) r["equipes"] = copieProfonde(*it);
  return r;
}

// Builds new team objects, so the points and member counts held by the old ones are lost, and
// pointers obtained from equipe() are no longer valid. Call with mu_ held.
void Battle::chargerEquipes(const Json& reglages) {
  equipes_.clear();
  // Set before the list is looked at: settings without teams count as loaded too.
  charge_ = true;
  const Json* liste = chemin(reglages, "equipes");
  if (!liste) return;
  pourChaqueObjet(*liste, "équipe de la battle", [this](const Json& j) {
    EquipeBattle eq;
    eq.id = texte(j, "id");
    eq.nom = texte(j, "nom");
    eq.couleur = texte(j, "couleur");
    eq.image = texte(j, "image");
    eq.motCle = texte(j, "motCle");
    if (const Json* c = chemin(j, "cadeaux"); c && c->is_array()) eq.cadeaux = *c;
    equipes_.push_back(std::move(eq));
  });
}

void Battle::chargerSiBesoin(const Json& reglages) {
  if (!charge_) chargerEquipes(reglages);
}

// The pointer leads into equipes_ and holds until the teams are next loaded; callers keep mu_
// while using it.
EquipeBattle* Battle::equipe(const std::string& id) {
  for (EquipeBattle& eq : equipes_)
    if (eq.id == id) return &eq;
  return nullptr;
}

// Doesn't check for an earlier membership: callers do it first, otherwise a viewer would be
// counted in two teams.
void Battle::rejoindre(const Utilisateur& u, const std::string& cle, EquipeBattle& eq) {
  membres_[cle] = eq.id;
  users_[cle] = u;
  eq.membres++;
}

// An end of 0 means no expiry. With a factor of 3 ending at 10000, the result is 3 at 9999 and 1
// at 10000. A factor of 0 or less counts as 1.
double Battle::multiActuel(int64_t now) const {
  if (multiFin_ > 0 && now >= multiFin_) return 1;
  return multi_ > 0 ? multi_ : 1;
}

// Not const, because a first display may have to load the teams.
Json Battle::publique() {
  Json r = reglages();
  std::lock_guard g(mu_);
  chargerSiBesoin(r);
  const int64_t now = maintenant();
  Json equipes = Json::array();
  for (const EquipeBattle& eq : equipes_)
    equipes.push_back(Json{{"id", eq.id},
                           {"nom", eq.nom},
                           {"couleur", eq.couleur},
                           {"image", eq.image},
                           {"motCle", eq.motCle},
                           {"points", eq.points},
                           {"membres", eq.membres}});
  // Le plus gros apport au-dessus de 0 ; à égalité, le premier arrivé à ce total.
  const std::string* mvp = nullptr;
  // Holds the points, then the order number of the last gift. If A reached 50 at number 3 and B at
  // number 7, A stays ahead.
  std::pair<int64_t, uint64_t> meilleur{0, 0};
  for (const auto& [cle, c] : contrib_) {
    if (c.first <= 0) continue;
    if (!mvp || c.first > meilleur.first || (c.first == meilleur.first && c.second < meilleur.second)) {
      mvp = &cle;
      meilleur = c;
    }
  }
  Json vueMvp = nullptr;
  if (mvp)
    if (auto u = users_.find(*mvp); u != users_.end()) vueMvp = Json(u->second);
  return Json{{"etat", etat_},
              {"fin", finMs_},
              {"multiplicateur", multiFin_ > 0 && now >= multiFin_ ? 1.0 : multi_},
              {"multiFin", multiFin_},
              {"equipes", std::move(equipes)},
              {"mvp", std::move(vueMvp)},
              {"gagnant", gagnant_}};
}

// Returns to waiting with fresh teams. The end task isn't cancelled: passeFin does nothing unless
// a battle is running. ordre_ goes on counting, since just the relative order matters.
void Battle::remettre() {
  Json r = reglages();
  {
    std::lock_guard g(mu_);
    chargerEquipes(r);
    etat_ = "attente";
    finMs_ = 0;
    gagnant_.clear();
    multi_ = 1;
    multiFin_ = 0;
    membres_.clear();
    contrib_.clear();
    users_.clear();
  }
  if (liens_.marquerDonnees) liens_.marquerDonnees();
}

void Battle::lancer(double secondes) {
  // The negated test also catches NaN. The duration is the one given, else the "duree" setting,
  // else 180 seconds.
  if (!(secondes > 0)) secondes = nombre(reglages(), "duree");
  if (!(secondes > 0)) secondes = 180;
  {
    std::unique_lock g(mu_);
    // A finished battle, or teams not yet loaded, call for a full reset. Otherwise points and
    // members are kept, so launching during a battle just moves its end.
    if (etat_ == "fini" || !charge_) {
      // remettre takes mu_ itself, so it must be released first.
      g.unlock();
      remettre();
      g.lock();
    }
    etat_ = "en-cours";
    const int64_t now = maintenant();
    // Times are in milliseconds: 90 seconds launched at 1000000 end at 1090000. The sum saturates
    // for a huge duration.
    finMs_ = sommeBornee(now, tronque(secondes * 1000));
    // La fin précédente ne compte plus : la tâche attend la nouvelle.
    fin_.programmer(finMs_ - now);
  }
  if (liens_.marquerDonnees) liens_.marquerDonnees();
  Evt e;
  e.type = "battle";
  e.battle = Json{{"etat", "debut"}, {"source", "kyv"}};
  if (liens_.traiter) liens_.traiter(e);
}

// Call with mu_ held. Gives a result just for a running battle, so when the timer and a command
// both try to end it, one end event is sent.
std::optional<Json> Battle::terminerSousVerrou() {
  if (etat_ != "en-cours") return std::nullopt;
  etat_ = "fini";
  std::vector<const EquipeBattle*> tri;
  for (const EquipeBattle& eq : equipes_) tri.push_back(&eq);
  // Sorts pointers, so equipes_ and the event keep the order of the settings.
  std::stable_sort(tri.begin(), tri.end(),
                   [](const EquipeBattle* a, const EquipeBattle* b) { return a->points > b->points; });
  // Only the top two matter: 40, 40, 10 is a tie, while 40, 25, 25 is won by the first. No team at
  // all also counts as a tie.
  if (tri.empty() || (tri.size() >= 2 && tri[1]->points == tri[0]->points))
    gagnant_ = "egalite";
  else
    gagnant_ = tri[0]->id;
  Json equipes = Json::array();
  for (const EquipeBattle& eq : equipes_)
    equipes.push_back(
        Json{{"id", eq.id}, {"nom", eq.nom}, {"points", eq.points}, {"gagnant", eq.id == gagnant_}});
  return Json{{"etat", "fin"}, {"source", "kyv"}, {"equipes", std::move(equipes)}, {"gagnant", gagnant_}};
}

void Battle::terminer() {
  std::optional<Json> fin;
  {
    std::lock_guard g(mu_);
    fin = terminerSousVerrou();
  }
  if (!fin) return;
  if (liens_.marquerDonnees) liens_.marquerDonnees();
  Evt e;
  e.type = "battle";
  e.battle = std::move(*fin);
  if (liens_.traiter) liens_.traiter(e);
}

// Called by the timer. mu_ is released before terminer, which takes it again and checks the state
// once more.
void Battle::passeFin() {
  {
    std::lock_guard g(mu_);
    if (etat_ != "en-cours") return;
    const int64_t now = maintenant();
    // Une passe en avance (réveil) attend la vraie fin.
    if (now < finMs_) return fin_.programmer(finMs_ - now);
  }
  terminer();
}

void Battle::arreter() {
  // The timer is disarmed even if no battle is running; terminer then does nothing.
  fin_.programmer(Tache::jamais);
  terminer();
}

// NaN becomes 1, and a duration of 0 or less leaves the factor in force with no expiry.
void Battle::multiplicateur(double facteur, double secondes) {
  {
    std::lock_guard g(mu_);
    multi_ = std::isnan(facteur) ? 1 : facteur;
    multiFin_ = secondes > 0 ? sommeBornee(maintenant(), tronque(secondes * 1000)) : 0;
  }
  if (liens_.marquerDonnees) liens_.marquerDonnees();
}

void Battle::surEvt(const Evt& e) {
  if (!e.user || (e.type != "chat" && e.type != "gift" && e.type != "like")) return;
  const std::string cle = cleSpectateur(*e.user);
  if (cle.empty()) return;
  bool charge;
  {
    std::lock_guard g(mu_);
    // A first short lock tells whether the teams must be copied from the settings. Once loaded
    // they stay so, which makes the answer good after the lock is released.
    charge = charge_;
  }
  const Json r = reglagesLegers(!charge);
  bool change = false;
  {
    std::lock_guard g(mu_);
    // Chat may bring members in while waiting; gifts and likes need a running battle.
    if (etat_ != "en-cours" && etat_ != "attente") return;
    chargerSiBesoin(r);
    if (e.type == "chat") {
      if (!vraiOuDefaut(r, "rejoindreParChat", true)) return;
      // Message and keyword go through the same trimming and accent removal, so "Étoile" can match
      // "Etoile".
      const std::string m = sansAccents(rogner(e.comment));
      for (EquipeBattle& eq : equipes_) {
        const std::string k = sansAccents(rogner(eq.motCle));
        // A team without a keyword can't be joined by chat.
        if (k.empty() || !motCleDit(m, k)) continue;
        // La première équipe choisie reste la sienne.
        if (!membres_.count(cle)) rejoindre(*e.user, cle, eq);
        change = true;
        break;
      }
    } else if (e.type == "gift") {
      if (etat_ != "en-cours") return;
      const int64_t v = e.gift ? produitBorne(e.gift->coins, e.gift->count) : 0;
      const double f = multiActuel(maintenant());
      EquipeBattle* eq = nullptr;
      if (vraiOuDefaut(r, "rejoindreParCadeau", true) && e.gift) {
        // La dernière équipe, dans l'ordre des réglages, qui liste ce cadeau.
        for (EquipeBattle& candidate : equipes_)
          for (const Json& c : candidate.cadeaux)
            if (cadeauCorrespond(liens_.catalogue, c, *e.gift)) {
              // Leaves the inner loop alone; the outer one goes on, so a later team listing the
              // same gift replaces this one.
              eq = &candidate;
              break;
            }
        if (eq && !membres_.count(cle)) rejoindre(*e.user, cle, *eq);
      }
      // A gift tied to a team gives it the points even when the viewer belongs to another.
      // Otherwise they go to the viewer's own team, if any.
      if (!eq)
        if (auto m = membres_.find(cle); m != membres_.end()) eq = equipe(m->second);
      if (eq) {
        // The multiplied value is cut toward zero: 3 coins at 1.5 give 4.
        const int64_t pts = tronque(f * static_cast<double>(v));
        eq->points = sommeBornee(eq->points, pts);
        auto& c = contrib_[cle];
        // Each gift takes a new order number, used by publique to settle ties. Likes don't enter
        // contrib_, so the best contributor is judged on gifts.
        c = {sommeBornee(c.first, pts), ++ordre_};
        users_[cle] = *e.user;
        change = true;
      }
    } else {
      const double parLike = nombre(r, "pointsParLike");
      if (etat_ != "en-cours" || !(parLike > 0) || !e.likes) return;
      auto m = membres_.find(cle);
      EquipeBattle* eq = m == membres_.end() ? nullptr : equipe(m->second);
      if (!eq) return;
      // Likes count for members, without the multiplier, and are cut event by event: 3 likes at
      // 0.5 give 1 point.
      eq->points = sommeBornee(eq->points, tronque(static_cast<double>(e.likes->count) * parLike));
      change = true;
    }
  }
  if (change && liens_.marquerDonnees) liens_.marquerDonnees();
}

std::optional<std::string> Battle::reaction(const Json& reaction, const Evt& e, int64_t fois) {
  const std::string action = texte(reaction, "action");
  if (action == "lancer") {
    lancer(nombre(reaction, "secondes"));
  } else if (action == "points") {
    const Json r = reglages();
    {
      std::lock_guard g(mu_);
      chargerSiBesoin(r);
      EquipeBattle* eq = equipe(texte(reaction, "equipe"));
      // Without a valid team named in the reaction, the points go to the team of the viewer who
      // caused it.
      if (!eq && e.user)
        if (auto m = membres_.find(cleSpectateur(*e.user)); m != membres_.end()) eq = equipe(m->second);
      // The value is multiplied by the number of repetitions: 3 times 20 adds 60, with saturation.
      if (eq) eq->points = sommeBornee(eq->points, produitBorne(fois, entier(reaction, "valeur")));
    }
    if (liens_.marquerDonnees) liens_.marquerDonnees();
  } else if (action == "arreter") {
    arreter();
  } else if (action == "remettre") {
    remettre();
  } else if (action == "multiplicateur") {
    // A missing factor means 2, and without a duration it has no expiry.
    multiplicateur(nombreOuDefaut(reaction, "valeur", 2), nombre(reaction, "secondes"));
  }
  return std::nullopt;
}

void Battle::reglagesChanges() {
  const Json r = reglages();
  {
    std::lock_guard g(mu_);
    // A running or finished battle keeps its teams, because reloading them would wipe their
    // points.
    if (etat_ != "attente") return;
    chargerEquipes(r);
    // Les adhésions restent : chaque équipe retrouve ses membres, et qui était
    // dans une équipe disparue peut en rejoindre une autre.
    for (auto it = membres_.begin(); it != membres_.end();) {
      if (EquipeBattle* eq = equipe(it->second)) {
        // The reloaded teams start with no members, so each one is counted again here.
        eq->membres++;
        ++it;
      } else {
        // erase returns the next element, which is why this branch doesn't advance the iterator.
        it = membres_.erase(it);
      }
    }
  }
  if (liens_.marquerDonnees) liens_.marquerDonnees();
}

}  // namespace kyv
