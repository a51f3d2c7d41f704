/*
 * Turns the value of gifts into damage on a structure kept in each overlay's state, and ranks the
 * viewers who strike it. casseSurEvt sends each gift to frapperCasse for the matching overlays
 * under the store's write lock, then tells the hub once the lock is released; commandeCasse
 * reaches the same functions by operation name. Counters live in the `valeurs` map, where a
 * missing entry reads as zero, so a fresh overlay needs no setup. Once damage reaches the
 * resistance, casserStructure records the break, clears the ranking and either ends the game or
 * draws a new resistance.
 */
#include "overlays/casse.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/accesseurs.h"
#include "core/bornes.h"
#include "core/format.h"
#include "core/horloge.h"
#include "overlays/commandes.h"

namespace kyv {

namespace {

constexpr size_t capFrappeurs = 60;
constexpr size_t maxCasses = 20;

// Un JSON écrit un double non fini en null : les dégâts restent finis.
double fini(double x) {
  // NaN has to go first: its comparisons are all false, so clamp would hand it back unchanged.
  if (std::isnan(x)) return 0;
  constexpr double max = std::numeric_limits<double>::max();
  return std::clamp(x, -max, max);
}

// Looks up with find so that reading a missing counter does not insert it.
double valeur(const EtatOverlay& e, const char* k) {
  auto it = e.valeurs.find(k);
  return it == e.valeurs.end() ? 0 : it->second;
}

// Le nom du lot : celui du cadeau, sinon `lot` en texte.
std::string nomLot(const Json& config) {
  std::string n = texte(config, "cadeauLot.name");
  if (!n.empty()) return n;
  const Json* lot = chemin(config, "lot");
  if (!lot || lot->is_null()) return {};
  if (lot->is_string()) return lot->get<std::string>();
  return lot->dump();
}

}  // namespace

// A `solidite` of 5000 with a prize worth 12000 gives 12000; a `solidite` of 0 with no prize gives
// 1.
double tirerSolidite(const Json* config) {
  double s = config ? nombreOuDefaut(*config, "solidite", 5000) : 5000;
  double p = config ? nombre(*config, "cadeauLot.coins") : 0;
  // Jamais moins que le prix du lot : la structure ne se casse pas à perte.
  double r = std::max(s, p);
  if (!(r >= 1)) return 1;                                 // NaN compris
  return std::min(r, std::numeric_limits<double>::max());  // un JSON n'écrit pas l'infini
}

// Compares the result rather than the raw settings: a prize going from 100 to 200 coins under a
// resistance of 5000 leaves the text unchanged.
std::string cleSolidite(const Json* config) {
  if (!config) return {};
  return reelSansExposant(tirerSolidite(config));
}

const Json& configJeu(const Overlay& o) {
  return o.complete.is_object() && !o.complete.empty() ? o.complete : o.config;
}

void ajouterDans(std::vector<Frappeur>& board, size_t cap, const Utilisateur* u, const std::string& equipe,
                 const std::string& champion, double x) {
  if (!u || !(x > 0)) return;
  const std::string& cle = u->id.empty() ? u->unique : u->id;
  if (cle.empty()) return;
  // Le dernier caractère d'abord : les ids d'un live partagent de longs débuts.
  auto meme = [&cle](const std::string& k) {
    // `cle` is not empty here, so equal sizes guarantee that back() has a character to read.
    return k.size() == cle.size() && k.back() == cle.back() && k == cle;
  };
  size_t i = 0;
  for (; i < board.size(); ++i) {
    const Frappeur& f = board[i];
    // Both fields are compared, so an event carrying only the unique name still finds an entry
    // stored with an id. A viewer seen in two teams holds two entries.
    if ((meme(f.user.id) || meme(f.user.unique)) && f.equipe == equipe) break;
  }
  if (i == board.size()) {
    // Classement plein et pas de quoi dépasser le dernier : l'entrée tomberait aussitôt.
    if (board.size() >= cap && (board.empty() || !(fini(x) > board.back().coups))) return;
    board.push_back(Frappeur{utilisateurMince(*u), 0, equipe, {}});
  }
  board[i].coups = fini(board[i].coups + x);
  if (!champion.empty()) board[i].champion = champion;
  // À égalité, qui y était le premier reste devant.
  while (i > 0 && board[i].coups > board[i - 1].coups) {
    // Only this entry changed and it only grew, so moving it up restores the order: with 50, 30,
    // 30, a last entry gaining 10 passes one neighbour and stops below 50.
    std::swap(board[i], board[i - 1]);
    --i;
  }
  if (board.size() > cap) board.resize(cap);
}

void casserStructure(Overlay& o, const Json& config, const Utilisateur* u) {
  EtatOverlay& e = o.etat;
  const double casses = fini(valeur(e, "casses") + 1);
  e.valeurs["casses"] = casses;
  Palier p;
  // Bounded before the cast, because converting a double outside the range of int is undefined.
  p.etape = static_cast<int>(std::clamp(std::trunc(casses), 0.0, 2147483647.0));
  p.nom = nomLot(config);
  p.quoi = "casse";
  if (u) p.user = utilisateurMince(*u);
  p.ts = maintenant();
  // Copies the five best strikers, which must happen before the ranking is cleared below.
  for (size_t i = 0; i < e.frappeurs.size() && i < 5; ++i) p.equipe.push_back(e.frappeurs[i].user);
  e.paliers.push_back(std::move(p));
  if (e.paliers.size() > maxCasses) e.paliers.erase(e.paliers.begin(), e.paliers.end() - maxCasses);
  // Excess damage is not carried over: 5300 on a resistance of 5000 restarts from 0.
  e.valeurs["degats"] = 0;
  e.valeurs["coups"] = 0;
  e.frappeurs.clear();
  // With "rester", the flag makes frapperCasse refuse strikes until a reset lowers it.
  if (texte(config, "apres") == "rester")
    e.valeurs["fini"] = 1;
  else
    e.valeurs["solidite"] = tirerSolidite(&config);
}

bool frapperCasse(Overlay& o, const Json& config, const Utilisateur* u, double x) {
  EtatOverlay& e = o.etat;
  if (valeur(e, "fini") > 0 || !(x > 0)) return false;
  // Drawn at the first strike if absent; left at zero, the structure would break at once.
  if (!(valeur(e, "solidite") > 0)) e.valeurs["solidite"] = tirerSolidite(&config);
  e.valeurs["degats"] = fini(e.valeurs["degats"] + x);
  e.valeurs["coups"] = fini(e.valeurs["coups"] + 1);
  // Done before the break test so that the final striker is in the ranking copied into the break
  // record. Without a user, the damage still counts.
  ajouterDans(e.frappeurs, capFrappeurs, u, {}, {}, x);
  if (e.valeurs["degats"] >= e.valeurs["solidite"]) casserStructure(o, config, u);
  return true;
}

// Keeps the break count and the past breaks, which only "casse.zero" erases.
void remettreCasse(Overlay& o, const Json& config) {
  EtatOverlay& e = o.etat;
  e.valeurs["degats"] = 0;
  e.valeurs["coups"] = 0;
  e.valeurs["fini"] = 0;
  e.valeurs["solidite"] = tirerSolidite(&config);
  e.frappeurs.clear();
}

bool commandeCasse(Overlay& o, const Json& config, const std::string& op, const Utilisateur* u, double x) {
  if (op == "casse.zero") {
    remettreCasse(o, config);
    o.etat.valeurs["casses"] = 0;
    o.etat.paliers.clear();
  } else if (op == "casse.casser") {
    if (!(valeur(o.etat, "fini") > 0)) casserStructure(o, config, u);
  } else if (op == "casse.frapper") {
    frapperCasse(o, config, u, x);
  } else if (op == "casse.remettre") {
    remettreCasse(o, config);
  } else {
    return false;
  }
  return true;
}

void casseSurEvt(Magasin& magasin, Hub& hub, const Evt& e) {
  if (e.type != "gift" || !e.gift) return;
  // A missing or non-positive price or count is taken as 1, so 3 gifts priced 0 strike for 3.
  const double x = static_cast<double>(
      produitBorne(e.gift->coins > 0 ? e.gift->coins : 1, e.gift->count > 0 ? e.gift->count : 1));
  const Utilisateur* u = e.user ? &*e.user : nullptr;
  std::vector<std::string> changes;
  {
    std::unique_lock<std::shared_mutex> g(magasin.mu);
    const int64_t now = maintenant();
    for (Overlay& o : magasin.overlays) {
      if (o.type != "casse-structure") continue;
      if (!frapperCasse(o, configJeu(o), u, x)) continue;
      o.maj = now;
      changes.push_back(o.id);
    }
  }
  if (changes.empty()) return;
  magasin.marquer({"overlays"});
  // Rien n'est copié : la page qui prend la marque lit l'état du moment.
  for (const std::string& id : changes) hub.versOverlayEtat(id);
}

}  // namespace kyv
