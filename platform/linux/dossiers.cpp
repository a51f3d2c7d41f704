#include "platform/dossiers.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kyv::plateforme {

namespace {
std::string variable(const char* nom) {
  const char* v = std::getenv(nom);
  return v ? v : "";
}

std::string dossierPersonnel() {
  std::string h = variable("HOME");
  if (!h.empty()) return h;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}
}  // namespace

std::string dossierDonneesLocales() {
  if (auto v = variable("LOCALAPPDATA"); !v.empty()) return v;
  if (auto v = variable("XDG_DATA_HOME"); !v.empty()) return v;
  return dossierPersonnel() + "/.local/share";
}

}  // namespace kyv::plateforme
