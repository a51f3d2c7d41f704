// Ouvreur, presse-papiers et boîte de message : les outils du bureau quand ils sont là.
#include <cstdio>

#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

namespace kyv::plateforme {

namespace {
bool affichageX11() {
  return !variable("DISPLAY").empty();
}
bool affichageWayland() {
  return !variable("WAYLAND_DISPLAY").empty();
}
}  // namespace

bool OuvreurLinux::ouvrir(const std::string& adresse) {
  if (!affichagePresent()) return false;
  // xdg-open rend la main une fois le navigateur lancé : un échec rapide
  // (aucun navigateur, aucun bureau) se lit à son code ; plus long, il tourne.
  std::optional<int> code = lancerSessionBornee({"xdg-open", adresse}, 3'000);
  return !code || *code == 0;
}

bool PressePapierLinux::copier(const std::string& texte) {
  std::vector<std::vector<std::string>> outils;
  if (affichageWayland()) outils.push_back({"wl-copy", "--type", "text/plain;charset=utf-8"});
  if (affichageX11()) {
    outils.push_back({"xclip", "-selection", "clipboard", "-target", "UTF8_STRING", "-in"});
    outils.push_back({"xsel", "--clipboard", "--input"});
  }
  for (const auto& outil : outils)
    if (executer(outil, texte) == 0) return true;
  return false;
}

bool BoiteMessageLinux::erreur(const std::string& titre, const std::string& texte) {
  if (!affichageX11() && !affichageWayland()) return false;
  struct Outil {
    std::vector<std::string> argv;
    int fermee;  // code quand la boîte est fermée sans OK : montrée quand même
  };
  const Outil outils[] = {
      {{"zenity", "--error", "--no-markup", "--title", titre, "--text", texte}, 1},
      {{"kdialog", "--title", titre, "--error", texte}, 1},
      {{"xmessage", "-center", "-title", titre, "-buttons", "OK:0", texte}, 0},
  };
  for (const auto& o : outils) {
    int code = executer(o.argv);
    if (code == 0 || code == o.fermee) return true;
  }
  return false;
}

}  // namespace kyv::plateforme
