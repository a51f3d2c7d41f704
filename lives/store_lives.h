// StoreLives : un enregistrement par live du streamer (compteurs, série minute
// par minute, meilleurs donateurs, cadeaux les plus rentables), le live en
// cours, et ce que les overlays montrent (records, derniers messages, cadeaux
// et follows). Fichiers : lives.json (l'index) et lives/<id>.json (un live avec
// sa série), réécrits toutes les 60 s pendant un live et à sa fin.
//
// Thread-safety : un seul verrou `mu_` garde tout l'état. Sous lui le store
// appelle le journal (file sans attente) et les listes top du store des
// spectateurs (ordre : `mu_` puis leurs verrous) ; jamais traiter, le hub ni
// debutLive. Les fichiers s'écrivent hors de `mu_`, depuis des instantanés,
// sous `ecritureMu_` (jamais pris avant `mu_`), dans l'ordre des instantanés.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/bornes.h"
#include "core/evt.h"
#include "core/json.h"
#include "core/tache.h"
#include "lives/classement.h"

namespace kyv {

class ClassementTikTok;
class CompteAbonnes;
class Hub;
class JournalLive;
class Magasin;
class StoreSpectateurs;

// Id de live acceptable : 1 à 40 lettres ASCII, chiffres ou "-".
bool idLiveValide(std::string_view id);

// [minute (ms), spectateurs, diamants, likes, follows, messages, cadeaux].
using LigneMinute = std::array<int64_t, 7>;

// Compteur d'un nom de cadeau (entrée de `populaires`).
struct CadeauCompte {
  std::string nom;
  std::string img;
  int64_t count = 0;
  int64_t pts = 0;
};
void to_json(Json& j, const CadeauCompte& c);

// Tout un live sauf sa série : ce que l'index garde et ce qui se copie à bas prix.
struct EnteteLive {
  std::string id;
  std::string pseudo;
  std::string salle;  // omis si vide
  int64_t debut = 0;
  int64_t fin = 0;    // 0 tant que le live tourne
  std::string scene;  // omis si vide
  std::string src;    // omis si vide ; un live importé n'est jamais repris
  int64_t specMax = 0;
  int64_t pts = 0;
  int64_t cadeaux = 0;
  int64_t follows = 0;
  int64_t unfollows = 0;  // omis si 0
  int64_t likes = 0;
  int64_t partages = 0;
  int64_t messages = 0;
  int64_t arrivees = 0;
  int64_t chatteurs = 0;
  int64_t donateurs = 0;
  std::vector<LigneTop> top;             // omis si vide
  std::vector<CadeauCompte> populaires;  // omis si vide
};

struct Live : EnteteLive {
  std::vector<LigneMinute> serie;  // omise si vide
};
void to_json(Json& j, const Live& l);
// Lecture indulgente d'un enregistrement (les lignes de série mal formées sont sautées).
Live liveDepuis(const Json& j);

using ListeLives = std::vector<std::shared_ptr<const Live>>;
Json versJson(const ListeLives& lives);

class StoreLives {
 public:
  static constexpr int64_t periodeSauvegardeMs = 60'000;
  static constexpr int64_t repriseToujoursMs = 180'000;  // toute salle
  static constexpr int64_t repriseSalleMs = 900'000;     // même salle connue
  static constexpr int64_t delaiDesabonnementMs = 30'000;

  // Ceux que le store appelle hors de ses verrous ; `traiter` est la porte
  // des événements de début et de fin, `etatGeneral` l'état poussé à l'application.
  struct Voisins {
    Magasin& magasin;
    Hub& hub;
    CompteAbonnes& abonnes;
    ClassementTikTok& classementTikTok;
    std::function<void(Evt& e)> traiter;
    std::function<Json()> etatGeneral;
  };

  // Aucune entrée-sortie, aucun fil.
  StoreLives(std::string dossierDonnees, Voisins voisins, StoreSpectateurs& spectateurs,
             JournalLive& journal);
  ~StoreLives();
  StoreLives(const StoreLives&) = delete;
  StoreLives& operator=(const StoreLives&) = delete;

  // Lit l'index et donne une fin aux lives coupés par un arrêt brutal ; une fois, au démarrage.
  void charger();
  // Lance la sauvegarde du live en cours (toutes les 60 s).
  void demarrer() { tache_.demarrer(); }
  void arreter() { tache_.arreter(); }
  // Tâche de sauvegarde ; les tests la pilotent sous une horloge manuelle.
  Tache& tache() { return tache_; }

  bool enCours() const;
  // La plus tardive des fins des lives terminés de l'index, hors lives importés ; 0 sans aucun.
  int64_t derniereFin() const;
  std::string idEnCours() const;

  // Ouvre ou reprend un live ; rien quand un live tourne.
  void commencer(const std::string& salle, const std::string& pseudo);
  void spectateurs(int64_t n);
  // Un événement hors test, juste après le store des spectateurs.
  void enregistrer(const Evt& e);
  // Termine le live en cours ; rien quand aucun ne tourne.
  void terminer(const std::string& raison);

  // Tous les lives, le plus récent d'abord (le live en cours sans sa série).
  ListeLives liste() const;
  // Un live avec sa série ; rien pour un id invalide (aucun fichier lu) ou inconnu.
  std::optional<Live> detail(const std::string& id);
  Json statsMois() const;
  // Résumé du live en cours, null quand aucun ne tourne.
  Json resumeEnCours() const;
  Json populairesEnCours(size_t n) const;
  // La part du store dans l'instantané des pages.
  Json donneesOverlay() const;

  // Ce que les bilans d'objectifs lisent du live en cours.
  struct Identite {
    std::string id, pseudo;
    int64_t debut = 0;
  };
  std::optional<Identite> identiteEnCours() const;

  // Une passe de la sauvegarde : écrit le live en cours et l'index.
  void sauver();

  // Ce qu'une écriture met sur disque, pris sous `mu_` ; numérotés dans l'ordre de prise.
  struct Instantane {
    uint64_t numero = 0;
    Live live;  // avec sa série
    ListeLives index;
  };
  // La sauvegarde en deux temps, pour que l'ordre des écritures se vérifie :
  // rien quand aucun live ne tourne.
  std::optional<Instantane> instantaneSauvegarde();
  // N'écrit pas un instantané plus ancien que le dernier écrit.
  void ecrireInstantane(const Instantane& s);

 private:
  struct Record {
    Utilisateur user;
    CadeauEvt gift;
    int64_t valeur = 0;
  };

  // mu_ tenu pour tout ce qui suit.
  LigneMinute& minute();
  void reprendreEnsembles();
  void figer();
  std::string idNeuf(int64_t t) const;
  Instantane instantane(bool avecLiveDansIndex);

  std::string fichierLive(const std::string& id) const;
  std::optional<Live> lireLive(const std::string& id) const;

  const std::string dossier_;
  const Voisins voisins_;
  StoreSpectateurs& spectateurs_;
  JournalLive& journal_;

  mutable std::mutex mu_;
  ListeLives index_;
  std::optional<Live> cours_;
  // Le dernier live terminé, série comprise : sa reprise et son détail ne
  // dépendent pas d'une écriture encore en route.
  std::shared_ptr<const Live> dernierFini_;
  std::unordered_set<std::string> chatteurs_, donateurs_, follows_;
  std::unordered_map<std::string, int64_t> followQuand_;
  std::map<std::string, CadeauCompte> cadeauxC_;  // clé : nom en minuscules
  std::optional<Record> recordCadeau_, recordCombo_;
  std::deque<Evt> derniersCadeaux_, derniersMessages_, derniersFollows_;
  uint64_t numero_ = 0;  // dernier instantané pris

  std::mutex ecritureMu_;
  uint64_t ecrit_ = 0;  // dernier instantané écrit

  Tache tache_;  // dernier membre : arrêtée avant que le reste ne disparaisse
};

}  // namespace kyv
