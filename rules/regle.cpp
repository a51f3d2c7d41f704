/*
 * Returns a reference into the rule itself, or to one shared empty object.
 */
#include "rules/regle.h"

#include "core/accesseurs.h"

namespace kyv {

const Declencheur& declencheurDe(const Regle& r) {
  static const Json vide = Json::object();
  const Json* d = chemin(r, "declencheur");
  return d && d->is_object() ? *d : vide;
}

}  // namespace kyv
