// Touches par XTest : le code de touche virtuelle devient un keysym, puis le
// keycode de la disposition de l'affichage. La marque « étendue » n'a pas de
// sens ici : le keysym distingue déjà les flèches du pavé numérique.
#include <map>
#include <mutex>
#include <set>

#include "core/format.h"
#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

// Après nos en-têtes : Xlib définit des macros (None, Bool, Status...).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kyv::plateforme {

namespace {

Display* dpy(void* p) {
  return static_cast<Display*>(p);
}

std::optional<KeySym> keysymDe(uint16_t code) {
  if (code >= 0x41 && code <= 0x5A) return XK_a + (code - 0x41);
  if (code >= 0x30 && code <= 0x39) return XK_0 + (code - 0x30);
  if (code >= 0x60 && code <= 0x69) return XK_KP_0 + (code - 0x60);
  if (code >= 0x70 && code <= 0x87) return XK_F1 + (code - 0x70);
  static const std::map<uint16_t, KeySym> autres = {
      {0x08, XK_BackSpace},
      {0x09, XK_Tab},
      {0x0D, XK_Return},
      {0x10, XK_Shift_L},
      {0x11, XK_Control_L},
      {0x12, XK_Alt_L},
      {0x13, XK_Pause},
      {0x14, XK_Caps_Lock},
      {0x1B, XK_Escape},
      {0x20, XK_space},
      {0x21, XK_Page_Up},
      {0x22, XK_Page_Down},
      {0x23, XK_End},
      {0x24, XK_Home},
      {0x25, XK_Left},
      {0x26, XK_Up},
      {0x27, XK_Right},
      {0x28, XK_Down},
      {0x2C, XK_Print},
      {0x2D, XK_Insert},
      {0x2E, XK_Delete},
      {0x5B, XK_Super_L},
      {0x6A, XK_KP_Multiply},
      {0x6B, XK_KP_Add},
      {0x6D, XK_KP_Subtract},
      {0x6E, XK_KP_Decimal},
      {0x6F, XK_KP_Divide},
      // Touches « plus », « moins », virgule et point du clavier principal (disposition US).
      {0xBB, XK_equal},
      {0xBD, XK_minus},
      {0xBC, XK_comma},
      {0xBE, XK_period},
  };
  if (auto it = autres.find(code); it != autres.end()) return it->second;
  return std::nullopt;
}

// Sans ces gestionnaires, une connexion perdue en pleine combinaison ferait
// quitter tout le processus. Celui des erreurs d'E/S est global à Xlib : il
// laisse les autres connexions du processus au gestionnaire d'avant.
std::mutex connexionsMu;
std::set<Display*> connexions;  // les nôtres, ouvertes
XIOErrorHandler gestionnairePrecedent = nullptr;

int erreurES(Display* d) {
  {
    std::lock_guard<std::mutex> g(connexionsMu);
    if (connexions.count(d)) return 0;
  }
  return gestionnairePrecedent ? gestionnairePrecedent(d) : 0;
}

void connexionPerdue(Display*, void* perdu) {
  *static_cast<bool*>(perdu) = true;
}

void suivre(Display* d) {
  static std::once_flag installe;
  std::call_once(installe, [] { gestionnairePrecedent = XSetIOErrorHandler(erreurES); });
  std::lock_guard<std::mutex> g(connexionsMu);
  connexions.insert(d);
}

void oublier(Display* d) {
  std::lock_guard<std::mutex> g(connexionsMu);
  connexions.erase(d);
}

}  // namespace

ClavierXTest::~ClavierXTest() {
  fermer();
}

std::optional<std::string> ClavierXTest::ouvrir() {
  fermer();
  std::string nom = variable("DISPLAY");
  if (nom.empty())
    return std::string("aucun affichage X11 (DISPLAY vide) : les touches ne peuvent pas être envoyées");
  Display* d = XOpenDisplay(nom.c_str());
  if (!d) return formater("affichage « %s » injoignable : les touches ne peuvent pas être envoyées", nom);
  perdu_ = false;
  suivre(d);
  XSetIOErrorExitHandler(d, connexionPerdue, &perdu_);
  affichage_ = d;
  int evenement, erreur, majeure, mineure;
  if (!XTestQueryExtension(d, &evenement, &erreur, &majeure, &mineure) || perdu_) {
    fermer();
    return formater("l'affichage « %s » n'a pas l'extension XTest : les touches ne peuvent pas être envoyées",
                    nom);
  }
  // La disposition est lue ici, d'une seule requête : XKeysymToKeycode la
  // chargerait en pleine combinaison, et planterait si le serveur tombait alors.
  int premier = 0, dernier = 0, parTouche = 0;
  XDisplayKeycodes(d, &premier, &dernier);
  KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(premier), dernier - premier + 1, &parTouche);
  if (!syms || perdu_) {
    if (syms) XFree(syms);
    fermer();
    return formater(
        "disposition du clavier de l'affichage « %s » illisible : les touches ne peuvent pas être envoyées",
        nom);
  }
  keycodes_.clear();
  // Colonne par colonne, comme XKeysymToKeycode : d'abord la touche où le symbole vient sans modificateur.
  for (int colonne = 0; colonne < parTouche; ++colonne)
    for (int kc = premier; kc <= dernier; ++kc) {
      KeySym s = syms[(kc - premier) * parTouche + colonne];
      if (s != NoSymbol) keycodes_.emplace(static_cast<uint64_t>(s), static_cast<uint8_t>(kc));
    }
  XFree(syms);
  return std::nullopt;
}

std::optional<std::string> ClavierXTest::envoyerTouche(uint16_t code, bool, bool relachee) {
  if (!affichage_) return std::string("affichage X11 non ouvert : touche non envoyée");
  if (perdu_) return std::string("affichage X11 perdu : touche non envoyée");
  auto keysym = keysymDe(code);
  auto trouve = keysym ? keycodes_.find(static_cast<uint64_t>(*keysym)) : keycodes_.end();
  KeyCode keycode = trouve == keycodes_.end() ? 0 : trouve->second;
  if (keycode == 0)
    return formater("touche 0x%x absente du clavier de l'affichage X11", static_cast<unsigned>(code));
  XTestFakeKeyEvent(dpy(affichage_), keycode, relachee ? False : True, CurrentTime);
  XFlush(dpy(affichage_));
  if (perdu_) return std::string("affichage X11 perdu : touche non envoyée");
  return std::nullopt;
}

void ClavierXTest::fermer() {
  if (!affichage_) return;
  // Les touches parties avant qu'on ne raccroche.
  if (!perdu_) XSync(dpy(affichage_), False);
  XCloseDisplay(dpy(affichage_));
  oublier(dpy(affichage_));
  affichage_ = nullptr;
}

}  // namespace kyv::plateforme
