// Routes /api/voix : les voix installées et l'état de la file, l'essai d'un
// texte et le silence.
#pragma once

#include <functional>
#include <string>

#include "server/serveur.h"

namespace kyv {

struct ContexteRegles;

void routesVoix(const std::function<void(const std::string&, GestionnaireAPI)>& api, ContexteRegles& ctx);

}  // namespace kyv
