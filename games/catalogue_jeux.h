// Le catalogue des jeux du moteur : lu sur le moteur (ou sur ses fichiers) et
// gardé 4 s, les fiches de jeu de SOLK, les actions de jeu (hooks), les appels
// de gestion, l'image d'un jeu, le mode administrateur et la vue utilisateur.
// Verrous, dans cet ordre : vue utilisateur, puis mode administrateur ; le
// catalogue tient le sien pendant toute une lecture, réseau compris.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/evt.h"
#include "core/json.h"
#include "core/magasin.h"

namespace kyv {

struct InfoJeux {
  std::string adresse;  // vide : rien n'a marché
  std::string cle;      // clé des hooks
  std::vector<Json> jeux;
  int64_t agents = 0;
  int64_t quand = 0;  // 0 : bâti depuis les fichiers, jamais resservi
};

// Adresses du moteur : le réglage plugins.qvn.adresse seul (sans "/" final)
// quand il est posé, sinon les deux ports locaux, admin d'abord.
std::vector<std::string> adressesQVN(const std::string& reglage);

// Fiche d'un jeu du moteur ; rien pour un jeu éteint ou une entrée qui n'est
// pas un objet. `etat` : l'objet d'état du jeu, ou nullptr.
std::optional<Json> ficheJeu(const Json& jeu, const std::string& base, const Json* etat);

// Motif des ids de jeu et d'action : ^[a-z0-9][a-z0-9-]{0,79}$.
bool idJeuValide(std::string_view id);

class CatalogueJeux {
 public:
  using Resultat = std::pair<std::shared_ptr<const InfoJeux>, std::string>;
  using Issue = std::optional<std::string>;

  struct Liens {
    // Dossier du moteur ("" : aucun), lu sans le verrou du superviseur.
    std::function<std::string()> racine;
    // Corps par défaut d'un hook et remplissage des textes : ceux des règles.
    std::function<Json(const Evt&, int64_t)> corps;
    std::function<std::string(const std::string&, const Evt&, int64_t)> remplir;
    // Les clés VIP du spectateur pour ce jeu ; vide : aucune.
    std::function<void(Json& corps, const std::string& jeu, const Evt&)> ajouterVIP;
    // La vue Steam « à vérifier » d'un jeu moddé ; rien : à jour.
    std::function<std::optional<Json>(const std::string& jeu)> steamMaj;
  };

  // `dossierRacine` tient mode-administrateur.txt ; `dossierDonnees` les médias.
  CatalogueJeux(Magasin& magasin, std::string dossierRacine, std::string dossierDonnees);

  Liens liens;

  Resultat lireJeux(bool forcer);
  std::optional<Json> jeuConnu(const std::string& id);
  // La dernière lecture, sans attendre celle en cours (ni le moteur) ; peut manquer.
  std::shared_ptr<const InfoJeux> dernierLu() const;
  void oublierJeux();

  bool jeuVisibleId(const std::string& id);
  // La liste de la page, copies changées seulement (le cache reste intact).
  Json jeuxPourLaPage(const InfoJeux& info);

  // Appel de gestion : l'objet de la réponse (null quand illisible) et l'échec.
  std::pair<Json, Issue> appelQVN(const std::string& methode, const std::string& chemin,
                                  const std::optional<Json>& corps = std::nullopt);
  // Réaction "qvn" : le hook du jeu avec le corps de l'événement.
  Issue reactionQVN(const Json& reaction, const Evt& e, int64_t fois);
  // L'image du jeu rangée dans les médias ; "" quand rien n'a marché.
  std::string imageDuJeu(const std::string& id);

  // Un jeu tourne : un jeu du catalogue dont l'état dit qu'il est lancé.
  bool jeuLance();

  bool accesOska();
  void oublierAccesOska();
  bool enVueUtilisateur();
  void poserVueUtilisateur(bool actif);
  // Mode administrateur et vue utilisateur hors d'effet.
  bool vueAdministrateur();

 private:
  Resultat depuisFichiers();
  void poserCache(std::shared_ptr<const InfoJeux> c);  // mu_ tenu

  Magasin& magasin_;
  const std::string racine_;
  const std::string donnees_;

  std::mutex mu_;  // le catalogue, tenu pendant une lecture
  std::shared_ptr<const InfoJeux> cache_;
  mutable std::mutex dernierMu_;  // feuille : la copie du pointeur que lisent les cartes VIP
  std::shared_ptr<const InfoJeux> dernier_;

  std::mutex muOska_;
  std::optional<bool> oska_;
  int64_t oskaQuand_ = 0;

  std::mutex muVue_;
  bool vue_ = false;
};

}  // namespace kyv
