// Routes /api/lives (la liste, un live avec sa série) et /api/stats (les
// chiffres du mois et la liste).
#pragma once

#include <functional>
#include <string>

#include "server/serveur.h"

namespace kyv {

class StoreLives;

void routesLives(const std::function<void(const std::string&, GestionnaireAPI)>& api, StoreLives& store);

}  // namespace kyv
