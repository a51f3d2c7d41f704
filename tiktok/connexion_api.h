// Routes /api/connexion (pseudo, clé, démarrage et arrêt) et /api/connexion/cle.
#pragma once

#include "server/serveur.h"

namespace kyv {

class Systeme;

void routesConnexion(const AjouterRoute& api, Systeme& sys);

}  // namespace kyv
