#include "rules/declencheur_lien.h"

#include "core/evt.h"
#include "core/horloge.h"
#include "rules/contexte.h"
#include "server/gardes.h"
#include "server/serveur.h"

namespace kyv {

void declencherParLien(Reponse& rep, const Requete& req, ContexteRegles& ctx) {
  // Une page d'un autre site ne doit pas pouvoir lancer de règle.
  std::string site = enMinuscules(req.entete("Sec-Fetch-Site"));
  if (!hoteOverlay(req.hote()) || site == "same-site" || site == "cross-site" ||
      req.entetes.contient("X-Zuno-Apercu"))
    return refuse(rep);
  auto segments = parties(req.chemin);
  // Lu sans être créé : un lien refusé ne laisse rien dans les réglages.
  const std::string attendu = ctx.magasin.reglageTexte("jetonEntrant");
  if (segments.size() != 3 || segments[2].empty() || attendu.empty() ||
      !egauxTempsConstant(segments[2], attendu))
    return erreur(rep, 403, "lien de déclenchement invalide");
  auto trouvee = ctx.magasin.regle(segments[1]);
  if (!trouvee) return erreur(rep, 404, "règle introuvable");

  Evt e;
  e.id = idEvt();
  e.type = "manual";
  e.ts = maintenant();
  Utilisateur u;
  u.id = "kyv";
  u.unique = "kyv";
  u.nick = "SOLK";
  e.user = u;
  // Déclencheur, conditions et interrupteur de la règle ne comptent pas ici.
  ctx.executeur.lancer(std::move(trouvee->first), std::move(e), 1);
  repondre(rep, Json{{"ok", true}});
}

}  // namespace kyv
