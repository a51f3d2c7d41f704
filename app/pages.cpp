// Routes des pages : page racine et fichiers, pages d'overlay et d'écran avec
// leurs documents et leurs flux, flux de l'application.
#include <shared_mutex>

#include "app/routes.h"
#include "app/systeme.h"
#include "core/accesseurs.h"
#include "core/adresse.h"
#include "overlays/commandes.h"
#include "rules/declencheur_lien.h"
#include "server/arbre_web.h"
#include "server/fichiers_statiques.h"
#include "server/flux.h"
#include "server/gardes.h"
#include "server/medias.h"
#include "server/proxy_image.h"
#include "server/routeur.h"
#include "server/serveur.h"

namespace kyv {

namespace {

void pageDeLArbre(Reponse& rep, const ArbreWeb& arbre, const char* chemin) {
  auto f = arbre.lire(chemin);
  // Un fichier illisible donne une page vide plutôt qu'une erreur.
  pageHTML(rep, f ? std::string(f->octets) : std::string());
}

// Origine d'une page WebSocket : une adresse lisible dont l'hôte et le port
// sont ceux d'un overlay (le schéma n'est pas regardé).
bool origineOverlay(const std::string& origine) {
  // Addresses without an authority, or with a user part, are refused before the host and port are
  // compared.
  auto a = lireAdresse(origine);
  if (!a || !a->autorite || a->utilisateur) return false;
  return hoteOverlay(a->hotePort());
}

// Serves "/" as well as the static files, all restricted to overlay hosts and to GET or HEAD. Only
// "/" also needs the application guard, and a failure there answers not found rather than refused.
void racine(Reponse& rep, const Requete& req, const ArbreWeb& arbre) {
  if (!hoteOverlay(req.hote()) || (req.methode != "GET" && req.methode != "HEAD")) {
    refuse(rep);
    return;
  }
  if (req.chemin == "/") {
    if (!gardeAppSilencieux(req)) {
      introuvable(rep);
      return;
    }
    // Set before the file is served, because the cookie travels in the response headers.
    poserCookieJeton(rep, req);
  }
  // Les fichiers des overlays peuvent être encadrés (écrans, aperçus).
  if (!req.chemin.starts_with("/overlay/")) enTetesInterface(rep);
  rep.entetes().definir("Cache-Control", "no-cache");
  servirFichierStatique(rep, req, arbre, req.chemin);
}

// Opens a live stream for one overlay over WebSocket or SSE, starting with its current state. An
// unknown id still gets a stream, just without that first message.
void flux(Reponse& rep, const Requete& req, Systeme& sys, const std::string& cle, bool ws) {
  std::string t = req.parametre("t");
  // A "t" of up to 12 bytes is kept; a longer one is replaced by an empty string, not cut.
  auto abonne = std::make_shared<Abonne>(cle, t.size() < 13 ? t : std::string(), req.parametre("a") == "1");
  std::vector<Octets> initiaux;
  {
    // The state is turned into a message under the lock, which is released before the stream
    // starts; a long-lived stream holding it would block writers to the store.
    std::shared_lock<std::shared_mutex> l(sys.magasin.mu);
    for (const auto& o : sys.magasin.overlays)
      if (o.id == cle) {
        initiaux.push_back(Hub::message("etat", Json(copieEtat(o.etat))));
        break;
      }
  }
  if (ws)
    fluxWS(rep, req, sys.hub, abonne, initiaux, origineOverlay);
  else
    fluxSSE(rep, req, sys.hub, abonne, initiaux);
}

// Dispatches on the path segments: /o/abc gives the page, /o/abc/flux and /o/abc/ws the streams,
// /o/abc/infos the JSON document. The page is served without checking that the overlay exists;
// only infos answers 404 for an unknown id.
void pageOverlay(Reponse& rep, const Requete& req, Systeme& sys, const ArbreWeb& arbre) {
  if (!gardeLecture(rep, req)) return;
  auto p = parties(req.chemin);
  if (p.size() < 2) return introuvable(rep);
  const std::string& id = p[1];
  // "demo" is tested before the segment count, so any path below it gives the page too,
  // /o/demo/infos included.
  if (id == "demo" || p.size() == 2) return pageDeLArbre(rep, arbre, "overlay/overlay.html");
  if (p.size() != 3) return introuvable(rep);
  const std::string& quoi = p[2];
  if (quoi == "apercu") return pageDeLArbre(rep, arbre, "overlay/overlay.html");
  if (quoi == "flux" || quoi == "ws") return flux(rep, req, sys, id, quoi == "ws");
  if (quoi != "infos") return introuvable(rep);

  std::optional<Json> copie;
  {
    std::shared_lock<std::shared_mutex> l(sys.magasin.mu);
    for (const auto& o : sys.magasin.overlays)
      if (o.id == id) {
        // Works on a copy so that replacing the state leaves the stored overlay untouched under a
        // lock that only allows reading.
        Overlay c = o;
        c.etat = copieEtat(o.etat);
        copie = Json(c);
        break;
      }
  }
  if (!copie) return erreur(rep, 404, "overlay introuvable");
  // Built after the lock is released: actuel() may have to rebuild the snapshot, which reads the
  // same store again.
  repondre(rep, Json{{"overlay", *copie},
                     {"donnees", sys.donnees.actuel()},
                     {"points", sys.magasin.reglageTexte("points.libelle")},
                     {"repos",
                      {{"mode", sys.magasin.reglageTexte("overlays.animationsRepos")},
                       {"secondes", sys.magasin.reglageNombre("overlays.reposSecondes")}}}});
}

// Follows the overlay scheme with fewer choices: /e/abc gives the page whether or not the screen
// exists, and /e/abc/infos gives its JSON or a 404.
void pageEcran(Reponse& rep, const Requete& req, Systeme& sys, const ArbreWeb& arbre) {
  if (!gardeLecture(rep, req)) return;
  auto p = parties(req.chemin);
  if (p.size() == 2) return pageDeLArbre(rep, arbre, "overlay/ecran.html");
  if (p.size() != 3 || p[2] != "infos") return introuvable(rep);
  std::optional<Json> copie;
  {
    std::shared_lock<std::shared_mutex> l(sys.magasin.mu);
    for (const auto& e : sys.magasin.ecrans)
      if (e.id == p[1]) {
        copie = Json(e);
        break;
      }
  }
  if (!copie) return erreur(rep, 404, "écran introuvable");
  repondre(rep, *copie);
}

}  // namespace

// The handlers keep references to sys and arbre, so both must outlive the router.
void monterRoutes(Routeur& routeur, Systeme& sys, const ArbreWeb& arbre) {
  routeur.ajouter("/", [&arbre](Reponse& rep, const Requete& req) { racine(rep, req, arbre); });
  routeur.ajouter("/img", routeImage(sys.dossierDonnees(), sys.magasin));
  routeur.ajouter("/medias/", routeMedias(sys.dossierDonnees()));
  routeur.ajouter("/o/",
                  [&sys, &arbre](Reponse& rep, const Requete& req) { pageOverlay(rep, req, sys, arbre); });
  routeur.ajouter("/e/",
                  [&sys, &arbre](Reponse& rep, const Requete& req) { pageEcran(rep, req, sys, arbre); });
  routeur.ajouter("/declencher/", [&sys](Reponse& rep, const Requete& req) {
    declencherParLien(rep, req, sys.contexteRegles);
  });

  monterRoutesAPI(routeur, sys, arbre);
}

}  // namespace kyv
