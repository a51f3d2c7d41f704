// Le bureau X11 vu d'un test : une fenêtre nommée, incrustée dans une autre
// (l'icône dans une zone de notification XEmbed), et la zone de trayer.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

namespace kyv::test {

// Une fenêtre de l'affichage nommée `nom` (_NET_WM_NAME) dont le parent n'est
// pas la racine ? `fin` : un nom qui finit ainsi suffit.
inline bool fenetreIncrustee(const std::string& nom, bool fin = false) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Atom netNom = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Window racine = DefaultRootWindow(d);
  bool trouvee = false;
  std::function<void(Window, Window)> parcourir = [&](Window w, Window parent) {
    if (trouvee) return;
    Atom type;
    int format;
    unsigned long n, reste;
    unsigned char* donnees = nullptr;
    if (XGetWindowProperty(d, w, netNom, 0, 1024, False, utf8, &type, &format, &n, &reste, &donnees) ==
            Success &&
        donnees) {
      const std::string vu(reinterpret_cast<char*>(donnees), n);
      if ((fin ? vu.ends_with(nom) : vu == nom) && parent != racine && parent != 0) trouvee = true;
      XFree(donnees);
    }
    Window r, p, *enfants = nullptr;
    unsigned int nb = 0;
    if (XQueryTree(d, w, &r, &p, &enfants, &nb)) {
      for (unsigned int i = 0; i < nb; ++i) parcourir(enfants[i], w);
      if (enfants) XFree(enfants);
    }
  };
  parcourir(racine, 0);
  XCloseDisplay(d);
  return trouvee;
}

// trayer : une zone de notification XEmbed seule, sans hôte StatusNotifier.
inline std::vector<std::string> argumentsTrayer() {
  return {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"};
}

}  // namespace kyv::test
