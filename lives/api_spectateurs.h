// Routes /api/spectateurs : le classement paginé, la carte d'un spectateur,
// l'oubli (DELETE) et l'ajustement des points (POST .../points).
#pragma once

#include <functional>
#include <string>

#include "server/serveur.h"

namespace kyv {

class Systeme;

void routesSpectateurs(const std::function<void(const std::string&, GestionnaireAPI)>& api, Systeme& sys);

}  // namespace kyv
