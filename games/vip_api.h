// Routes /api/vip et /api/vip/ : les VIP d'un jeu, leur interrupteur, les
// cadeaux communs et la recherche d'un profil TikTok.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/json.h"
#include "server/serveur.h"

namespace kyv {

class StoreVIP;

// {pseudo, nom, photo} d'un pseudo valable trouvé sur TikTok, ou rien.
using ProfilVIP = std::function<std::optional<Json>(const std::string& pseudo)>;

// Le pseudo que la recherche accepte (déjà normalisé par pseudoVIP).
bool pseudoProfilValable(const std::string& pseudo);

// Le banc d'essai d'un VIP (POST /api/vip/<id>/tester), qui vit plus haut ; vide : 404.
using TesterVIP = std::function<void(Reponse& rep, const Requete& req, const std::string& id)>;

void routesVIP(const AjouterRoute& api, StoreVIP& store, ProfilVIP profil, TesterVIP tester = {});

}  // namespace kyv
