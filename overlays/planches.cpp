/*
 * Brings the gift shown in each linked case of the overlays back in line with the gift of its
 * rule. demander arms a delayed task, which runs synchroCasesRegles: it indexes the rules by id,
 * corrects the configurations in place under the exclusive lock and keeps light copies of the
 * changed overlays. Saving and sending to the pages happen after the lock, and only if something
 * changed. The comparison functions tolerate gifts described by id, by name or by both.
 */
#include "overlays/planches.h"

#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/accesseurs.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/overlay.h"
#include "core/texte.h"
#include "overlays/api_overlays.h"

namespace kyv {

Json cadeauxRegle(const Json& regle) {
  const Json* d = chemin(regle, "declencheur");
  if (!d || !d->is_object() || texte(*d, "type") != "gift") return Json::array();
  if (const Json* l = chemin(*d, "cadeaux"); l && l->is_array() && !l->empty()) return *l;
  // A single gift is wrapped in a list, so callers handle one form. The plural list wins when both
  // are present and it isn't empty.
  if (const Json* c = chemin(*d, "cadeau"); c && c->is_object()) return Json::array({*c});
  return Json::array();
}

std::string idCadeauGo(const Json& cadeau) {
  if (!cadeau.is_object()) return {};
  auto it = cadeau.find("id");
  if (it == cadeau.end() || it->is_null()) return {};
  std::string r;
  for (char c : it->dump())
    if (c != '"' && c != ' ' && c != '\t' && c != '\n' && c != '\r') r += c;
  return r;
}

std::string cleCadeauGo(const Json& cadeau) {
  if (!cadeau.is_object()) return {};
  std::string nom = texte(cadeau, "nom");
  if (nom.empty()) nom = texte(cadeau, "name");
  std::string r;
  // What is left outside a-z and 0-9 is dropped, so spaces and punctuation don't count. A name
  // made only of other characters gives an empty key, which memeCadeauGo doesn't accept as a
  // match.
  for (char c : sansAccents(nom))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) r += c;
  return r;
}

// Equal ids are enough; otherwise the names decide, even when both ids are present and differ. Two
// gifts with neither an id nor a usable name are not the same.
bool memeCadeauGo(const Json& a, const Json& b) {
  if (a.is_null() || b.is_null()) return false;
  const std::string ia = idCadeauGo(a);
  if (!ia.empty() && ia == idCadeauGo(b)) return true;
  const std::string ka = cleCadeauGo(a);
  return !ka.empty() && ka == cleCadeauGo(b);
}

bool synchroBlocs(Json& config, const std::map<std::string, const Json*>& regles) {
  if (!config.is_object()) return false;
  auto blocs = config.find("blocs");
  if (blocs == config.end() || !blocs->is_array()) return false;
  bool change = false;
  for (Json& bloc : *blocs) {
    if (!bloc.is_object()) continue;
    auto cases = bloc.find("cases");
    if (cases == bloc.end() || !cases->is_array()) continue;
    for (Json& c : *cases) {
      if (!c.is_object()) continue;
      const std::string id = texte(c, "regle");
      if (id.empty()) {
        // The erase stands before "|| change" on purpose: the other way round, it would be skipped
        // once a change had been seen.
        change = c.erase("regleAbsente") > 0 || change;
        continue;
      }
      auto r = regles.find(id);
      if (r == regles.end()) {
        auto a = c.find("regleAbsente");
        // Written only when the mark isn't already true, so that a second run over the same data
        // reports no change.
        if (a == c.end() || *a != true) {
          c["regleAbsente"] = true;
          change = true;
        }
        continue;
      }
      change = c.erase("regleAbsente") > 0 || change;
      const Json cadeaux = cadeauxRegle(*r->second);
      // A rule without a gift has nothing to impose, and the case keeps the gift it shows.
      if (cadeaux.empty()) continue;
      const Json* actuel = chemin(c, "cadeau");
      bool meme = false;
      // Any gift of the rule is accepted. With gifts A and B, a case showing B keeps it, while one
      // showing C is set to A, the first.
      if (actuel)
        for (const Json& g : cadeaux) meme = meme || memeCadeauGo(*actuel, g);
      if (meme) {
        // Le cadeau de la règle n'est plus un choix à la main.
        if (auto m = c.find("cadeauManuel"); m != c.end() && *m == true) {
          c.erase(m);
          change = true;
        }
      } else {
        c["cadeau"] = copieProfonde(cadeaux.front());
        c.erase("cadeauManuel");
        change = true;
      }
    }
  }
  return change;
}

SynchroCases::SynchroCases(Magasin& magasin, Hub& hub)
    : magasin_(magasin),
      hub_(hub),
      tache_(
          "synchro-cases", [this] { synchroCasesRegles(); }, Tache::jamais, 0) {}

int SynchroCases::synchroCasesRegles() {
  std::vector<Overlay> changes;
  {
    // Exclusive because configurations are edited in place. It also protects the map below, whose
    // pointers lead straight into the scenes' rules and must not be used after the lock.
    std::unique_lock<std::shared_mutex> g(magasin_.mu);
    // La dernière règle d'un id, dans l'ordre des scènes puis des règles, l'emporte.
    std::map<std::string, const Json*> regles;
    for (const Scene& s : magasin_.scenes)
      for (const Json& r : s.regles) {
        std::string id = texte(r, "id");
        if (!id.empty()) regles[id] = &r;
      }
    const int64_t now = maintenant();
    for (Overlay& o : magasin_.overlays) {
      bool change = synchroBlocs(o.config, regles);
      // The call comes before "|| change", so complete is synchronised even when config has
      // already changed.
      if (o.complete.is_object()) change = synchroBlocs(o.complete, regles) || change;
      if (!change) continue;
      o.revision.changer();  // sur place : ce qui dérive de la configuration la relit
      o.maj = now;
      // Carries only the fields set here, with a deep copy of the config, so that sending can
      // happen after the lock without reading the live overlay.
      Overlay copie;
      copie.id = o.id;
      copie.type = o.type;
      copie.skin = o.skin;
      copie.config = copieProfonde(o.config);
      changes.push_back(std::move(copie));
    }
  }
  // Stopping here when nothing changed also keeps marquer from being called again, so a sync
  // requested by that marking ends after one idle run.
  if (changes.empty()) return 0;
  magasin_.marquer({"overlays"});
  for (const Overlay& o : changes) envoyerConfig(hub_, o);
  const int n = static_cast<int>(changes.size());
  journal("règles : cases des overlays remises au cadeau de leur règle (%d overlay(s))", n);
  return n;
}

}  // namespace kyv
