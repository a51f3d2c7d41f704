/*
 * Turns HTTP requests about games into calls on CatalogueJeux and on the engine commands, then
 * shapes the JSON replies. routesJeux registers the handlers; under /api/jeux, the second path
 * segment is first compared with the fixed words, and anything else is treated as a game id by
 * routeJeu. Requests for one game pass its id and visibility checks before they reach the engine.
 * Actions that may alter the list mark the catalogue cache stale, here or inside appelQVN.
 */
#include "games/api_jeux.h"

#include <thread>

#include "core/accesseurs.h"
#include "core/horloge.h"

namespace kyv {

namespace {

// The pointer leads into o and is valid only while o lives unchanged. A value that is not an
// object gives null, so callers can pass a body of any shape.
const Json* champDe(const Json& o, const char* k) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(k);
  return it == o.end() ? nullptr : &*it;
}

std::string texteDe(const Json& o, const char* k) {
  const Json* v = champDe(o, k);
  return v ? texte(o, {std::string_view(k)}) : std::string();
}

// A failure is answered with 400 and its message, whatever status the engine gave; otherwise the
// engine's own object is relayed.
void repondreMoteur(Reponse& rep, const std::pair<Json, CatalogueJeux::Issue>& r) {
  if (r.second) return erreur(rep, 400, *r.second);
  repondre(rep, r.first);
}

// Commands left unset are tolerated: the state is then an empty object and the journal an empty
// array, so the page finds the journal key either way.
Json etatMoteur(const CommandesMoteur& m) {
  Json e = m.etat ? m.etat() : Json::object();
  Json lignes = Json::array();
  if (m.journal)
    for (auto& l : m.journal(14)) lignes.push_back(std::move(l));
  e["journal"] = std::move(lignes);
  return e;
}

void routeJeu(Reponse& rep, const Requete& req, const std::vector<std::string>& p, CatalogueJeux& cat) {
  // The caller has already checked that p holds a non-empty second segment.
  const std::string& id = p[1];
  // The cheap checks run first, because jeuVisibleId may have to query the engine. A hidden game
  // gets the same 404 as an unknown one. The id format also matters later, as the id is pasted
  // into engine paths.
  if (!idJeuValide(id) || p.size() < 3 || !(cat.jeuVisibleId(id) || cat.vueAdministrateur()))
    return erreur(rep, 404, "jeu inconnu");
  const std::string& route = p[2];
  Json corps;
  // The body is read for every route, but only "actions" refuses the request when reading fails;
  // the others work with whatever fields are found.
  auto illisible = lireCorps(req, corps);
  if (route == "chemin") {
    std::string chemin = texteDe(corps, "chemin");
    // The limit counts bytes, so accented letters use up more than one each.
    if (chemin.size() > 400) return erreur(rep, 400, "ce chemin est beaucoup trop long");
    return repondreMoteur(rep, cat.appelQVN("POST", "/api/jeux/" + id + "/chemin", Json{{"chemin", chemin}}));
  }
  if (route == "plugin")
    return repondreMoteur(rep, cat.appelQVN("POST", "/api/plugin/install", Json{{"jeu", id}}));
  // Goes through the webhook with a test event, so the parameters get the same filling as a real
  // reaction, whereas "declencher" calls the engine's trigger route directly.
  if (route == "tester") {
    Json params = Json::object();
    if (const Json* pa = champDe(corps, "params"); pa && pa->is_object()) params = *pa;
    Json reaction = {{"jeu", id}, {"action", texteDe(corps, "action")}, {"params", params}};
    if (auto echec = cat.reactionQVN(reaction, evtEssaiJeu(), 1)) return erreur(rep, 400, *echec);
    return repondre(rep, Json{{"ok", true}});
  }
  if (route == "actions") {
    if (p.size() < 4 || !idJeuValide(p[3])) return erreur(rep, 404, "action inconnue");
    const Json* pa = champDe(corps, "params");
    // No default here, unlike the two trial routes: the request must carry a params object, even
    // an empty one, before the PUT is sent.
    if (illisible || !pa || !pa->is_object()) return erreur(rep, 400, "réglages illisibles");
    return repondreMoteur(
        rep, cat.appelQVN("PUT", "/api/games/" + id + "/actions/" + p[3], Json{{"params", *pa}}));
  }
  if (route == "fenetre") {
    // Two games have a window route of their own; an empty path marks the others, which get an
    // explanatory 400.
    std::string chemin = id == "belfry-one" ? "/api/belfry/fenetre"
                         : id == "heap-one" ? "/api/heap/fenetre"
                                            : "";
    if (chemin.empty()) return erreur(rep, 400, "ce jeu se lance avec « Lancer le jeu »");
    return repondreMoteur(rep, cat.appelQVN("POST", chemin, Json{{"largeur", 720}, {"hauteur", 1280}}));
  }
  if (route == "declencher") {
    std::string action = texteDe(corps, "action");
    // The action becomes a path segment, so it must follow the same format as a game id.
    if (!idJeuValide(action)) return erreur(rep, 400, "action inconnue");
    Json params = Json::object();
    if (const Json* pa = champDe(corps, "params"); pa && pa->is_object()) params = *pa;
    auto r = cat.appelQVN("POST", "/api/games/" + id + "/actions/" + action + "/trigger",
                          Json{{"params", params}});
    if (r.second) return erreur(rep, 400, *r.second);
    return repondre(rep, Json{{"ok", true}});
  }
  rep.entetes().definir("Content-Type", "text/plain; charset=utf-8");
  rep.ecrire(404, "404 page not found");
}

}  // namespace

// Each call takes a new id and the current time, so two trials in a row are distinct events.
Evt evtEssaiJeu() {
  Evt e;
  e.id = idEvt();
  e.type = "manual";
  e.ts = maintenant();
  e.test = true;
  Utilisateur u;
  u.id = "test-kyv";
  u.unique = u.nick = "QVN Studio Test";
  u.follower = true;
  u.fan = 3;
  u.niveau = 12;
  e.user = u;
  return e;
}

void routesJeux(const AjouterRoute& api, CatalogueJeux& cat, Magasin& magasin, CommandesMoteur moteur) {
  // The catalogue and the store are captured by reference and must outlive the registered routes;
  // the commands are copied into the handler.
  auto gerer = [&cat, &magasin, moteur](Reponse& rep, const Requete& req, const std::vector<std::string>& p) {
    const std::string second = p.size() >= 2 ? p[1] : std::string();
    if (second.empty()) {
      // info is never null, even when reading failed, so its fields can be read without a test.
      auto [info, echec] = cat.lireJeux(req.parametre("forcer") == "1");
      return repondre(rep, Json{{"moteur", moteur.etat ? moteur.etat() : Json::object()},
                                {"connecte", !info->adresse.empty() && info->quand != 0},
                                {"adresse", info->adresse},
                                {"cle", info->cle},
                                {"agents", info->agents},
                                {"jeux", cat.jeuxPourLaPage(*info)},
                                {"erreur", echec},
                                {"oska", cat.vueAdministrateur()},
                                {"peutVueUtilisateur", cat.accesOska()},
                                {"vueUtilisateur", cat.enVueUtilisateur()}});
    }
    if (second == "moteur") {
      if (req.methode == "POST") {
        Json corps;
        lireCorps(req, corps);
        std::string action = texteDe(corps, "action");
        if (action == "demarrer" || action == "redemarrer") {
          // The setting is saved before the command runs, so a pass that reads it finds the new
          // value.
          magasin.changerReglages(Json{{"jeux", {{"moteur", true}}}});
          if (action == "demarrer" && moteur.tour) moteur.tour();
          if (action == "redemarrer" && moteur.redemarrer) moteur.redemarrer();
        } else if (action == "arreter") {
          magasin.changerReglages(Json{{"jeux", {{"moteur", false}}}});
          if (moteur.arreter) moteur.arreter("arrêté depuis SOLK");
        }
        // An engine being started or stopped makes the cached list doubtful; the next read asks
        // again.
        cat.oublierJeux();
      }
      return repondre(rep, etatMoteur(moteur));
    }
    if (second == "studio") {
      auto echec = moteur.ouvrirFenetre
                       ? moteur.ouvrirFenetre()
                       : std::optional<std::string>("le moteur des jeux n'a pas de fenêtre sur ce PC");
      if (echec) return erreur(rep, 400, *echec);
      return repondre(rep, Json{{"ok", true}});
    }
    if (second == "vue-utilisateur") {
      if (!cat.accesOska()) return erreur(rep, 403, "réservé à l'administrateur");
      Json corps;
      lireCorps(req, corps);
      const Json* a = champDe(corps, "actif");
      // A missing field counts as false and so switches the user view off.
      bool actif = a && vrai(corps, "actif");
      cat.poserVueUtilisateur(actif);
      cat.oublierJeux();
      return repondre(rep, Json{{"ok", true}, {"vueUtilisateur", cat.enVueUtilisateur()}});
    }
    if (second == "actus") {
      // A missing command, an absent document and one that does not decode all end in the same
      // offline reply below, so the page still gets a well-formed object.
      auto doc = moteur.actus ? moteur.actus(req.parametre("forcer") == "1") : std::nullopt;
      if (doc) {
        if (auto d = decoder(*doc)) return repondre(rep, *d);
      }
      return repondre(rep, Json{{"format", 1}, {"jeux", Json::object()}, {"horsLigne", true}});
    }
    // Reached only when no fixed word matched, so a game named "moteur" or "studio" could not be
    // addressed here.
    routeJeu(rep, req, p, cat);
  };
  api("/api/jeux", gerer);
  api("/api/jeux/", gerer);
  api("/api/qvn", [&cat](Reponse& rep, const Requete& req, const std::vector<std::string>&) {
    auto [info, echec] = cat.lireJeux(req.parametre("forcer") == "1");
    repondre(rep, Json{{"adresse", info->adresse},
                       {"connecte", !info->adresse.empty()},
                       {"jeux", info->jeux},
                       {"erreur", echec}});
  });
  // Lighter than the trial under /api/jeux: no parameters are forwarded, and the event carries the
  // user from spectateurDeTest.
  api("/api/qvn/tester", [&cat](Reponse& rep, const Requete& req, const std::vector<std::string>&) {
    Json corps;
    lireCorps(req, corps);
    Evt e;
    e.id = idEvt();
    e.type = "manual";
    e.ts = maintenant();
    e.test = true;
    e.user = spectateurDeTest();
    Json reaction = {{"jeu", texteDe(corps, "jeu")}, {"action", texteDe(corps, "action")}};
    if (auto echec = cat.reactionQVN(reaction, e, 1)) return erreur(rep, 400, *echec);
    repondre(rep, Json{{"ok", true}});
  });
}

}  // namespace kyv
