// Enchaînements d'objectifs ("enchainement-objectifs" et "collection-cartes") :
// chaque cadeau, like, abonnement et partage fait avancer l'étape en cours de
// chaque chaîne ; les commandes "enchainement." la déplacent. L'état vit dans
// l'EtatOverlay de l'overlay, les pages n'en reçoivent que des copies.
//
// Verrous : tout se passe sous `Magasin::mu` en écriture (l'entrée des
// événements le prend elle-même, les commandes tournent sous celui de
// l'interprète) ; la table des contributeurs n'est touchée que sous lui. Dedans,
// collectionPalier prend le verrou des classeurs. Les bilans d'un événement se
// font après, sous `Magasin::mu` partagé : ils ont leur propre verrou, et chaque
// like prend le verrou en écriture, qui doit rester court.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/evt.h"
#include "core/hub.h"
#include "core/json.h"
#include "core/magasin.h"
#include "core/overlay.h"
#include "core/rangee.h"
#include "overlays/classeurs.h"
#include "tiktok/catalogue.h"

namespace kyv {

// Les bilans d'objectifs, appelés aux points de l'algorithme ; vides : rien.
struct CrochetsBilans {
  std::function<void(const Evt&)> live;  // événement "live"
  std::function<void()> majLive;         // avant le verrou du magasin
  // Sans verrou du magasin, avant les bilans d'un événement : les overlays des
  // chaînes qui vont y passer (leurs bilans du moment se lisent là, pas dessous).
  std::function<void(const std::vector<std::string>& overlays)> preparer;
  // Sous le verrou, une fois avant les chaînes (l'événement) et après (nullptr).
  std::function<void(const Evt*)> evenement;
  // Sous le verrou : l'événement, l'étape créditée (-1 : aucune) et le montant.
  std::function<void(const Overlay&, const Json& config, const Evt&, int etape, double montant)> evt;
  std::function<void(const Overlay&, const Palier&)> palier;
};

// Ce que compte une étape, d'après son `quoi` (vide : "cadeau").
enum class QuoiEtape : uint8_t { cadeau, cadeaux, points, likes, abonnes, partages, autre };

// Ce qu'une étape compte d'un événement (`apportEtape`) et son objectif de likes.
double apportEtape(const Catalogue& catalogue, const Json& etape, const Evt& e);
double likesEtape(const Json& etape);
// Cases de la barre d'une étape, et cases remplies pour un montant.
int casesBarre(const Json& etape);
int casesRemplies(const Json& etape, double x);
// Score de contribution d'un événement (classement des contributeurs seul).
double scoreContribution(const Evt& e);

class Enchainements {
 public:
  Enchainements(Magasin& magasin, Hub& hub, const Catalogue& catalogue, Classeurs& classeurs);
  Enchainements(const Enchainements&) = delete;
  Enchainements& operator=(const Enchainements&) = delete;

  CrochetsBilans bilans;

  // Appelé par traiter pour chaque événement ; prend le verrou du magasin.
  void surEvt(const Evt& e);

  // Le bilan d'une chaîne pour un événement, laissé pour après le verrou en écriture.
  struct BilanDiffere {
    size_t place = 0;  // dans magasin_.overlays au passage, vérifiée par `id`
    std::string id;
    int etape = -1;
    double montant = 0;
    std::vector<Palier> paliers;  // atteints par l'événement
  };
  // Le travail de surEvt sous `Magasin::mu` tenu en écriture par l'appelant :
  // les ids des overlays changés, dont l'« etat » est à marquer verrou relâché ;
  // `change` dit si un overlay a changé. Les bilans sont laissés dans
  // `differes`, pour reporterBilans.
  std::vector<std::string> compterSousVerrou(const Evt& e, bool* change, std::vector<BilanDiffere>& differes);
  // Les bilans laissés par compterSousVerrou, `Magasin::mu` relâché : il le
  // prend partagé. Un overlay retiré entre-temps est passé.
  void reporterBilans(const Evt& e, const std::vector<BilanDiffere>& differes);

  // Une commande "enchainement." sous le verrou de l'interprète ; `v` la
  // valeur (1 par défaut), `f` le nombre de fois. Vrai quand l'état a changé.
  bool commande(Overlay& o, const Json& config, const std::string& op, const Utilisateur* qui, double v,
                double f);

  // Le reste sous `Magasin::mu` en écriture.
  bool avancer(Overlay& o, const Json& config, const Utilisateur* qui, double a, double b, double s);
  void noterEquipe(const Overlay& o, const Utilisateur* qui, double score);
  std::vector<Utilisateur> prendreEquipe(const Overlay& o);
  void remplirBarre(Overlay& o, const Json& etape, const Utilisateur* qui, double de, double a);
  void noterPalier(Overlay& o, int index, const Json& etape, const Utilisateur* qui);

 private:
  // Ce que la boucle des événements lit de la configuration d'une chaîne : relu
  // seulement quand la configuration ou sa révision a changé.
  struct EtapeLue {
    QuoiEtape quoi = QuoiEtape::autre;
    double objectif = 1, likes = 0;  // objectifDe, likesEtape
    int cases = 1;                   // casesBarre
  };
  struct Lecture {
    const Json* config = nullptr;
    uint64_t revision = 0;
    const Json* etapes = nullptr;  // dans `config`, reprise à chaque lecture ; nullptr : inerte
    bool boucle = false, report = false;
    std::vector<EtapeLue> e;
  };
  static void lire(Lecture& l, const Json& config);
  // La lecture de l'overlay à cette place du magasin, refaite s'il le faut.
  const Lecture& lectureDe(size_t place, const Overlay& o, const Json& config);
  double apport(const Lecture& l, size_t etape, const Evt& e) const;
  bool avancerLu(Overlay& o, const Lecture& l, const Utilisateur* qui, double a, double b, double s);
  void remplirBarreLue(Overlay& o, const EtapeLue& etape, const Utilisateur* qui, double de, double a);

  struct PartEquipe {
    Utilisateur user;  // copie mince
    double score = 0;
    int64_t arrivee = 0;
  };

  Magasin& magasin_;
  Hub& hub_;
  const Catalogue& catalogue_;
  Classeurs& classeurs_;
  // Les contributeurs d'un overlay, dans l'ordre d'arrivée ; l'index par clé
  // n'a que des entrées courtes : chaque like y cherche, pour chaque chaîne.
  struct TableEquipe {
    std::unordered_map<std::string, uint32_t> index;
    Rangee<PartEquipe> parts;  // arrivee = place ; grandit sans rien recopier
  };
  // partsEquipe : par overlay ; sous Magasin::mu.
  std::unordered_map<std::string, TableEquipe> partsEquipe_;
  std::vector<Lecture> lectures_;  // par place dans magasin_.overlays ; sous Magasin::mu
  // Pendant un compterSousVerrou qui diffère les bilans : où noterPalier laisse
  // le palier de la chaîne en cours. Sous Magasin::mu en écriture.
  std::vector<Palier>* paliersDifferes_ = nullptr;
};

}  // namespace kyv
