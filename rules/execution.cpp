/*
 * Turns one triggering of a rule into timed runs of its reactions. executerRegle() gives each
 * entry an absolute moment, then hands it to a task of its own or, for actions towards the
 * outside, to an ordered File; a sound to be waited for plays on the spot. At its moment,
 * jouerReaction() splits the count with planExecutions() and passes each part to
 * executerReaction(), which finds the back end. mu_ and the single cv_ serve queues, sleepers and
 * the stop alike, so each wait rechecks its own condition.
 */
#include "rules/execution.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "core/accesseurs.h"
#include "core/bornes.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/tache.h"
#include "core/texte.h"
#include "rules/contexte.h"
#include "rules/hook.h"
#include "rules/modeles.h"

namespace kyv {

namespace {

// Counts the runs still waiting: the one in progress is already popped. When the File is full,
// mettreEnFile() blocks the trigger's thread.
constexpr size_t placesFile = 64;
constexpr int64_t appelsParLot = 500;  // cadeaux par appel d'un crochet de jeu

// Actions vers le monde extérieur : dans l'ordre écrit, une à la fois.
bool exterieur(const std::string& type) {
  static const std::set<std::string> types = {"qvn", "rcon", "webhook", "clavier", "programme"};
  return types.count(type) > 0;
}

bool typeConnu(const std::string& type) {
  static const std::set<std::string> types = {"son",     "tts",     "qvn",      "obs",     "rcon",
                                              "regle",   "battle",  "points",   "overlay", "webhook",
                                              "attente", "clavier", "programme"};
  return types.count(type) > 0;
}

// La seule porte du runner vers le journal des réactions.
void noterReaction(ContexteRegles& ctx, Json entree) {
  ctx.moteur.noter(std::move(entree));
}

// "pseudo" is present only when the event has a user, "message" only after a failure.
Json entreeJournal(const Json& regle, const std::string& type, const Evt& e, const Issue& issue) {
  Json j = {{"regle", texte(regle, "nom")},
            {"regleId", texte(regle, "id")},
            {"type", type},
            {"ok", !issue},
            {"test", e.test}};
  if (e.user) j["pseudo"] = e.user->nick;
  if (issue) j["message"] = *issue;
  return j;
}

// Chaînage : la règle part dans une tâche à elle, avec le même événement et
// le compte 1 ; déclencheur, conditions et attente ne sont pas regardés.
Issue lancerAutreRegle(ContexteRegles& ctx, const Json& reaction, const Evt& e, int profondeur) {
  auto trouvee = ctx.magasin.regle(texte(reaction, "regle"));
  if (!trouvee) return std::string("la règle à lancer n'existe plus");
  // The first trigger has depth 0, so a rule that launches itself runs at depths 0 to 8, and the
  // launch asked for at depth 8 is refused.
  if (profondeur >= profondeurMaxChaine)
    return formater("chaîne de règles trop longue : %d niveaux au plus", profondeurMaxChaine);
  ctx.executeur.lancer(std::move(trouvee->first), e, 1, profondeur + 1);
  return std::nullopt;
}

Issue ajouterPoints(ContexteRegles& ctx, const Json& reaction, const Evt& e, int64_t fois) {
  if (!e.user || e.user->id.empty()) return std::string("pas de spectateur");
  int64_t points = produitBorne(fois, entier(reaction, "valeur"));
  if (!ctx.spectateurs.ajuster(e.user->id, points, std::nullopt)) return std::string("spectateur inconnu");
  ctx.marquerDonnees();
  return std::nullopt;
}

}  // namespace

// 1.5 gives 1500, and a negative value stays negative, which "attente" uses. NaN is handled first
// because clamp would let it through, and the clamp precedes llround, whose result is unspecified
// out of range.
int64_t msDe(double secondes) {
  double ms = secondes * 1000;
  if (std::isnan(ms)) return 0;
  constexpr double borne = 1e15;  // plus de 30 000 ans
  return std::llround(std::clamp(ms, -borne, borne));
}

// Sous Executeur::mu_.
class Executeur::File {
 public:
  std::deque<std::function<void()>> runs;
  bool fermee = false;
  // Set with the first run and left set, so that a File gets a single worker.
  bool ouvrier = false;
};

Executeur::Executeur(ContexteRegles& c) : ctx(c) {}

// The detached threads use this object, so destruction waits for them. Neither this nor arreter()
// may run inside a tracked task, which would wait for its own end.
Executeur::~Executeur() {
  arreter();
}

void Executeur::brancher(const std::string& type, BackEnd backEnd) {
  std::lock_guard<std::mutex> g(mu_);
  backEnds_[type] = std::move(backEnd);
}

// Hands out a copy, so the back end runs without mu_ and brancher() can replace it meanwhile.
BackEnd Executeur::backEnd(const std::string& type) const {
  std::lock_guard<std::mutex> g(mu_);
  auto it = backEnds_.find(type);
  return it == backEnds_.end() ? BackEnd() : it->second;
}

void Executeur::lancer(Json regle, Evt e, int64_t compte, int profondeur) {
  tache([this, r = std::move(regle), e = std::move(e), compte, profondeur] {
    executerRegle(ctx, r, e, compte, profondeur);
  });
}

// After the stop, f is dropped without a word. The count goes up before the thread exists, so
// arreter() cannot miss a task that is just starting.
void Executeur::tache(std::function<void()> f) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (arret_) return;
    ++actives_;
  }
  try {
    std::thread([this, f = std::move(f)]() mutable {
      {
        auto travail = std::move(f);  // détruit avant finTache : plus rien ne touche l'exécuteur après
        try {
          travail();
        } catch (const std::exception& ex) {
          journal("réaction : %s", ex.what());
        } catch (...) {
          journal("réaction : erreur inconnue");
        }
      }
      finTache();
    }).detach();
  } catch (const std::system_error& ex) {
    journal("réaction : tâche impossible : %s", ex.what());
    // No thread will do it here; without this call actives_ would never return to zero and
    // arreter() would hang.
    finTache();
  }
}

void Executeur::finTache() {
  // Notifying with mu_ held keeps arreter() from waking up before notify_all is done with cv_.
  std::lock_guard<std::mutex> g(mu_);
  --actives_;
  cv_.notify_all();
}

// Registers the wait in endormis_ for its whole duration, so that repos() can judge it from
// another thread by calling `dure` itself under mu_.
void Executeur::attendre(std::unique_lock<std::mutex>& verrou, int64_t echeance, std::function<bool()> dure) {
  int place;  // adresse propre à cette attente
  endormis_[&place] = Endormi{echeance, dure};
  if (echeance == Tache::jamais)
    cv_.wait(verrou, [&] { return !dure(); });
  else
    horloge().attendreJusqua(verrou, cv_, echeance, [&] { return !dure(); });
  endormis_.erase(&place);
}

// A moment already past returns at once. The stop wins over the deadline: false even if the
// deadline has been reached.
bool Executeur::dormirJusqua(int64_t echeanceMs) {
  std::unique_lock<std::mutex> l(mu_);
  if (!arret_ && horloge().maintenant() < echeanceMs) attendre(l, echeanceMs, [this] { return !arret_; });
  return !arret_;
}

bool Executeur::arretDemande() const {
  std::lock_guard<std::mutex> l(mu_);
  return arret_;
}

// A reaction already running is not interrupted but waited for. The flag is never lowered, so the
// executor cannot be used again.
void Executeur::arreter() {
  std::unique_lock<std::mutex> l(mu_);
  arret_ = true;
  cv_.notify_all();
  cv_.wait(l, [this] { return actives_ == 0; });
}

Executeur::Repos Executeur::repos() const {
  std::lock_guard<std::mutex> g(mu_);
  Repos r;
  r.actives = actives_;
  r.prochaine = Tache::jamais;
  int64_t t = horloge().maintenant();
  int dorment = 0;
  for (const auto& [cle, en] : endormis_) {
    // A sleeper whose condition has ended or whose deadline has come is about to run, even if its
    // thread has not woken yet, so it does not count as asleep.
    if (!en.dure() || (en.echeance != Tache::jamais && t >= en.echeance)) continue;
    ++dorment;
    if (en.echeance != Tache::jamais) r.prochaine = std::min(r.prochaine, en.echeance);
  }
  r.calme = dorment == actives_;
  return r;
}

std::shared_ptr<Executeur::File> Executeur::nouvelleFile() {
  return std::make_shared<File>();
}

// Blocks while the File is full; once the stop is requested, the run is dropped.
void Executeur::mettreEnFile(const std::shared_ptr<File>& file, std::function<void()> run) {
  std::unique_lock<std::mutex> l(mu_);
  auto pleine = [&] { return file->runs.size() >= placesFile && !arret_; };
  if (pleine()) attendre(l, Tache::jamais, pleine);
  if (arret_) return;
  file->runs.push_back(std::move(run));
  if (file->ouvrier) {
    cv_.notify_all();
    return;
  }
  // Set before unlocking, so a second caller cannot start another worker. The unlock is needed
  // because tache() takes mu_ too.
  file->ouvrier = true;
  l.unlock();
  tache([this, file] { ouvrier(file); });
}

// Discards nothing: the worker finishes the waiting runs, then leaves.
void Executeur::fermerFile(const std::shared_ptr<File>& file) {
  std::lock_guard<std::mutex> g(mu_);
  file->fermee = true;
  cv_.notify_all();
}

void Executeur::ouvrier(const std::shared_ptr<File>& file) {
  std::unique_lock<std::mutex> l(mu_);
  auto vide = [&] { return file->runs.empty() && !file->fermee && !arret_; };
  while (true) {
    if (vide()) attendre(l, Tache::jamais, vide);
    // Without a stop, an empty queue here means that the File is closed.
    if (arret_ || file->runs.empty()) break;
    auto run = std::move(file->runs.front());
    file->runs.pop_front();
    cv_.notify_all();  // une place s'est libérée
    l.unlock();
    try {
      run();
    } catch (const std::exception& ex) {
      journal("réaction : %s", ex.what());
    }
    // Frees what the run captured while mu_ is still released.
    run = nullptr;
    l.lock();
  }
  // À l'arrêt, ce qui attend encore est abandonné.
  auto restes = std::move(file->runs);
  // Unlocked by hand so that `restes` is destroyed without mu_; left to scope exit, it would go
  // before the lock.
  l.unlock();
}

void executerRegle(ContexteRegles& ctx, const Json& regle, const Evt& e, int64_t compte, int profondeur) {
  const Json* reactions = chemin(regle, "reactions");
  if (!reactions || !reactions->is_array()) return;
  Executeur& ex = ctx.executeur;
  // The runs outlive this call, so they share these copies rather than refer to the arguments.
  auto r = std::make_shared<const Json>(regle);
  auto evt = std::make_shared<const Evt>(e);
  int64_t depart = maintenant();
  int64_t decalage = 0;  // les délais s'additionnent le long de la liste
  std::shared_ptr<Executeur::File> file;
  for (const Json& reaction : *reactions) {
    if (!reaction.is_object() || vrai(reaction, "desactive")) continue;
    double delai = nombre(reaction, "delai");
    // With a delay of 2 s, an "attente" of 3 s and then a delay of 1 s, the offsets are 2000, 5000
    // and 6000 ms. A disabled entry adds nothing.
    if (delai > 0) decalage = sommeBornee(decalage, msDe(delai));
    std::string type = texte(reaction, "type");
    if (type == "attente") {
      decalage = sommeBornee(decalage, msDe(nombre(reaction, "secondes")));  // négatif : la suite avance
      continue;
    }
    // Being absolute, the moment does not shift when mettreEnFile() blocks the loop; a run reached
    // late simply starts at once.
    int64_t moment = sommeBornee(depart, decalage);
    if (type == "son" && vrai(reaction, "attendre")) {
      // Le son se joue ici : tout ce qui suit compte depuis sa fin.
      if (!ex.dormirJusqua(moment)) return;
      jouerReaction(ctx, *r, reaction, *evt, compte, profondeur);
      // Order holds within one File: outside actions after the sound go to a new one, with its own
      // worker.
      if (file) ex.fermerFile(file);
      file.reset();
      depart = maintenant();
      decalage = 0;
      continue;
    }
    auto run = [&ctx, r, evt, reaction, compte, profondeur, moment] {
      if (ctx.executeur.dormirJusqua(moment)) jouerReaction(ctx, *r, reaction, *evt, compte, profondeur);
    };
    if (exterieur(type)) {
      if (!file) file = ex.nouvelleFile();
      ex.mettreEnFile(file, std::move(run));
    } else {
      ex.tache(std::move(run));
    }
  }
  if (file) ex.fermerFile(file);
}

// "fois" repeats n times and "une" runs once; with another value, "rcon", "clavier" and "webhook"
// repeat while other types run once. A single execution carries the whole count in `fois`.
Executions planExecutions(const std::string& type, const std::string& repetition, int64_t compte,
                          bool regroupable, double maxRepetitions) {
  Executions p;
  const int64_t n = std::max<int64_t>(compte, 1);
  int64_t r = 1;
  if (repetition == "fois")
    r = n;
  else if (repetition != "une" && (type == "rcon" || type == "clavier" || type == "webhook"))
    r = n;
  if (r == 1) {
    p.fois = n;
    return p;
  }
  // 1201 gifts give 3 calls of 401, 400 and 400.
  if (type == "webhook" && repetition.empty() && regroupable) {
    // Un crochet de jeu reçoit un appel par 500 cadeaux.
    p.nombre = n / appelsParLot + (n % appelsParLot != 0);
    p.fois = n / p.nombre;
    p.plus = n % p.nombre;
    p.regroupees = true;
    return p;
  }
  int64_t c = 30;
  // Below 1, the limit stays at 30. With 100 repetitions, that makes 30 executions: 10 of 4 and 20
  // of 3. Huge values are caught before the cast, which would otherwise be undefined.
  if (maxRepetitions >= 1)
    c = maxRepetitions >= 1e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(maxRepetitions);
  if (r > c) {
    // Les exécutions se partagent le compte : les multiplicités font toujours r.
    p.nombre = c;
    p.fois = r / c;
    p.plus = r % c;
  } else {
    p.nombre = r;
  }
  return p;
}

void jouerReaction(ContexteRegles& ctx, const Json& regle, const Json& reaction, const Evt& e, int64_t compte,
                   int profondeur) {
  std::string type = texte(reaction, "type");
  std::string repetition = texte(reaction, "repetition");
  bool regroupable =
      type == "webhook" && repetition.empty() && compte > 1 && webhookRegroupable(ctx, reaction, e);
  Executions plan = planExecutions(type, repetition, compte, regroupable,
                                   ctx.magasin.reglageNombre("regles.maxRepetitions"));
  double intervalle = std::trunc(nombre(reaction, "intervalle"));
  int64_t pause = type == "clavier" ? 120 : 60;
  // An interval under 1 ms truncates to 0 and keeps the default pause.
  if (intervalle > 0) pause = static_cast<int64_t>(std::min(intervalle, 1e15));
  for (int64_t i = 0; i < plan.nombre; ++i) {
    // The pause counts from the end of the previous execution, so a slow back end spaces the
    // repetitions further apart.
    if (i > 0 && !plan.regroupees && !ctx.executeur.dormirJusqua(maintenant() + pause)) return;
    Issue issue = executerReaction(ctx, reaction, e, plan.foisDe(i), profondeur);
    // Une répétition réussie n'écrit qu'une entrée ; un échec écrit la sienne et arrête.
    if (i == 0 || issue) noterReaction(ctx, entreeJournal(regle, type, e, issue));
    if (issue) {
      journal("règle « %s » : %s → %v", texte(regle, "nom"), type, *issue);
      return;
    }
  }
}

Issue executerReaction(ContexteRegles& ctx, const Json& reaction, const Evt& e, int64_t fois,
                       int profondeur) {
  std::string type = texte(reaction, "type");
  // "regle" and "points" are settled before the lookup, so a back end registered under those names
  // is never called.
  if (type == "regle") return lancerAutreRegle(ctx, reaction, e, profondeur);
  if (type == "points") return ajouterPoints(ctx, reaction, e, fois);
  if (type == "attente") return std::nullopt;  // consommée par le déclenchement
  if (BackEnd b = ctx.executeur.backEnd(type)) {
    try {
      // An exception becomes an ordinary failure, which reaches the reaction journal and stops the
      // repetitions.
      return b(reaction, e, fois);
    } catch (const std::exception& ex) {
      return std::string(ex.what());
    }
  }
  if (!typeConnu(type)) return std::string("réaction inconnue");
  // Jamais perdue en silence : le journal dit ce qui manque.
  return "réaction « " + type + " » pas encore prise en charge par cette version";
}

// Requires a gift event, a blank body, POST, PUT or no method, and an address that names a local
// game once filled in.
bool webhookRegroupable(ContexteRegles& ctx, const Json& reaction, const Evt& e) {
  if (e.type != "gift" || !e.gift) return false;
  if (!rogner(texte(reaction, "corps")).empty()) return false;
  std::string methode = majuscules(texte(reaction, "methode"));
  if (!methode.empty() && methode != "POST" && methode != "PUT") return false;
  return !jeuDuHook(remplirURL(ctx, texte(reaction, "url"), &e, 1)).empty();
}

}  // namespace kyv
