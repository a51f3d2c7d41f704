// Routes /api/connexion (pseudo, clé, démarrage et arrêt) et /api/connexion/cle.
#pragma once

#include "server/serveur.h"

namespace kyv {

class ConnexionTikTok;
class Magasin;
struct Coffre;

void routesConnexion(const AjouterRoute& api, ConnexionTikTok& connexion, Magasin& magasin,
                     const Coffre& coffre);

}  // namespace kyv
