#include "rules/api_voix.h"

#include "app/systeme.h"
#include "rules/voix.h"

namespace kyv {

void routesVoix(const std::function<void(const std::string&, GestionnaireAPI)>& api, Systeme& sys) {
  auto voix = [&sys](Reponse& rep, const Requete& req, const std::vector<std::string>& segments) {
    std::string action = segments.size() > 1 ? segments[1] : "";
    if (segments.size() <= 1) {
      repondre(rep, Json{{"voix", sys.voix.liste()}, {"etat", sys.voix.etat()}});
      return;
    }
    if (action == "vider") {
      sys.voix.vider();
    } else if (action == "tester") {
      Json corps = Json::object();
      lireCorps(req, corps);  // un corps illisible laisse la demande vide
      if (!corps.is_object()) corps = Json::object();
      double volume = nombreChamp(corps, "volume");
      sys.voix.dire(texteChamp(corps, "texte"), texteChamp(corps, "voix"), true,
                    nombreChamp(corps, "vitesse"), volume == 0 ? 100 : volume);
    }
    repondre(rep, sys.voix.etat());
  };
  api("/api/voix", voix);
  api("/api/voix/", voix);
}

}  // namespace kyv
