// Routes /api/connexion (pseudo, clé, démarrage et arrêt) et /api/connexion/cle.
#pragma once

#include <functional>

#include "server/serveur.h"

namespace kyv {

class ConnexionTikTok;
class Magasin;
struct Coffre;

// `normalEnDirect` : le SOLK normal est déjà branché au live (édition
// administrateur) ; la connexion ne démarre pas alors, un cadeau compterait deux fois.
void routesConnexion(const AjouterRoute& api, ConnexionTikTok& connexion, Magasin& magasin,
                     const Coffre& coffre, std::function<bool()> normalEnDirect);

}  // namespace kyv
