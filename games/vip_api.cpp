/*
 * Answers the HTTP requests that list, create, change and delete VIP records, switch a game's VIPs
 * off and set its shared gifts. routesVIP registers one handler that picks a function from the
 * number of path segments, their names and the method. The functions that write check the body,
 * take the store's lock, load, change memory and save, in that order. Errors leave as a thrown
 * Erreur carrying the HTTP status, and the lock is released as the stack unwinds. Stored records
 * are replaced, not edited, since other threads may be reading them without the lock.
 */
#include "games/vip_api.h"

#include <algorithm>
#include <set>

#include "core/accesseurs.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/identifiants.h"
#include "core/journal.h"
#include "core/texte.h"
#include "games/vip.h"

namespace kyv {

namespace {

using Segments = std::vector<std::string>;

// Call it right after a save, with its result. The change remains in memory despite the 500, and
// the store remembers the failure so that ecrireEnAttente can write the file later.
void echecEcriture(const std::optional<std::string>& e) {
  if (e) throw Erreur(500, "impossible d'enregistrer : " + *e);
}

Json corpsObjet(const Requete& req, const char* message) {
  Json corps;
  // lireCorps gives a true value on failure. Valid JSON that is not an object, such as [], is
  // refused with the same message.
  if (lireCorps(req, corps) || !corps.is_object()) throw Erreur(400, message);
  return corps;
}

// Les types des clés de l'enregistrement, pour refuser une création mal typée.
enum class Sorte { texte, booleen, liste, objet, entier };

// Serves creer as the list of accepted keys: anything else in the body is dropped without an
// error. A new field must be added here to be accepted at creation, and separately in modifier to
// be changeable afterwards.
const std::vector<std::pair<const char*, Sorte>>& clesVIP() {
  static const std::vector<std::pair<const char*, Sorte>> c = {{"id", Sorte::texte},
                                                               {"jeu", Sorte::texte},
                                                               {"pseudo", Sorte::texte},
                                                               {"nom", Sorte::texte},
                                                               {"photo", Sorte::texte},
                                                               {"actif", Sorte::booleen},
                                                               {"win", Sorte::texte},
                                                               {"lose", Sorte::texte},
                                                               {"choix", Sorte::booleen},
                                                               {"note", Sorte::texte},
                                                               {"sonWin", Sorte::texte},
                                                               {"sonLose", Sorte::texte},
                                                               {"regles", Sorte::liste},
                                                               {"winCadeau", Sorte::objet},
                                                               {"winNombre", Sorte::entier},
                                                               {"loseCadeau", Sorte::objet},
                                                               {"loseNombre", Sorte::entier},
                                                               {"coeur", Sorte::objet},
                                                               {"likes", Sorte::liste},
                                                               {"likesSeuls", Sorte::booleen},
                                                               {"entreeMode", Sorte::texte},
                                                               {"entreeMedia", Sorte::texte},
                                                               {"entreeSon", Sorte::texte},
                                                               {"entreeVolume", Sorte::entier},
                                                               {"entreeVolumeMedia", Sorte::entier},
                                                               {"cree", Sorte::entier},
                                                               {"maj", Sorte::entier}};
  return c;
}

bool deSorte(const Json& v, Sorte s) {
  switch (s) {
    case Sorte::texte:
      return v.is_string();
    case Sorte::booleen:
      return v.is_boolean();
    case Sorte::liste:
      return v.is_array();
    case Sorte::objet:
      return v.is_object();
    case Sorte::entier:
      // Stricter than modifier, which converts numbers: 3.0 is parsed as a floating-point number
      // and is refused here.
      return v.is_number_integer();
  }
  return false;
}

// Wraps the value in a one-key object so that a lone value gets the same conversion as a field
// read by its path.
int64_t entierDe(const Json& v) {
  return entier(Json{{"v", v}}, "v");
}

// La forme écrite : les clés toujours là, les facultatives omises quand vides.
Json formeVIP(Json v) {
  for (const char* k : {"id", "jeu", "pseudo", "nom", "photo", "win", "lose", "note", "sonWin", "sonLose"})
    if (!v.contains(k) || !v[k].is_string()) v[k] = "";
  for (const char* k : {"actif", "choix"})
    if (!v.contains(k) || !v[k].is_boolean()) v[k] = false;
  // An empty list is written as null too, so readers have to test for an array before looping.
  for (const char* k : {"regles", "likes"})
    if (!v.contains(k) || !v[k].is_array() || v[k].empty()) v[k] = nullptr;
  for (const char* k : {"cree", "maj"})
    if (!v.contains(k)) v[k] = 0;
  // Without the key, coeurDe falls back on the default heart; a value of the wrong type is
  // therefore removed rather than kept.
  for (const char* k : {"winCadeau", "loseCadeau", "coeur"})
    if (v.contains(k) && !v[k].is_object()) v.erase(k);
  // For these three keys, 0 and absent mean the same thing, so 0 is not written.
  for (const char* k : {"winNombre", "loseNombre", "entreeVolume"})
    if (v.contains(k) && entierDe(v[k]) == 0) v.erase(k);
  for (const char* k : {"entreeMode", "entreeMedia", "entreeSon"})
    if (v.contains(k) && (!v[k].is_string() || v[k].get<std::string>().empty())) v.erase(k);
  // Here false and 0 are real settings and are kept; just null is removed. That is the difference
  // with entreeVolume, whose 0 disappears.
  for (const char* k : {"likesSeuls", "entreeVolumeMedia"})
    if (v.contains(k) && v[k].is_null()) v.erase(k);
  return v;
}

// Call it under the lock with the VIPs loaded, and with a name already passed through pseudoVIP,
// as the comparison is exact. `sauf` is the id of the record being edited, which may keep its own
// name.
bool pseudoPris(StoreVIP& store, const std::string& jeu, const std::string& pseudo, const std::string& sauf) {
  const auto& l = store.vips();
  return std::any_of(l.begin(), l.end(), [&](const VIP& v) {
    return texte(*v, "jeu") == jeu && texte(*v, "pseudo") == pseudo && texte(*v, "id") != sauf;
  });
}

void lister(Reponse& rep, const Requete& req, StoreVIP& store) {
  const std::string jeu = req.parametre("jeu");
  Json vips = Json::array();
  // vipCopie and jeuVipsEteint each take the lock themselves, so they must run before it is taken
  // below; std::mutex is not recursive and the thread would block on itself. The parts of the
  // answer may thus come from slightly different moments.
  for (const VIP& v : store.vipCopie(jeu)) vips.push_back(*v);
  Json r{{"vips", vips}, {"eteints", jeu.empty() ? false : store.jeuVipsEteint(jeu)}};
  if (!jeu.empty()) {
    auto g = store.verrouiller();
    // Must precede communDe, whose default LOSE gift depends on the gifts the VIPs already use.
    store.chargerVIP();
    r["commun"] = store.communDe(jeu);
  }
  repondre(rep, r);
}

void creer(Reponse& rep, const Requete& req, StoreVIP& store) {
  Json corps = corpsObjet(req, "VIP illisible");
  Json v = Json::object();
  for (const auto& [cle, sorte] : clesVIP()) {
    auto it = corps.find(cle);
    // null counts as absent, while another wrong type refuses the whole creation.
    if (it == corps.end() || it->is_null()) continue;
    if (!deSorte(*it, sorte)) throw Erreur(400, "VIP illisible");
    v[cle] = *it;
  }
  const std::string pseudo = pseudoVIP(texte(v, "pseudo"));
  const std::string jeu(rogner(texte(v, "jeu")));
  if (pseudo.empty() || jeu.empty()) throw Erreur(400, "il faut le @ TikTok du VIP et son jeu");
  // Held from the duplicate test to the insertion, so two simultaneous requests for the same name
  // and game can't both pass the test.
  auto g = store.verrouiller();
  store.chargerVIP();
  if (pseudoPris(store, jeu, pseudo, {})) throw Erreur(409, "@" + pseudo + " est déjà VIP dans ce jeu");
  const int64_t t = maintenant();
  // The id and both dates are set here over whatever the body sent; the game and name are replaced
  // by their cleaned forms.
  v["id"] = "vip_" + idAleatoire();
  v["jeu"] = jeu;
  v["pseudo"] = pseudo;
  v["cree"] = t;
  v["maj"] = t;
  v["nom"] = nettoyerTexteVIP(texte(v, "nom"), 60);
  v["photo"] = nettoyerTexteVIP(texte(v, "photo"), 600);
  v["note"] = nettoyerTexteVIP(texte(v, "note"), 200);
  // Always set, even to an empty text; formeVIP then removes it when empty.
  v["entreeMode"] = modeEntreeVIP(texte(v, "entreeMode"));
  // Les adresses de sons passent la même règle qu'à la mise à jour : le testeur les joue.
  for (const char* k : {"entreeMedia", "entreeSon", "sonWin", "sonLose"})
    if (v.contains(k)) v[k] = sonVIP(texte(v, k));
  if (v.contains("entreeVolume")) v["entreeVolume"] = std::clamp<int64_t>(entier(v, "entreeVolume"), 0, 100);
  if (v.contains("entreeVolumeMedia"))
    v["entreeVolumeMedia"] = std::clamp<int64_t>(entier(v, "entreeVolumeMedia"), 0, 100);
  if (v.contains("regles")) v["regles"] = lireReglesVIP(v["regles"]);
  if (v.contains("likes")) v["likes"] = lireLikesRegles(v["likes"]);
  // The record becomes const before it enters the store: from then on it may be read without the
  // lock.
  auto rec = std::make_shared<const Json>(formeVIP(std::move(v)));
  store.vips().push_back(rec);
  echecEcriture(store.sauverVIP());
  repondre(rep, *rec);
}

Json majCoeur(const Json& vip, const Json& c) {
  // Starting from coeurDe means that a VIP without a saved heart gets the default one, and that
  // keys missing from the request keep their value.
  Json h = coeurDe(vip);
  if (auto it = c.find("actif"); it != c.end() && it->is_boolean()) h["actif"] = *it;
  if (auto it = c.find("cadeau"); it != c.end()) {
    auto g = lireCadeauVIP(*it);
    // A gift that was sent but is invalid, null included, clears the current one, whereas a
    // request without the key leaves it alone.
    h["cadeau"] = g ? *g : Json(nullptr);
  }
  if (auto it = c.find("quoi"); it != c.end() && it->is_string() && (*it == "win" || *it == "lose"))
    h["quoi"] = *it;
  // Clamped to 1..1000: 0 gives 1 and 5000 gives 1000.
  if (auto it = c.find("nombre"); it != c.end()) h["nombre"] = std::clamp<int64_t>(entierDe(*it), 1, 1000);
  if (auto it = c.find("cine"); it != c.end() && it->is_string())
    h["cine"] = nettoyerTexteVIP(it->get<std::string>(), 60);
  // A refused address comes back empty and so removes the current sound; sending an empty text
  // does the same.
  if (auto it = c.find("son"); it != c.end() && it->is_string()) h["son"] = sonVIP(it->get<std::string>());
  return h;
}

void modifier(Reponse& rep, const Requete& req, StoreVIP& store, const std::string& id) {
  Json corps = corpsObjet(req, "VIP illisible");
  auto g = store.verrouiller();
  store.chargerVIP();
  auto& l = store.vips();
  auto pos = std::find_if(l.begin(), l.end(), [&](const VIP& v) { return texte(*v, "id") == id; });
  if (pos == l.end()) throw Erreur(404, "VIP introuvable");
  // Works on a copy, so an error thrown further down leaves the stored record as it was.
  Json v = **pos;
  const std::string jeu = texte(v, "jeu");
  std::string nouveau;
  if (auto it = corps.find("pseudo"); it != corps.end() && it->is_string()) {
    // A name that is empty once normalised is ignored and the old one stays. The new one is
    // applied near the end, after the conflict test.
    nouveau = pseudoVIP(it->get<std::string>());
    if (!nouveau.empty() && pseudoPris(store, jeu, nouveau, id))
      throw Erreur(409, "@" + nouveau + " est déjà VIP dans ce jeu");
  }
  // The pointer leads into corps, which must not be changed while it is in use.
  auto trouve = [&](const char* k) -> const Json* {
    auto it = corps.find(k);
    return it == corps.end() ? nullptr : &*it;
  };
  // From here on, a missing key means "leave as is". A boolean, text or list of the wrong type is
  // ignored too, where creer answers 400.
  for (const char* k : {"actif", "choix"})
    if (const Json* x = trouve(k); x && x->is_boolean()) v[k] = *x;
  // Applies one cleaning function to each listed key that holds a text. A text that cleans to
  // nothing still replaces the old value, which is how a field gets emptied.
  auto textes = [&](std::initializer_list<const char*> cles, auto f) {
    for (const char* k : cles)
      if (const Json* x = trouve(k); x && x->is_string()) v[k] = f(x->get<std::string>());
  };
  textes({"win", "lose"}, [](const std::string& s) { return nettoyerTexteVIP(s, 60); });
  textes({"sonWin", "sonLose"}, [](const std::string& s) { return sonVIP(s); });
  textes({"nom"}, [](const std::string& s) { return nettoyerTexteVIP(s, 60); });
  textes({"photo"}, [](const std::string& s) { return nettoyerTexteVIP(s, 600); });
  textes({"note"}, [](const std::string& s) { return nettoyerTexteVIP(s, 200); });
  if (const Json* x = trouve("regles"); x && x->is_array()) v["regles"] = lireReglesVIP(*x);
  if (const Json* x = trouve("likes"); x && x->is_array()) v["likes"] = lireLikesRegles(*x);
  if (const Json* x = trouve("likesSeuls"); x && x->is_boolean()) v["likesSeuls"] = *x;
  textes({"entreeMode"}, [](const std::string& s) { return modeEntreeVIP(s); });
  textes({"entreeMedia", "entreeSon"}, [](const std::string& s) { return sonVIP(s); });
  if (const Json* x = trouve("entreeVolume")) v["entreeVolume"] = std::clamp<int64_t>(entierDe(*x), 0, 100);
  // Three cases: null removes the setting, 0 is kept as a real volume, and 130 becomes 100.
  if (const Json* x = trouve("entreeVolumeMedia")) {
    if (x->is_null())
      v.erase("entreeVolumeMedia");
    else
      v["entreeVolumeMedia"] = std::clamp<int64_t>(entierDe(*x), 0, 100);
  }
  for (const char* k : {"winCadeau", "loseCadeau"})
    if (const Json* x = trouve(k)) {
      // null or an invalid gift removes the key, so a client clears the gift by sending null.
      auto c = lireCadeauVIP(*x);
      if (c)
        v[k] = *c;
      else
        v.erase(k);
    }
  for (const char* k : {"winNombre", "loseNombre"})
    if (const Json* x = trouve(k)) v[k] = std::clamp<int64_t>(entierDe(*x), 1, 1000);
  // v still holds the saved heart at this point, and majCoeur merges the sent keys into it.
  if (const Json* x = trouve("coeur"); x && x->is_object()) v["coeur"] = majCoeur(v, *x);
  if (!nouveau.empty()) v["pseudo"] = nouveau;
  v["maj"] = maintenant();
  // Swapping the pointer publishes the new record: holders of the old one go on reading it
  // unchanged, and vipsDuPseudo sees the different pointer and rebuilds its index.
  auto rec = std::make_shared<const Json>(formeVIP(std::move(v)));
  *pos = rec;
  echecEcriture(store.sauverVIP());
  repondre(rep, *rec);
}

void supprimer(Reponse& rep, StoreVIP& store, const std::string& id) {
  auto g = store.verrouiller();
  store.chargerVIP();
  auto& l = store.vips();
  auto pos = std::find_if(l.begin(), l.end(), [&](const VIP& v) { return texte(*v, "id") == id; });
  if (pos == l.end()) throw Erreur(404, "VIP introuvable");
  // Just the store's pointer goes; copies already handed out stay readable. Shared-gift rows that
  // name this id are not touched here: lireActionsCommunes drops those parts the next time the
  // rows are sent.
  l.erase(pos);
  echecEcriture(store.sauverVIP());
  repondre(rep, Json{{"ok", true}});
}

void lire(Reponse& rep, StoreVIP& store, const std::string& id) {
  auto g = store.verrouiller();
  store.chargerVIP();
  for (const VIP& v : store.vips())
    if (texte(*v, "id") == id) return repondre(rep, *v);
  throw Erreur(404, "VIP introuvable");
}

void interrupteur(Reponse& rep, const Requete& req, StoreVIP& store) {
  Json corps;
  if (lireCorps(req, corps) || !corps.is_object()) throw Erreur(400, "il faut le jeu");
  const Json* j = champ(corps, "jeu");
  const std::string recu = j && j->is_string() ? j->get<std::string>() : std::string();
  const std::string jeu(rogner(recu));
  if (jeu.empty()) throw Erreur(400, "il faut le jeu");
  const Json* e = champ(corps, "eteints");
  // Missing or not a boolean counts as false, which switches the game's VIPs back on.
  const bool eteints = e && e->is_boolean() && e->get<bool>();
  {
    // The block releases the lock before the log line and the answer.
    auto g = store.verrouiller();
    store.chargerVIP();
    store.poserVipsEteints(jeu, eteints);
    echecEcriture(store.sauverVIP());
  }
  journal("VIP de %s : %s", jeu, eteints ? "ÉTEINTS (tout le monde suit les règles de la scène)" : "allumés");
  // Returns the game as received, spaces included, while the trimmed form is what was stored.
  repondre(rep, Json{{"ok", true}, {"jeu", recu}, {"eteints", eteints}});
}

// ----- Cadeaux communs -----

std::string nomCadeau(const Json& c) {
  std::string n = texte(c, "nom");
  return n.empty() ? texte(c, "name") : n;
}

// Call it under the lock with the VIPs loaded. When `faute` comes back filled, the returned rows
// are incomplete and must not be saved; the caller tests it first.
Json lireActionsCommunes(StoreVIP& store, const std::string& jeu, const Json& liste, std::string& faute) {
  std::set<std::string> vipsDuJeu;
  for (const VIP& v : store.vips())
    if (texte(*v, "jeu") == jeu) vipsDuJeu.insert(texte(*v, "id"));
  Json lignes = Json::array();
  std::set<std::string> ids;
  if (!liste.is_array()) return lignes;
  for (const Json& e : liste) {
    if (!e.is_object()) continue;
    // A 31st object refuses the request instead of being silently cut off, as lireReglesVIP does
    // past its 40 rows.
    if (lignes.size() == 30) {
      faute = "30 cadeaux communs au plus";
      return lignes;
    }
    Json l = Json::object();
    const Json* idv = chemin(e, "id");
    std::string id = nettoyerTexteVIP(idv && idv->is_string() ? idv->get<std::string>() : "", 40);
    auto cadeau = lireCadeauVIP(e.value("cadeau", Json()));
    if (!cadeau) {
      faute = "choisis le cadeau de chaque ligne";
      return lignes;
    }
    // Of two rows sent with the id "vac_1", the first keeps it and the second gets a new one. Row
    // ids must differ because reglesActionsCommunesVIP builds its rule ids from them.
    if (id.empty() || ids.count(id)) id = "vac_" + idAleatoire();
    ids.insert(id);
    l["id"] = id;
    l["actif"] = vraiOuDefaut(e, "actif", true);
    l["cadeau"] = *cadeau;
    Json parts = Json::object();
    if (const Json* p = chemin(e, "parts"); p && p->is_object())
      for (auto it = p->begin(); it != p->end(); ++it) {
        // Parts are keyed by VIP id. A key that is not a VIP of this game is skipped, which also
        // clears parts left by a deleted one.
        if (!it->is_object() || !vipsDuJeu.count(it.key())) continue;
        Json part{{"action", nettoyerTexteVIP(texte(*it, "action"), 60)}};
        // A part without an action would produce no rule, so it isn't stored.
        if (part["action"].get<std::string>().empty()) continue;
        if (const Json* pr = chemin(*it, "params"); pr && pr->is_object()) {
          Json params = lireParamsVIP(*pr);
          if (!params.empty()) part["params"] = std::move(params);
        }
        if (std::string s = sonVIP(texte(*it, "son")); !s.empty()) part["son"] = s;
        // A volume of 0 is not written, and reglesActionsCommunesVIP gives 100 to a part without
        // one.
        if (int64_t vol = std::clamp<int64_t>(entier(*it, "volume"), 0, 100); vol) part["volume"] = vol;
        parts[it.key()] = std::move(part);
      }
    l["parts"] = std::move(parts);
    lignes.push_back(std::move(l));
  }
  return lignes;
}

// Returns the message for the first clash, or an empty text. Rows that are switched off count as
// well, so turning one on later can't create a clash. `r` must have an "actions" array, which
// communDe provides.
std::string conflitActionsCommunes(const Json& r) {
  const Json& lignes = r["actions"];
  for (size_t i = 0; i < lignes.size(); ++i) {
    const Json& c = lignes[i]["cadeau"];
    const std::string nom = nomCadeau(c);
    if (memeCadeauVIP(c, r.value("winCadeau", Json())))
      return nom + " est déjà le cadeau WIN : choisis-en un autre";
    if (memeCadeauVIP(c, r.value("loseCadeau", Json())))
      return nom + " est déjà le cadeau LOSE : choisis-en un autre";
    // Looks just at earlier rows, so each pair is compared once: with three rows, 1-0, 2-0 and
    // 2-1.
    for (size_t k = 0; k < i; ++k)
      if (memeCadeauVIP(c, lignes[k]["cadeau"])) return nom + " est déjà dans une autre ligne";
  }
  return {};
}

void apiVIPCommun(Reponse& rep, const Requete& req, StoreVIP& store) {
  if (req.methode != "PUT" && req.methode != "POST") return introuvable(rep);
  Json corps = corpsObjet(req, "réglage illisible");
  const std::string jeu(rogner(texte(corps, "jeu")));
  if (jeu.empty() || jeu.size() > 80) throw Erreur(400, "il faut le jeu");
  Json r;
  {
    auto g = store.verrouiller();
    // Both communDe and lireActionsCommunes read the VIPs in memory, so they have to be loaded
    // first.
    store.chargerVIP();
    // A copy of the saved or default setting, on which the request's keys are laid. The store
    // doesn't change until poserCommun, so a refusal in between leaves nothing half done.
    r = store.communDe(jeu);
    if (auto it = corps.find("actif"); it != corps.end() && it->is_boolean()) r["actif"] = *it;
    for (const char* k : {"winCadeau", "loseCadeau"})
      if (auto it = corps.find(k); it != corps.end()) {
        auto c = lireCadeauVIP(*it);
        // Clearing a gift is accepted while the setting is off; the test below refuses it when on.
        r[k] = c ? *c : Json(nullptr);
      }
    for (const char* k : {"winNombre", "loseNombre"})
      if (auto it = corps.find(k); it != corps.end()) r[k] = std::clamp<int64_t>(entierDe(*it), 1, 1000);
    // Judged on the merged setting: a request holding just "actif": true passes if both gifts were
    // already there.
    const bool actif = vrai(r, "actif");
    if (actif && (!cadeauValide(r["winCadeau"]) || !cadeauValide(r["loseCadeau"])))
      throw Erreur(400, "choisis d'abord le cadeau WIN et le cadeau LOSE");
    if (actif && memeCadeauVIP(r["winCadeau"], r["loseCadeau"]))
      throw Erreur(400, "le cadeau WIN et le cadeau LOSE doivent être différents");
    if (auto it = corps.find("actions"); it != corps.end()) {
      std::string faute;
      r["actions"] = lireActionsCommunes(store, jeu, *it, faute);
      if (!faute.empty()) throw Erreur(400, faute);
    }
    // Runs even when no rows were sent, because a new WIN or LOSE gift may clash with a row saved
    // earlier.
    if (std::string c = conflitActionsCommunes(r); !c.empty()) throw Erreur(400, c);
    // The setting is now an explicit choice, even if it equals the default, and must no longer be
    // flagged as computed.
    r.erase("defaut");
    r["maj"] = maintenant();
    store.poserCommun(jeu, r);
    echecEcriture(store.sauverVIPCommuns());
  }
  journal("VIP de %s : mêmes cadeaux pour tous %s (WIN %s ×%d, LOSE %s ×%d, %d action(s) commune(s))", jeu,
          vrai(r, "actif") ? "ALLUMÉS" : "ÉTEINTS", nomCadeau(r["winCadeau"]), entier(r, "winNombre"),
          nomCadeau(r["loseCadeau"]), entier(r, "loseNombre"), static_cast<int64_t>(r["actions"].size()));
  repondre(rep, r);
}

void profil(Reponse& rep, const Requete& req, const ProfilVIP& chercher) {
  const std::string pseudo = pseudoVIP(req.parametre("pseudo"));
  if (!pseudoProfilValable(pseudo)) throw Erreur(400, "ce @ TikTok n'est pas valable");
  // Sans le verrou VIP : la recherche passe par le réseau.
  auto p = chercher ? chercher(pseudo) : std::nullopt;
  // No search function, or a search without result: both end in the same 404.
  if (!p) throw Erreur(404, "@" + pseudo + " introuvable sur TikTok (ou TikTok ne répond pas)");
  repondre(rep, *p);
}

}  // namespace

bool pseudoProfilValable(const std::string& pseudo) {
  // The limits are in bytes, which equal characters here since just ASCII passes. pseudoVIP allows
  // up to 40, so a 35-letter name can be saved but not looked up.
  if (pseudo.size() < 2 || pseudo.size() > 30) return false;
  return std::all_of(pseudo.begin(), pseudo.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
  });
}

void routesVIP(const AjouterRoute& api, StoreVIP& store, ProfilVIP chercher, TesterVIP tester) {
  // The store is captured by reference and must outlive the registered routes; both callbacks are
  // moved into the handler, which owns them.
  GestionnaireAPI g = [&store, chercher = std::move(chercher), tester = std::move(tester)](
                          Reponse& rep, const Requete& req, const Segments& s) {
    const std::string& m = req.methode;
    if (s.size() == 1) {
      if (m == "GET") return lister(rep, req, store);
      if (m == "POST") return creer(rep, req, store);
      return introuvable(rep);
    }
    // Fixed names are tested before ids, or "profil" and "etat" would be looked up as VIPs. With a
    // method not handled here they do fall through: a GET on "etat" looks for that id and gives
    // 404. "commun" sorts out its methods itself.
    if (s.size() == 2 && s[1] == "profil" && m == "GET") return profil(rep, req, chercher);
    if (s.size() == 2 && s[1] == "commun") return apiVIPCommun(rep, req, store);
    if (s.size() == 2 && s[1] == "etat" && (m == "PUT" || m == "POST")) return interrupteur(rep, req, store);
    if (s.size() == 2) {
      if (m == "GET") return lire(rep, store, s[1]);
      if (m == "PUT") return modifier(rep, req, store, s[1]);
      if (m == "DELETE") return supprimer(rep, store, s[1]);
    }
    // Any method is accepted. Without a tester the path answers as not found.
    if (s.size() == 3 && s[2] == "tester" && tester) return tester(rep, req, s[1]);
    introuvable(rep);
  };
  // Both paths share one handler, and the segment count tells the list from a single record.
  api("/api/vip", g);
  api("/api/vip/", g);
}

}  // namespace kyv
