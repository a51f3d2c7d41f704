// Exécuteur des réactions : une tâche par déclenchement de règle. Chaque
// déclenchement donne à chaque entrée son moment (délais, attentes, son à
// finir d'abord), garde les actions vers le monde extérieur dans leur ordre
// sur sa propre file, répète ou regroupe selon le compte et écrit chaque
// issue au journal des réactions.
//
// Thread-safety : tout est appelable de tout fil. `mu_` garde les files, les
// compteurs de fils et l'arrêt ; il n'est jamais tenu pendant une réaction.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/evt.h"
#include "core/json.h"

namespace kyv {

struct ContexteRegles;

// Secondes en millisecondes, arrondies ; une valeur hors de portée est bornée.
int64_t msDe(double secondes);

// Issue d'une exécution : vide pour un succès, sinon le texte de l'échec.
using Issue = std::optional<std::string>;
// Back end d'un type de réaction : une exécution de multiplicité `fois`.
using BackEnd = std::function<Issue(const Json& reaction, const Evt& e, int64_t fois)>;

// Profondeur maximale d'une chaîne de réactions "regle" : au-delà, le
// déclenchement est refusé, sinon une règle qui se lance elle-même ne
// s'arrêterait jamais.
inline constexpr int profondeurMaxChaine = 8;

class Executeur {
 public:
  // Aucun fil lancé ici. "regle" et "points" ne sont pas des back ends :
  // executerReaction les mène lui-même (la chaîne a besoin de sa profondeur).
  explicit Executeur(ContexteRegles& ctx);
  ~Executeur();
  Executeur(const Executeur&) = delete;
  Executeur& operator=(const Executeur&) = delete;

  // Branche (ou remplace) le back end d'un type ; chaque back end le fait
  // au démarrage, les tests y mettent des back ends qui enregistrent.
  void brancher(const std::string& type, BackEnd backEnd);
  // Le back end d'un type, ou rien.
  BackEnd backEnd(const std::string& type) const;

  // Lance un déclenchement (executerRegle) dans une tâche à lui ; rend la main tout de suite.
  void lancer(Json regle, Evt e, int64_t compte, int profondeur = 0);
  // Lance une fonction dans une tâche suivie (attendue par arreter()).
  void tache(std::function<void()> f);

  // Dort jusqu'à l'échéance sur l'horloge du processus ; faux quand l'arrêt
  // est demandé (la suite du déclenchement est alors abandonnée).
  bool dormirJusqua(int64_t echeanceMs);

  // Réveille toutes les attentes, abandonne ce qui n'a pas commencé et
  // attend la fin de toutes les tâches suivies.
  void arreter();
  // Vrai dès que l'arrêt est demandé : une action longue vers dehors y renonce.
  bool arretDemande() const;

  // Pour les tests sous HorlogeManuelle : toutes les tâches suivies sont
  // endormies (horloge ou file) ; `prochaine` reçoit la plus proche échéance
  // d'horloge (Tache::jamais sans échéance). `actives` : les tâches en vie.
  struct Repos {
    bool calme = false;
    int actives = 0;
    int64_t prochaine = 0;
  };
  Repos repos() const;

  // File ordonnée d'un déclenchement (64 places, un seul ouvrier). Interne.
  class File;
  std::shared_ptr<File> nouvelleFile();
  void mettreEnFile(const std::shared_ptr<File>& file, std::function<void()> run);
  void fermerFile(const std::shared_ptr<File>& file);

  ContexteRegles& ctx;

 private:
  struct Endormi {
    int64_t echeance;            // Tache::jamais : attente d'une file, pas de l'horloge
    std::function<bool()> dure;  // l'attente dure encore (hors échéance)
  };
  // mu_ tenu : attend tant que `dure` et que l'échéance n'est pas atteinte.
  void attendre(std::unique_lock<std::mutex>& verrou, int64_t echeance, std::function<bool()> dure);
  void ouvrier(const std::shared_ptr<File>& file);
  void finTache();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool arret_ = false;
  int actives_ = 0;
  std::map<const void*, Endormi> endormis_;  // par attente en cours
  std::map<std::string, BackEnd> backEnds_;
};

// Un déclenchement : rend la main quand chaque entrée est programmée (pas
// quand tout a tourné). Appelé dans une tâche à lui par chaque démarreur ;
// Executeur::lancer le fait. `profondeur` compte les chaînages "regle".
void executerRegle(ContexteRegles& ctx, const Json& regle, const Evt& e, int64_t compte, int profondeur = 0);

// Les répétitions d'une entrée, et leurs entrées au journal.
void jouerReaction(ContexteRegles& ctx, const Json& regle, const Json& reaction, const Evt& e, int64_t compte,
                   int profondeur = 0);

// Une exécution, envoyée au back end de son type.
Issue executerReaction(ContexteRegles& ctx, const Json& reaction, const Evt& e, int64_t fois,
                       int profondeur = 0);

// Un webhook vers un jeu du moteur local, au corps vide : un appel par 500 cadeaux.
bool webhookRegroupable(ContexteRegles& ctx, const Json& reaction, const Evt& e);

// Les exécutions d'une entrée : `nombre` exécutions, les `plus` premières de
// multiplicité `fois` + 1, les autres de `fois` ; `regroupees` : appels d'un
// envoi groupé de cadeaux, sans pause entre eux.
struct Executions {
  int64_t nombre = 1;
  int64_t fois = 1;
  int64_t plus = 0;
  bool regroupees = false;

  int64_t foisDe(int64_t i) const { return i < plus ? fois + 1 : fois; }
};
Executions planExecutions(const std::string& type, const std::string& repetition, int64_t compte,
                          bool regroupable, double maxRepetitions);

}  // namespace kyv
