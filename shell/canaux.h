// Canaux de publication : deux constructions côte à côte sur un même PC, la
// publiée (celle des utilisateurs, qui se met à jour) et celle en travail
// (jamais mise à jour), sur les mêmes données. canal.txt dit laquelle lancer ;
// l'aiguillage du démarrage lance l'autre quand il le faut, /api/canal montre
// les deux et change le choix, puis relance SOLK dans la construction choisie.
//
// Thread-safety : VersionEnLigne tient son verrou pendant ses deux requêtes
// (les appelants concurrents attendent) ; CanalKYV est appelable de tout fil.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/tache.h"
#include "platform/processus.h"
#include "server/serveur.h"
#include "shell/maj.h"

namespace kyv {

// Sous les données locales de l'utilisateur (jamais KYV_DOSSIER).
struct CheminsCanal {
  std::string fichier;         // KYV/canal.txt
  std::string dossierTravail;  // KYV/travail
  std::string exeTravail;
  std::string dossierPublie;  // Programs/KYV
  std::string exePublie;
};
CheminsCanal cheminsCanal(const std::string& dossierLocal);

// "travail" quand canal.txt le tient (blancs autour permis), sinon "".
std::string canalVoulu(const std::string& dossierLocal);

struct VersionConstruction {
  std::string version;
  int64_t code = 0;
  bool operator==(const VersionConstruction&) const = default;
};

// Le version.json d'un dossier de construction ; vide et 0 quand il manque ou ne se lit pas.
VersionConstruction versionDe(const std::string& dossier);

// La version publiée que la liste signée du site annonce (base fixe), gardée
// 10 min, échecs compris : une lecture au plus par 10 min.
class VersionEnLigne {
 public:
  VersionConstruction lire();

 private:
  std::mutex mu_;
  std::optional<int64_t> essai_;
  VersionConstruction connue_;
};
// Celle du processus.
VersionConstruction versionEnLigneKYV();

// L'aiguillage du démarrage : vrai quand la construction voulue, une autre que
// ce processus, vient d'être lancée avec les mêmes arguments ; il faut alors sortir.
// `enTravail` : ce processus est la construction en travail.
bool aiguillerCanal(plateforme::Processus& processus, const std::string& dossierLocal,
                    const std::vector<std::string>& arguments, bool enTravail = constructionTravail());

class CanalKYV {
 public:
  struct Liens {
    std::function<bool()> oska = [] { return false; };
    std::function<bool()> enDirect = [] { return false; };
    std::function<VersionConstruction()> versionEnLigne = [] { return versionEnLigneKYV(); };
    // L'arrêt ordonné du processus.
    std::function<void()> quitter = [] {};
  };

  // Aucune entrée-sortie, aucun fil.
  CanalKYV(plateforme::Processus& processus, std::string dossierLocal, Liens liens,
           bool enTravail = constructionTravail());

  // GET /api/canal.
  Json etat();
  // POST /api/canal : la réponse, ou une Erreur ; la relance suit 400 ms plus tard.
  Json changer(const Requete& req);
  // La construction choisie lancée avec "--relance", puis l'arrêt, réussi ou non.
  void relancer();

  // Une passe : la relance ; programmée par changer().
  Tache relance;

 private:
  plateforme::Processus& processus_;
  const std::string local_;
  const Liens liens_;
  const bool travail_;
  std::mutex mu_;
  std::string cible_;
};

// "/api/canal" : l'état pour toute méthode, le changement pour POST.
void routesCanal(const AjouterRoute& api, CanalKYV& canal);

}  // namespace kyv
