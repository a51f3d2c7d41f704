/*
 * Exposes the speech queue over HTTP: the bare path returns the voices and the state, while a
 * second segment may empty the queue or speak a trial text. Any action, even an unknown one,
 * answers with the state.
 */
#include "rules/api_voix.h"

#include "rules/contexte.h"
#include "rules/voix.h"

namespace kyv {

void routesVoix(const std::function<void(const std::string&, GestionnaireAPI)>& api, ContexteRegles& ctx) {
  auto voix = [&ctx](Reponse& rep, const Requete& req, const std::vector<std::string>& segments) {
    std::string action = segments.size() > 1 ? segments[1] : "";
    if (segments.size() <= 1) {
      repondre(rep, Json{{"voix", ctx.voix.liste()}, {"etat", ctx.voix.etat()}});
      return;
    }
    if (action == "vider") {
      ctx.voix.vider();
    } else if (action == "tester") {
      Json corps = Json::object();
      lireCorps(req, corps);  // un corps illisible laisse la demande vide
      if (!corps.is_object()) corps = Json::object();
      // A missing volume reads as 0 and becomes 100, so a trial sent with volume 0 is spoken at
      // full level.
      double volume = nombreChamp(corps, "volume");
      ctx.voix.dire(texteChamp(corps, "texte"), texteChamp(corps, "voix"), true,
                    nombreChamp(corps, "vitesse"), volume == 0 ? 100 : volume);
    }
    repondre(rep, ctx.voix.etat());
  };
  api("/api/voix", voix);
  api("/api/voix/", voix);
}

}  // namespace kyv
