/*
 * Finds the user's data and download folders, giving environment variables priority over defaults
 * under the home folder.
 */
#include "platform/dossiers.h"

#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

namespace kyv::plateforme {

// An empty variable counts as unset. The folder is neither created nor checked here.
std::string dossierDonneesLocales() {
  if (auto v = variable("LOCALAPPDATA"); !v.empty()) return v;
  if (auto v = variable("XDG_DATA_HOME"); !v.empty()) return v;
  return dossierPersonnel() + "/.local/share";
}

std::string dossierDonneesItinerantes() {
  if (auto v = variable("APPDATA"); !v.empty()) return v;
  if (auto v = variable("XDG_DATA_HOME"); !v.empty()) return v;
  return dossierPersonnel() + "/.local/share";
}

std::string DossiersLinux::donneesItinerantes() {
  return dossierDonneesItinerantes();
}

std::string DossiersLinux::donneesLocales() {
  return dossierDonneesLocales();
}

std::string DossiersLinux::telechargements() {
  std::string maison = dossierPersonnel();
  std::string sortie;
  // A missing tool gives -1 and falls through to Downloads, like a failing one. The trailing
  // newline must go before the comparison with maison, or the two would never match.
  if (executer({"xdg-user-dir", "DOWNLOAD"}, {}, &sortie) == 0) {
    while (!sortie.empty() && (sortie.back() == '\n' || sortie.back() == '\r')) sortie.pop_back();
    // Sans réglage, xdg-user-dir répond le dossier personnel lui-même.
    if (!sortie.empty() && sortie != maison && sortie != maison + "/") return sortie;
  }
  return maison + "/Downloads";
}

}  // namespace kyv::plateforme
