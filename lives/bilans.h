// Bilans d'objectifs : pour chaque overlay d'enchaînement et chaque moment (le
// live en cours, sinon le jour local), qui a participé et avec quoi, combien
// chacun a apporté à chaque étape, et chaque étape atteinte. Gardés en mémoire,
// écrits toutes les 15 s dans bilans-objectifs/<overlay>/<clé>.json.
//
// Verrous : `mu_` (le verrou des bilans) garde le cache et chaque bilan. Ordre :
// `Magasin::mu` d'abord (les enchaînements appellent bilanEvt et bilanPalier
// sous lui), puis `mu_`. majLiveBilan ne prend que le verrou du store des lives,
// jamais sous `mu_` ; les fichiers s'écrivent `mu_` relâché, et les classeurs
// après lui.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/evt.h"
#include "core/json.h"
#include "core/overlay.h"
#include "core/rangee.h"
#include "core/tache.h"
#include "lives/store_lives.h"
#include "server/serveur.h"

namespace kyv {

struct EtapeBilan {
  std::string nom;
  double objectif = 0;
  std::string quoi, img, carte, rarete;
  double numero = 0;
};

struct CadeauBilan {
  std::string nom, img;  // img omise si vide
  int64_t n = 0;
};

struct PersonneBilan {
  std::string cle;   // la clé de la personne (la clé de son entrée)
  Utilisateur user;  // id, unique, nick, pic seulement
  int64_t cadeaux = 0, points = 0, likes = 0;
  bool abonne = false;
  int64_t partages = 0;
  std::map<std::string, double> parEtape;     // omis si vide
  std::map<std::string, CadeauBilan> detail;  // par nom de cadeau ; omis si vide
  int64_t premier = 0, dernier = 0;
};

struct Bilan {
  std::string cle, overlay, nomOverlay, live, pseudo;  // live, pseudo omis si vides
  int64_t debut = 0, fin = 0, maj = 0;
  std::vector<EtapeBilan> etapes;
  // Les personnes dans l'ordre d'arrivée, et leur place par clé : l'index n'a
  // que des entrées courtes, chaque événement y cherche pour chaque chaîne.
  // Rangées par blocs : toutes les chaînes voient les mêmes personnes, leurs
  // bilans grandissent au même événement sans rien recopier.
  Rangee<PersonneBilan> personnes;
  std::unordered_map<std::string, uint32_t> indexPersonnes;
  std::vector<Palier> paliers;  // null tant que vide
  int64_t likes = 0, points = 0, cadeaux = 0, abonnes = 0, partages = 0;
  bool sale = false;  // jamais écrit
  // Ce dont `etapes` a été refait (jamais écrit) : la liste de la configuration
  // et ses seuils de rareté ; chaque événement ne la refait que s'ils changent.
  Json sourceEtapes;
  std::array<double, 4> seuils{};
  // La configuration propre à l'overlay dont `etapes` vient, et sa révision :
  // tant qu'elles restent, la liste n'est pas même relue.
  const Json* configSource = nullptr;
  uint64_t revisionSource = 0;
};

void to_json(Json& j, const Bilan& b);
// Rien quand le JSON ne donne pas de bilan (pas un objet, `cle` vide).
std::optional<Bilan> bilanDepuis(const Json& j);

// Le live en cours vu des bilans.
struct InfoLive {
  std::string id, pseudo;
  int64_t debut = 0;
};

class Bilans {
 public:
  struct Liens {
    // Le live en cours (store des lives) ; vide : aucun.
    std::function<std::optional<StoreLives::Identite>()> identite;
    // La rareté de la carte d'une étape (collections de cartes).
    std::function<std::string(const Json& etape, const Json* config)> rarete;
    // Après chaque sauvegarde : les classeurs de cartes.
    std::function<void()> apresSauvegarde;
  };

  // Aucune entrée-sortie, aucun fil.
  Bilans(std::string dossierDonnees, Liens liens);
  Bilans(const Bilans&) = delete;
  Bilans& operator=(const Bilans&) = delete;

  // Permet à la tâche d'écriture de partir au premier bilan (démarrage du serveur).
  void permettreTache();
  void arreter() { tache_.arreter(); }
  Tache& tache() { return tache_; }

  void majLiveBilan();
  InfoLive infoLive() const;
  // (clé, live, pseudo, début) du moment.
  struct Moment {
    std::string cle;
    InfoLive live;
  };
  Moment cleDuMoment() const;
  std::string dossierBilans(const std::string& overlay) const;

  // Sans verrou du magasin, avant les bilans d'un événement : crée (ou lit de
  // leur fichier) ceux du moment de ces overlays qui manquent, pour que rien de
  // tout cela ne se fasse sous le verrou du magasin.
  void preparerMoment(const std::vector<std::string>& overlays);
  // Ce qui ne dépend que de l'événement (personne, heure, moment), fait une
  // fois avant les chaînes ; nullptr après elles. Sans cet appel, chaque
  // bilanEvt le refait.
  void evenement(const Evt* e);
  void bilanEvt(const Overlay& o, const Json& config, const Evt& e, int etape, double montant);
  void bilanPalier(const Overlay& o, const Palier& p);
  void bilanLive(const Evt& e);
  // Écrit les bilans changés (tous avec `force`), puis les classeurs.
  void sauverBilans(bool force);
  std::optional<Json> lireBilan(const std::string& overlay, const std::string& cle);
  Json listeBilans(const std::string& overlay);
  static Json donneesPage(const Json& bilan);

 private:
  // mu_ tenu.
  Bilan& bilanDe(const Overlay& o, const Json& config);
  Bilan& bilanDe(const Overlay& o, const Json& config, const Moment& m, int64_t now);
  Moment momentSousVerrou();
  // Le bilan de cet overlay pour ce moment, lu de son fichier ou neuf ; sans verrou.
  std::unique_ptr<Bilan> charger(const std::string& overlay, const Moment& m, int64_t now) const;
  // mu_ tenu : le met en cache et lance la tâche d'écriture au premier.
  std::map<std::string, std::unique_ptr<Bilan>>::iterator ajouter(const std::string& cle,
                                                                  std::unique_ptr<Bilan> b);
  struct Prepare {
    const Evt* evt = nullptr;  // nullptr : rien de prêt
    std::string personne;
    int64_t now = 0;
    Moment moment;
  };

  const std::string dossier_;
  Liens liens_;
  std::shared_ptr<const InfoLive> info_ = std::make_shared<InfoLive>();  // par std::atomic_load/store

  std::mutex ecritureMu_;  // pris avant mu_ : un écrivain des fichiers à la fois
  mutable std::mutex mu_;
  std::map<std::string, std::unique_ptr<Bilan>> cache_;  // "<overlay>|<clé>"
  bool permis_ = false;                                  // sous mu_
  bool lancee_ = false;                                  // sous mu_
  int64_t minuteJour_ = -1;                              // sous mu_ : la clé du jour, refaite chaque minute
  std::string cleJour_;                                  // sous mu_
  Prepare prepare_;                                      // sous mu_ : l'événement en cours
  std::string cleCache_;                                 // sous mu_ : tampon de "<overlay>|<clé>"
  std::string momentPrepare_;                            // sous mu_ : ce que preparerMoment a vu
  std::vector<std::string> overlaysPrepares_;            // sous mu_

  Tache tache_;  // dernier membre : arrêtée avant que le reste ne disparaisse
};

// GET /api/bilans-objectifs/<overlay>[/<clé>].
void routesBilans(const AjouterRoute& api, Bilans& bilans);

}  // namespace kyv
