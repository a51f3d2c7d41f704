/*
 * Packs a scene or a single overlay into a JSON package sent to the account service under a code,
 * and does the reverse from a code. Sending copies the records under a shared lock, then cleans
 * the copies, gathers the cited media and posts the envelope with no lock held. Receiving goes
 * through telechargerPartage, whose result feeds either resumePaquet, which writes nothing, or
 * importerPaquet. The import must draw all new ids before it rewrites any content, because rules
 * and overlays can cite one another in any order. New records reach the Magasin in one exclusive
 * section, and saving is requested after it.
 */
#include "overlays/partage.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "core/accesseurs.h"
#include "core/adresse.h"
#include "core/assainir.h"
#include "core/base64.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/identifiants.h"
#include "core/journal.h"
#include "core/texte.h"
#include "server/client_http.h"
#include "server/gardes.h"
#include "server/medias.h"

namespace kyv {

namespace {

namespace fs = std::filesystem;

// One time limit for both calls. The size limits differ because the reply to a send is just a code
// and its details, while the reply to a read carries the media in base64, a third larger than the
// files: 20 MiB of media becomes about 27 MiB of text.
constexpr int64_t delaiServiceMs = 90'000;
constexpr size_t reponseEnvoiMax = 1u * 1024 * 1024;
constexpr size_t reponseLectureMax = 128u * 1024 * 1024;
// Used for the text of the message below. The address really called comes from
// liens.adresseCompte().
constexpr const char* siteService = "qvn-studio.com";

const std::string& horsLigne() {
  static const std::string m =
      std::string("Pas de connexion à internet (le partage passe par ") + siteService + ")";
  return m;
}

// Accepts 1 to 80 characters among a-z, 0-9 and "-", starting with a letter or a digit: "a-1"
// passes, "-a" and "A1" do not. The empty test comes first because s[0] is read afterwards.
bool slugJeu(std::string_view s) {
  if (s.empty() || s.size() > 80) return false;
  auto ok = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!ok(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char c) { return ok(c) || c == '-'; });
}

// Un nom d'en-tête ou de paramètre qui porte un accès.
bool nomSecret(std::string_view nom) {
  std::string n = minusculesAscii(rogner(nom));
  if (n == "cookie") return true;
  // Looks for the word anywhere in the lowercased name, so "Authorization", "X-Api-Key" and
  // "access_token" all match. "cookie" has to be the whole name.
  for (const char* mot : {"auth", "key", "token", "secret", "passw"})
    if (n.find(mot) != std::string::npos) return true;
  return false;
}

// Un webhook ordinaire perd ses paramètres d'accès ; un hook de jeu garde la règle des hooks.
std::string sansParametresSecrets(const std::string& url) {
  // A game hook leaves unchanged here. nettoyerReaction has already passed it through
  // sansCleWebhook, which handles the keys of hooks.
  if (minuscules(url).find("/hook/") != std::string::npos) return url;
  auto a = lireAdresse(url);
  if (!a || !a->requete) return url;
  Parametres p = lireParametres(*a->requete);
  size_t avant = p.size();
  std::erase_if(p, [](const auto& paire) { return nomSecret(paire.first); });
  // With nothing removed, the original text goes back as it was, so a harmless address isn't
  // re-encoded and altered for no reason.
  if (p.size() == avant) return url;
  std::string q = encoderParametres(p);
  // When the last parameter is gone the query becomes absent rather than empty.
  a->requete = q.empty() ? std::nullopt : std::optional<std::string>(q);
  return a->texte();
}

// Cuts at the last "/" or "\", so a name written with either separator loses its folders:
// "a/b\c.png" gives "c.png". A name ending in a separator gives an empty text, which the callers
// refuse.
std::string dernierElement(std::string_view nom) {
  size_t i = nom.find_last_of("/\\");
  return std::string(i == std::string_view::npos ? nom : nom.substr(i + 1));
}

// Nom de média reçu : ASCII sûr, sans "..", d'une extension acceptée.
bool nomMediaRecu(const std::string& nom) {
  if (nom.empty() || nom.find("..") != std::string::npos) return false;
  for (char c : nom) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  // The last dot decides, so "a.png.exe" is judged on ".exe". The comparison ignores case, and a
  // name without a dot is refused.
  size_t point = nom.rfind('.');
  if (point == std::string::npos) return false;
  std::string ext = minusculesAscii(nom.substr(point));
  return std::find(extensionsMedias.begin(), extensionsMedias.end(), ext) != extensionsMedias.end();
}

// The object starts empty rather than null, so callers can look up "code" or "erreur" without
// first checking what the service sent.
struct ReponseService {
  int statut = 0;
  Json objet = Json::object();
};

// Un appel au service ; rien quand il ne répond pas. Un corps qui n'est pas un
// objet JSON se lit comme un objet vide.
std::optional<ReponseService> appelService(LiensEchange& liens, const std::string& chemin, const Json& corps,
                                           size_t tailleMax) {
  RequeteSortante r;
  r.methode = "POST";
  r.url = liens.adresseCompte() + chemin;
  r.entetes = {{"Content-Type", "application/json"}, {"User-Agent", std::string("KYV/") + KYV_VERSION}};
  r.corps = encoder(corps);
  r.delaiTotalMs = delaiServiceMs;
  r.tailleMax = tailleMax;
  r.couperCorps = true;
  auto rep = envoyerRequete(r);
  // An empty result means that no HTTP reply came. An error status is still a reply: it goes back
  // with its number, and the caller decides what to tell the user.
  if (!rep) return std::nullopt;
  ReponseService s;
  s.statut = rep->statut;
  if (auto j = decoder(rep->corps, profondeurFichierMax); j && j->is_object()) s.objet = std::move(*j);
  return s;
}

// Cleans one reaction in place and leaves anything other than a webhook untouched. A local game
// hook loses its "key" parameter and is marked jeuLocal; the address then goes through the hook
// rule and the access-parameter rule. An address that isn't text is left alone, but the headers
// are filtered all the same.
void nettoyerReaction(Json& a) {
  if (!a.is_object() || texte(a, "type") != "webhook") return;
  auto url = a.find("url");
  if (url != a.end() && url->is_string()) {
    std::string u = url->get<std::string>();
    if (localJeu(u)) {
      u = sansCle(u);
      a["jeuLocal"] = true;
    }
    u = sansParametresSecrets(sansCleWebhook(u));
    a["url"] = u;
  }
  if (auto e = a.find("entetes"); e != a.end() && e->is_object()) {
    // The iterator moves forward only when nothing is erased: erase already returns the next
    // entry, and a further step would skip it.
    for (auto it = e->begin(); it != e->end();) {
      if (nomSecret(it.key()))
        it = e->erase(it);
      else
        ++it;
    }
  }
}

}  // namespace

// The config and complete are copied deeply so that cleaning the package can't reach the live
// overlay, and so that the copy can be used once the lock is released. A null complete stays null.
Overlay copieOverlayPartage(const Overlay& o) {
  Overlay c = o;
  c.config = copieProfonde(o.config);
  if (!o.complete.is_null()) c.complete = copieProfonde(o.complete);
  c.etat = EtatOverlay{};
  return c;
}

bool localJeu(std::string_view adresse) {
  auto a = lireAdresse(adresse);
  if (!a) return false;
  std::string hote = minusculesAscii(a->hote);
  // The host has to match exactly, ignoring case, while the path prefix is case-sensitive:
  // "/hook/x" qualifies and "/Hook/x" does not. An unreadable address counts as not local.
  return (hote == "127.0.0.1" || hote == "localhost") && a->chemin.starts_with("/hook/");
}

std::string sansCle(std::string_view adresse) {
  auto a = lireAdresse(adresse);
  if (!a) return std::string(adresse);
  // A readable address without a query is still returned rebuilt from its parts, so its text may
  // differ from the input.
  if (!a->requete) return a->texte();
  Parametres p = lireParametres(*a->requete);
  p.erase("key");
  std::string q = encoderParametres(p);
  a->requete = q.empty() ? std::nullopt : std::optional<std::string>(q);
  return a->texte();
}

// Walks objects and arrays to the bottom and rewrites each text value in place. Object keys are
// not rewritten, and numbers, booleans and nulls pass through. It returns its own argument, so the
// result is a reference and not a copy.
Json& retirerClesHook(Json& valeur) {
  if (valeur.is_string())
    valeur = sansCleWebhook(valeur.get_ref<const std::string&>());
  else if (valeur.is_object() || valeur.is_array())
    for (Json& v : valeur) retirerClesHook(v);
  return valeur;
}

// Works in two passes per rule: webhook reactions first, where parameters and headers are known by
// name, then every text of the rule, which catches hook keys stored outside a reaction's address.
void nettoyerPourPartage(std::vector<Json>& regles) {
  for (Json& r : regles) {
    if (auto l = r.find("reactions"); r.is_object() && l != r.end() && l->is_array())
      for (Json& a : *l) nettoyerReaction(a);
    retirerClesHook(r);
  }
}

void mediasCites(const Json& valeur, std::set<std::string>& noms) {
  if (valeur.is_string()) {
    const std::string& t = valeur.get_ref<const std::string&>();
    if (!t.starts_with("/medias/")) return;
    // 8 is the length of "/medias/". The query is cut before the last element is taken:
    // "/medias/a.png?v=2" gives "a.png", and "/medias/x/b.png" gives "b.png".
    std::string_view reste = std::string_view(t).substr(8);
    std::string nom = dernierElement(reste.substr(0, reste.find('?')));
    // creerPartage appends these names to the media folder path, so an empty name, "." and any
    // name containing ".." are left out. The set keeps one entry for a file cited several times.
    if (!nom.empty() && nom != "." && nom.find("..") == std::string::npos) noms.insert(nom);
  } else if (valeur.is_object() || valeur.is_array()) {
    for (const Json& v : valeur) mediasCites(v, noms);
  }
}

// There are three outcomes. A webhook that webhookJeuRefaisable can rebuild for the local engine
// gets the new address and stays as active as it was; a sensitive type or a refused sound address
// is switched off and marked aVerifier; anything else is unchanged. The type is trimmed and
// lowercased first, so " Webhook " is handled as "webhook".
bool preparerReactionRecue(Json& a, std::string_view adresseMoteur, std::string_view cleMoteur) {
  if (!a.is_object()) return false;
  // The mark set by the sender is dropped and plays no part in the decision, which rests on the
  // reaction and on the local engine's address and key.
  a.erase("jeuLocal");
  std::string type = minuscules(rogner(texte(a, "type")));
  if (type == "webhook") {
    if (auto url = webhookJeuRefaisable(a, adresseMoteur, cleMoteur)) {
      a["url"] = *url;
      // Headers and body written by the sender don't follow onto the rebuilt local address.
      a.erase("entetes");
      a.erase("corps");
      return false;
    }
  }
  bool sensible = std::find(typesSensibles.begin(), typesSensibles.end(), type) != typesSensibles.end();
  if (sensible || (type == "son" && !adresseSonRecueSure(texte(a, "url")))) {
    bool deja = vrai(a, "desactive");
    a["desactive"] = true;
    a["aVerifier"] = true;
    // True only if the reaction was active until now. importerPaquet counts these, so a reaction
    // the sender had already switched off doesn't raise the number to check.
    return !deja;
  }
  return false;
}

// Has to run after remplacerIds: before it, the references still hold the sender's ids and would
// all be removed. An empty "regle" stays, and the walk continues into the remaining values after a
// removal.
void couperReglesEtrangeres(Json& valeur, const std::set<std::string>& nouvelles) {
  if (valeur.is_object()) {
    if (auto r = valeur.find("regle"); r != valeur.end()) {
      std::string id = texte(valeur, "regle");
      if (!id.empty() && !nouvelles.count(id)) valeur.erase(r);
    }
    for (Json& v : valeur) couperReglesEtrangeres(v, nouvelles);
  } else if (valeur.is_array()) {
    for (Json& v : valeur) couperReglesEtrangeres(v, nouvelles);
  }
}

void creerPartage(Reponse& rep, const Requete& req, LiensEchange& liens) {
  Json corps;
  if (lireCorps(req, corps)) return erreur(rep, 400, "demande illisible");
  if (!corps.is_object()) corps = Json::object();
  const std::string idScene = texteChamp(corps, "scene");
  std::optional<Scene> scene;
  std::vector<Overlay> overlays;
  {
    // A shared lock is enough because the store is only read. It covers the copying alone: file
    // reads and the network call, which may last up to 90 seconds, come after it is released.
    std::shared_lock g(liens.magasin.mu);
    Magasin& m = liens.magasin;
    if (!idScene.empty()) {
      auto s =
          std::find_if(m.scenes.begin(), m.scenes.end(), [&](const Scene& x) { return x.id == idScene; });
      if (s == m.scenes.end()) return erreur(rep, 404, "scène introuvable");
      scene = *s;
      // The rules get deep copies, since nettoyerPourPartage rewrites them in place.
      for (Json& r : scene->regles) r = copieProfonde(r);
      for (const Overlay& o : m.overlays) {
        // An overlay belongs to the scene either through its own scene field or through an
        // "o:<id>" entry in the scene's list. Looping over the store's overlays adds one that
        // satisfies both just once.
        bool liste = std::find(s->overlays.begin(), s->overlays.end(), "o:" + o.id) != s->overlays.end();
        if (o.scene == idScene || liste) overlays.push_back(copieOverlayPartage(o));
      }
    } else {
      const std::string idOverlay = texteChamp(corps, "overlay");
      auto o = std::find_if(m.overlays.begin(), m.overlays.end(),
                            [&](const Overlay& x) { return x.id == idOverlay; });
      if (idOverlay.empty() || o == m.overlays.end()) return erreur(rep, 404, "overlay introuvable");
      overlays.push_back(copieOverlayPartage(*o));
    }
  }
  const std::string quoi = scene ? "scene" : "overlay";
  // front() exists here: without a scene, the branch above either returned a 404 or added exactly
  // one overlay.
  const std::string nom = scene ? scene->nom : overlays.front().nom;

  // Les secrets restent ici.
  std::set<std::string> noms;
  if (scene) {
    nettoyerPourPartage(scene->regles);
    for (const Json& r : scene->regles) mediasCites(r, noms);
    mediasCites(Json(scene->image), noms);
  }
  for (Overlay& o : overlays) {
    retirerClesHook(o.config);
    retirerClesHook(o.complete);
    mediasCites(o.config, noms);
    mediasCites(o.complete, noms);
  }

  Json medias = Json::object();
  int64_t manque = 0;
  size_t total = 0;
  // Names come in sorted order, and a file that doesn't fit is skipped without ending the loop.
  // With files of 12, 10 and 7 MiB, the first is taken, the second would make 22 and is counted in
  // manque, and the third fits at 19. A file that is absent or unreadable is skipped without being
  // counted.
  for (const std::string& n : noms) {
    const std::string chemin = liens.dossierDonnees + "/medias/" + n;
    std::error_code ec;
    auto taille = fs::file_size(chemin, ec);
    if (ec) continue;
    // Tested on the size on disk first, so that a huge file isn't loaded just to be refused.
    if (total + taille > mediasPartageMax) {
      ++manque;
      continue;
    }
    auto octets = lireFichier(chemin);
    if (!octets) continue;
    // Tested again on the bytes really read, as the file may have grown since its size was taken.
    if (total + octets->size() > mediasPartageMax) {
      ++manque;
      continue;
    }
    total += octets->size();
    medias[n] = encoderBase64(*octets);
  }

  Json paquet{{"kyv", 1}, {"type", "partage"}, {"version", KYV_VERSION}, {"quoi", quoi}};
  Json listeOverlays = Json::array();
  for (const Overlay& o : overlays) listeOverlays.push_back(Json(o));
  paquet["overlays"] = std::move(listeOverlays);
  if (scene) paquet["scene"] = Json(*scene);
  // Counted before the move below, after which medias can no longer be relied on. The count serves
  // the log and the reply.
  const size_t nbMedias = medias.size();
  if (!medias.empty()) paquet["medias"] = std::move(medias);
  if (manque) paquet["manque"] = manque;
  // telechargerPartage checks this same shape on the way back: "app" in the envelope, then "type"
  // and, for a scene, "scene" inside "donnees". A change here has to be matched there.
  Json enveloppe{
      {"app", "kyv"}, {"version", KYV_VERSION}, {"nom", nom}, {"quoi", quoi}, {"donnees", std::move(paquet)}};

  auto r = appelService(liens, "/api/partage/creer", enveloppe, reponseEnvoiMax);
  if (!r) return erreur(rep, 502, horsLigne());
  std::string code = texte(r->objet, "code");
  // A 200 without a code is also a failure, since the user would have nothing to pass on. The
  // service's own message is preferred to the generic one with the status.
  if (r->statut != 200 || code.empty()) {
    std::string e = texte(r->objet, "erreur");
    return erreur(rep, 502, e.empty() ? formater("le partage n'a pas marché (%d)", r->statut) : e);
  }
  const int64_t nbRegles = scene ? static_cast<int64_t>(scene->regles.size()) : 0;
  journal("partage %s : %s « %s » (%d règle(s), %d overlay(s), %d média(s))", code, quoi, nom, nbRegles,
          overlays.size(), nbMedias);
  Json expire = r->objet.contains("expire") ? r->objet["expire"] : Json("");
  repondre(rep, Json{{"code", code},
                     {"expire", expire},
                     {"nom", nom},
                     {"quoi", quoi},
                     {"regles", nbRegles},
                     {"overlays", overlays.size()},
                     {"medias", nbMedias},
                     {"manque", manque}});
}

PaquetOuErreur telechargerPartage(const std::string& code, LiensEchange& liens) {
  std::string c(rogner(code));
  // The explicit std::string selects the error side of the variant; callers tell failure from
  // success by that type alone.
  if (c.empty()) return std::string("tape le code qu'on t'a donné");
  auto r = appelService(liens, "/api/partage/lire", Json{{"code", c}}, reponseLectureMax);
  if (!r) {
    // A copy, because horsLigne returns a shared constant. Its first letter is then lowered, "Pas"
    // becoming "pas", which is a plain one-byte change.
    std::string m = horsLigne();
    m[0] = 'p';
    return m;
  }
  if (r->statut == 200) {
    const Json& env = r->objet;
    const Json* paquet = objet(env, "donnees");
    // The order matters: the pointer to "donnees" is tested before it is read. A package
    // announcing a scene must contain one as an object, which importerPaquet and resumePaquet then
    // rely on.
    bool ok = texte(env, "app") == "kyv" && paquet && texte(*paquet, "type") == "partage" &&
              (texte(*paquet, "quoi") != "scene" || objet(*paquet, "scene"));
    if (!ok) return std::string("ce code n'est pas un partage de SOLK");
    return *paquet;
  }
  std::string e = texte(r->objet, "erreur");
  return e.empty() ? formater("ce code n'a pas marché (%d)", r->statut) : e;
}

// Builds the preview from the package alone, apart from asking the catalogue whether the game is
// known here. An overlay entry that isn't an object still adds an empty name, so the overlay count
// equals the length of the received list, even if the import later skips some.
Json resumePaquet(const Json& paquet, LiensEchange& liens) {
  Json noms = Json::array();
  if (const Json* l = chemin(paquet, "overlays"); l && l->is_array())
    for (const Json& o : *l) noms.push_back(o.is_object() ? texte(o, "nom") : std::string());
  const Json* scene = objet(paquet, "scene");
  const Json* medias = objet(paquet, "medias");
  int64_t regles = 0;
  if (scene)
    if (const Json* l = chemin(*scene, "regles"); l && l->is_array())
      regles = static_cast<int64_t>(l->size());
  std::string nom =
      scene ? texte(*scene, "nom") : (noms.empty() ? std::string() : noms[0].get<std::string>());
  Json r{{"quoi", texte(paquet, "quoi")},
         {"version", texte(paquet, "version")},
         {"maVersion", KYV_VERSION},
         {"overlays", noms.size()},
         {"medias", medias ? medias->size() : 0},
         {"regles", regles},
         {"nomsOverlays", noms},
         {"nom", nom}};
  if (scene) {
    std::string jeu = texte(*scene, "jeu");
    r["jeu"] = jeu;
    // "jeuIci" is present only when the scene names a game. Without a jeuConnu callback it is
    // false.
    if (!jeu.empty()) r["jeuIci"] = liens.jeuConnu && liens.jeuConnu(jeu).has_value();
  }
  return r;
}

PaquetOuErreur importerPaquet(const Json& paquet, LiensEchange& liens) {
  // Médias : jamais un fichier existant remplacé ; un fichier refusé est sauté.
  if (const Json* medias = objet(paquet, "medias")) {
    const std::string dossier = liens.dossierDonnees + "/medias";
    for (auto it = medias->begin(); it != medias->end(); ++it) {
      // The name is reduced to its last element before being checked, so folders in the received
      // key don't influence where the file goes.
      std::string nom = dernierElement(it.key());
      if (!nomMediaRecu(nom) || !it->is_string() || fichierExiste(dossier + "/" + nom)) continue;
      auto octets = decoderBase64(it->get_ref<const std::string&>());
      if (!octets || octets->size() > mediasPartageMax) continue;
      creerDossiers(dossier);
      ecrireFichier(dossier + "/" + nom, *octets);
    }
  }
  std::string base, cle;
  // Asked before the lock is taken. Without this callback both texts stay empty and are passed
  // that way to preparerReactionRecue.
  if (liens.moteurJeux) std::tie(base, cle) = liens.moteurJeux();

  const Json* sceneRecue = texte(paquet, "quoi") == "scene" ? objet(paquet, "scene") : nullptr;
  const int64_t t = maintenant();
  std::optional<Scene> scene;
  std::vector<Overlay> nouveaux;
  int64_t aVerifier = 0;
  Magasin& m = liens.magasin;
  {
    // Les nouvelles ids d'overlay se tirent dans la section de l'ajout.
    std::unique_lock g(m.mu);
    // Maps each received id to its new one, for the scene, its rules and its overlays together. It
    // is filled completely before any content is rewritten: a rule can cite a later rule, and an
    // overlay can cite a rule.
    CorrespondanceIds ids;
    if (sceneRecue) {
      Scene s;
      s.id = "s" + idAleatoire();
      s.nom = texte(*sceneRecue, "nom");
      if (rogner(s.nom).empty()) s.nom = "Scène partagée";
      std::string image = texte(*sceneRecue, "image");
      // A refused image address or game name leaves the field empty; the scene itself is still
      // imported.
      if (adresseMediaSure(image)) s.image = image;
      std::string jeu = texte(*sceneRecue, "jeu");
      if (slugJeu(jeu)) s.jeu = jeu;
      s.cree = s.maj = t;
      s.origine = "partage";
      ids[texte(*sceneRecue, "id")] = s.id;
      if (const Json* l = chemin(*sceneRecue, "regles"); l && l->is_array())
        for (const Json& r : *l)
          if (r.is_object()) ids[texte(r, "id")] = "r" + idAleatoire();
      scene = std::move(s);
    }
    // The new overlays join the store only at the end, so ids drawn in this loop are also compared
    // with one another here.
    std::set<std::string> tirees;
    const Json* liste = chemin(paquet, "overlays");
    if (liste && liste->is_array()) {
      for (const Json& o : *liste) {
        if (!o.is_object()) continue;
        std::string id = m.nouvelIdCourt();
        while (tirees.count(id)) id = m.nouvelIdCourt();
        tirees.insert(id);
        ids[texte(o, "id")] = id;
      }
    }
    // Entries without an id were all filed under the empty text. Left in place, that entry would
    // make remplacerIds turn each empty text of the package into an id.
    ids.erase("");
    std::set<std::string> nouvelles;
    for (const auto& [ancien, neuf] : ids) nouvelles.insert(neuf);

    if (liste && liste->is_array()) {
      for (const Json& recu : *liste) {
        if (!recu.is_object() || texte(recu, "type").empty()) continue;
        Json forme = copieProfonde(recu);
        if (!nettoyerOverlayRecu(forme)) continue;
        Overlay o;
        // The id is looked up on the received object, the same one that filled the table. An
        // overlay that came without an id gets one now.
        o.id = ids.count(texte(recu, "id")) ? ids[texte(recu, "id")] : m.nouvelIdCourt();
        o.type = texte(forme, "type");
        o.nom = texte(forme, "nom");
        if (rogner(o.nom).empty()) o.nom = "Overlay partagé";
        o.skin = texte(forme, "skin");
        o.dossier = texte(forme, "dossier");
        o.cree = o.maj = t;
        // Gives an overlay's config or complete its local form: deep copy, new ids, then removal
        // of rule references that match none of them. Anything but an object becomes an empty
        // object.
        auto preparer = [&](const Json* v) {
          if (!v || !v->is_object()) return Json::object();
          Json c = copieProfonde(*v);
          remplacerIds(c, ids);
          couperReglesEtrangeres(c, nouvelles);
          return c;
        };
        o.config = preparer(chemin(forme, "config"));
        if (const Json* c = chemin(forme, "complete"); c && !c->is_null()) o.complete = preparer(c);
        if (scene) {
          o.scene = scene->id;
        } else if (!texte(o.config, "scene").empty()) {
          // Un panneau de scène reçu seul devient un panneau ordinaire.
          o.config.erase("scene");
          o.config.erase("auto");
          o.config.erase("signature");
        }
        nouveaux.push_back(std::move(o));
      }
    }

    if (scene) {
      if (const Json* l = chemin(*sceneRecue, "regles"); l && l->is_array()) {
        for (const Json& recue : *l) {
          if (!recue.is_object()) continue;
          Json r = copieProfonde(recue);
          // Gives the rule its own new id and updates its references to the other imported items
          // in the same pass.
          remplacerIds(r, ids);
          if (auto ra = r.find("reactions"); ra != r.end() && ra->is_array()) {
            for (Json& a : *ra) {
              if (!a.is_object()) continue;
              a["id"] = "a" + idAleatoire();
              if (preparerReactionRecue(a, base, cle)) {
                ++aVerifier;
              } else if (minuscules(texte(a, "type")) == "regle" && !nouvelles.count(texte(a, "regle"))) {
                // A reaction that starts a rule absent from the package is switched off, as its id
                // could mean nothing here or name an unrelated local rule. It is counted only if
                // it was still active.
                if (!vrai(a, "desactive")) ++aVerifier;
                a["desactive"] = true;
                a["aVerifier"] = true;
              }
            }
          }
          if (liens.preparerRegle) liens.preparerRegle(r);
          scene->regles.push_back(std::move(r));
        }
      }
      // "o:" references are translated and dropped when their overlay is unknown; "j:" references
      // are kept as they are; any other form is ignored. The prefix is handled by hand because
      // remplacerIds replaces whole texts only, so "o:<id>" would not match the table.
      if (const Json* refs = chemin(*sceneRecue, "overlays"); refs && refs->is_array()) {
        for (const Json& v : *refs) {
          if (!v.is_string()) continue;
          const std::string& ref = v.get_ref<const std::string&>();
          if (ref.starts_with("o:")) {
            if (auto n = ids.find(ref.substr(2)); n != ids.end() && ref.size() > 2)
              scene->overlays.push_back("o:" + n->second);
          } else if (ref.starts_with("j:")) {
            scene->overlays.push_back(ref);
          }
        }
      }
    }
    // Refused before anything is added to the store. A scene with no overlays is still worth
    // importing.
    if (!scene && nouveaux.empty()) return std::string("ce partage est vide");
    for (const Overlay& o : nouveaux) m.overlays.push_back(o);
    if (scene) m.scenes.insert(m.scenes.begin(), *scene);
  }
  // The exclusive section has ended by now, so marking and saving run without this function
  // holding the lock.
  m.marquer({"scenes", "overlays"});
  m.ecrire();
  if (liens.marquerDonnees) liens.marquerDonnees();

  Json r{{"ok", true}, {"overlays", nouveaux.size()}, {"aVerifier", scene ? aVerifier : 0}};
  if (scene) {
    r["scene"] = {{"id", scene->id}, {"nom", scene->nom}, {"regles", scene->regles.size()}};
    journal("partage reçu : scène « %s » (%d règle(s), %d overlay(s), %d à vérifier)", scene->nom,
            scene->regles.size(), nouveaux.size(), aVerifier);
  } else {
    // nouveaux[0] exists: without a scene, an empty list has already returned above.
    r["overlay"] = {{"id", nouveaux[0].id}, {"nom", nouveaux[0].nom}, {"type", nouveaux[0].type}};
    journal("partage reçu : overlay « %s »", nouveaux[0].nom);
  }
  return r;
}

void routesPartage(const AjouterRoute& api, LiensEchange& liens) {
  // The handler keeps a reference to liens, which therefore has to outlive the registered routes.
  api("/api/partage/", [&liens](Reponse& rep, const Requete& req, const std::vector<std::string>& p) {
    if (!postSeulement(rep, req)) return;
    const std::string action = p.size() == 2 ? p[1] : std::string();
    if (action == "creer") return creerPartage(rep, req, liens);
    if (action != "voir" && action != "recevoir") return erreur(rep, 404, "inconnu");
    Json corps;
    std::string code;
    // An unreadable body or one that isn't an object leaves the code empty, and telechargerPartage
    // answers that with its request to type a code.
    if (!lireCorps(req, corps) && corps.is_object()) code = texteChamp(corps, "code");
    PaquetOuErreur paquet = telechargerPartage(code, liens);
    if (auto* e = std::get_if<std::string>(&paquet)) return erreur(rep, 400, *e);
    const Json& pq = std::get<Json>(paquet);
    // "voir" and "recevoir" each download the package again, so the import works on what the
    // service returns at that moment and not on what was previewed.
    if (action == "voir") return repondre(rep, resumePaquet(pq, liens));
    PaquetOuErreur fait = importerPaquet(pq, liens);
    if (auto* e = std::get_if<std::string>(&fait)) return erreur(rep, 400, *e);
    repondre(rep, std::get<Json>(fait));
  });
}

}  // namespace kyv
