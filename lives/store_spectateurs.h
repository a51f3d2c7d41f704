// StoreSpectateurs : ce que le programme sait de chaque spectateur (totaux de
// toujours, du live en cours, par jour), l'ordre des donateurs et celui du live,
// et les classements qui en sont tirés. Tout est en mémoire ; une tâche écrit
// les mois de jours changés toutes les 8 s et la liste au plus une fois par
// minute (à l'instant sur ecrire()).
//
// Thread-safety : un seul verrou `mu_`, pris en entier par chaque opération,
// lectures comprises ; rien d'autre n'est appelé sous lui. Le cache des listes
// top a son propre verrou, jamais tenu avec `mu_`. Les fichiers s'écrivent hors
// de `mu_`, depuis des copies, sous `ecritureMu_` (pris avant `mu_`) qui met en
// file les écrivains. Ordre admis : verrou du store des lives, puis ceux-ci.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/evt.h"
#include "core/json.h"
#include "core/tache.h"
#include "lives/classement.h"

namespace kyv {

// Un spectateur, tel qu'écrit dans spectateurs.json.
struct Spectateur {
  std::string id;                              // id TikTok, la clé
  std::string u;                               // pseudo unique
  std::string n;                               // nom affiché
  std::string p;                               // photo
  int64_t pts = 0;                             // diamants donnés
  int64_t cad = 0;                             // cadeaux donnés
  int64_t lk = 0;                              // likes
  int64_t msg = 0;                             // messages
  int64_t lives = 0;                           // lives où il a donné
  int64_t prem = 0;                            // premier cadeau (ms)
  int64_t der = 0;                             // dernier cadeau (ms)
  int64_t vu = 0;                              // dernier événement (ms)
  std::string dl;                              // dernier live où il a donné
  bool fol = false, sub = false, mod = false;  // jamais remis à faux
  int64_t niv = 0, fan = 0;
  int64_t aj = 0;    // ajustement manuel des points
  std::string note;  // note privée du streamer
  std::string src;   // "tik360" : compté d'abord par Tik360
  Json t360;         // base importée, jamais changée ; null quand absente
  Json autres;       // clés inconnues, gardées telles quelles
};

Json versJson(const Spectateur& s);
Spectateur spectateurDepuis(const Json& j);

// Totaux comptés avant le programme (clé t360).
struct BaseT360 {
  int64_t pts = 0, cad = 0, lk = 0, msg = 0, lives = 0, prem = 0, der = 0;
};
BaseT360 baseDe(const Spectateur& s);

// Totaux d'un spectateur dans le live en cours ; en JSON {Pts, Cad, Lk, Msg}.
struct Totaux {
  int64_t pts = 0, cad = 0, lk = 0, msg = 0;
};
void to_json(Json& j, const Totaux& t);

// [diamants, cadeaux, likes] d'un spectateur un jour donné.
using Seau = std::array<int64_t, 3>;

struct Nombres {
  int64_t spectateurs = 0;
  int64_t donateurs = 0;
};

class StoreSpectateurs {
 public:
  static constexpr int64_t periodeEcritureMs = 8'000;
  static constexpr int64_t periodeListeMs = 60'000;
  static constexpr int64_t vieTopLiveMs = 900;
  static constexpr int64_t vieTopMs = 2'500;

  // Aucune entrée-sortie, aucun fil.
  explicit StoreSpectateurs(std::string dossierDonnees);
  StoreSpectateurs(const StoreSpectateurs&) = delete;
  StoreSpectateurs& operator=(const StoreSpectateurs&) = delete;

  // Lit les fichiers ; une fois, au démarrage. demarrer() lance l'écrivain.
  void charger();
  void demarrer();
  void arreter();
  // Tâche d'écriture (toutes les 8 s) ; les tests la pilotent.
  Tache& tache() { return tache_; }

  // Écrit ce qui a changé ; la liste seulement une minute après la précédente,
  // sauf `force` (arrêt, sauvegarde).
  void ecrireAvec(bool force);
  void ecrire() { ecrireAvec(true); }

  // Un live commence ou reprend : un id neuf vide les totaux du live.
  void debutLive(const std::string& liveId);
  // Un événement hors test.
  void enregistrer(const Evt& e);

  std::optional<StatsUtil> stats(const std::string& id);
  // Carte : {spectateur, rang, points, live?, jours}.
  std::optional<Json> fiche(const std::string& id);
  // Ajoute delta à l'ajustement ; une note donnée remplace l'ancienne.
  bool ajuster(const std::string& id, int64_t delta, const std::optional<std::string>& note);
  // Efface le spectateur partout ; l'écriture forcée suit en fond.
  bool oublier(const std::string& id);
  Nombres nombres();

  // Classement paginé d'une période ("live", "toujours" ou "", période du
  // calendrier), trié par `tri` dans le `sens` ("asc" ou non), filtré par `q`.
  Classement classement(const std::string& periode, const std::string& tri, const std::string& sens,
                        const std::string& q, int64_t debut, int64_t n);
  // Liste top, gardée 0,9 s pour "live" et 2,5 s sinon.
  std::vector<LigneTop> top(const std::string& periode, const std::string& critere, int64_t n);
  std::vector<LigneTop> calculerTop(const std::string& periode, const std::string& critere, int64_t n);
  void oublierClassements();

 private:
  struct Entree {
    Spectateur s;
    BaseT360 base;
    int64_t rang = 0;  // place dans ordre_, valable quand ordreOk_
  };
  struct EntreeLive {
    Totaux t;
    int64_t rang = 0;  // place dans ordreLv_, valable quand ordreLvOk_
  };
  using Jour = std::unordered_map<std::string, Seau>;
  using Jours = std::map<std::string, Jour>;  // clé "AAAA-MM-JJ"
  struct EnCache {
    int64_t quand = 0;
    std::vector<LigneTop> l;
  };

  // mu_ tenu pour tout ce qui suit.
  Entree& obtenir(const Utilisateur& u);
  void trier();
  void remonter(Entree& e);
  void trierLive();
  void remonterLive(EntreeLive& l);
  // Sommes [diamants, cadeaux, likes] des jours de la période, par spectateur.
  std::unordered_map<std::string, Seau> sommePeriode(const std::string& periode) const;
  std::string fichier(const std::string& nom) const;

  const std::string dossier_;

  std::mutex ecritureMu_;  // un écrivain de fichiers à la fois, pris avant mu_

  std::mutex mu_;
  std::unordered_map<std::string, Entree> tous_;  // nœuds stables : ordre_ pointe dedans
  std::unordered_map<std::string, EntreeLive> live_;
  std::string liveId_;
  Jours jours_;
  Jours joursT360_;
  std::set<std::string> moisSale_;
  bool sale_ = false;
  bool t360Sale_ = false;  // jours-tik360.json à réécrire (après un oubli)
  bool forcer_ = false;    // la prochaine écriture écrit la liste (après un oubli)
  int64_t listeEcriteA_ = 0;
  std::vector<Entree*> ordre_;
  bool ordreOk_ = false;
  std::vector<EntreeLive*> ordreLv_;
  bool ordreLvOk_ = false;  // les rangs de live_ et ordreLv_ sont à jour

  std::mutex cacheMu_;
  std::map<std::string, EnCache> cache_;

  Tache tache_;  // dernier membre : arrêtée avant que le reste ne disparaisse
};

// a se classe avant b : plus de points, puis premier cadeau plus ancien (0 d'abord).
bool avantDans(int64_t pointsA, int64_t premA, int64_t pointsB, int64_t premB);

}  // namespace kyv
