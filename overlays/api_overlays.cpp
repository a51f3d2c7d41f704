/*
 * Handles the HTTP requests on overlays and screens: each handler decodes the body, finds or
 * changes the record under the store's lock, then marks the changed collection for the store and
 * answers. A change to an overlay or a screen is also pushed to its open pages through the hub.
 * The two dispatchers, apiOverlays and apiEcrans, choose a handler from the path segments and the
 * method. Deleting an overlay also touches the screens that show it.
 */
#include "overlays/api_overlays.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "core/accesseurs.h"
#include "core/horloge.h"
#include "core/texte.h"
#include "overlays/casse.h"

namespace kyv {

namespace {

using Segments = std::vector<std::string>;
using Ecriture = std::unique_lock<std::shared_mutex>;
using Lecture = std::shared_lock<std::shared_mutex>;

// The pointer leads into the store's own list: use it while the lock is held, and not after an
// insertion or a removal, which may move the elements.
Overlay* trouverOverlay(Magasin& m, const std::string& id) {
  for (Overlay& o : m.overlays)
    if (o.id == id) return &o;
  return nullptr;
}

// Same rule as trouverOverlay: the pointer is good only under the lock that was held to get it.
Ecran* trouverEcran(Magasin& m, const std::string& id) {
  for (Ecran& e : m.ecrans)
    if (e.id == id) return &e;
  return nullptr;
}

// Le corps d'une route qui passe outre un corps illisible : ce qui a été décodé, sinon rien.
Json corpsOuRien(const Requete& req) {
  // lireCorps is true on failure; the handlers using this then see a null body and fall back to
  // their defaults.
  Json corps;
  if (lireCorps(req, corps)) return Json();
  return corps;
}

// Un objet du corps, copié ; rien quand la clé manque ou n'est pas un objet.
std::optional<Json> objetChamp(const Json& corps, std::string_view nom) {
  const Json* v = champ(corps, nom);
  if (!v || !v->is_object()) return std::nullopt;
  return *v;
}

// ---- overlays ----

void creer(Reponse& rep, const Requete& req, LiensOverlays& l) {
  Json corps = corpsOuRien(req);
  std::string type = texteChamp(corps, "type");
  // The type is the one field a new overlay must have; the others may be empty.
  if (type.empty()) return erreur(rep, 400, "type d'overlay manquant");
  Overlay o;
  o.type = type;
  o.nom = texteChamp(corps, "nom");
  o.skin = texteChamp(corps, "skin");
  o.scene = texteChamp(corps, "scene");
  o.config = objetChamp(corps, "config").value_or(Json::object());
  // An empty "complete" object is treated like a missing one and isn't stored.
  if (auto c = objetChamp(corps, "complete"); c && !c->empty()) o.complete = std::move(*c);
  o.cree = o.maj = maintenant();
  {
    Ecriture g(l.magasin.mu);
    // The id is set before the insertion so that the stored record and the copy sent back carry
    // the same one.
    o.id = l.magasin.nouvelIdCourt();
    l.magasin.overlays.push_back(o);
  }
  l.magasin.marquer({"overlays"});
  repondre(rep, Json(o));
}

// The records are turned into JSON under the read lock; the hub is asked for its counts and sizes
// after it is released.
void lister(Reponse& rep, LiensOverlays& l) {
  Json liste = Json::array();
  {
    Lecture g(l.magasin.mu);
    for (const Overlay& o : l.magasin.overlays) liste.push_back(o);
  }
  repondre(rep, Json{{"overlays", std::move(liste)},
                     {"ouverts", l.hub.nbOverlaysOuverts()},
                     {"tailles", l.hub.taillesOverlays()},
                     {"adresses", adresses()}});
}

void remplacerEtat(Reponse& rep, const Requete& req, LiensOverlays& l, const std::string& id) {
  // Decoded before taking the lock, so other requests don't wait on the parsing.
  EtatOverlay etat = etatOverlayDepuis(corpsOuRien(req));
  bool trouve = false;
  {
    Ecriture g(l.magasin.mu);
    if (Overlay* o = trouverOverlay(l.magasin, id)) {
      o->etat = etat;
      trouve = true;
    }
  }
  // Without a match nothing is marked or pushed.
  if (trouve) {
    l.magasin.marquer({"overlays"});
    l.hub.versOverlayEtat(id);
  }
  repondre(rep, Json{{"ok", true}});
}

bool existe(LiensOverlays& l, const std::string& id) {
  Lecture g(l.magasin.mu);
  return trouverOverlay(l.magasin, id) != nullptr;
}

// The existence test takes and releases its own lock; the message to the page needs just the id.
void tester(Reponse& rep, const Requete& req, LiensOverlays& l, const std::string& id) {
  if (!existe(l, id)) return erreur(rep, 404, "overlay introuvable");
  double s = nombreChamp(corpsOuRien(req), "secondes");
  // Written as a negation so that NaN is caught too: 60 is kept, while 0, -5 and 61 become 10.
  if (!(s > 0 && s <= 60)) s = 10;
  l.hub.versOverlay(id, "test", Json{{"secondes", s}});
  auto ouverts = l.hub.nbOverlaysOuverts();
  // An overlay with no open page is absent from the map, hence the 0.
  auto it = ouverts.find(id);
  repondre(rep, Json{{"ok", true}, {"ouverts", it == ouverts.end() ? 0 : it->second}});
}

// The command runs as if an event had caused it: a test event from the test viewer is built here
// and passed with a count of 1.
void commande(Reponse& rep, const Requete& req, LiensOverlays& l, const std::string& id) {
  Json corps = corpsOuRien(req);
  Evt e;
  e.id = idEvt();
  e.type = "manual";
  e.ts = maintenant();
  e.test = true;
  e.user = spectateurDeTest();
  auto echec =
      appliquerCommandeOverlay(l, id, texteChamp(corps, "action"), texteChamp(corps, "op"),
                               texteChamp(corps, "cle"), objetChamp(corps, "params").value_or(Json()), &e, 1);
  // A value in echec is the error message itself, sent back as it is.
  if (echec) return erreur(rep, 400, *echec);
  repondre(rep, Json{{"ok", true}});
}

void dupliquer(Reponse& rep, const Requete& req, LiensOverlays& l, const std::string& id) {
  Json corps = corpsOuRien(req);
  // Points into corps, which must therefore live until the scene is read below.
  const Json* scene = champ(corps, "scene");
  Overlay c;
  {
    Ecriture g(l.magasin.mu);
    Overlay* o = trouverOverlay(l.magasin, id);
    if (!o) return erreur(rep, 404, "overlay introuvable");
    // Starts from a full copy, then replaces what must differ, so a field not named below is
    // carried over as it is.
    c = *o;
    c.id = l.magasin.nouvelIdCourt();
    c.nom = o->nom + " (copie)";
    c.cree = c.maj = maintenant();
    c.config = copieProfonde(o->config);
    // Un tableau rempli par une scène devient un tableau ordinaire ; son `auto` reste.
    if (const Json* sc = chemin(c.config, "scene");
        sc && sc->is_string() && !sc->get_ref<const std::string&>().empty()) {
      // sc points into c.config and is no longer valid after this erase.
      c.config.erase("scene");
      c.config.erase("signature");
    }
    if (scene && scene->is_string()) {
      std::string s(rogner(scene->get_ref<const std::string&>()));
      // A scene name longer than 64 bytes is dropped, not cut: 64 bytes are kept, 65 give an empty
      // scene. When the body gives no string, the copy keeps the source's scene.
      c.scene = s.size() > 64 ? std::string() : s;
    }
    c.complete = copieProfonde(o->complete);
    c.etat = copieEtat(o->etat);
    // The insertion comes last because it may move the record that o points to.
    l.magasin.overlays.push_back(c);
  }
  l.magasin.marquer({"overlays"});
  repondre(rep, Json(c));
}

// A partial edit: fields absent from the body stay as they are. The record is changed under the
// lock, copied, and the copy is used for the messages and the answer.
void modifier(Reponse& rep, const Requete& req, LiensOverlays& l, const std::string& id) {
  Json corps;
  if (lireCorps(req, corps) || !(corps.is_object() || corps.is_null()))
    return erreur(rep, 400, "overlay illisible");
  // An empty edit is accepted: it changes no field but still renews the date and sends the config
  // to the pages again.
  if (corps.is_null()) corps = Json::object();
  Overlay copie;
  bool etat = false;
  {
    Ecriture g(l.magasin.mu);
    Overlay* o = trouverOverlay(l.magasin, id);
    if (!o) return erreur(rep, 404, "overlay introuvable");
    // The test is on the key's presence, so an empty name sent on purpose clears the old one. The
    // type differs: an empty one is ignored.
    if (corps.contains("nom")) o->nom = texte(corps, "nom");
    if (corps.contains("skin")) o->skin = texte(corps, "skin");
    // The type must be set before the config is handled, because the two special cases below look
    // at the new type.
    if (std::string t = texte(corps, "type"); !t.empty()) o->type = t;
    if (corps.contains("scene")) o->scene = texte(corps, "scene");
    // Trimmed before being cut, so that blanks at the edges don't use up the limit of 60.
    if (corps.contains("dossier")) o->dossier = debutTexte(rogner(texte(corps, "dossier")), 60);
    const Json* complete = chemin(corps, "complete");
    if (corps.contains("config")) {
      Json config = corps["config"].is_object() ? corps["config"] : Json::object();
      // Compares the old config with the new one, so it must run before o->config is replaced.
      // With another starting rank, the recorded gap and points no longer mean anything and go
      // back to 0.
      if (o->type == "rang-wild-rift" && departRang(o->config) != departRang(config)) {
        o->etat.valeurs["ecart"] = 0;
        o->etat.valeurs["pts"] = 0;
        etat = true;
      }
      if (o->type == "casse-structure" && cleSolidite(&o->config) != cleSolidite(&config)) {
        // La nouvelle structure se tire de ce que la page a calculé, quand elle l'envoie.
        bool avecComplete = complete && complete->is_object() && !complete->empty();
        // config is still whole here; it is moved into the record a few lines further down.
        o->etat.valeurs["solidite"] = tirerSolidite(avecComplete ? complete : &config);
        etat = true;
      }
      o->config = std::move(config);
    }
    // A "complete" that is present but empty or not an object clears the stored one; an absent key
    // leaves it alone.
    if (complete) o->complete = complete->is_object() && !complete->empty() ? *complete : Json();
    // A change of name or folder alone leaves the revision as it was.
    if (corps.contains("config") || complete) o->revision.changer();
    o->maj = maintenant();
    copie = *o;
  }
  l.magasin.marquer({"overlays"});
  // The state goes out just when one of the two cases above reset a value, and before the config.
  if (etat) l.hub.versOverlayEtat(id);
  envoyerConfig(l.hub, copie);
  repondre(rep, Json(copie));
}

// Removes the overlay and, in the same locked section, the screen elements that refer to it, so no
// reader sees a screen pointing to an overlay already gone.
void supprimer(Reponse& rep, LiensOverlays& l, const std::string& id) {
  bool ecrans = false;
  {
    Ecriture g(l.magasin.mu);
    std::erase_if(l.magasin.overlays, [&](const Overlay& o) { return o.id == id; });
    for (Ecran& e : l.magasin.ecrans) {
      size_t n = std::erase_if(e.elements, [&](const Json& el) { return texte(el, "overlay") == id; });
      ecrans = ecrans || n > 0;
    }
  }
  // Screens are marked just when at least one element was removed.
  if (ecrans) l.magasin.marquer({"ecrans"});
  l.magasin.marquer({"overlays"});
  l.hub.versOverlay(id, "supprime", nullptr);
  repondre(rep, Json{{"ok", true}});
}

void lire(Reponse& rep, LiensOverlays& l, const std::string& id) {
  Json j;
  {
    Lecture g(l.magasin.mu);
    Overlay* o = trouverOverlay(l.magasin, id);
    if (!o) return erreur(rep, 404, "overlay introuvable");
    // Converted to JSON under the lock, because o may not be used once it is released.
    j = Json(*o);
  }
  repondre(rep, j);
}

// Without an id, POST creates and the rest lists. With an id, the named actions are tried before
// the methods, and what matches nothing is answered as a read.
void apiOverlays(Reponse& rep, const Requete& req, const Segments& p, LiensOverlays& l) {
  if (p.size() < 2) {
    if (req.methode == "POST") return creer(rep, req, l);
    return lister(rep, l);
  }
  const std::string& id = p[1];
  const std::string action = p.size() >= 3 ? p[2] : std::string();
  // Les quatre actions sont en POST seulement : l'enveloppe a refusé le reste.
  if (action == "etat") return remplacerEtat(rep, req, l, id);
  if (action == "tester") return tester(rep, req, l, id);
  if (action == "commande") return commande(rep, req, l, id);
  if (action == "dupliquer") return dupliquer(rep, req, l, id);
  if (req.methode == "PUT") return modifier(rep, req, l, id);
  // Deletion requires a path that stops at the id.
  if (req.methode == "DELETE" && action.empty()) return supprimer(rep, l, id);
  lire(rep, l, id);
}

// ---- écrans ----

void creerEcran(Reponse& rep, const Requete& req, LiensOverlays& l) {
  Json corps = corpsOuRien(req);
  Ecran e = ecranDepuis(corps.is_object() ? corps : Json::object());
  e.cree = e.maj = maintenant();
  // A zero width replaces both dimensions, so a height sent alone isn't kept: the screen becomes
  // 1080 by 1920.
  if (e.l == 0) {
    e.l = 1080;
    e.h = 1920;
  }
  if (e.nom.empty()) e.nom = "Nouvel écran";
  {
    Ecriture g(l.magasin.mu);
    e.id = l.magasin.nouvelIdCourt();
    l.magasin.ecrans.push_back(e);
  }
  l.magasin.marquer({"ecrans"});
  repondre(rep, Json(e));
}

void modifierEcran(Reponse& rep, const Requete& req, LiensOverlays& l, const std::string& id) {
  Json corps;
  if (lireCorps(req, corps) || !(corps.is_object() || corps.is_null()))
    return erreur(rep, 400, "écran illisible");
  if (corps.is_null()) corps = Json::object();
  // Decoded before the lock. corps is kept beside b because an empty b.elements can't tell a list
  // sent empty from a list not sent.
  Ecran b = ecranDepuis(corps);
  Ecran copie;
  {
    Ecriture g(l.magasin.mu);
    Ecran* e = trouverEcran(l.magasin, id);
    if (!e) return erreur(rep, 404, "écran introuvable");
    if (!b.nom.empty()) e->nom = b.nom;
    // Width and height change together: a body with one of them alone leaves the size as it is.
    if (b.l > 0 && b.h > 0) {
      e->l = b.l;
      e->h = b.h;
    }
    e->fond = b.fond;  // absent : le fond est effacé
    // An array, even empty, replaces all the elements; without one the screen keeps its own.
    if (const Json* el = chemin(corps, "elements"); el && el->is_array()) e->elements = std::move(b.elements);
    e->maj = maintenant();
    copie = *e;
  }
  l.magasin.marquer({"ecrans"});
  // Pages showing a screen are reached under "ecran:" followed by its id, which keeps them apart
  // from overlay ids.
  l.hub.versOverlay("ecran:" + id, "ecran", Json(copie));
  repondre(rep, Json(copie));
}

void apiEcrans(Reponse& rep, const Requete& req, const Segments& p, LiensOverlays& l) {
  if (p.size() < 2) {
    if (req.methode == "POST") return creerEcran(rep, req, l);
    Json liste = Json::array();
    {
      Lecture g(l.magasin.mu);
      for (const Ecran& e : l.magasin.ecrans) liste.push_back(e);
    }
    return repondre(rep, liste);
  }
  const std::string& id = p[1];
  if (req.methode == "PUT") return modifierEcran(rep, req, l, id);
  if (req.methode == "DELETE") {
    {
      Ecriture g(l.magasin.mu);
      // erase_if returns how many were removed; 0 means the id is unknown, so a single pass both
      // searches and deletes.
      if (!std::erase_if(l.magasin.ecrans, [&](const Ecran& e) { return e.id == id; }))
        return erreur(rep, 404, "écran introuvable");
    }
    l.magasin.marquer({"ecrans"});
    return repondre(rep, Json{{"ok", true}});
  }
  Json j;
  {
    Lecture g(l.magasin.mu);
    Ecran* e = trouverEcran(l.magasin, id);
    if (!e) return erreur(rep, 404, "écran introuvable");
    j = Json(*e);
  }
  repondre(rep, j);
}

}  // namespace

// Any exception from the encoder becomes an empty result, so a value that can't be encoded doesn't
// stop the caller.
std::optional<std::string> mustJSON(const Json& v) {
  try {
    return encoder(v);
  } catch (...) {
    return std::nullopt;
  }
}

// The text is encoded once and shared by all the matching streams through one pointer.
void envoyerConfig(Hub& hub, const Overlay& o) {
  auto texte = mustJSON(Json{{"t", "config"}, {"d", o.config}, {"skin", o.skin}, {"type", o.type}});
  if (!texte) return;
  auto m = std::make_shared<const std::string>(std::move(*texte));
  const std::string id = o.id;
  hub.envoyer([&id](const Abonne& a) { return a.overlay() == id; }, m);
}

// The bars keep neighbouring fields apart: division "1" with marks "12" gives "|1|12|", and "11"
// with "2" gives "|11|2|". A config that isn't an object gives an empty key, which differs from
// the "|||" of an empty object.
std::string departRang(const Json& config) {
  if (!config.is_object()) return {};
  return texte(config, "palier") + "|" + texte(config, "division") + "|" + texte(config, "marques") + "|" +
         texte(config, "points");
}

// The handlers keep a reference to l, which must outlive the routes. Each pair of paths shares one
// handler, which tells the cases apart by the number of segments.
void routesOverlays(const AjouterRoute& api, LiensOverlays& l) {
  auto overlays = [&l](Reponse& rep, const Requete& req, const Segments& p) { apiOverlays(rep, req, p, l); };
  api("/api/overlays", overlays);
  api("/api/overlays/", overlays);
  auto ecrans = [&l](Reponse& rep, const Requete& req, const Segments& p) { apiEcrans(rep, req, p, l); };
  api("/api/ecrans", ecrans);
  api("/api/ecrans/", ecrans);
}

}  // namespace kyv
