// Liens de déclenchement /declencher/<règle>/<jeton> : un bouton hors du
// programme (panneau de touches, raccourci) lance une règle avec un lien
// secret, jamais une autre page web.
#pragma once

#include "server/http.h"

namespace kyv {

struct ContexteRegles;

// Toute méthode ; répond {"ok": true} avant que les réactions ne tournent.
void declencherParLien(Reponse& rep, const Requete& req, ContexteRegles& ctx);

}  // namespace kyv
