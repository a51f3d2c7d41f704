// TikTok LIVE Studio sur le même PC : le passage en live lu dans ses journaux,
// ses processus, et sa relance quand ses sources navigateur n'ont pas chargé.
// Sous Linux, Studio n'existe pas : ses dossiers sont cherchés sous les données
// itinérantes et son processus par le nom de fichier "TikTok LIVE Studio.exe".
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/tache.h"
#include "platform/processus.h"
#include "server/serveur.h"

namespace kyv {

// Nom du fichier exécutable de Studio, en minuscules.
extern const char exeStudio[];

// "TikTok LIVE Studio" dans les données itinérantes données.
std::string dossierStudio(const std::string& itinerantes);
// Son dossier "logs".
std::string dossierJournauxStudio(const std::string& itinerantes);
// Le "LS-main*.log" du dossier modifié en dernier (à égalité, le premier par
// nom) ; ce qui ne s'examine pas est sauté ; vide quand il n'y en a pas.
std::string dernierJournalStudio(const std::string& dossierJournaux);
// Les octets de [debut, fin), au plus les 4 derniers Mio ; vide en cas d'échec,
// ce qui a été lu pour une lecture courte.
std::string lireMorceau(const std::string& chemin, int64_t debut, int64_t fin);

// Suit le journal le plus récent de Studio toutes les 400 ms ; un marqueur de
// passage en live écrit depuis la passe précédente met la connexion en mode
// rapide pour 5 min. Un seul fil appelle passe() (la tâche, ou un test).
class GuetteurGoLive {
 public:
  GuetteurGoLive(std::function<std::string()> dossierJournaux,
                 std::function<void(int64_t dureeMs)> reveiller);
  void passe();
  // guetterGoLive.
  Tache tache;

 private:
  const std::function<std::string()> dossier_;
  const std::function<void(int64_t)> reveiller_;
  std::string suivi_;
  int64_t position_ = 0;
};

// Les processus de Studio, le plus ancien d'abord.
std::vector<plateforme::ProcessusNomme> processusStudio(plateforme::Processus& processus);
// Fenêtres visibles de premier niveau de ces processus.
std::vector<uint64_t> fenetresDuProcessus(plateforme::Processus& processus, const std::set<uint32_t>& pids);

// État de la dernière relance de Studio. Thread-safety : `mu_` ne garde que
// relance_, jamais tenu pendant la liste, la fermeture ou les attentes ; deux
// relances demandées ensemble tournent côte à côte.
class EtatStudio {
 public:
  EtatStudio(plateforme::Processus& processus, std::function<bool()> enDirect);
  // Ferme Studio (ses fenêtres, ou de force), attend sa fin au plus 20 s sur
  // l'horloge, puis le relance depuis son dossier. (succès, message).
  std::pair<bool, std::string> relancer(bool force);
  // {"relance": "" | "en-cours" | "fait" | "rate", "direct": <live reçu>}.
  Json etat() const;

 private:
  void poser(const std::string& relance);

  plateforme::Processus& processus_;
  const std::function<bool()> enDirect_;
  mutable std::mutex mu_;
  std::string relance_;
};

// /api/studio : l'état ; POST /api/studio/relancer {"force": bool}.
void routesStudio(const AjouterRoute& api, EtatStudio& etat);

}  // namespace kyv
