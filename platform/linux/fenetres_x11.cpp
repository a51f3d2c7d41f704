// Recherche des fenêtres par X11 : de tout fil, une connexion par appel.
#include <string>
#include <vector>

#include "platform/linux/linux.h"

// Après nos en-têtes : Xlib définit des macros (None, Bool, Status...).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kyv::plateforme {

namespace {

int ignorer(Display*, XErrorEvent*) {
  return 0;
}

// Une fenêtre peut disparaître pendant qu'on la lit : l'erreur X est ignorée
// (le gestionnaire par défaut terminerait le processus), l'ancien remis ensuite.
struct Connexion {
  Display* d = XOpenDisplay(nullptr);
  int (*ancien)(Display*, XErrorEvent*) = d ? XSetErrorHandler(ignorer) : nullptr;
  ~Connexion() {
    if (!d) return;
    XSync(d, False);
    XSetErrorHandler(ancien);
    XCloseDisplay(d);
  }
};

std::string titreDe(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False), nom = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, reste = 0;
  unsigned char* donnees = nullptr;
  std::string titre;
  if (XGetWindowProperty(d, w, nom, 0, 4096, False, utf8, &type, &format, &n, &reste, &donnees) == Success &&
      donnees && type == utf8 && format == 8)
    titre.assign(reinterpret_cast<char*>(donnees), n);
  if (donnees) XFree(donnees);
  if (!titre.empty()) return titre;
  char* ancien = nullptr;
  if (XFetchName(d, w, &ancien) && ancien) {
    titre = ancien;
    XFree(ancien);
  }
  return titre;
}

bool deClasse(Display* d, Window w, const std::string& classe) {
  XClassHint h{};
  if (!XGetClassHint(d, w, &h)) return false;
  bool oui = (h.res_class && classe == h.res_class) || (h.res_name && classe == h.res_name);
  if (h.res_name) XFree(h.res_name);
  if (h.res_class) XFree(h.res_class);
  return oui;
}

// Les fenêtres de premier niveau : filles de la racine, et sous un gestionnaire
// qui les encadre, filles de ces cadres.
void chercher(Display* d, Window w, int profondeur, const std::string& classe, const std::string& titre,
              std::vector<Window>& trouvees) {
  Window racine = 0, parent = 0, *filles = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &racine, &parent, &filles, &n)) return;
  for (unsigned int i = 0; i < n; ++i) {
    if (deClasse(d, filles[i], classe) && titreDe(d, filles[i]) == titre)
      trouvees.push_back(filles[i]);
    else if (profondeur > 1)
      chercher(d, filles[i], profondeur - 1, classe, titre, trouvees);
  }
  if (filles) XFree(filles);
}

bool soutenu(Display* d, const char* atome) {
  Atom voulu = XInternAtom(d, atome, False), type = 0;
  int format = 0;
  unsigned long n = 0, reste = 0;
  unsigned char* donnees = nullptr;
  bool oui = false;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTED", False), 0, 4096, False,
                         XA_ATOM, &type, &format, &n, &reste, &donnees) == Success &&
      donnees && format == 32) {
    const Atom* a = reinterpret_cast<const Atom*>(donnees);
    for (unsigned long i = 0; i < n && !oui; ++i) oui = a[i] == voulu;
  }
  if (donnees) XFree(donnees);
  return oui;
}

}  // namespace

std::optional<uint64_t> FenetresLinux::trouverFenetre(const std::string& classe, const std::string& titre) {
  Connexion c;
  if (!c.d) return std::nullopt;
  std::vector<Window> trouvees;
  chercher(c.d, DefaultRootWindow(c.d), 3, classe, titre, trouvees);
  // Une fenêtre montrée d'abord ; une fenêtre réduite (non montrée) sinon.
  for (Window w : trouvees) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(c.d, w, &a) && a.map_state == IsViewable) return uint64_t(w);
  }
  if (!trouvees.empty()) return uint64_t(trouvees.front());
  return std::nullopt;
}

bool FenetresLinux::ramenerDevant(uint64_t fenetre) {
  Connexion c;
  if (!c.d) return false;
  Window w = Window(fenetre);
  if (soutenu(c.d, "_NET_ACTIVE_WINDOW")) {
    // Un gestionnaire de fenêtres : il restaure, lève et active.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(c.d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // demande venue d'un outil de bureau
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(c.d, DefaultRootWindow(c.d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else {
    XMapRaised(c.d, w);
  }
  XSync(c.d, False);
  return true;
}

bool FenetresLinux::fermerFenetre(uint64_t fenetre) {
  Connexion c;
  if (!c.d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = Window(fenetre);
  e.xclient.message_type = XInternAtom(c.d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(c.d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(c.d, Window(fenetre), False, NoEventMask, &e);
  XSync(c.d, False);
  return true;
}

}  // namespace kyv::plateforme
