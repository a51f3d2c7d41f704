/*
 * Builds a new scene from a parsed JSON document. A document marked as native has its rules copied
 * with fresh ids; in any other, a depth-first search finds a list of rules, and each goes through
 * a trigger conversion, then an action conversion. Matching is loose: several key names are tried
 * for each value and types are recognised by substring. What has no equivalent is dropped and
 * counted in the report instead of stopping the import.
 */
#include "overlays/import_scene.h"

#include <string>
#include <string_view>

#include "core/accesseurs.h"
#include "core/horloge.h"
#include "core/identifiants.h"
#include "core/texte.h"

namespace kyv {

namespace {

// Niveaux examinés sous la racine pour trouver la liste de règles.
constexpr int profondeurRecherche = 6;

// Result carried through the whole recursion. `liste` points into the searched document, which
// must outlive it.
struct Recherche {
  std::string nom;
  const Json* liste = nullptr;
};

bool commenceParObjet(const Json& v) {
  return v.is_array() && !v.empty() && v.front().is_object();
}

// En profondeur d'abord, arrêt à la première liste trouvée ; les valeurs d'un
// objet dans l'ordre (trié) de ses clés.
void chercher(const Json& v, int niveau, Recherche& r) {
  // The root is level 0, so levels 0 to 6 are visited, which bounds the recursion on a deeply
  // nested document.
  if (r.liste || niveau > profondeurRecherche) return;
  if (v.is_object()) {
    // The first name met on the way is kept, even from an object that turns out to hold no list;
    // an outer name therefore wins over an inner one.
    if (r.nom.empty()) r.nom = texte(v, {"name", "nom", "title", "sceneName"});
    // These keys are tried in this order before going deeper, so a list directly under this object
    // wins over one nested further down.
    for (const char* cle : {"rules", "regles", "actions", "automations", "items"}) {
      auto it = v.find(cle);
      if (it != v.end() && commenceParObjet(*it)) {
        r.liste = &*it;
        return;
      }
    }
    for (const Json& enfant : v) {
      chercher(enfant, niveau + 1, r);
      if (r.liste) return;
    }
  } else if (v.is_array()) {
    // Without a telling key above it, an array must look like rules: its first element needs a
    // "trigger" or "reactions". Otherwise it is only searched for something deeper.
    if (commenceParObjet(v) && (v.front().contains("trigger") || v.front().contains("reactions"))) {
      r.liste = &v;
      return;
    }
    for (const Json& enfant : v) {
      chercher(enfant, niveau + 1, r);
      if (r.liste) return;
    }
  }
}

// Un nombre entier reste un entier JSON (100, pas 100.0).
Json nombreJson(double d) {
  if (d == static_cast<double>(static_cast<int64_t>(d)) && d > -9e15 && d < 9e15)
    return static_cast<int64_t>(d);
  return d;
}

// Substring test, case-sensitive: callers lower the type first. An empty type matches none of the
// words.
bool contient(std::string_view type, std::initializer_list<std::string_view> mots) {
  for (std::string_view m : mots)
    if (type.find(m) != std::string_view::npos) return true;
  return false;
}

// The first matching family wins, so the order of the tests counts: "giftmessage" becomes a gift
// trigger, not a chat one. An unknown or missing type gives nothing, and the caller drops the
// rule.
std::optional<Json> declencheurEtranger(const Json& t) {
  std::string type = minuscules(texte(t, {"type", "event", "eventType", "kind"}));
  if (contient(type, {"gift", "cadeau"})) {
    Json d{{"type", "gift"}};
    std::string nom = texte(t, {"giftName", "gift.name", "name", "gift"});
    int64_t id = entier(t, {"giftId", "gift.id", "id"});
    // A name or an id is enough to target one gift. Failing both, a positive minimum selects by
    // value; with neither, no mode is written.
    if (!nom.empty() || id > 0) {
      d["mode"] = "specifique";
      d["cadeaux"] = Json::array({{{"id", id},
                                   {"name", nom},
                                   {"img", texte(t, {"giftImage", "gift.image", "image", "giftPictureUrl"})},
                                   {"coins", entier(t, {"diamondCount", "gift.diamondCount", "coins"})}}});
    } else if (double min = nombre(t, {"minValue", "min", "minCoins", "value"}); min > 0) {
      d["mode"] = "valeur";
      d["min"] = entier(t, {"minValue", "min", "minCoins", "value"});
    }
    // A combo of 1 or less sets no condition, so the key is left out.
    if (nombre(t, {"minCombo", "comboMin", "combo"}) > 1)
      d["comboMin"] = entier(t, {"minCombo", "comboMin", "combo"});
    return d;
  }
  if (contient(type, {"follow"})) return Json{{"type", "follow"}};
  if (contient(type, {"like"})) {
    Json d{{"type", "like"}};
    if (nombre(t, {"likeCount", "count", "every", "threshold"}) > 1)
      d["palier"] = entier(t, {"likeCount", "count", "every", "threshold"});
    return d;
  }
  if (contient(type, {"share"})) return Json{{"type", "share"}};
  if (contient(type, {"join", "member"})) return Json{{"type", "join"}};
  if (contient(type, {"chat", "comment", "message"})) {
    Json d{{"type", "chat"}};
    if (std::string mot = texte(t, {"command", "keyword", "text", "contains"}); !mot.empty()) {
      d["mode"] = "commence";
      d["texte"] = mot;
    }
    return d;
  }
  if (contient(type, {"sub"})) return Json{{"type", "subscribe"}};
  if (contient(type, {"manual", "manuel"})) return Json{{"type", "manuel"}};
  return std::nullopt;
}

// Settings are read from a nested "config" or "params" object when there is one, otherwise from
// the action itself, so both nested and flat layouts work.
std::optional<Json> reactionEtrangere(const Json& a) {
  std::string type = minuscules(texte(a, {"type", "kind", "action"}));
  const Json* po = objet(a, {"config", "params"});
  const Json& p = po ? *po : a;
  Json r;
  if (contient(type, {"webhook", "http"})) {
    r = {{"type", "webhook"},
         {"url", texte(p, {"url", "webhookUrl"})},
         {"methode", majuscules(texte(p, {"method", "methode"}))}};
  } else if (contient(type, {"sound", "son", "audio"})) {
    r = {{"type", "son"},
         {"url", texte(p, {"url", "soundUrl", "file"})},
         {"volume", nombreJson(nombreOuDefaut(p, "volume", 100))}};
  } else if (contient(type, {"tts", "speak", "voice"})) {
    r = {{"type", "tts"}, {"texte", texte(p, {"text", "message", "texte"})}};
  } else if (contient(type, {"key"})) {
    r = {{"type", "clavier"}, {"touches", texte(p, {"keys", "key", "keystroke", "combo"})}};
  } else {
    return std::nullopt;
  }
  // Set after the branches because each one replaces `r` entirely, which would discard an id
  // written earlier.
  r["id"] = "a" + idAleatoire();
  return r;
}

}  // namespace

// The trigger may be nested or spread on the rule itself. When it can't be converted the loss
// count is 0: the caller counts the whole rule as ignored, not its actions.
std::pair<std::optional<Json>, int> regleEtrangere(const Json& r) {
  const Json* to = objet(r, {"trigger", "declencheur"});
  auto declencheur = declencheurEtranger(to ? *to : r);
  if (!declencheur) return {std::nullopt, 0};
  std::string nom = texte(r, {"name", "nom", "title"});
  Json regle{{"id", "r" + idAleatoire()},
             {"nom", nom.empty() ? "Règle importée" : nom},
             {"actif", vraiOuDefaut(r, "enabled", true)},
             {"visible", true},
             {"declencheur", std::move(*declencheur)},
             {"conditions", Json::array()},
             {"reactions", Json::array()}};
  int perdues = 0;
  // Only the first of these keys holding an array is read, even an empty one; the `break` keeps
  // the others from adding to it.
  for (const char* cle : {"reactions", "actions", "effects"}) {
    auto it = r.find(cle);
    if (it == r.end() || !it->is_array()) continue;
    for (const Json& a : *it) {
      if (!a.is_object()) continue;
      // A rule survives the loss of its actions: with one webhook and two unknown types, it keeps
      // one reaction and `perdues` is 2.
      if (auto n = reactionEtrangere(a))
        regle["reactions"].push_back(std::move(*n));
      else
        ++perdues;
    }
    break;
  }
  return {std::move(regle), perdues};
}

std::pair<Scene, RapportImport> importerScene(const Json& document) {
  Scene s;
  RapportImport rapport;
  s.id = "s" + idAleatoire();
  s.cree = s.maj = maintenant();
  // Any other value of "kyv", such as 2, sends the document through the search for foreign rules.
  if (document.is_object() && chemin(document, "kyv") && nombre(document, "kyv") == 1) {
    s.origine = "kyv";
    if (const Json* source = objet(document, "scene")) {
      s.nom = texte(*source, "nom");
      s.image = texte(*source, "image");
      if (const Json* l = chemin(*source, "regles"); l && l->is_array()) {
        for (const Json& r : *l) {
          if (!r.is_object()) continue;
          // Tel quel, sans normaliser : une règle sans `actif` reste éteinte.
          Json copie = copieProfonde(r);
          // Rule and reaction ids are replaced, so importing the same document twice doesn't give
          // two scenes sharing ids.
          copie["id"] = "r" + idAleatoire();
          if (auto it = copie.find("reactions"); it != copie.end() && it->is_array())
            for (Json& a : *it)
              if (a.is_object()) a["id"] = "a" + idAleatoire();
          s.regles.push_back(std::move(copie));
        }
      }
    }
  } else {
    s.origine = "import";
    Recherche r;
    chercher(document, 0, r);
    s.nom = r.nom;
    if (r.liste) {
      // Entries that aren't objects are passed over without being counted. With five rule objects,
      // one of them with an unknown trigger, the report says 4 imported and 1 ignored.
      for (const Json& etrangere : *r.liste) {
        if (!etrangere.is_object()) continue;
        auto [regle, perdues] = regleEtrangere(etrangere);
        if (!regle) {
          ++rapport.ignorees;
          continue;
        }
        s.regles.push_back(std::move(*regle));
        rapport.reactionsIgnorees += perdues;
      }
    }
  }
  if (s.nom.empty()) s.nom = "Scène importée";
  rapport.regles = static_cast<int>(s.regles.size());
  return {std::move(s), rapport};
}

}  // namespace kyv
