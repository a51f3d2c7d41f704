/*
 * Converts overlay and screen records to and from JSON, field by field. The reading functions
 * start from default records and fill them through tolerant accessors, so damaged input yields
 * defaults or skipped entries instead of stopping the load. Writing goes through to_json
 * overloads, which nest: an overlay pulls in its state, which pulls in milestones, hitters and
 * users. The two key tables tie both directions together, deciding what reading sets aside in
 * `autres` and what writing clears from it. Revision numbers come from one counter shared by the
 * whole process.
 */
#include "core/overlay.h"

#include <atomic>
#include <span>

#include "core/accesseurs.h"
#include "core/journal.h"

namespace kyv {

namespace {

// Les clés de `valeurs` et `minuteurs` peuvent contenir des points : on lit la
// valeur elle-même, enveloppée, plutôt que par un chemin pointé.
Json enveloppe(const Json& v) {
  Json e = Json::object();
  e["v"] = v;
  return e;
}

// Numbers are taken directly; strings and booleans go through the conversion rules of nombre.
// Null, lists and objects give 0, so the caller still keeps the key, with a zero value.
double nombreDe(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string() || v.is_boolean()) return nombre(enveloppe(v), "v");
  return 0;
}

// Returns a reference, not a copy: callers must keep `j` alive and unchanged while they use it.
// The fallback is one shared empty object, so a missing key and a value of the wrong type look the
// same to the caller.
const Json& objetOuVide(const Json& j, std::string_view cle) {
  static const Json vide = Json::object();
  const Json* v = chemin(j, cle);
  return v && v->is_object() ? *v : vide;
}

const Json& listeOuVide(const Json& j, std::string_view cle) {
  static const Json vide = Json::array();
  const Json* v = chemin(j, cle);
  return v && v->is_array() ? *v : vide;
}

// `cle` serves twice: it finds the list in `j`, and it names that list in the journal when an
// entry is skipped.
std::vector<Utilisateur> utilisateursDepuis(const Json& j, std::string_view cle) {
  std::vector<Utilisateur> r;
  pourChaqueObjet(listeOuVide(j, cle), cle, [&](const Json& u) { r.push_back(utilisateurDepuis(u)); });
  return r;
}

std::vector<Frappeur> frappeursDepuis(const Json& j, std::string_view cle) {
  std::vector<Frappeur> r;
  pourChaqueObjet(listeOuVide(j, cle), cle, [&](const Json& f) { r.push_back(frappeurDepuis(f)); });
  return r;
}

// Assigning the vector makes the JSON library call the to_json of each element, so this works for
// any element type that has one.
template <typename T>
void mettreSiNonVide(Json& j, const char* cle, const std::vector<T>& v) {
  if (!v.empty()) j[cle] = v;
}

void mettreSiNonVide(Json& j, const char* cle, const std::string& v) {
  if (!v.empty()) j[cle] = v;
}

// Les clés connues sont toujours réécrites depuis les champs : `autres` ne
// peut pas en réintroduire une vieille valeur.
Json depuisAutres(const Json& autres, std::span<const char* const> connues) {
  // Works on a copy, so the record being written keeps its own `autres`. Anything but an object is
  // replaced by an empty one, which makes the key assignments that follow valid.
  Json j = autres.is_object() ? autres : Json::object();
  for (const char* c : connues) j.erase(c);
  return j;
}

Json autresQue(const Json& j, std::span<const char* const> connues) {
  Json r = Json::object();
  if (!j.is_object()) return r;
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool connue = false;
    // it.key() is a std::string, so this compares the characters and not the pointers.
    for (const char* c : connues) connue = connue || it.key() == c;
    if (!connue) r[it.key()] = it.value();
  }
  return r;
}

// Keep these tables in step with the matching to_json and reading function. If "scene" were
// missing here, a loaded scene "a" would also land in `autres`; clearing the field later would
// skip its write, and the old "a" would come back in the output.
constexpr const char* clesOverlay[] = {"id",   "type",  "nom",     "skin", "config", "complete",
                                       "etat", "scene", "dossier", "cree", "maj"};
constexpr const char* clesEcran[] = {"id", "nom", "l", "h", "fond", "elements", "cree", "maj"};

}  // namespace

void pourChaqueObjet(const Json& liste, std::string_view nom, const std::function<void(const Json&)>& f) {
  if (!liste.is_array()) return;
  for (size_t i = 0; i < liste.size(); ++i) {
    if (!liste[i].is_object()) {
      // The index is the position in the source list, counted from 0 and including skipped
      // entries, so it points at the damaged entry even when the resulting vector is shorter.
      journal("%s : entrée %d ignorée, ce n'est pas un objet", nom, i);
      continue;
    }
    f(liste[i]);
  }
}

// fetch_add returns the value before the addition, so the first call gives 1 and 0 is never handed
// out in practice. Relaxed order is enough: callers need distinct numbers, and the counter
// publishes no other data.
uint64_t RevisionConfig::prochaine() noexcept {
  static std::atomic<uint64_t> compteur{0};
  return compteur.fetch_add(1, std::memory_order_relaxed) + 1;
}

Utilisateur utilisateurMince(const Utilisateur& u) {
  Utilisateur m;
  m.id = u.id;
  m.unique = u.unique;
  m.nick = u.nick;
  m.pic = u.pic;
  return m;
}

void to_json(Json& j, const Minuteur& m) {
  j = Json{{"fin", m.fin}, {"restant", m.restant}, {"marche", m.marche}};
}

void to_json(Json& j, const Frappeur& f) {
  j = Json{{"user", f.user}, {"coups", f.coups}};
  mettreSiNonVide(j, "equipe", f.equipe);
  mettreSiNonVide(j, "champion", f.champion);
}

void to_json(Json& j, const Palier& p) {
  j = Json{{"etape", p.etape}, {"nom", p.nom}, {"ts", p.ts}};
  mettreSiNonVide(j, "img", p.img);
  mettreSiNonVide(j, "quoi", p.quoi);
  // Decided by presence and not by content: a user whose fields are all empty is still written.
  if (p.user) j["user"] = *p.user;
  mettreSiNonVide(j, "equipe", p.equipe);
  mettreSiNonVide(j, "possesseurs", p.possesseurs);
  if (p.nbPossesseurs != 0) j["nbPossesseurs"] = p.nbPossesseurs;
  mettreSiNonVide(j, "joueurs", p.joueurs);
}

void to_json(Json& j, const EtatOverlay& e) {
  // Starting from explicit empty objects makes both keys appear as {} when the maps are empty.
  Json valeurs = Json::object();
  for (const auto& [k, v] : e.valeurs) valeurs[k] = v;
  Json minuteurs = Json::object();
  for (const auto& [k, m] : e.minuteurs) minuteurs[k] = m;
  j = Json{{"valeurs", std::move(valeurs)}, {"minuteurs", std::move(minuteurs)}};
  mettreSiNonVide(j, "paliers", e.paliers);
  mettreSiNonVide(j, "barre", e.barre);
  mettreSiNonVide(j, "barreGens", e.barreGens);
  mettreSiNonVide(j, "frappeurs", e.frappeurs);
  mettreSiNonVide(j, "fans", e.fans);
}

void to_json(Json& j, const Overlay& o) {
  // This assignment replaces the whole of `j`, so it must come before the fields are set.
  j = depuisAutres(o.autres, clesOverlay);
  j["id"] = o.id;
  j["type"] = o.type;
  j["nom"] = o.nom;
  j["skin"] = o.skin;
  j["config"] = o.config.is_object() ? o.config : Json::object();
  if (o.complete.is_object() && !o.complete.empty()) j["complete"] = o.complete;
  j["etat"] = o.etat;
  mettreSiNonVide(j, "scene", o.scene);
  mettreSiNonVide(j, "dossier", o.dossier);
  j["cree"] = o.cree;
  j["maj"] = o.maj;
}

void to_json(Json& j, const Ecran& e) {
  j = depuisAutres(e.autres, clesEcran);
  j["id"] = e.id;
  j["nom"] = e.nom;
  j["l"] = e.l;
  j["h"] = e.h;
  j["fond"] = e.fond;
  j["elements"] = Json::array();
  for (const Json& el : e.elements) j["elements"].push_back(el);
  j["cree"] = e.cree;
  j["maj"] = e.maj;
}

Minuteur minuteurDepuis(const Json& j) {
  Minuteur m;
  m.fin = entier(j, "fin");
  m.restant = nombre(j, "restant");
  m.marche = vrai(j, "marche");
  return m;
}

Frappeur frappeurDepuis(const Json& j) {
  Frappeur f;
  f.user = utilisateurDepuis(objetOuVide(j, "user"));
  f.coups = nombre(j, "coups");
  f.equipe = texte(j, "equipe");
  f.champion = texte(j, "champion");
  return f;
}

Palier palierDepuis(const Json& j) {
  Palier p;
  p.etape = static_cast<int>(entier(j, "etape"));
  p.nom = texte(j, "nom");
  p.img = texte(j, "img");
  p.quoi = texte(j, "quoi");
  // The optional stays unset unless an object is there, so "no user" survives a load and a write
  // instead of becoming a blank user.
  if (const Json* u = chemin(j, "user"); u && u->is_object()) p.user = utilisateurDepuis(*u);
  p.ts = entier(j, "ts");
  p.equipe = utilisateursDepuis(j, "equipe");
  p.possesseurs = utilisateursDepuis(j, "possesseurs");
  p.nbPossesseurs = static_cast<int>(entier(j, "nbPossesseurs"));
  p.joueurs = frappeursDepuis(j, "joueurs");
  return p;
}

EtatOverlay etatOverlayDepuis(const Json& j) {
  EtatOverlay e;
  for (const auto& [k, v] : objetOuVide(j, "valeurs").items()) e.valeurs[k] = nombreDe(v);
  for (const auto& [k, v] : objetOuVide(j, "minuteurs").items()) {
    if (!v.is_object()) {
      journal("minuteurs : entrée %s ignorée, ce n'est pas un objet", k);
      continue;
    }
    e.minuteurs[k] = minuteurDepuis(v);
  }
  pourChaqueObjet(listeOuVide(j, "paliers"), "paliers",
                  [&](const Json& p) { e.paliers.push_back(palierDepuis(p)); });
  // Une case illisible reste remplie (le compte de la barre ne change pas),
  // mais par un spectateur inconnu plutôt que par le premier de barreGens.
  for (const Json& c : listeOuVide(j, "barre")) {
    // For example, 2, null, 0 is read as 2, -1, 0: three cells in, three cells out.
    e.barre.push_back(c.is_number() ? static_cast<int>(entier(enveloppe(c), "v")) : -1);
  }
  e.barreGens = utilisateursDepuis(j, "barreGens");
  e.frappeurs = frappeursDepuis(j, "frappeurs");
  e.fans = frappeursDepuis(j, "fans");
  return e;
}

Overlay overlayDepuis(const Json& j) {
  Overlay o;
  o.id = texte(j, "id");
  o.type = texte(j, "type");
  o.nom = texte(j, "nom");
  o.skin = texte(j, "skin");
  o.config = objetOuVide(j, "config");
  // An empty object is left as null here, and to_json omits both, so the key disappears at the
  // next write.
  if (const Json* c = chemin(j, "complete"); c && c->is_object() && !c->empty()) o.complete = *c;
  o.etat = etatOverlayDepuis(objetOuVide(j, "etat"));
  o.scene = texte(j, "scene");
  o.dossier = texte(j, "dossier");
  o.cree = entier(j, "cree");
  o.maj = entier(j, "maj");
  // `revision` is not read: the number drawn when `o` was constructed already marks this
  // configuration as new.
  o.autres = autresQue(j, clesOverlay);
  return o;
}

Ecran ecranDepuis(const Json& j) {
  Ecran e;
  e.id = texte(j, "id");
  e.nom = texte(j, "nom");
  e.l = static_cast<int>(entier(j, "l"));
  e.h = static_cast<int>(entier(j, "h"));
  e.fond = texte(j, "fond");
  pourChaqueObjet(listeOuVide(j, "elements"), "elements", [&](const Json& el) { e.elements.push_back(el); });
  e.cree = entier(j, "cree");
  e.maj = entier(j, "maj");
  e.autres = autresQue(j, clesEcran);
  return e;
}

}  // namespace kyv
