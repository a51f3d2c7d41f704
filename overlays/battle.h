// Battle d'équipes : des spectateurs rejoignent une équipe par son mot-clé au
// chat ou par un de ses cadeaux ; pendant la battle, cadeaux (et likes si
// réglé) donnent des points à l'équipe. Une seule battle, en mémoire seulement.
//
// Verrous : `mu_` garde tout ; les réglages "battle" sont copiés avant de le
// prendre (jamais le verrou du Magasin sous `mu_`), le catalogue (feuille) se
// lit dessous. Les événements de début et de fin partent vers traiter verrou
// relâché : traiter rappelle surEvt sur cette même battle.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/evt.h"
#include "core/json.h"
#include "core/magasin.h"
#include "core/tache.h"
#include "tiktok/catalogue.h"

namespace kyv {

struct EquipeBattle {
  std::string id;
  std::string nom;
  std::string couleur;
  std::string image;
  std::string motCle;
  Json cadeaux = Json::array();
  int64_t points = 0;
  int membres = 0;
};

class Battle {
 public:
  struct Liens {
    Magasin& magasin;
    const Catalogue& catalogue;
    // L'instantané des pages est à refaire.
    std::function<void()> marquerDonnees;
    // La porte des événements : début et fin en sont.
    std::function<void(Evt&)> traiter;
  };

  explicit Battle(Liens liens);
  Battle(const Battle&) = delete;
  Battle& operator=(const Battle&) = delete;

  // La vue publique (instantané des pages, /api/battle).
  Json publique();
  void remettre();
  void lancer(double secondes);
  void terminer();
  // Coupe la fin prévue, puis termine.
  void arreter();
  void multiplicateur(double facteur, double secondes);
  void surEvt(const Evt& e);
  // Une action de la réaction "battle" ; aucune n'échoue.
  std::optional<std::string> reaction(const Json& r, const Evt& e, int64_t fois);
  // Les réglages ont changé : en attente seulement, les équipes sont relues,
  // les membres recomptés et les adhésions aux équipes disparues oubliées.
  void reglagesChanges();

  // La tâche de fin, sur l'horloge du processus ; les tests la pilotent.
  Tache& tacheFin() { return fin_; }
  void demarrer() { fin_.demarrer(); }
  void arreterTache() { fin_.arreter(); }

 private:
  // Sous mu_.
  void chargerEquipes(const Json& reglages);
  void chargerSiBesoin(const Json& reglages);
  EquipeBattle* equipe(const std::string& id);
  void rejoindre(const Utilisateur& u, const std::string& cle, EquipeBattle& eq);
  double multiActuel(int64_t now) const;
  std::optional<Json> terminerSousVerrou();
  void passeFin();
  Json reglages() const;
  // Les réglages lus à chaque événement, sans copier les équipes quand elles sont déjà chargées.
  Json reglagesLegers(bool avecEquipes) const;

  Liens liens_;
  std::mutex mu_;
  std::string etat_ = "attente";
  int64_t finMs_ = 0;
  double multi_ = 1;
  int64_t multiFin_ = 0;
  bool charge_ = false;
  std::vector<EquipeBattle> equipes_;
  std::map<std::string, std::string> membres_;  // spectateur → équipe
  // Points de cadeau de chaque spectateur, et l'ordre où il a atteint son total
  // (à égalité, le MVP est celui qui y est arrivé le premier).
  std::map<std::string, std::pair<int64_t, uint64_t>> contrib_;
  uint64_t ordre_ = 0;
  std::map<std::string, Utilisateur> users_;
  std::string gagnant_;
  Tache fin_;  // dernier membre : arrêtée avant que le reste ne disparaisse
};

}  // namespace kyv
