// Client d'OBS Studio par son serveur WebSocket (obs-websocket, protocole 5) :
// changer la scène du programme, montrer ou cacher une source, lister les
// scènes. La connexion s'ouvre à la première requête et reste ouverte ;
// Beast reste dans obs.cpp.
//
// Thread-safety : tout est appelable de tout fil ; `mu_` est tenu pendant
// toute une requête, connexion comprise (une requête à la fois).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "rules/plugin_reseau.h"

namespace kyv {

struct ContexteRegles;

// Authentification obs-websocket 5 : Base64(SHA-256(Base64(SHA-256(mot de passe + sel)) + défi)).
std::string authentificationOBS(const std::string& motDePasse, const std::string& sel,
                                const std::string& defi);

class OBS {
 public:
  explicit OBS(ContexteRegles& ctx);
  ~OBS();
  OBS(const OBS&) = delete;
  OBS& operator=(const OBS&) = delete;

  // Les données de la réponse (rien quand elle n'en a pas) ; lève Erreur(400)
  // avec le texte français de l'échec. Deux essais au plus.
  std::optional<Json> requete(const std::string& type, const Json& donnees);
  // Réaction "obs" : rien, ou le texte de l'échec. Une `duree` remet l'état
  // inverse plus tard, dans une tâche de l'exécuteur (sur l'horloge du processus).
  std::optional<std::string> action(const Json& reaction);
  // Noms des scènes dans l'ordre d'OBS ; lève Erreur(400).
  std::vector<std::string> scenes();

 private:
  struct Connexion;
  // `mu_` tenu.
  Connexion& connecter();
  Connexion& ouvrir(const std::string& cle, const HotePort& adresse, const std::string& motDePasse);
  void oublier();

  ContexteRegles& ctx_;
  std::mutex mu_;
  std::unique_ptr<Connexion> conn_;
  // Dernier échec d'ouverture (sous mu_) : les requêtes qui suivent de près
  // échouent tout de suite, sans refaire les 4 s d'attente chacune.
  PauseApresEchec pause_;
  int64_t n_ = 0;  // compteur des requêtes, jamais remis à zéro
};

// Branche la réaction "obs" sur l'exécuteur.
void brancherOBS(ContexteRegles& ctx);

}  // namespace kyv
