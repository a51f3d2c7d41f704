// Lecteur de sons des réactions : un fichier des médias, un chemin local
// absolu ou une adresse web (téléchargée une fois dans cache/sons), joué à un
// volume donné, attendu ou non, et en mode file un seul son à la fois.
//
// Thread-safety : tout est appelable de tout fil. Seul le fil du son parle au
// périphérique. `mu_` garde le compteur d'alias, les sons actifs, le jeton de
// la file et l'arrêt ; il n'est jamais tenu pendant une commande du
// périphérique ni pendant un téléchargement.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/tache.h"
#include "platform/son.h"
#include "server/serveur.h"

namespace kyv {

class Magasin;
struct ContexteRegles;

// Au-delà, un son téléchargé est refusé plutôt que gardé coupé.
inline constexpr size_t tailleMaxSon = 30u * 1024 * 1024;

class Lecteur {
 public:
  // Aucun fil lancé ici.
  Lecteur(std::string dossierDonnees, const Magasin& magasin, plateforme::Son& son);
  ~Lecteur();
  Lecteur(const Lecteur&) = delete;
  Lecteur& operator=(const Lecteur&) = delete;

  // Fil du son, surveillance des fins (150 ms) et préchargement (20 s, puis 180 s).
  void demarrer();
  // Arrête les sons, réveille les attentes (elles rendent la main) ; ce qui
  // vient ensuite échoue. Le préchargement cesse après le téléchargement en
  // cours, sans être attendu ici.
  void arreter();
  // Attend la fin du préchargement : en dernier à l'arrêt, après les écritures.
  void arreterPrechargement();

  // Joue un son ; `volume` 1.0 = plein. Avec `attendre`, rend la main à la
  // fin du son ou après 300 s. Rien : succès ; sinon le texte de l'échec.
  std::optional<std::string> jouer(const std::string& reference, bool attendre, double volume);
  // Arrête tous les sons qui jouent ; la surveillance les ferme.
  void toutArreter();

  // Le fichier d'une référence, un son web étant téléchargé dans le cache ;
  // lève Erreur(400, texte) sinon. Deux demandes d'une même adresse en même
  // temps partagent un seul téléchargement.
  std::string fichierSon(const std::string& reference);

  // Télécharge chaque son web des règles de toutes les scènes ; ignore les échecs.
  void prechargerSons();
  // Une passe de la surveillance : ferme les sons finis et libère leurs attentes.
  void surveiller();

  // Pour les tests : sons ouverts et pas encore fermés.
  size_t actifs() const;
  // Pour les tests : appels de jouer() qui attendent le jeton de la file,
  // ceux qui attendent la fin de leur son, et les demandes qui attendent le
  // téléchargement d'une autre.
  size_t enFile() const;
  size_t attendentLaFin() const;
  size_t attendentUnTelechargement() const;

 private:
  struct Actif {
    bool jeton = false;  // tient le jeton du mode file
  };
  struct Travail {
    std::function<void()> f;
    bool* fait;  // posé par le fil du son sous filMu_
  };
  struct Telechargement {
    bool fini = false;
    std::string chemin;
    std::string erreur;
  };

  // Exécute `f` sur le fil du son et attend ; faux quand le lecteur est arrêté.
  bool surLeFil(std::function<void()> f);
  void boucleFil();
  void rendreJeton();                                                       // mu_ tenu
  void telecharger(const std::string& adresse, const std::string& chemin);  // lève Erreur

  const std::string dossier_;
  const Magasin& magasin_;
  plateforme::Son& son_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  int64_t n_ = 0;
  std::map<std::string, Actif> actifs_;
  bool jetonPris_ = false;
  uint64_t ticketSuivant_ = 0;  // la file sert les demandes dans leur ordre d'arrivée
  uint64_t ticketServi_ = 0;
  size_t enFile_ = 0;
  size_t attendentFin_ = 0;
  bool arret_ = false;

  std::mutex filMu_;
  std::condition_variable filCv_;
  std::deque<Travail> travaux_;  // 64 places
  bool filArret_ = false;
  std::thread fil_;

  mutable std::mutex telMu_;
  std::condition_variable telCv_;
  std::map<std::string, std::shared_ptr<Telechargement>> telechargements_;
  size_t attendentTel_ = 0;

  Tache surveillance_;
  Tache prechargement_;
};

// Branche la réaction "son" sur l'exécuteur du système.
void brancherSon(ContexteRegles& ctx);

// POST /api/sons/arreter et POST /api/sons/<autre> (jouer une adresse).
void routesSons(const AjouterRoute& api, ContexteRegles& ctx);

}  // namespace kyv
