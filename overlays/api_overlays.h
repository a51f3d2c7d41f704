// Routes /api/overlays (création, liste, édition, état, essai, commande,
// copie, suppression) et /api/ecrans (création, liste, édition, suppression).
// Les enregistrements vivent dans le Magasin : lectures sous son verrou
// partagé, changements sous son verrou en écriture (le nouvel id tiré dans la
// même section que l'ajout) ; les messages aux pages partent verrou relâché,
// depuis des copies.
#pragma once

#include <optional>
#include <string>

#include "core/hub.h"
#include "core/json.h"
#include "core/overlay.h"
#include "overlays/commandes.h"
#include "server/serveur.h"

namespace kyv {

// Le JSON d'une valeur par l'encodeur du système ; rien quand l'encodage échoue.
std::optional<std::string> mustJSON(const Json& v);

// Le message "config" d'un overlay ({"t":"config","d":config,"skin","type"}) à
// tous les flux de cet overlay, aperçus compris ; rien quand l'encodage échoue.
void envoyerConfig(Hub& hub, const Overlay& o);

// La clé du rang de départ d'un overlay "rang-wild-rift" : seule son égalité compte.
std::string departRang(const Json& config);

void routesOverlays(const AjouterRoute& api, LiensOverlays& liens);

}  // namespace kyv
