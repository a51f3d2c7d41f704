/*
 * Runs the rounds of the nexus game on counters kept in each overlay's state. A gift is matched to
 * a champion, its damage goes through the towers and then the nexus, and a destroyed nexus scores,
 * is recorded and resets the round. On an arena it also opens a pause, stored as an absolute time
 * under "reprise", which ends with the timer task or with the first attack after that time. The
 * store's lock may be held when the queue's lock is taken, never the reverse.
 */
#include "overlays/nexus.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <shared_mutex>

#include "core/accesseurs.h"
#include "core/bornes.h"
#include "core/horloge.h"
#include "overlays/casse.h"
#include "overlays/commandes.h"

namespace kyv {

namespace {

// `capManche` goes with the ranking cleared each round, `capFans` with the one kept for the whole
// match.
constexpr size_t capManche = 60;
constexpr size_t capFans = 120;
constexpr size_t maxPaliers = 30;
constexpr size_t maxJoueurs = 40;

// Keeps the counters finite: NaN becomes 0 and an infinity becomes the largest finite double.
double fini(double x) {
  if (std::isnan(x)) return 0;
  constexpr double max = std::numeric_limits<double>::max();
  return std::clamp(x, -max, max);
}

// Reads without creating the key; an absent counter counts as 0.
double valeur(const EtatOverlay& e, const std::string& k) {
  auto it = e.valeurs.find(k);
  return it == e.valeurs.end() ? 0 : it->second;
}

// "rouge" est le côté rouge ; tout autre texte, vide compris, le bleu.
std::string cote(const std::string& t) {
  return t == "rouge" ? "rouge" : "bleu";
}
std::string suffixe(const std::string& c) {
  return c == "rouge" ? "Rouge" : "Bleu";
}

bool arene(const Overlay& o) {
  return o.type == "nexus-arene";
}

// Clears one round only: scores, round number and fans stay. The tower keys are erased and start
// again from 0 at the next attack that uses towers.
void effacerManche(EtatOverlay& e) {
  for (const char* k : {"degatsBleu", "degatsRouge", "coupsBleu", "coupsRouge"}) e.valeurs[k] = 0;
  for (const char* k : {"tour1Bleu", "tour2Bleu", "tour1Rouge", "tour2Rouge"}) e.valeurs.erase(k);
  e.frappeurs.clear();
}

// Nouvelle manche, et nouveau match quand le précédent était fini.
void nouvelleManche(EtatOverlay& e) {
  // Removing "reprise" also disarms a reminder still queued for this pause: `passe` won't find its
  // time any more.
  e.valeurs.erase("reprise");
  if (valeur(e, "fini") > 0) {
    for (const char* k : {"scoreBleu", "scoreRouge", "manche", "fini"}) e.valeurs[k] = 0;
    e.fans.clear();
  }
  effacerManche(e);
}

// Clamped before the cast, since converting an out-of-range double to int is undefined: 3e9 gives
// 2147483647.
int entierEtape(double x) {
  return static_cast<int>(std::clamp(std::trunc(x), 0.0, 2147483647.0));
}

}  // namespace

double pvTourelle(const Overlay& o, const Json& config) {
  double t = nombreOuDefaut(config, "pvTourelle", arene(o) ? 500 : 0);
  return t > 0 ? fini(t) : 0;
}

// With the defaults, (10 + 5 + 0.4) * 1000 gives 15400 ms; the two floors make 5400 ms the
// shortest pause.
int64_t pauseNexus(const Overlay& o, const Json& config) {
  if (!arene(o)) return 0;
  double rebours = std::max(nombreOuDefaut(config, "compteRebours", 10), 3.0);
  double cinema = std::max(nombreOuDefaut(config, "cinemaDuree", 5), 2.0);
  // Un réglage absurde ne déborde pas.
  double ms = std::trunc((rebours + cinema + 0.4) * 1000);
  // Written as a negation so that NaN is caught along with values too large for the cast.
  if (!(ms < 9e18)) return std::numeric_limits<int64_t>::max() / 2;
  return static_cast<int64_t>(ms);
}

AttaqueNexus attaqueCadeau(const Catalogue& catalogue, const Json& config, const CadeauEvt& cadeau) {
  AttaqueNexus a;
  const Json* champions = chemin(config, "champions");
  if (!champions || !champions->is_array()) return a;
  for (const Json& ch : *champions) {
    if (!ch.is_object()) continue;
    const Json* c = chemin(ch, "cadeau");
    if (!c || !cadeauCorrespond(catalogue, *c, cadeau)) continue;
    a.cote = cote(texte(ch, "equipe"));
    a.champion = texte(ch, "champion");
    double d = nombre(ch, "degats");
    // Without a positive "degats", the gift's coins are used, or 1 if it has none. A gift of 5
    // coins sent 3 times then deals 15.
    if (!(d > 0)) d = static_cast<double>(cadeau.coins > 0 ? cadeau.coins : 1);
    a.degats = fini(d * static_cast<double>(cadeau.count > 0 ? cadeau.count : 1));
    return a;
  }
  return a;
}

// `texteCote` is the side that scores, not the one whose nexus falls: "degatsBleu" holds the
// damage dealt by blue, and reaching the limit adds to "scoreBleu".
void detruireNexus(Overlay& o, const Json& config, const std::string& texteCote, const std::string& champion,
                   const Utilisateur* u, const PrevoirReprise& prevoir) {
  EtatOverlay& e = o.etat;
  const std::string c = cote(texteCote);
  const std::string s = suffixe(c);
  double& score = e.valeurs["score" + s];
  score = fini(score + 1);
  double& manche = e.valeurs["manche"];
  manche = fini(manche + 1);
  const int64_t now = maintenant();

  Palier p;
  p.etape = entierEtape(manche);
  p.nom = c;
  p.img = champion;
  p.quoi = "nexus";
  if (u) p.user = utilisateurMince(*u);
  p.ts = now;
  // The record must be filled before `effacerManche`, which empties `frappeurs`. `equipe` takes
  // the first five of the scoring side, `joueurs` the first 40 of both sides.
  for (const Frappeur& f : e.frappeurs) {
    if (p.equipe.size() >= 5) break;
    if (f.equipe == c) p.equipe.push_back(f.user);
  }
  p.joueurs.assign(e.frappeurs.begin(), e.frappeurs.begin() + std::min(e.frappeurs.size(), maxJoueurs));
  e.paliers.push_back(std::move(p));
  if (e.paliers.size() > maxPaliers) e.paliers.erase(e.paliers.begin(), e.paliers.end() - maxPaliers);

  effacerManche(e);
  // Without a positive target the match never ends by score. With a target of 3, the third point
  // sets "fini", and the scores stay readable until the next new round.
  const double objectif = nombre(config, "objectif");
  if (objectif > 0 && e.valeurs["score" + s] >= objectif) e.valeurs["fini"] = 1;

  const int64_t d = pauseNexus(o, config);
  // Outside an arena the duration is 0 and the cleared round is open at once. `prevoir` is called
  // with `Magasin::mu` held, so it must not take that lock. If it is empty, the pause still ends
  // at the first attack after its time.
  if (d >= 1) {
    const int64_t r = sommeBornee(now, d);
    e.valeurs["reprise"] = static_cast<double>(r);
    if (prevoir) prevoir(o.id, r);
  }
}

bool attaquerNexus(Overlay& o, const Json& config, const std::string& texteCote, const std::string& champion,
                   const Utilisateur* u, double x, const PrevoirReprise& prevoir) {
  EtatOverlay& e = o.etat;
  // An attack during the pause is refused; one arriving after it starts the new round itself,
  // without waiting for the timer. A finished match restarts this way only on an arena: elsewhere
  // attacks are refused until a command resets it.
  const double reprise = valeur(e, "reprise");
  if (reprise > 0) {
    if (reprise > static_cast<double>(maintenant())) return false;  // en pause
    nouvelleManche(e);
  } else if (valeur(e, "fini") > 0 && arene(o)) {
    nouvelleManche(e);
  }
  if (valeur(e, "fini") > 0 || !(x > 0)) return false;

  const std::string c = cote(texteCote);
  const std::string s = suffixe(c);
  double f = x;
  // Each tower absorbs what it can and the rest passes on. With 500 points per tower and 450
  // already taken by the first, a hit of 600 puts 50 on it, 500 on the second and 50 on the nexus.
  if (const double t = pvTourelle(o, config); t > 0) {
    for (const char* n : {"tour1", "tour2"}) {
      double& tour = e.valeurs[n + s];
      // The counters hold damage taken, not life left, so a tower already past a lowered setting
      // gives a negative room and is skipped.
      const double place = t - tour;
      if (place > 0 && f > 0) {
        const double prise = std::min(f, place);
        tour = fini(tour + prise);
        f -= prise;
      }
    }
  }
  double& degats = e.valeurs["degats" + s];
  degats = fini(degats + f);
  double& coups = e.valeurs["coups" + s];
  coups = fini(coups + 1);
  // Les classements comptent tout le montant, tourelles comprises.
  ajouterDans(e.frappeurs, capManche, u, c, champion, x);
  ajouterDans(e.fans, capFans, u, c, champion, x);
  const double pv = std::max(nombreOuDefaut(config, "pv", 1000), 1.0);
  // A hit wholly absorbed by the towers can't destroy the nexus, even if "pv" was lowered under
  // the damage already done. Damage beyond the limit is lost with the reset.
  if (f > 0 && e.valeurs["degats" + s] >= pv) detruireNexus(o, config, c, champion, u, prevoir);
  return true;
}

// Returns true for a known operation even when it had no effect, such as an attack during a pause.
bool commandeNexus(Overlay& o, const Json& config, const std::string& op, const std::string& cle,
                   const Utilisateur* u, double x, const PrevoirReprise& prevoir) {
  EtatOverlay& e = o.etat;
  if (op == "nexus.zero") {
    e.valeurs.clear();
    e.paliers.clear();
    e.frappeurs.clear();
    e.fans.clear();
  } else if (op == "nexus.manche") {
    nouvelleManche(e);
  } else if (op == "nexus.attaquer") {
    attaquerNexus(o, config, cle, "", u, x, prevoir);
  } else if (op == "nexus.detruire") {
    // Ignored while "reprise" is present, even if its time has passed; unlike an attack, this
    // command doesn't start the new round.
    if (!(valeur(e, "fini") > 0) && !(valeur(e, "reprise") > 0))
      detruireNexus(o, config, cle, "", u, prevoir);
  } else {
    return false;
  }
  return true;
}

ReprisesNexus::ReprisesNexus(Magasin& magasin, Hub& hub)
    : magasin_(magasin),
      hub_(hub),
      tache_(
          "reprises-nexus", [this] { passe(); }, Tache::jamais, 0) {}

// Call with `mu_` held. One task serves the whole queue, so it is set to the earliest time; a time
// already past gives a delay of 0.
void ReprisesNexus::programmerSousVerrou() {
  int64_t prochaine = Tache::jamais;
  for (const auto& [id, r] : attentes_) prochaine = std::min(prochaine, r);
  if (prochaine == Tache::jamais) return tache_.programmer(Tache::jamais);
  const int64_t now = maintenant();
  tache_.programmer(prochaine > now ? prochaine - now : 0);
}

// An overlay may be queued more than once; `passe` sorts out the stale entries by comparing times.
void ReprisesNexus::prevoir(const std::string& id, int64_t r) {
  std::lock_guard g(mu_);
  attentes_.emplace_back(id, r);
  programmerSousVerrou();
}

// The pairs are copied under the shared lock and queued once it is released. The upper bound keeps
// the cast within int64 range.
void ReprisesNexus::armerEnregistrees() {
  std::vector<std::pair<std::string, int64_t>> a;
  {
    std::shared_lock g(magasin_.mu);
    for (const Overlay& o : magasin_.overlays) {
      if (!arene(o)) continue;
      const double r = valeur(o.etat, "reprise");
      if (r > 0 && r < 9e18) a.emplace_back(o.id, static_cast<int64_t>(r));
    }
  }
  for (auto& [id, r] : a) prevoir(id, r);
}

// The due entries are taken out under `mu_`, released before `magasin_.mu` is locked. A
// destruction takes the two in the opposite order, so nesting them here could deadlock.
void ReprisesNexus::passe() {
  std::vector<std::pair<std::string, int64_t>> dues;
  {
    std::lock_guard g(mu_);
    const int64_t now = maintenant();
    auto fin = std::stable_partition(attentes_.begin(), attentes_.end(),
                                     [now](const auto& a) { return a.second > now; });
    dues.assign(fin, attentes_.end());
    attentes_.erase(fin, attentes_.end());
    // Must follow the erase: due entries left in the queue would wake the task again at once.
    programmerSousVerrou();
  }
  if (dues.empty()) return;
  std::vector<std::string> changes;
  {
    std::unique_lock g(magasin_.mu);
    const int64_t now = maintenant();
    for (const auto& [id, r] : dues)
      for (Overlay& o : magasin_.overlays) {
        if (o.id != id) continue;
        // Une pause levée ou refaite depuis : ce rappel n'est plus le sien.
        auto it = o.etat.valeurs.find("reprise");
        if (it == o.etat.valeurs.end() || it->second != static_cast<double>(r)) break;
        nouvelleManche(o.etat);
        o.maj = now;
        changes.push_back(o.id);
        break;
      }
  }
  // Sent after the lock is released, and only for overlays whose pause really ended here.
  for (const std::string& id : changes) {
    magasin_.marquer({"overlays"});
    hub_.versOverlayEtat(id);
  }
}

void nexusSurEvt(Magasin& magasin, Hub& hub, const Catalogue& catalogue, const PrevoirReprise& prevoir,
                 const Evt& e) {
  if (e.type != "gift" || !e.gift) return;
  const Utilisateur* u = e.user ? &*e.user : nullptr;
  std::vector<std::string> changes;
  {
    std::unique_lock<std::shared_mutex> g(magasin.mu);
    const int64_t now = maintenant();
    for (Overlay& o : magasin.overlays) {
      if (o.type != "nexus-lol" && o.type != "nexus-arene") continue;
      const Json& config = configJeu(o);
      AttaqueNexus a = attaqueCadeau(catalogue, config, *e.gift);
      // An overlay with no matching champion, or one that refuses the attack, keeps its date and
      // isn't announced.
      if (a.cote.empty() || !attaquerNexus(o, config, a.cote, a.champion, u, a.degats, prevoir)) continue;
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
