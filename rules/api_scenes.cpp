/*
 * Serves the HTTP routes that list, edit, copy, import and try out scenes and their rules.
 * routesScenes registers two dispatchers, which choose a handler from the path segments and, where
 * it matters, the method. A handler that edits scenes checks any body first, holds the store's
 * mutex just for the change, then marks "scenes" and sends its success reply with the mutex
 * released. Edited or added rules go through preparerRegle before they are stored. A trial takes
 * another path: evtDeTest builds an event from the rule's trigger, the hub broadcasts it and the
 * executor runs the rule.
 */
#include "rules/api_scenes.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "core/accesseurs.h"
#include "core/assainir.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/identifiants.h"
#include "core/json.h"
#include "core/texte.h"
#include "overlays/import_scene.h"
#include "rules/contexte.h"
#include "rules/regle.h"
#include "server/medias.h"

namespace kyv {

namespace {

using Segments = std::vector<std::string>;
using Ecriture = std::unique_lock<std::shared_mutex>;
using Lecture = std::shared_lock<std::shared_mutex>;

// Texte d'une valeur isolée, lu comme le font les accesseurs souples.
std::string texteDe(const Json* v) {
  // A null pointer, as for a field absent from the body, gives an empty text. The value is wrapped
  // under a dummy key because the accessor reads from an object and a key.
  if (!v) return {};
  return texte(Json{{"v", *v}}, "v");
}

// Le slug d'un jeu : ^[a-z0-9][a-z0-9-]{0,79}$.
bool slugJeu(std::string_view s) {
  // The empty check must come first, since s[0] is read just below. "mario-kart" passes; "-kart"
  // fails on its first character, where a dash is not allowed.
  if (s.empty() || s.size() > 80) return false;
  auto ok = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!ok(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char c) { return ok(c) || c == '-'; });
}

// Références valides d'une scène, dans l'ordre donné, sans doublon, 200 au plus.
std::vector<std::string> referencesValides(const Json& liste) {
  std::vector<std::string> r;
  std::set<std::string> vues;
  for (const Json& v : liste) {
    // The limit counts kept references, so rejected or repeated entries do not use up the 200
    // places.
    if (r.size() >= 200) break;
    if (!v.is_string()) continue;
    const std::string& t = v.get_ref<const std::string&>();
    // Sizes include the two-character prefix: "o:a" is the shortest reference kept, and "o:" alone
    // is dropped.
    if (t.size() < 3 || t.size() > 63) continue;
    if (!t.starts_with("o:") && !t.starts_with("e:") && !t.starts_with("j:")) continue;
    if (vues.insert(t).second) r.push_back(t);
  }
  return r;
}

// The caller must hold magasin.mu, shared or exclusive, for the search and for as long as it uses
// the pointer: an insertion, removal or reordering of the vector moves the scenes and leaves the
// pointer dangling. Null when no scene has this id.
Scene* trouver(ContexteRegles& ctx, const std::string& id) {
  for (Scene& s : ctx.magasin.scenes)
    if (s.id == id) return &s;
  return nullptr;
}

// The short form used by the list: rules are reduced to their number and the number of active
// ones, whereas lire returns the whole scene. "jeu" appears only when the scene has one.
Json item(const Scene& s) {
  int64_t actives =
      std::count_if(s.regles.begin(), s.regles.end(), [](const Json& r) { return vrai(r, "actif"); });
  Json j{{"id", s.id},
         {"nom", s.nom},
         {"image", s.image},
         {"toujours", s.toujours},
         {"cree", s.cree},
         {"maj", s.maj},
         {"regles", static_cast<int64_t>(s.regles.size())},
         {"actives", actives}};
  if (!s.jeu.empty()) j["jeu"] = s.jeu;
  return j;
}

// Une copie venue de la page porte parfois `_scene` : il ne doit jamais être rangé.
void sansScene(Json& regle) {
  if (regle.is_object()) regle.erase("_scene");
}

// Pushes the general state to the app; supprimer and activer call it after changing the active
// scene, so that the app learns of it without asking.
void envoyerEtat(ContexteRegles& ctx) {
  ctx.hub.versApp("etat", ctx.etatGeneral());
}

// ---- scènes ----

void lister(Reponse& rep, ContexteRegles& ctx) {
  Json liste = Json::array();
  {
    Lecture g(ctx.magasin.mu);
    for (const Scene& s : ctx.magasin.scenes) liste.push_back(item(s));
  }
  repondre(rep, Json{{"scenes", std::move(liste)}, {"active", ctx.magasin.reglageTexte("sceneActive")}});
}

void creer(Reponse& rep, const Requete& req, ContexteRegles& ctx) {
  Json corps;
  // An empty (null) body gets past this check but then fails for want of a name, unlike a body of
  // another type, refused here as unreadable.
  if (lireCorps(req, corps) || !(corps.is_object() || corps.is_null()))
    return erreur(rep, 400, "scène illisible");
  std::string nom(rogner(texteDe(champ(corps, "nom"))));
  std::string jeu = texteDe(champ(corps, "jeu"));
  // An invalid game slug is dropped rather than refused: the scene is created without a game,
  // provided it has a name of its own.
  if (!jeu.empty() && !slugJeu(jeu)) jeu.clear();
  // Le nom et l'image du jeu, lus avant tout verrou : le catalogue peut attendre le moteur.
  if (nom.empty() && !jeu.empty()) {
    if (auto j = ctx.jeux.jeuConnu(jeu)) nom = rogner(texte(*j, "nom"));
  }
  if (nom.empty()) return erreur(rep, 400, "donne un nom à la scène");
  // Comes after the name check because a data: image is stored in the media right away; a request
  // refused for its name thus leaves no file behind.
  std::string image = imageScene(ctx, texteDe(champ(corps, "image")));
  if (image.empty() && !jeu.empty()) image = ctx.jeux.imageDuJeu(jeu);

  Scene s;
  s.id = "s" + idAleatoire();
  s.nom = nom;
  s.image = image;
  s.jeu = jeu;
  s.cree = s.maj = maintenant();
  bool seule;
  {
    Ecriture g(ctx.magasin.mu);
    // New scenes go to the front, so the latest one comes first in the list; duplication and
    // import do the same.
    ctx.magasin.scenes.insert(ctx.magasin.scenes.begin(), s);
    // Read under the same lock as the insertion, so the answer matches the list this scene has
    // just joined. The very first scene becomes the active one below.
    seule = ctx.magasin.scenes.size() == 1;
  }
  if (seule) ctx.magasin.changerReglages(Json{{"sceneActive", s.id}});
  ctx.magasin.marquer({"scenes"});
  repondre(rep, Json(s));
}

void ordonner(Reponse& rep, const Requete& req, ContexteRegles& ctx) {
  Json corps;
  const Json* ids = nullptr;
  if (!lireCorps(req, corps)) ids = champ(corps, "ids");
  if (!ids || !ids->is_array()) return erreur(rep, 400, "ordre illisible");
  {
    Ecriture g(ctx.magasin.mu);
    std::vector<Scene>& scenes = ctx.magasin.scenes;
    // Rebuilds the list in two passes: scenes named in ids, in that order, then the others in
    // their former order. With scenes A, B, C and ids ["C", "x", "C"], the result is C, A, B: the
    // unknown id and the repeat are ignored, and no scene is lost or doubled.
    std::vector<Scene> ordre;
    std::vector<bool> pris(scenes.size(), false);
    for (const Json& v : *ids) {
      if (!v.is_string()) continue;
      for (size_t i = 0; i < scenes.size(); ++i) {
        // pris is tested before the id because a scene already taken has been moved from, and its
        // id can no longer be relied on.
        if (!pris[i] && scenes[i].id == v.get_ref<const std::string&>()) {
          pris[i] = true;
          ordre.push_back(std::move(scenes[i]));
          break;
        }
      }
    }
    for (size_t i = 0; i < scenes.size(); ++i)
      if (!pris[i]) ordre.push_back(std::move(scenes[i]));
    scenes = std::move(ordre);
  }
  ctx.magasin.marquer({"scenes"});
  repondre(rep, Json{{"ok", true}});
}

void lire(Reponse& rep, ContexteRegles& ctx, const std::string& id) {
  Json j;
  {
    Lecture g(ctx.magasin.mu);
    Scene* s = trouver(ctx, id);
    if (!s) return erreur(rep, 404, "scène introuvable");
    // The scene is copied to JSON under the lock, so that the reply can be written after its
    // release without reading the store.
    j = Json(*s);
  }
  repondre(rep, j);
}

// Partial update: a field absent from the body keeps its value. The optionals tell "absent" from
// "present but empty", so an empty "overlays" or "regles" list does clear the scene's own, while
// leaving the key out changes nothing.
void modifier(Reponse& rep, const Requete& req, ContexteRegles& ctx, const std::string& id) {
  Json corps;
  if (lireCorps(req, corps) || !corps.is_object()) return erreur(rep, 400, "scène illisible");
  // Tout est vérifié avant de toucher au magasin : un corps en partie faux ne change rien.
  std::optional<std::vector<std::string>> refs;
  if (auto it = corps.find("overlays"); it != corps.end()) {
    if (!it->is_array()) return erreur(rep, 400, "scène illisible");
    refs = referencesValides(*it);
  }
  std::optional<std::vector<Json>> regles;
  if (auto it = corps.find("regles"); it != corps.end()) {
    if (!it->is_array()) return erreur(rep, 400, "scène illisible");
    regles.emplace();
    // Each rule is copied, then completed in the copy; one entry that is not an object rejects the
    // request before anything is stored.
    for (Json r : *it) {
      if (!r.is_object()) return erreur(rep, 400, "règle illisible");
      sansScene(r);
      preparerRegle(r);
      regles->push_back(std::move(r));
    }
  }
  std::optional<std::string> image;
  if (corps.contains("image")) {
    // La scène d'abord : l'image d'une scène inconnue n'entre pas dans les médias.
    {
      Lecture g(ctx.magasin.mu);
      if (!trouver(ctx, id)) return erreur(rep, 404, "scène introuvable");
    }
    image = imageScene(ctx, texte(corps, "image"));
  }

  Json j;
  {
    Ecriture g(ctx.magasin.mu);
    // Searched again even if the scene was found above: the lock was released while the image was
    // being stored, and the scene may have been deleted meanwhile.
    Scene* s = trouver(ctx, id);
    if (!s) return erreur(rep, 404, "scène introuvable");
    if (corps.contains("nom")) {
      std::string nom(rogner(texte(corps, "nom")));
      // A blank name is ignored, as a scene must keep one.
      if (!nom.empty()) s->nom = nom;
    }
    if (image) s->image = *image;
    if (corps.contains("toujours")) s->toujours = vrai(corps, "toujours");
    if (corps.contains("jeu")) {
      std::string jeu = texte(corps, "jeu");
      // An empty text detaches the game, a valid slug replaces it, and an invalid slug leaves the
      // current one in place.
      if (jeu.empty() || slugJeu(jeu)) s->jeu = jeu;
    }
    if (refs) s->overlays = std::move(*refs);
    if (regles) s->regles = std::move(*regles);
    s->maj = maintenant();
    j = Json(*s);
  }
  ctx.magasin.marquer({"scenes"});
  ctx.marquerDonnees();
  repondre(rep, j);
}

void supprimer(Reponse& rep, ContexteRegles& ctx, const std::string& id) {
  std::optional<std::string> suivante;  // la nouvelle scène active, quand c'était elle
  {
    Ecriture g(ctx.magasin.mu);
    auto& scenes = ctx.magasin.scenes;
    auto it = std::find_if(scenes.begin(), scenes.end(), [&](const Scene& s) { return s.id == id; });
    if (it == scenes.end()) return erreur(rep, 404, "scène introuvable");
    scenes.erase(it);
    // Decided under the lock that covers the removal, so the successor is taken from the remaining
    // list. The first scene takes over; when none is left, the empty string clears the setting.
    if (texte(ctx.magasin.reglages, "sceneActive") == id)
      suivante = scenes.empty() ? std::string() : scenes.front().id;
  }
  if (suivante) {
    ctx.magasin.changerReglages(Json{{"sceneActive", *suivante}});
    envoyerEtat(ctx);
    ctx.marquerDonnees();  // le panneau des cadeaux suit la scène active
  }
  ctx.magasin.marquer({"scenes"});
  repondre(rep, Json{{"ok", true}});
}

void dupliquer(Reponse& rep, ContexteRegles& ctx, const std::string& id) {
  Scene source;
  {
    Lecture g(ctx.magasin.mu);
    Scene* s = trouver(ctx, id);
    if (!s) return erreur(rep, 404, "scène introuvable");
    source = *s;
  }
  // The copy goes through the same importer as a scene file, using the envelope that exporter
  // produces. Working from a local copy of the source keeps the store unlocked during that
  // conversion.
  Json doc = {{"kyv", 1}, {"scene", Json(source)}};
  Scene copie = importerScene(doc).first;
  // These fields are set again from the source, so the copy does not depend on what the importer
  // makes of them. toujours is turned off: a copy of an always-on scene does not start out always
  // on.
  copie.nom = source.nom + " (copie)";
  copie.image = source.image;
  copie.jeu = source.jeu;
  copie.overlays = source.overlays;
  copie.toujours = false;
  {
    Ecriture g(ctx.magasin.mu);
    ctx.magasin.scenes.insert(ctx.magasin.scenes.begin(), copie);
  }
  ctx.magasin.marquer({"scenes"});
  repondre(rep, Json(copie));
}

void activer(Reponse& rep, ContexteRegles& ctx, const std::string& id) {
  {
    Lecture g(ctx.magasin.mu);
    if (!trouver(ctx, id)) return erreur(rep, 404, "scène introuvable");
  }
  ctx.magasin.changerReglages(Json{{"sceneActive", id}});
  envoyerEtat(ctx);
  ctx.marquerDonnees();
  repondre(rep, Json{{"ok", true}});
}

void exporter(Reponse& rep, ContexteRegles& ctx, const std::string& id) {
  Json scene;
  {
    Lecture g(ctx.magasin.mu);
    Scene* s = trouver(ctx, id);
    if (!s) return erreur(rep, 404, "scène introuvable");
    scene = Json(*s);
  }
  repondre(rep, Json{{"kyv", 1}, {"type", "scene"}, {"scene", std::move(scene)}});
}

void importer(Reponse& rep, const Requete& req, ContexteRegles& ctx) {
  Json doc;
  if (lireCorps(req, doc)) return erreur(rep, 400, "ce fichier n'est pas un fichier de scène lisible");
  auto [scene, rapport] = importerScene(doc);
  // A file is refused only if it held no rule at all. If it had rules but all were ignored, the
  // scene is still created and the report says how many were left out.
  if (scene.regles.empty() && rapport.ignorees == 0)
    return erreur(rep, 400, "je n'ai trouvé aucune règle dans ce fichier");
  // Un fichier de scène vient d'ailleurs : l'image et les sons passent les
  // contrôles d'un partage reçu, et ce qui agit sur le PC ou dehors attend
  // que le streamer l'ait relu.
  if (!adresseMediaSure(scene.image)) scene.image.clear();
  // The rules are moved into an object with a "regles" key, edited there in place, then moved back
  // as a vector; until then scene.regles must not be read.
  Json forme{{"regles", std::move(scene.regles)}};
  int sensibles = neutraliserReactionsSensibles(forme);
  for (Json& r : forme["regles"]) {
    auto l = r.find("reactions");
    if (l == r.end() || !l->is_array()) continue;
    for (Json& a : *l) {
      // Only sound reactions whose address fails the check for received sounds go further; the
      // others keep the state they had after the step above.
      if (!a.is_object() || texte(a, "type") != "son" || adresseSonRecueSure(texte(a, "url"))) continue;
      // A reaction that is already disabled is not added to the count, but it still gets the mark
      // asking for a check.
      if (!vrai(a, "desactive")) ++sensibles;
      a["desactive"] = true;
      a["aVerifier"] = true;
    }
  }
  scene.regles = forme["regles"].get<std::vector<Json>>();
  {
    Ecriture g(ctx.magasin.mu);
    ctx.magasin.scenes.insert(ctx.magasin.scenes.begin(), scene);
  }
  ctx.magasin.marquer({"scenes"});
  repondre(rep, Json{{"scene", Json(scene)},
                     {"rapport",
                      {{"regles", rapport.regles},
                       {"ignorees", rapport.ignorees},
                       {"reactionsIgnorees", rapport.reactionsIgnorees},
                       {"sensiblesDesactivees", sensibles}}}});
}

void ajouterRegle(Reponse& rep, const Requete& req, ContexteRegles& ctx, const std::string& id) {
  Json regle;
  if (lireCorps(req, regle) || !regle.is_object()) return erreur(rep, 400, "règle illisible");
  sansScene(regle);
  // The id is imposed before preparerRegle, which keeps an id it finds: an id sent by the page is
  // overwritten, so adding a copied rule does not reuse the original's id.
  regle["id"] = "r" + idAleatoire();
  preparerRegle(regle);
  {
    Ecriture g(ctx.magasin.mu);
    Scene* s = trouver(ctx, id);
    if (!s) return erreur(rep, 404, "scène introuvable");
    s->regles.push_back(regle);
    s->maj = maintenant();
  }
  ctx.magasin.marquer({"scenes"});
  ctx.marquerDonnees();
  repondre(rep, regle);
}

// Expects at least one segment; p[1] is the scene id, except for the words "ordre" and "importer",
// which are matched first. At the root, POST creates and any other method lists.
void apiScenes(Reponse& rep, const Requete& req, const Segments& p, ContexteRegles& ctx,
               LiensEchange& echange) {
  const std::string& m = req.methode;
  if (p.size() == 1) return m == "POST" ? creer(rep, req, ctx) : lister(rep, ctx);
  if (p.size() == 2 && p[1] == "ordre") return ordonner(rep, req, ctx);
  if (p.size() == 2 && p[1] == "importer") return importer(rep, req, ctx);
  const std::string& id = p[1];
  if (p.size() == 2) {
    if (m == "GET" || m == "HEAD") return lire(rep, ctx, id);
    if (m == "PUT") return modifier(rep, req, ctx, id);
    if (m == "DELETE") return supprimer(rep, ctx, id);
    return introuvable(rep);
  }
  if (p.size() == 3) {
    const std::string& action = p[2];
    if (action == "dupliquer") return dupliquer(rep, ctx, id);
    if (action == "activer") return activer(rep, ctx, id);
    if (action == "exporter") return exporter(rep, ctx, id);
    if (action == "regles" && m == "POST") return ajouterRegle(rep, req, ctx, id);
    if (action == "transferer" && m == "POST") return transfererScene(rep, req, id, echange);
  }
  introuvable(rep);
}

// ---- règles ----

void lireRegle(Reponse& rep, ContexteRegles& ctx, const std::string& id) {
  auto trouvee = ctx.magasin.regle(id);
  if (!trouvee) return erreur(rep, 404, "règle introuvable");
  sansScene(trouvee->first);
  repondre(rep, trouvee->first);
}

void remplacerRegle(Reponse& rep, const Requete& req, ContexteRegles& ctx, const std::string& id) {
  Json regle;
  if (lireCorps(req, regle) || !regle.is_object()) return erreur(rep, 400, "règle illisible");
  sansScene(regle);
  // The id in the path wins over the one in the body, so a replacement cannot change a rule's
  // identity.
  regle["id"] = id;
  preparerRegle(regle);
  bool trouvee = false;
  {
    Ecriture g(ctx.magasin.mu);
    int64_t t = maintenant();
    // The search covers all the scenes and replaces every rule bearing this id; the scenes touched
    // share one modification time.
    for (Scene& s : ctx.magasin.scenes) {
      bool ici = false;
      for (Json& r : s.regles) {
        if (texte(r, "id") != id) continue;
        r = regle;
        ici = true;
      }
      if (ici) s.maj = t;
      trouvee = trouvee || ici;
    }
  }
  if (!trouvee) return erreur(rep, 404, "règle introuvable");
  ctx.magasin.marquer({"scenes"});
  ctx.marquerDonnees();
  repondre(rep, regle);
}

void supprimerRegle(Reponse& rep, ContexteRegles& ctx, const std::string& id) {
  bool trouvee = false;
  {
    Ecriture g(ctx.magasin.mu);
    for (Scene& s : ctx.magasin.scenes) {
      auto it =
          std::find_if(s.regles.begin(), s.regles.end(), [&](const Json& r) { return texte(r, "id") == id; });
      if (it == s.regles.end()) continue;
      s.regles.erase(it);
      s.maj = maintenant();
      trouvee = true;
      // Stops at the first rule found, in scene order. The erase has invalidated the iterator,
      // which is not used again.
      break;
    }
  }
  if (!trouvee) return erreur(rep, 404, "règle introuvable");
  ctx.magasin.marquer({"scenes"});
  ctx.marquerDonnees();
  repondre(rep, Json{{"ok", true}});
}

// Une seule exécution, hors de l'entrée des événements : rien n'est compté ni
// confronté aux autres règles ; déclencheur, conditions et attente ne comptent pas.
void essayer(Reponse& rep, ContexteRegles& ctx, const std::string& id, bool pourDeVrai) {
  auto trouvee = ctx.magasin.regle(id);
  if (!trouvee) return erreur(rep, 404, "règle introuvable");
  Evt e = evtDeTest(trouvee->first);
  // The event is built as a test; launching for real differs only by clearing this flag, before
  // the event is either broadcast or run.
  if (pourDeVrai) e.test = false;
  e.id = idEvt();
  e.ts = maintenant();
  if (e.user) e.user->stats = ctx.spectateurs.stats(e.user->id);
  // Sent to every subscriber, and before the launch: the next line moves the event away, so it
  // could not be encoded afterwards.
  ctx.hub.envoyer([](const Abonne&) { return true; }, Hub::messageEncode("evt", encoderEvt(e)));
  ctx.executeur.lancer(std::move(trouvee->first), std::move(e), 1);
  repondre(rep, Json{{"ok", true}});
}

void apiRegles(Reponse& rep, const Requete& req, const Segments& p, ContexteRegles& ctx) {
  if (p.size() < 2) return introuvable(rep);
  const std::string& id = p[1];
  if (p.size() == 2) {
    if (req.methode == "PUT") return remplacerRegle(rep, req, ctx, id);
    if (req.methode == "DELETE") return supprimerRegle(rep, ctx, id);
    return lireRegle(rep, ctx, id);
  }
  if (p.size() == 3 && p[2] == "tester") return essayer(rep, ctx, id, false);
  if (p.size() == 3 && p[2] == "lancer") return essayer(rep, ctx, id, true);
  introuvable(rep);
}

}  // namespace

// Can be applied again without harm: ids and lists already there are kept, and only what is
// missing or of the wrong type is filled in. A reaction that is not an object stays as it is,
// without an id.
void preparerRegle(Json& regle) {
  if (!regle.is_object()) return;
  if (texte(regle, "id").empty()) regle["id"] = "r" + idAleatoire();
  if (!regle.contains("actif")) regle["actif"] = true;
  if (!regle.contains("conditions") || !regle["conditions"].is_array()) regle["conditions"] = Json::array();
  if (!regle.contains("reactions") || !regle["reactions"].is_array()) regle["reactions"] = Json::array();
  for (Json& a : regle["reactions"])
    if (a.is_object() && texte(a, "id").empty()) a["id"] = "a" + idAleatoire();
}

std::string imageScene(ContexteRegles& ctx, const std::string& image) {
  if (!image.starts_with("data:")) return image;
  // The type is read from the start of the address: "data:image/jpeg;base64,..." is stored under
  // "scene.jpg". Any type not listed below is named .png.
  std::string ext = ".png";
  if (image.starts_with("data:image/jpeg"))
    ext = ".jpg";
  else if (image.starts_with("data:image/gif"))
    ext = ".gif";
  else if (image.starts_with("data:image/webp"))
    ext = ".webp";
  return enregistrerMedia(ctx.dossierDonnees, "scene" + ext, image);
}

// Builds an event shaped to suit the rule's trigger, with sample values where the trigger gives
// none. A type without a branch below keeps just its name and the test viewer.
Evt evtDeTest(const Json& regle) {
  const Declencheur& d = declencheurDe(regle);
  Evt e;
  e.type = texte(d, "type");
  e.test = true;
  e.user = spectateurDeTest();
  if (e.type == "chat") {
    std::string mots = texte(d, "texte");
    // Keeps the first of the comma-separated words: "salut, bonjour" gives "salut". Without a
    // comma, find returns npos and substr keeps the whole text; a blank first word falls back to
    // the greeting below.
    e.comment = std::string(rogner(std::string_view(mots).substr(0, mots.find(','))));
    if (e.comment.empty()) e.comment = "Bonjour !";
  } else if (e.type == "gift") {
    CadeauEvt c;
    c.id = 5655;
    c.name = "Rose";
    c.coins = 1;
    c.count = 1;
    c.total = 1;
    c.end = true;
    const Json* choisi = nullptr;
    // A non-empty "cadeaux" list takes precedence over the single "cadeau", and only its first
    // entry is used.
    if (const Json* l = chemin(d, "cadeaux"); l && l->is_array() && !l->empty())
      choisi = &(*l)[0];
    else if (const Json* o = objet(d, "cadeau"))
      choisi = o;
    if (choisi) {
      // Les parties absentes de l'entrée gardent celles de la rose.
      if (int64_t id = entier(*choisi, "id"); id > 0) c.id = id;
      if (std::string n = texte(*choisi, {"name", "en", "nom"}); !n.empty()) c.name = n;
      c.img = texte(*choisi, "img");
      // A price of 0 given by the entry is respected; only an absent or null price keeps the
      // default of 1.
      if (const Json* v = chemin(*choisi, "coins"); v && !v->is_null()) c.coins = entier(*choisi, "coins");
    } else if (nombre(d, "min") > 0) {
      // With no gift chosen, the trigger's minimum becomes the price, so a minimum of 50 is tried
      // with a gift of 50 coins.
      c.coins = entier(d, "min");
    }
    e.gift = c;
  } else if (e.type == "like") {
    int64_t palier = entier(d, "palier");
    // A step of 0 or 1 gives a single like, a step of 100 gives 100; the second number stays at
    // 1000.
    e.likes = LikesEvt{palier < 2 ? 1 : palier, 1000};
  } else if (e.type == "levelup") {
    e.levelup = Json{{"avant", 5}, {"apres", 6}};
  } else if (e.type == "manuel" || e.type.empty()) {
    e.type = "manual";
  }
  return e;
}

void routesScenes(const AjouterRoute& api, ContexteRegles& ctx, LiensEchange& echange) {
  // The handlers hold ctx and echange by reference, so both must outlive the routes registered
  // here.
  auto scenes = [&ctx, &echange](Reponse& rep, const Requete& req, const Segments& p) {
    apiScenes(rep, req, p, ctx, echange);
  };
  api("/api/scenes", scenes);
  api("/api/scenes/", scenes);
  api("/api/regles/",
      [&ctx](Reponse& rep, const Requete& req, const Segments& p) { apiRegles(rep, req, p, ctx); });
}

}  // namespace kyv
