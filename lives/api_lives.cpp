/*
 * Answers requests about lives from the store, as JSON: the whole list, one live by its id, or
 * monthly statistics with the list. The handlers hold the store by reference, so it must outlive
 * the routes.
 */
#include "lives/api_lives.h"

#include <string_view>

#include "lives/store_lives.h"

namespace kyv {

void routesLives(const std::function<void(const std::string&, GestionnaireAPI)>& api, StoreLives& store) {
  auto lives = [&store](Reponse& rep, const Requete& req, const std::vector<std::string>&) {
    constexpr std::string_view prefixe = "/api/lives/";
    // Both routes share this handler: /api/lives gives the list, /api/lives/7 the live "7", and
    // /api/lives/ alone ends as not found.
    if (!req.chemin.starts_with(prefixe)) return repondre(rep, versJson(store.liste()));
    // Tout ce qui suit le préfixe est l'id : un "/" de plus le rend invalide.
    const std::string id = req.chemin.substr(prefixe.size());
    if (id.empty()) return introuvable(rep);
    std::optional<Live> l = store.detail(id);
    if (!l) return erreur(rep, 404, "live introuvable");
    repondre(rep, *l);
  };
  api("/api/lives", lives);
  api("/api/lives/", lives);
  api("/api/stats", [&store](Reponse& rep, const Requete&, const std::vector<std::string>&) {
    repondre(rep, Json{{"mois", store.statsMois()}, {"lives", versJson(store.liste())}});
  });
}

}  // namespace kyv
