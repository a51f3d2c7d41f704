/*
 * Turns loose JSON into bounded VIP records and gifts, keeps them in memory and answers lookups by
 * game and viewer. The free functions clean or compare values and hold no state; StoreVIP reads
 * its two files on first use and rewrites one whole at each save. A single mutex guards the store:
 * the lookups take it themselves, so a thread that already holds it must not call them, while the
 * load, save and edit methods expect the caller to hold it. Loading has to come before any read or
 * save of the lists, because a save writes just what memory holds.
 */
#include "games/vip.h"

#include <algorithm>
#include <set>

#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "core/identifiants.h"
#include "core/texte.h"
#include "tiktok/catalogue.h"
#include "tiktok/cle_nom.h"

namespace kyv {

namespace {

// L'entier d'une valeur seule, comme `entier` le lit à un chemin.
int64_t entierDe(const Json& v) {
  return entier(Json{{"v", v}}, "v");
}

int64_t borner(int64_t v, int64_t bas, int64_t haut) {
  return std::clamp(v, bas, haut);
}

// Un cadeau bâti champ par champ, valide ou non.
Json cadeauBrut(const Json& v) {
  // The two name fields try the same keys in opposite order, so each prefers its own language and
  // falls back on the other.
  Json c = Json::object();
  c["id"] = entier(v, "id");
  c["name"] = nettoyerTexteVIP(texte(v, {"name", "nom"}), 60);
  c["nom"] = nettoyerTexteVIP(texte(v, {"nom", "name"}), 60);
  c["img"] = nettoyerTexteVIP(texte(v, "img"), 600);
  c["coins"] = entier(v, "coins");
  if (const Json* ids = chemin(v, "ids"); ids && ids->is_array()) {
    Json l = Json::array();
    for (const Json& x : *ids) {
      if (!x.is_number()) continue;
      l.push_back(x);
      // The limit is tested after the push and counts kept numbers, so non-numeric entries before
      // them don't use up one of the 12 places.
      if (l.size() == 12) break;
    }
    if (!l.empty()) c["ids"] = std::move(l);
  }
  return c;
}

// The main id and the list go into one set, so a gift known by several ids matches on whichever is
// shared. A main id of 0 means none and is left out, otherwise two gifts without an id would look
// alike.
std::set<int64_t> idsDe(const Json& c) {
  std::set<int64_t> s;
  if (int64_t id = entier(c, "id"); id != 0) s.insert(id);
  if (const Json* ids = chemin(c, "ids"); ids && ids->is_array())
    for (const Json& x : *ids)
      if (x.is_number() && x.get<double>() > 0) s.insert(entierDe(x));
  return s;
}

// Une liste vide s'écrit null, comme toute liste jamais remplie.
Json listeOuNull(Json l) {
  return l.empty() ? Json(nullptr) : std::move(l);
}

bool egalSansCasse(std::string_view a, std::string_view b) {
  return minuscules(a) == minuscules(b);
}

}  // namespace

// Trims on both sides of the "@" removal, so "@ Foo" gives "foo". Just one "@" goes: "@@foo"
// becomes "@foo". Stored records and lookups are compared by exact equality, so both must pass
// through here.
std::string pseudoVIP(std::string_view pseudo) {
  std::string_view p = rogner(pseudo);
  if (!p.empty() && p.front() == '@') p.remove_prefix(1);
  std::string r = minuscules(rogner(p));
  if (r.size() > 40) {
    // Jamais au milieu d'un caractère : le pseudo relu doit rester le même.
    size_t n = 40;
    while (n > 0 && (static_cast<unsigned char>(r[n]) & 0xC0) == 0x80) --n;
    // With 39 ASCII letters followed by a two-byte letter, byte 40 is a continuation byte, n steps
    // back to 39 and that letter goes whole.
    r.resize(n);
  }
  return r;
}

std::string nettoyerTexteVIP(std::string_view texte, size_t n) {
  std::string_view t = rogner(texte);
  std::string r;
  size_t compte = 0;
  // No increment in the header: lirePointCode moves i past the character it reads, and debut keeps
  // its start so the original bytes can be copied unchanged.
  for (size_t i = 0; i < t.size() && compte < n;) {
    size_t debut = i;
    char32_t c = lirePointCode(t, i);
    // Dropped characters don't count towards n: with n = 3, "<b>ok" gives "bok". The limit is in
    // characters, so the result can hold more than n bytes.
    if (c < 32 || c == '<' || c == '>') continue;
    r.append(t.substr(debut, i - debut));
    ++compte;
  }
  return r;
}

std::string sonVIP(std::string_view adresse) {
  std::string_view a = rogner(adresse);
  if (a.size() > 2000) return {};
  if (a.starts_with("/medias/") || a.starts_with("https://") || a.starts_with("http://"))
    return std::string(a);
  return {};
}

std::string modeEntreeVIP(std::string_view mode) {
  std::string_view m = rogner(mode);
  return m == "media" || m == "rien" ? std::string(m) : std::string();
}

// An id or a name is enough. Just "name" is read, not "nom", so a raw gift should go through
// cadeauBrut first, which fills one from the other.
bool cadeauValide(const Json& cadeau) {
  return cadeau.is_object() && (entier(cadeau, "id") != 0 || !texte(cadeau, "name").empty());
}

// Goes from the surest clue to the weakest: a shared id settles it, then two known but different
// prices rule it out, then names decide. Two gifts named "Rose" with ids 5 and 9 match at 1 coin
// each, but not at 1 and 10. An invalid gift matches nothing, not even itself.
bool memeCadeauVIP(const Json& a, const Json& b) {
  if (!cadeauValide(a) || !cadeauValide(b)) return false;
  std::set<int64_t> ia = idsDe(a), ib = idsDe(b);
  for (int64_t id : ia)
    if (ib.count(id)) return true;
  // A price of 0 or less counts as unknown and rules nothing out, so a gift saved without its
  // price can still match by name.
  const int64_t ca = entier(a, "coins"), cb = entier(b, "coins");
  if (ca > 0 && cb > 0 && ca != cb) return false;
  // Crosses both name fields, so that the "name" of one gift can match the "nom" of the other.
  for (const char* ka : {"name", "nom"})
    for (const char* kb : {"name", "nom"}) {
      std::string x = cleNom(texte(a, ka)), y = cleNom(texte(b, kb));
      if (!x.empty() && x == y) return true;
    }
  return false;
}

std::optional<Json> lireCadeauVIP(const Json& valeur) {
  if (!valeur.is_object()) return std::nullopt;
  // Validity is judged on the cleaned copy: a gift with no id whose name is just "<>" is refused,
  // because nothing is left of the name.
  Json c = cadeauBrut(valeur);
  if (!cadeauValide(c)) return std::nullopt;
  return c;
}

Json lireParamsVIP(const Json& params, size_t max) {
  Json r = Json::object();
  if (!params.is_object()) return r;
  for (auto it = params.begin(); it != params.end(); ++it) {
    if (!it->is_boolean() && !it->is_number() && !it->is_string()) continue;
    if (max && r.size() >= max) break;
    // Keys are compared after cleaning, so two keys alike in their first 40 characters share one
    // entry and the one read later wins.
    r[nettoyerTexteVIP(it.key(), 40)] = *it;
  }
  return r;
}

Json lireReglesVIP(const Json& liste) {
  Json r = Json::array();
  if (!liste.is_array()) return r;
  for (const Json& e : liste) {
    if (!e.is_object()) continue;
    if (r.size() == 40) break;
    Json l = Json::object();
    const Json* id = chemin(e, "id");
    std::string t = id && id->is_string() ? id->get<std::string>() : std::string();
    // A text id sent back by the client is kept, which lets a row keep its identity from one save
    // to the next; a new one is drawn just when it is missing, empty or not a text.
    l["id"] = t.empty() ? "vr_" + idAleatoire() : t;
    l["actif"] = vraiOuDefaut(e, "actif", true);
    if (const Json* c = chemin(e, "cadeau"); c && c->is_object()) l["cadeau"] = cadeauBrut(*c);
    l["action"] = nettoyerTexteVIP(texte(e, "action"), 60);
    if (const Json* p = chemin(e, "params"); p && p->is_object()) l["params"] = lireParamsVIP(*p, 0);
    if (std::string s = sonVIP(texte(e, "son")); !s.empty()) l["son"] = s;
    // A volume that clamps to 0 is left out of the row: -5 writes no key, 250 writes 100.
    if (int64_t v = borner(entier(e, "volume"), 0, 100); v) l["volume"] = v;
    r.push_back(std::move(l));
  }
  return r;
}

Json lireLikesRegles(const Json& liste) {
  Json r = Json::array();
  if (!liste.is_array()) return r;
  for (const Json& e : liste) {
    if (r.size() == 20) break;
    if (!e.is_object()) continue;
    std::string action = nettoyerTexteVIP(texte(e, "action"), 60);
    // A row without an action is dropped before it counts, so the limit of 20 applies to usable
    // rows. lireReglesVIP, by contrast, keeps rows whose action is empty.
    if (action.empty()) continue;
    Json l = Json::object();
    const Json* id = chemin(e, "id");
    std::string t = id && id->is_string() ? id->get<std::string>() : std::string();
    l["id"] = t.empty() ? "lk_" + idAleatoire() : t;
    l["actif"] = vraiOuDefaut(e, "actif", true);
    // Clamped from below to 1, so 0 or a negative number gives 1.
    l["tous"] = borner(entier(e, "tous"), 1, 1'000'000);
    l["action"] = action;
    const Json* p = chemin(e, "params");
    l["params"] = p && p->is_object() ? lireParamsVIP(*p, 0) : Json(nullptr);
    if (std::string s = sonVIP(texte(e, "son")); !s.empty()) l["son"] = s;
    if (int64_t v = borner(entier(e, "volume"), 0, 100); v) l["volume"] = v;
    r.push_back(std::move(l));
  }
  return r;
}

Json cadeauCoeur() {
  // L'image est celle du catalogue livré : rien n'est téléchargé.
  return Json{{"id", 7934}, {"name", "Heart Me"}, {"nom", "Cœur"},
              {"coins", 1}, {"ids", {7934}},      {"img", "/img/cadeaux/coeur.svg"}};
}

// A record without a heart reads as having the default one, switched on, which is why
// communParDefaut counts that gift as taken. A saved heart is copied and just two fields are put
// right: "quoi" is "win" unless it is "lose", and "nombre" is at least 1.
Json coeurDe(const Json& vip) {
  const Json* c = chemin(vip, "coeur");
  if (!c || !c->is_object())
    return Json{{"actif", true}, {"cadeau", cadeauCoeur()}, {"quoi", "win"}, {"nombre", 1}, {"cine", ""},
                {"son", ""}};
  Json r = *c;
  r["quoi"] = texte(*c, "quoi") == "lose" ? "lose" : "win";
  if (entier(*c, "nombre") < 1) r["nombre"] = 1;
  return r;
}

// ----- Le store -----

StoreVIP::StoreVIP(std::string dossierDonnees, const Catalogue& catalogue)
    : dossier_(std::move(dossierDonnees)), catalogue_(catalogue) {}

void StoreVIP::chargerVIP() {
  if (charge_) return;
  // Set before reading, so the file is read once even when that fails; a second pass would append
  // the records again to those in memory.
  charge_ = true;
  Json j;
  if (lireJSON(dossier_ + "/vip.json", j) || !j.is_object()) return;
  if (const Json* l = chemin(j, "vips"); l && l->is_array())
    for (const Json& v : *l)
      if (v.is_object()) vips_.push_back(std::make_shared<const Json>(v));
  if (const Json* l = chemin(j, "eteints"); l && l->is_array())
    for (const Json& v : *l)
      if (v.is_string()) eteints_.push_back(v.get<std::string>());
}

// Writes the whole file from memory, so chargerVIP must have run first. Returns the failure
// message, or nothing on success; the change stays in memory either way.
std::optional<std::string> StoreVIP::sauverVIP() {
  Json liste = Json::array();
  for (const VIP& v : vips_) liste.push_back(*v);
  Json eteints = Json::array();
  for (const std::string& e : eteints_) eteints.push_back(e);
  Json j{{"vips", listeOuNull(std::move(liste))}, {"eteints", listeOuNull(std::move(eteints))}};
  Echec e = ecrireJSON(dossier_ + "/vip.json", j);
  // Un échec reste à écrire : l'arrêt réessaie.
  echecVIP_ = e.has_value();
  if (e) return e->message;
  return std::nullopt;
}

void StoreVIP::poserVipsEteints(const std::string& jeu, bool eteint) {
  // Removing before adding leaves at most one entry per game, whatever its letter case, and makes
  // repeated calls harmless. Nothing is written here: the caller saves.
  std::erase_if(eteints_, [&](const std::string& e) { return egalSansCasse(e, jeu); });
  if (eteint) eteints_.push_back(jeu);
}

bool StoreVIP::eteintSousVerrou(const std::string& jeu) const {
  return std::any_of(eteints_.begin(), eteints_.end(),
                     [&](const std::string& e) { return egalSansCasse(e, jeu); });
}

std::vector<VIP> StoreVIP::vipCopie(const std::string& jeu) {
  std::vector<VIP> r;
  {
    // The lock covers just the copy of the pointers. Sorting can wait until it is released because
    // the records themselves never change.
    std::lock_guard<std::mutex> g(mu_);
    chargerVIP();
    for (const VIP& v : vips_)
      if (jeu.empty() || texte(*v, "jeu") == jeu) r.push_back(v);
  }
  std::stable_sort(r.begin(), r.end(),
                   [](const VIP& a, const VIP& b) { return entier(*a, "cree") < entier(*b, "cree"); });
  return r;
}

std::vector<VIP> StoreVIP::vipsDuPseudo(const std::string& pseudo) {
  if (pseudo.empty()) return {};
  std::lock_guard<std::mutex> g(mu_);
  chargerVIP();
  // Compares the vectors pointer by pointer, so an added, removed or replaced record triggers a
  // full rebuild of the index. Editing a shared record in place would go unnoticed, hence the rule
  // of replacing it.
  if (indexSource_ != vips_) {
    indexSource_ = vips_;
    index_.clear();
    for (const VIP& v : vips_) index_[texte(*v, "pseudo")].push_back(v);
    for (auto& [p, l] : index_)
      std::stable_sort(l.begin(), l.end(),
                       [](const VIP& a, const VIP& b) { return entier(*a, "cree") < entier(*b, "cree"); });
  }
  // Uses find rather than [], which would add an empty entry for each unknown name.
  auto it = index_.find(pseudo);
  return it == index_.end() ? std::vector<VIP>{} : it->second;
}

VIP StoreVIP::vipDe(const std::string& jeu, const Utilisateur* spectateur) {
  if (!spectateur || jeu.empty()) return nullptr;
  const std::string p = pseudoVIP(spectateur->unique);
  if (p.empty()) return nullptr;
  std::lock_guard<std::mutex> g(mu_);
  chargerVIP();
  if (eteintSousVerrou(jeu)) return nullptr;
  // The first active match is returned. The pointer shares ownership, so it stays readable after
  // the lock is released, even if the record is then replaced.
  for (const VIP& v : vips_)
    if (texte(*v, "jeu") == jeu && texte(*v, "pseudo") == p && vrai(*v, "actif")) return v;
  return nullptr;
}

bool StoreVIP::jeuVipsEteint(const std::string& jeu) {
  std::lock_guard<std::mutex> g(mu_);
  chargerVIP();
  return eteintSousVerrou(jeu);
}

void StoreVIP::ecrireEnAttente() {
  std::lock_guard<std::mutex> g(mu_);
  // A flag is raised by a failed save and lowered by a successful one, so each file is retried
  // just when it needs it.
  if (echecVIP_) sauverVIP();
  if (echecCommuns_) sauverVIPCommuns();
}

// ----- Cadeaux communs -----

void StoreVIP::chargerVIPCommuns() {
  if (communsCharges_) return;
  communsCharges_ = true;
  Json j;
  if (lireJSON(dossier_ + "/vip-communs.json", j) || !j.is_object()) return;
  const Json* c = chemin(j, "communs");
  if (!c || !c->is_object()) return;
  for (auto it = c->begin(); it != c->end(); ++it) {
    if (!it->is_object()) continue;
    Json r = *it;
    // "defaut" marks a setting that was computed, so a saved one must not carry it.
    r.erase("defaut");
    communs_[it.key()] = std::move(r);
  }
}

std::optional<std::string> StoreVIP::sauverVIPCommuns() {
  Json c = Json::object();
  for (const auto& [jeu, r] : communs_) c[jeu] = r;
  Echec e = ecrireJSON(dossier_ + "/vip-communs.json", Json{{"communs", c.empty() ? Json(nullptr) : c}});
  echecCommuns_ = e.has_value();
  if (e) return e->message;
  return std::nullopt;
}

// Call it under the lock and after chargerVIP, because the default setting depends on the VIPs in
// memory. Corrections are made on a copy; the stored setting is left as it was.
Json StoreVIP::communDe(const std::string& jeu) {
  chargerVIPCommuns();
  auto it = communs_.find(jeu);
  if (it == communs_.end()) return communParDefaut(jeu);
  Json r = it->second;
  for (const char* k : {"winNombre", "loseNombre"})
    if (entier(r, k) <= 0) r[k] = 1;
  if (const Json* a = chemin(r, "actions"); !a || !a->is_array()) r["actions"] = Json::array();
  return r;
}

std::optional<Json> StoreVIP::cadeauDuCatalogueVIP(std::string_view nom, int64_t prix) const {
  auto c = catalogue_.trouverParNom(nom);
  // A price above 0 must match exactly: asked for 10 coins, a gift of that name at 5 is refused.
  // With 0 or less, the name alone decides.
  if (!c || (prix > 0 && c->coins != prix)) return std::nullopt;
  Json g{{"id", c->ids.empty() ? 0 : c->ids.front()},
         {"name", c->en.empty() ? c->nom : c->en},
         {"nom", c->nom},
         {"img", c->img},
         {"coins", c->coins}};
  if (!c->ids.empty()) g["ids"] = c->ids;
  return g;
}

Json StoreVIP::communParDefaut(const std::string& jeu) {
  Json r{{"actif", false},  {"winCadeau", nullptr},     {"winNombre", 1}, {"loseCadeau", nullptr},
         {"loseNombre", 1}, {"actions", Json::array()}, {"defaut", true}};
  if (auto rose = cadeauDuCatalogueVIP("Rose", 1)) r["winCadeau"] = *rose;
  // Les cadeaux déjà pris par un VIP du jeu : ses lignes, son cœur allumé.
  std::vector<Json> pris;
  // Needs the VIPs loaded, or each candidate would look free.
  for (const VIP& v : vips_) {
    if (texte(*v, "jeu") != jeu) continue;
    if (const Json* l = chemin(*v, "regles"); l && l->is_array())
      for (const Json& ligne : *l)
        if (const Json* c = chemin(ligne, "cadeau")) pris.push_back(*c);
    Json coeur = coeurDe(*v);
    if (vrai(coeur, "actif")) pris.push_back(coeur["cadeau"]);
  }
  std::optional<Json> repli;
  for (const char* nom :
       {"Rosa", "Friendship Necklace", "Tiny Diny", "Chocolate", "Lucky Pony", "Music Cloud"}) {
    auto c = cadeauDuCatalogueVIP(nom, 10);
    if (!c) continue;
    // Remembers the first candidate the catalogue has, in case they are all taken: if it knows
    // just Rosa and Chocolate and VIPs use both, Rosa is returned.
    if (!repli) repli = c;
    if (std::none_of(pris.begin(), pris.end(), [&](const Json& p) { return memeCadeauVIP(p, *c); })) {
      r["loseCadeau"] = *c;
      return r;
    }
  }
  if (repli) r["loseCadeau"] = *repli;
  return r;
}

std::optional<Json> StoreVIP::communActif(const std::string& jeu) {
  std::lock_guard<std::mutex> g(mu_);
  chargerVIP();
  chargerVIPCommuns();
  // Les cadeaux communs par défaut sont éteints : inutile de les bâtir (chaque carte VIP demande).
  if (!communs_.count(jeu)) return std::nullopt;
  Json c = communDe(jeu);
  // On this local copy, [] turns a missing key into null, which cadeauValide refuses, so an
  // incomplete setting counts as off.
  if (!vrai(c, "actif") || !cadeauValide(c["winCadeau"]) || !cadeauValide(c["loseCadeau"]))
    return std::nullopt;
  return c;
}

bool cacheParCommun(const std::optional<Json>& commun, const Json& cadeau) {
  if (!commun) return false;
  // A missing gift is replaced by null, which memeCadeauVIP matches with nothing.
  if (memeCadeauVIP(cadeau, commun->value("winCadeau", Json())) ||
      memeCadeauVIP(cadeau, commun->value("loseCadeau", Json())))
    return true;
  if (const Json* a = chemin(*commun, "actions"); a && a->is_array())
    for (const Json& l : *a)
      if (vrai(l, "actif") && memeCadeauVIP(cadeau, l.value("cadeau", Json()))) return true;
  return false;
}

Json reglesActionsCommunesVIP(const Json& vip, const std::optional<Json>& commun) {
  Json r = Json::array();
  if (!commun) return r;
  const Json* a = chemin(*commun, "actions");
  if (!a || !a->is_array()) return r;
  const std::string idVip = texte(vip, "id");
  for (const Json& l : *a) {
    const Json cadeau = l.value("cadeau", Json());
    if (!vrai(l, "actif") || !cadeauValide(cadeau)) continue;
    const Json* parts = chemin(l, "parts");
    // The presence test must come before the access below: on a const object, [] with a missing
    // key is undefined behaviour.
    if (!parts || !parts->is_object() || !parts->contains(idVip)) continue;
    const Json* part = &(*parts)[idVip];
    if (!part->is_object() || texte(*part, "action").empty()) continue;
    Json reactions = Json::array();
    reactions.push_back(Json{{"type", "qvn"},
                             {"jeu", texte(vip, "jeu")},
                             {"action", texte(*part, "action")},
                             {"params", part->value("params", Json::object())}});
    if (std::string son = texte(*part, "son"); !son.empty()) {
      int64_t vol = entier(*part, "volume");
      // A part without a volume reads as 0 and gets 100; a saved 35 stays 35.
      reactions.push_back(Json{{"type", "son"}, {"url", son}, {"volume", vol == 0 ? 100 : vol}});
    }
    // The id joins row and VIP, for example "vipac-vac_7-vip_3", so it stays the same from call to
    // call and differs between VIPs on the same row.
    r.push_back(
        Json{{"id", "vipac-" + texte(l, "id") + "-" + idVip},
             {"nom", "VIP @" + texte(vip, "pseudo") + " (cadeau commun)"},
             {"actif", true},
             {"declencheur", {{"type", "gift"}, {"mode", "specifique"}, {"cadeaux", Json::array({cadeau})}}},
             {"reactions", std::move(reactions)}});
  }
  return r;
}

}  // namespace kyv
