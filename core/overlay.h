// Enregistrements des overlays et des écrans, et leur état en direct.
// Forme JSON : clés triées ; les champs marqués « omis si vide » disparaissent
// pour un texte vide, un zéro, une liste vide ou un objet vide ou absent.
// Les lectures sont indulgentes : un champ du mauvais type donne sa valeur
// nulle (par les accesseurs), une entrée de liste qui n'est pas un objet est
// sautée avec une ligne de journal. Les clés inconnues d'un Overlay ou d'un
// Ecran restent dans `autres`, pour survivre à un chargement et une écriture.
// Pas de verrou propre : ces valeurs vivent sous le verrou du Magasin.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/evt.h"
#include "core/json.h"

namespace kyv {

// Minuteur tenu par le serveur : `fin` en marche, `restant` (secondes) à l'arrêt.
struct Minuteur {
  int64_t fin = 0;
  double restant = 0;
  bool marche = false;
};

// Entrée d'un classement borné (frappeurs, fans, joueurs d'un nexus).
struct Frappeur {
  Utilisateur user;  // copie mince
  double coups = 0;
  std::string equipe;    // omis si vide
  std::string champion;  // omis si vide
};

// Étape atteinte, structure cassée ou nexus détruit.
struct Palier {
  int etape = 0;
  std::string nom;
  std::string img;                  // omis si vide
  std::string quoi;                 // omis si vide
  std::optional<Utilisateur> user;  // copie mince, omise si absente
  int64_t ts = 0;
  std::vector<Utilisateur> equipe;       // omis si vide
  std::vector<Utilisateur> possesseurs;  // omis si vide
  int nbPossesseurs = 0;                 // omis si 0
  std::vector<Frappeur> joueurs;         // omis si vide
};

// État en direct d'un overlay ; `valeurs` et `minuteurs` toujours présents.
struct EtatOverlay {
  std::map<std::string, double> valeurs;
  std::map<std::string, Minuteur> minuteurs;
  std::vector<Palier> paliers;         // omis si vide
  std::vector<int> barre;              // index dans barreGens, -1 inconnu ; omis si vide
  std::vector<Utilisateur> barreGens;  // omis si vide
  std::vector<Frappeur> frappeurs;     // omis si vide
  std::vector<Frappeur> fans;          // omis si vide
};

// Révision de la configuration (`config` et `complete`) d'un overlay : ce qui en
// dérive quelque chose ne la relit que quand elle a changé. Neuve à chaque
// construction et à chaque copie (une copie peut être modifiée puis remise en
// place) ; gardée par un déplacement. Qui modifie `config` ou `complete` sur
// place appelle `changer()`. Jamais écrite.
class RevisionConfig {
 public:
  RevisionConfig() : n_(prochaine()) {}
  RevisionConfig(const RevisionConfig&) : n_(prochaine()) {}
  RevisionConfig(RevisionConfig&& r) noexcept : n_(r.n_) { r.n_ = prochaine(); }
  RevisionConfig& operator=(const RevisionConfig& r) {
    if (this != &r) n_ = prochaine();
    return *this;
  }
  RevisionConfig& operator=(RevisionConfig&& r) noexcept {
    if (this != &r) {
      n_ = r.n_;
      r.n_ = prochaine();
    }
    return *this;
  }
  void changer() { n_ = prochaine(); }
  // Jamais deux fois la même valeur dans le processus, jamais 0.
  uint64_t valeur() const { return n_; }

 private:
  static uint64_t prochaine() noexcept;
  uint64_t n_;
};

struct Overlay {
  std::string id;  // même espace d'ids que les écrans
  std::string type;
  std::string nom;
  std::string skin;
  Json config = Json::object();  // jamais absent
  Json complete;                 // objet, omis si vide
  EtatOverlay etat;
  std::string scene;    // omis si vide
  std::string dossier;  // omis si vide
  int64_t cree = 0;
  int64_t maj = 0;
  Json autres = Json::object();  // clés inconnues, gardées telles quelles
  RevisionConfig revision;       // de `config` et `complete`, jamais écrite
};

struct Ecran {
  std::string id;  // même espace d'ids que les overlays
  std::string nom;
  int l = 0;
  int h = 0;
  std::string fond;            // fond CSS ; vide = transparent
  std::vector<Json> elements;  // objets souples ; toujours présent
  int64_t cree = 0;
  int64_t maj = 0;
  Json autres = Json::object();
};

void to_json(Json& j, const Minuteur& m);
void to_json(Json& j, const Frappeur& f);
void to_json(Json& j, const Palier& p);
void to_json(Json& j, const EtatOverlay& e);
void to_json(Json& j, const Overlay& o);
void to_json(Json& j, const Ecran& e);

Minuteur minuteurDepuis(const Json& j);
Frappeur frappeurDepuis(const Json& j);
Palier palierDepuis(const Json& j);
EtatOverlay etatOverlayDepuis(const Json& j);
Overlay overlayDepuis(const Json& j);
Ecran ecranDepuis(const Json& j);

// Copie mince d'un spectateur : seuls id, unique, nick et pic sont gardés.
Utilisateur utilisateurMince(const Utilisateur& u);

// Appelle `f` sur chaque objet de la liste ; une autre entrée est sautée avec
// une ligne de journal nommant `nom`, pour qu'une entrée abîmée ne vide pas la
// liste. Rien quand `liste` n'est pas une liste.
void pourChaqueObjet(const Json& liste, std::string_view nom, const std::function<void(const Json&)>& f);

}  // namespace kyv
