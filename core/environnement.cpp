/*
 * Reads environment variables, and lets them replace default addresses only while KYV_DOSSIER is
 * non-empty.
 */
#include "core/environnement.h"

#include <cstdlib>

namespace kyv {

std::string variable(const char* nom) {
  const char* v = std::getenv(nom);
  return v ? v : "";
}

bool instanceDeTest() {
  return !variable("KYV_DOSSIER").empty();
}

std::string adresseDeTest(const char* nom, std::string defaut) {
  if (!instanceDeTest()) return defaut;
  std::string v = variable(nom);
  // Set but empty counts as unset.
  return v.empty() ? defaut : v;
}

}  // namespace kyv
