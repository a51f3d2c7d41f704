// Client RCON d'un serveur Minecraft (format des paquets de Source RCON) :
// chaque commande ouvre une connexion, s'identifie, envoie et ferme. Les
// réactions "rcon" et la route de test passent par l'unique instance.
//
// Thread-safety : commande() est appelable de tout fil ; `mu_` tient un seul
// échange à la fois (au plus 4 s de connexion et 6 s d'échange).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/evt.h"
#include "core/json.h"
#include "rules/plugin_reseau.h"

namespace kyv {

struct ContexteRegles;

// Types de paquets utilisés.
inline constexpr int32_t rconIdentification = 3;
inline constexpr int32_t rconCommande = 2;

// Un paquet : taille (octets qui suivent), id, type, charge, deux NUL ; petit-boutiste.
std::string paquetRCON(int32_t id, int32_t type, std::string_view charge);

class RCON {
 public:
  explicit RCON(ContexteRegles& ctx);
  RCON(const RCON&) = delete;
  RCON& operator=(const RCON&) = delete;

  // Envoie la commande (un "/" de tête retiré) ; rien, ou l'échec en français.
  // La réponse du serveur n'est montrée nulle part.
  std::optional<std::string> commande(std::string_view texte);

 private:
  ContexteRegles& ctx_;
  std::mutex mu_;
  // Sous mu_ : le serveur du dernier échec et l'heure où il peut être réessayé.
  PauseApresEchec pause_;
};

// Réaction "rcon" : `commande` remplie, chaque valeur insérée passée par nettoyerRCON.
std::optional<std::string> reactionRCON(ContexteRegles& ctx, const Json& reaction, const Evt& e,
                                        int64_t fois);

// Branche la réaction "rcon" sur l'exécuteur.
void brancherRCON(ContexteRegles& ctx);

}  // namespace kyv
