// Routes /api/spectateurs : le classement paginé, la carte d'un spectateur,
// l'oubli (DELETE) et l'ajustement des points (POST .../points).
#pragma once

#include <functional>
#include <string>

#include "server/serveur.h"

namespace kyv {

class StoreSpectateurs;

// `marquerDonnees` : l'instantané des pages est à refaire après un oubli ou un ajustement.
void routesSpectateurs(const std::function<void(const std::string&, GestionnaireAPI)>& api,
                       StoreSpectateurs& store, std::function<void()> marquerDonnees);

}  // namespace kyv
