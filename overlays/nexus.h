// Jeu « nexus contre nexus » : deux côtés, bleu et rouge ; les champions liés
// à des cadeaux frappent le nexus d'en face ; un nexus détruit donne un point
// et une nouvelle manche. Tout l'état vit dans celui de l'overlay, sous
// `Magasin::mu` en écriture ; les pages en reçoivent des copies.
//
// La reprise après la pause d'un "nexus-arene" : une seule tâche tient les
// paires (overlay, heure de reprise) en attente, sous un verrou feuille, pour
// qu'une destruction la programme le verrou du Magasin tenu.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/evt.h"
#include "core/hub.h"
#include "core/json.h"
#include "core/magasin.h"
#include "core/overlay.h"
#include "core/tache.h"
#include "tiktok/catalogue.h"

namespace kyv {

// Prévoit la reprise de l'overlay `id` à l'heure `r` (ms) ; vide : aucune.
using PrevoirReprise = std::function<void(const std::string& id, int64_t r)>;

// Points de vie d'une tourelle : `pvTourelle`, 500 par défaut sur "nexus-arene", 0 ailleurs.
double pvTourelle(const Overlay& o, const Json& config);
// Durée de la pause après un nexus détruit, en ms ; 0 hors "nexus-arene".
int64_t pauseNexus(const Overlay& o, const Json& config);

struct AttaqueNexus {
  std::string cote;  // "bleu", "rouge" ; vide : aucun champion ne répond
  std::string champion;
  double degats = 0;
};
// Le premier champion dont le cadeau répond décide du côté et des dégâts.
AttaqueNexus attaqueCadeau(const Catalogue& catalogue, const Json& config, const CadeauEvt& cadeau);

// `Magasin::mu` tenu en écriture ; `u` peut manquer.
bool attaquerNexus(Overlay& o, const Json& config, const std::string& cote, const std::string& champion,
                   const Utilisateur* u, double x, const PrevoirReprise& prevoir);
void detruireNexus(Overlay& o, const Json& config, const std::string& cote, const std::string& champion,
                   const Utilisateur* u, const PrevoirReprise& prevoir);
// Vrai pour les quatre opérations "nexus." ; `cle` nomme le côté.
bool commandeNexus(Overlay& o, const Json& config, const std::string& op, const std::string& cle,
                   const Utilisateur* u, double x, const PrevoirReprise& prevoir);

class ReprisesNexus {
 public:
  ReprisesNexus(Magasin& magasin, Hub& hub);
  ReprisesNexus(const ReprisesNexus&) = delete;
  ReprisesNexus& operator=(const ReprisesNexus&) = delete;

  void prevoir(const std::string& id, int64_t r);
  PrevoirReprise fonction() {
    return [this](const std::string& id, int64_t r) { prevoir(id, r); };
  }
  // Après le chargement : les pauses enregistrées avant l'arrêt reprennent
  // aussi seules (une heure passée reprend tout de suite).
  void armerEnregistrees();

  Tache& tache() { return tache_; }
  void demarrer() { tache_.demarrer(); }
  void arreter() { tache_.arreter(); }

 private:
  void passe();
  void programmerSousVerrou();

  Magasin& magasin_;
  Hub& hub_;
  std::mutex mu_;  // feuille : garde attentes_
  std::vector<std::pair<std::string, int64_t>> attentes_;
  Tache tache_;  // dernier membre : arrêtée avant que le reste ne disparaisse
};

// Un cadeau attaque pour son champion sur chaque overlay "nexus-lol" ou
// "nexus-arene" ; les états changés partent en "etat", verrou relâché.
void nexusSurEvt(Magasin& magasin, Hub& hub, const Catalogue& catalogue, const PrevoirReprise& prevoir,
                 const Evt& e);

}  // namespace kyv
