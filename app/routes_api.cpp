// Table des routes de l'API et gestionnaires du cœur. Chaque route passe par
// l'enveloppe (gardes, POST seulement, activité, erreurs) ; l'ordre est celui
// de la table du serveur, les familles encore absentes viendront s'y placer.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "app/edition.h"
#include "app/programme.h"
#include "app/routes.h"
#include "app/systeme.h"
#include "app/testeur_vip.h"
#include "app/traiter.h"
#include "core/accesseurs.h"
#include "core/assainir.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/texte.h"
#include "games/compte_qvn.h"
#include "games/vip_api.h"
#include "games/vip_profil.h"
#include "lives/api_lives.h"
#include "lives/api_spectateurs.h"
#include "lives/bilans.h"
#include "lives/mon_live.h"
#include "lives/store_lives.h"
#include "overlays/api_collections.h"
#include "overlays/api_overlays.h"
#include "overlays/partage.h"
#include "platform/secrets.h"
#include "rules/api_scenes.h"
#include "rules/api_voix.h"
#include "rules/clavier.h"
#include "rules/lecteur.h"
#include "rules/myinstants.h"
#include "server/arbre_web.h"
#include "server/flux.h"
#include "server/gardes.h"
#include "server/medias.h"
#include "server/routeur.h"
#include "server/serveur.h"
#include "shell/export_png.h"
#include "shell/canaux.h"
#include "shell/maj.h"
#include "tiktok/connexion_api.h"
#include "tiktok/nettete.h"
#include "tiktok/profil.h"
#include "tiktok/studio.h"

namespace kyv {

namespace {

using Segments = std::vector<std::string>;

// Builds a test event from the posted JSON and sends it through traiter, the same entry that live
// events take. Whatever the body says, the event is marked as a test and loses its own id and time
// before it gets there.
void simuler(Reponse& rep, const Requete& req, Systeme& sys) {
  Json corps;
  if (lireCorps(req, corps) || !corps.is_object()) return erreur(rep, 400, "événement illisible");
  // Les champs de l'événement se lisent sans la casse : on ramène les clés connues.
  Json normal = Json::object();
  // Only the keys in this list are copied into normal. A field added to the event must be added
  // here too, or evtDepuis will not receive it from this route.
  static const char* cles[] = {"id",      "type",  "ts",      "test",   "user",    "gift", "likes",
                               "comment", "emote", "viewers", "battle", "levelup", "live", "vip"};
  for (const char* c : cles)
    if (const Json* v = champ(corps, c)) normal[c] = *v;
  // Lowercasing goes one level deep and only into these three objects, so "Count" in a gift
  // becomes "count". The other parts pass with their inner keys as sent, and a part that is not an
  // object is left as it is.
  for (const char* partie : {"user", "gift", "likes"}) {
    if (!normal.contains(partie) || !normal[partie].is_object()) continue;
    Json brut = normal[partie];
    Json p = Json::object();
    for (auto it = brut.begin(); it != brut.end(); ++it) {
      std::string cle = it.key();
      for (auto& ch : cle) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Two keys that differ only in case end up on the same entry, and the one visited last wins.
      p[cle] = *it;
    }
    normal[partie] = p;
  }
  Evt e = evtDepuis(normal);
  if (e.type.empty()) return erreur(rep, 400, "événement illisible");
  // These resets come after evtDepuis so that values from the body cannot survive them.
  e.test = true;
  e.id.clear();
  e.ts = 0;
  // "viewers" and "live" events may go through without a spectator; any other type gets the test
  // one when the body gives none.
  if (!e.user && e.type != "viewers" && e.type != "live") e.user = spectateurDeTest();
  if (e.gift) {
    // The gift is presented as one finished send: a posted count of 0 with a total of 7 becomes
    // count 1 and total 1, with the streak closed.
    if (e.gift->count < 1) e.gift->count = 1;
    e.gift->total = e.gift->count;
    e.gift->streak = false;
    e.gift->end = true;
  }
  // A posted likes object is kept; the default pair only fills in for a "like" event that came
  // without one.
  if (e.type == "like" && !e.likes) e.likes = LikesEvt{10, 1000};
  traiter(sys, e);
  // The id was emptied above and traiter takes the event by reference, so this reply carries the
  // id as traiter left it.
  repondre(rep, Json{{"ok", true}, {"id", e.id}});
}

// Un libellé de points ne doit jamais se lire comme de l'argent.
std::string libellePoints(std::string_view libelle) {
  // Trimming comes first, so a label made only of spaces counts as empty and falls back to
  // "points".
  std::string t(rogner(libelle));
  std::string bas = minuscules(t);
  // The words are searched anywhere in the lowercase copy, so "Eurostars" also becomes "points".
  // An accepted label is returned trimmed but with its own case: " Etoiles " gives "Etoiles".
  if (t.empty() || t.find("€") != std::string::npos || t.find('$') != std::string::npos ||
      t.find("£") != std::string::npos || bas.find("euro") != std::string::npos ||
      bas.find("dollar") != std::string::npos || bas.find("usd") != std::string::npos)
    return "points";
  return t;
}

// Writes a response only when it refuses the patch. On success rep stays unwritten, and the
// /api/reglages route relies on that to answer with the updated settings.
void changerReglages(Reponse& rep, const Requete& req, Systeme& sys) {
  Json patch;
  if (lireCorps(req, patch) || !patch.is_object()) return erreur(rep, 400, "réglages illisibles");
  // Les mots de passe vont dans les secrets, jamais dans reglages.json. Tous
  // sont vérifiés avant d'en garder un : un patch refusé ne change rien.
  std::vector<std::pair<const char*, Json*>> motsDePasse;  // le plugin, son objet dans le patch
  if (auto it = patch.find("plugins"); it != patch.end() && it->is_object()) {
    for (const char* nom : {"obs", "rcon"}) {
      auto p = it->find(nom);
      // A plugin without a "motdepasse" key is skipped entirely: its secret is not touched and no
      // "motdepasseEnregistre" flag is added to the patch.
      if (p == it->end() || !p->is_object() || !p->contains("motdepasse")) continue;
      if (!(*p)["motdepasse"].is_string())
        return erreur(rep, 400, "mot de passe illisible : il doit être un texte");
      // The pointer leads into patch itself, so the later loop edits the patch in place. Nothing
      // may add or remove entries in "plugins" until that loop is done.
      motsDePasse.emplace_back(nom, &*p);
    }
  }
  // Un secret qui ne s'écrit pas refuse tout le patch ; celui déjà écrit reprend sa valeur.
  std::vector<std::pair<const char*, std::string>> anciens;
  for (auto [nom, p] : motsDePasse) {
    const std::string texteMdp = (*p)["motdepasse"].get<std::string>();
    // An empty text or the row of dots means "unchanged", so a form sent back with its masked
    // field keeps the stored password.
    if (!texteMdp.empty() && texteMdp != "••••••") {
      // The old value must be read before secretEcrire replaces it, as it is what the rollback
      // writes back.
      std::string ancien = secretLire(sys.coffre, nom);
      if (auto echec = secretEcrire(sys.coffre, nom, texteMdp)) {
        // Only plugins already written in this call are listed here. If "rcon" fails after "obs"
        // was written, "obs" gets its former value back and the settings are never reached.
        for (const auto& [n, v] : anciens) secretEcrire(sys.coffre, n, v);
        return erreur(rep, 500, "impossible d'enregistrer le mot de passe : " + *echec);
      }
      anciens.emplace_back(nom, std::move(ancien));
    }
    // Done for masked and empty values too, and before the patch reaches the store. The flag is
    // read back from the vault, so it tells whether a password exists, not whether this request
    // sent one.
    p->erase("motdepasse");
    (*p)["motdepasseEnregistre"] = !secretLire(sys.coffre, nom).empty();
  }
  if (auto pts = patch.find("points"); pts != patch.end() && pts->is_object()) {
    if (auto l = pts->find("libelle"); l != pts->end() && l->is_string())
      *l = libellePoints(l->get<std::string>());
  }
  // Read before the patch is applied: a patch may repeat the current scene, and only a real change
  // sends the new state to the app.
  std::string avant = sys.magasin.reglageTexte("sceneActive");
  sys.magasin.changerReglages(patch);
  if (sys.magasin.reglageTexte("sceneActive") != avant) sys.hub.versApp("etat", sys.etatGeneral());
  // Here the key's presence is enough: overlays reload even when the values sent equal the current
  // ones.
  if (patch.contains("overlays")) sys.hub.versOverlays("recharger", nullptr);
  if (patch.contains("battle")) sys.battle.reglagesChanges();
  sys.donnees.marquer();
}

Json listeWidgets(const ArbreWeb& arbre, CatalogueJeux& jeux) {
  // Les widgets de l'administrateur, hors de sa vue utilisateur.
  const bool administrateur = jeux.accesOska() && !jeux.enVueUtilisateur();
  std::vector<std::string> noms;
  // The listing's order is not relied on; the names are sorted before they are returned.
  for (const std::string& f : arbre.lister("overlay/widgets")) {
    if (!f.ends_with(".js") || f == "index.js" || f == "carte-vip.js") continue;
    bool reserve =
        f.starts_with("oska-") || f == "casse-structure.js" || f == "nexus-arene.js" || f == "nexus-lol.js";
    // An administrator who has switched to the user view loses these widgets as well, and so sees
    // the same list as a user.
    if (reserve && !administrateur) continue;
    // The ".js" ending was checked above, so cutting three characters cannot underflow: "roue.js"
    // gives "roue".
    noms.push_back(f.substr(0, f.size() - 3));
  }
  std::sort(noms.begin(), noms.end());
  return noms;
}

}  // namespace

// The handlers keep references to sys and arbre and run on later requests, so both must outlive
// the routes held by routeur.
void monterRoutesAPI(Routeur& routeur, Systeme& sys, const ArbreWeb& arbre) {
  // The route families below receive this same function, which is how their routes also get the
  // envelope. It holds a reference to routeur and lives only as long as this call.
  auto api = [&routeur](const std::string& chemin, GestionnaireAPI g) {
    routeur.ajouter(chemin, enveloppeAPI(std::move(g)));
  };

  routesCompteQVN(api, sys.compteQVN);
  routesStudio(api, sys.studio);
  routesPartage(api, sys.liensEchange);
  // The callbacks query the live and the stored results when they are called, so nothing from
  // mounting time is frozen into the links.
  routesCollections(api, LiensCollections{sys.magasin,
                                          sys.classeurs,
                                          sys.dossierDonnees(),
                                          [&sys] { return sys.lives.idEnCours(); },
                                          [&sys] { sys.bilans.sauverBilans(false); },
                                          [&sys](const std::string& overlay, const std::string& cle) {
                                            return sys.bilans.lireBilan(overlay, cle);
                                          }});
  routesBilans(api, sys.bilans);
  routesExportPNG(api, sys.plateforme.dossiers, sys.plateforme.ouvreur);
  routesMonLive(api, LiensMonLive{sys.dossierDonnees(), sys.lives, sys.journalLive, sys.spectateurs, sys.abonnes,
                                  sys.plateforme.processus, sys.plateforme.dossiers,
                                  [&sys] { return sys.etatGeneral(); }});
  routesEvenements(api, sys.evenements);
  api("/api/steam-maj", [&sys](Reponse& rep, const Requete& req, const Segments&) {
    std::optional<Json> corps;
    // Other methods leave corps without a value, just as an unreadable POST does; the method is
    // passed along so that repondre can tell them apart.
    if (req.methode == "POST") {
      Json c;
      // Un corps illisible se lit tout vide.
      if (!lireCorps(req, c)) corps = std::move(c);
    }
    repondre(rep, sys.steam.repondre(req.methode, corps));
  });
  routesProfil(api, sys.magasin, sys.profilTikTok);
  routesNettete(api, sys.nettete, sys.magasin);
  routesMaj(api, sys.maj);
  routesCanal(api, sys.canal);
  api("/api/ping", [](Reponse& rep, const Requete&, const Segments&) {
    repondre(rep, Json{{"app", "kyv"},
                       {"version", KYV_VERSION},
                       {"code", KYV_CODE},
                       {"pid", static_cast<int64_t>(::getpid())}});
  });
  api("/api/flux", [&sys](Reponse& rep, const Requete& req, const Segments&) {
    // Each request gets its own subscriber, and the full state goes out as the opening message, so
    // a page need not wait for the next change to draw itself.
    auto abonne = std::make_shared<Abonne>("");
    fluxSSE(rep, req, sys.hub, abonne, {Hub::message("etat", sys.etatGeneral())});
  });
  api("/api/etat",
      [&sys](Reponse& rep, const Requete&, const Segments&) { repondre(rep, sys.etatGeneral()); });
  api("/api/accueil", [&sys](Reponse& rep, const Requete&, const Segments&) {
    Nombres nb = sys.spectateurs.nombres();
    ListeLives lives = sys.lives.liste();
    // The size test matters because resize can also grow a list: with two lives, an unconditional
    // resize to 6 would add four blank ones.
    if (lives.size() > 6) lives.resize(6);
    // For the key, only its presence is reported, never its value.
    repondre(rep, Json{{"etat", sys.etatGeneral()},
                       {"mois", sys.lives.statsMois()},
                       {"lives", versJson(lives)},
                       {"spectateurs", nb.spectateurs},
                       {"donateurs", nb.donateurs},
                       {"donnees", sys.donnees.actuel()},
                       {"adresses", adresses()},
                       {"cleEnregistree", !lireCleApi(sys.coffre).empty()}});
  });
  api("/api/adresses", [](Reponse& rep, const Requete&, const Segments&) { repondre(rep, adresses()); });
  api("/api/reglages", [&sys](Reponse& rep, const Requete& req, const Segments&) {
    if (req.methode == "PUT" || req.methode == "POST") {
      changerReglages(rep, req, sys);
      // A refusal has already been written, and going on would answer the same request twice.
      // Without one, PUT and POST fall through to the same reply as a read.
      if (rep.ecrite()) return;
    }
    repondre(rep, sys.magasin.copieReglages());
  });
  routesConnexion(api, sys.connexion, sys.magasin, sys.coffre,
                  [&sys] { return normalEnDirect(sys.plateforme.dossiers.donneesLocales()); });
  routesScenes(api, sys.contexteRegles, sys.liensEchange);
  routesVIP(
      api, sys.vip,
      [&sys](const std::string& pseudo) { return profilVIPTikTok(pseudo, sys.dossierDonnees()); },
      [&sys](Reponse& rep, const Requete& req, const std::string& id) { testerVIP(rep, req, sys, id); });
  routesOverlays(api, sys.liensOverlays);
  routesSpectateurs(api, sys.spectateurs, [&sys] { sys.donnees.marquer(); });
  routesLives(api, sys.lives);
  api("/api/cadeaux", [&sys](Reponse& rep, const Requete&, const Segments&) {
    repondre(rep, Json(sys.catalogue.liste()));
    // The browser may reuse the list for 30 seconds, so a gift learned meanwhile can show up that
    // much later; "private" keeps it out of shared caches.
    rep.entetes().definir("Cache-Control", "private, max-age=30");
  });
  api("/api/simuler", [&sys](Reponse& rep, const Requete& req, const Segments&) { simuler(rep, req, sys); });
  routesJeux(api, sys.jeux, sys.magasin, sys.commandesMoteur());
  routesPaquetJeux(api, sys.paquetJeux);
  routesMyinstants(api, sys.dossierDonnees());
  monterRoutesMedias(api, sys.dossierDonnees());
  routesVoix(api, sys.contexteRegles);
  routesSons(api, sys.contexteRegles);
  routesClavier(api, sys.contexteRegles);
  // Une erreur d'OBS part en 400 avec son texte (Erreur levée par le client).
  api("/api/obs/scenes",
      [&sys](Reponse& rep, const Requete&, const Segments&) { repondre(rep, Json(sys.obs.scenes())); });
  api("/api/rcon/tester", [&sys](Reponse& rep, const Requete& req, const Segments&) {
    Json corps;
    lireCorps(req, corps);  // un corps illisible envoie "list"
    std::string commande;
    // A missing, non-string or empty command also ends up as "list".
    if (const Json* c = champ(corps, "commande"); c && c->is_string()) commande = c->get<std::string>();
    if (commande.empty()) commande = "list";
    if (auto echec = sys.rcon.commande(commande)) return erreur(rep, 400, *echec);
    repondre(rep, Json{{"ok", true}});
  });
  api("/api/journal", [&sys](Reponse& rep, const Requete&, const Segments&) {
    repondre(rep, sys.moteur.journalReactions());
  });
  api("/api/widgets",
      [&arbre, &sys](Reponse& rep, const Requete&, const Segments&) { repondre(rep, listeWidgets(arbre, sys.jeux)); });
  api("/api/battle", [&sys](Reponse& rep, const Requete& req, const Segments&) {
    if (req.methode == "POST") {
      Json corps;
      // Un corps illisible ne lance rien ; la réponse reste la vue publique.
      if (!lireCorps(req, corps) && corps.is_object()) {
        // The body plays the part of the reaction's rule, as when the executor calls
        // battle.reaction, with a manual test event standing in for the trigger and a count of 1.
        Evt e;
        e.type = "manual";
        e.test = true;
        sys.battle.reaction(corps, e, 1);
      }
    }
    repondre(rep, sys.battle.publique());
  });
  api("/api/demarrage", [&sys](Reponse& rep, const Requete& req, const Segments&) {
    if (req.methode == "POST") {
      Json corps;
      lireCorps(req, corps);  // un corps illisible vaut « éteint »
      const Json* actif = champ(corps, "actif");
      // Only the JSON value true turns it on: "true" as text, 1 or a missing key all turn it off.
      // regler returns a failure, hence the error on a truthy result.
      if (sys.demarrage.regler(actif && actif->is_boolean() && actif->get<bool>()))
        return erreur(rep, 500, "Windows refuse ce réglage");
    }
    // The state is read back after the change, so the reply does not merely echo the request.
    repondre(rep, Json{{"actif", sys.demarrage.actif()}});
  });
  api("/api/ouvrir", [&sys](Reponse& rep, const Requete& req, const Segments&) {
    Json corps;
    lireCorps(req, corps);  // un corps illisible laisse l'adresse vide : refusée
    std::string url = corps.is_object() ? texte(corps, "url") : std::string();
    if (const Json* u = champ(corps, "url"); u && u->is_string()) url = u->get<std::string>();
    // This check must stay ahead of the opener, which receives the address exactly as posted.
    if (!adresseOuvrable(url)) return erreur(rep, 400, "adresse refusée");
    // L'ouvreur lance le navigateur détaché : rien à attendre ici.
    sys.plateforme.ouvreur.ouvrir(url);
    repondre(rep, Json{{"ok", true}});
  });
  api("/api/sauvegarde", [&sys](Reponse& rep, const Requete& req, const Segments&) {
    // Une sauvegarde qu'aucune destination n'a reçue part en 500 avec son texte (Erreur).
    if (req.methode == "POST") return repondre(rep, sys.sauvegardes.sauvegarder());
    // Reached only when the method is not POST: a POST makes the backup within the request and
    // returns its summary. With no earlier backup, "derniere" is null.
    auto derniere = sys.sauvegardes.derniere();
    repondre(rep, Json{{"derniere", derniere ? *derniere : Json(nullptr)},
                       {"dossiers", sys.sauvegardes.dossiers()}});
  });
  api("/api/jeton", [&sys](Reponse& rep, const Requete&, const Segments&) {
    repondre(rep, Json{{"jeton", jetonEntrant(sys.magasin)}});
  });
  api("/api/quitter", [&sys](Reponse& rep, const Requete&, const Segments&) {
    repondre(rep, Json{{"ok", true}});
    // La réponse part d'abord ; l'arrêt suit.
    std::thread([&sys] {
      // The wait runs in its own thread so that the handler can return and let the reply go.
      // Nothing joins that thread, so sys must still exist when the delay ends.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      quitterKYV(sys);
    }).detach();
  });
}

}  // namespace kyv
