// Touches par XTest : sans affichage, l'échec en français ; sur un affichage
// (Xvfb sous xvfb-run), les touches descendent et remontent pour de vrai, vu
// par XQueryKeymap depuis une autre connexion.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "aides/processus_essai.h"
#include "platform/environnement.h"
#include "platform/linux/linux.h"
#include "rules/clavier.h"

// Après nos en-têtes : Xlib définit des macros (None, Bool, Status...).
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kyv::plateforme {
namespace {

using test::VariablePosee;
using test::XvfbPropre;

TEST(ClavierXTest, SansAffichageLEchecEstClairEtRienNePart) {
  VariablePosee display{"DISPLAY", std::nullopt};
  ClavierXTest clavier;
  EXPECT_EQ(clavier.ouvrir(),
            "aucun affichage X11 (DISPLAY vide) : les touches ne peuvent pas être envoyées");
  EXPECT_EQ(clavier.envoyerTouche(0x41, false, false), "affichage X11 non ouvert : touche non envoyée");
  clavier.fermer();

  // Par le Clavier : la réaction échoue avec ce texte.
  kyv::Clavier touches(clavier, [](int64_t) { return true; });
  EXPECT_EQ(touches.appuyer("ctrl+a", 0),
            "aucun affichage X11 (DISPLAY vide) : les touches ne peuvent pas être envoyées");
}

TEST(ClavierXTest, AffichageInjoignable) {
  VariablePosee display{"DISPLAY", "127.0.0.1:4711.0"};  // aucun serveur X sur ce port
  ClavierXTest clavier;
  EXPECT_EQ(clavier.ouvrir(),
            "affichage « 127.0.0.1:4711.0 » injoignable : les touches ne peuvent pas être envoyées");
}

// Le serveur X tombe en pleine combinaison : le processus survit (Xlib le
// ferait quitter par défaut), la touche suivante échoue, la suivante aussi.
TEST(ClavierXTest, AffichagePerduEnPleineCombinaison) {
  XvfbPropre xvfb;
  if (xvfb.affichage().empty()) GTEST_SKIP() << "Xvfb absent";
  VariablePosee display{"DISPLAY", xvfb.affichage()};
  ClavierXTest clavier;
  ASSERT_EQ(clavier.ouvrir(), std::nullopt);
  ASSERT_EQ(clavier.envoyerTouche(0x11, false, false), std::nullopt);
  xvfb.arreter();
  std::optional<std::string> echec;
  for (int i = 0; i < 200 && !echec; ++i) {
    echec = clavier.envoyerTouche(0x11, false, true);
    if (!echec) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(echec, "affichage X11 perdu : touche non envoyée");
  clavier.fermer();
  EXPECT_EQ(clavier.ouvrir(),
            "affichage « " + xvfb.affichage() + " » injoignable : les touches ne peuvent pas être envoyées");
}

// Une autre connexion au même affichage, qui lit l'état des touches.
class Observateur {
 public:
  Observateur() : d_(XOpenDisplay(nullptr)) {}
  ~Observateur() {
    if (d_) XCloseDisplay(d_);
  }
  bool ouvert() const { return d_ != nullptr; }

  bool enfoncee(KeySym s) {
    char etat[32];
    XQueryKeymap(d_, etat);
    KeyCode k = XKeysymToKeycode(d_, s);
    return k != 0 && (etat[k / 8] >> (k % 8)) & 1;
  }
  // L'état voulu, attendu au plus 5 s : les deux connexions ne sont pas synchrones.
  bool attendre(const std::vector<KeySym>& touches, bool enfoncees) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limite) {
      bool tout = true;
      for (KeySym s : touches) tout = tout && enfoncee(s) == enfoncees;
      if (tout) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  Display* d_;
};

// Un seul test touche au clavier de l'affichage : ctest lance les tests en
// parallèle sur le même Xvfb.
TEST(ClavierXTest, TouchesEnvoyeesSurLAffichage) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
    GTEST_SKIP() << "pas d'affichage (lancer sous xvfb-run)";
  Observateur obs;
  ASSERT_TRUE(obs.ouvert());

  ClavierXTest xtest;
  ASSERT_EQ(xtest.ouvrir(), std::nullopt);
  EXPECT_EQ(xtest.envoyerTouche(0x41, false, false), std::nullopt);
  EXPECT_TRUE(obs.attendre({XK_a}, true)) << "A n'est pas descendue";
  EXPECT_EQ(xtest.envoyerTouche(0x41, false, true), std::nullopt);
  EXPECT_TRUE(obs.attendre({XK_a}, false)) << "A n'est pas remontée";
  xtest.fermer();

  // Une combinaison par le Clavier : pendant la tenue, Ctrl et Flèche haut sont enfoncées.
  bool vuesPendantLaTenue = false;
  int attente = 0;
  kyv::Clavier clavier(xtest, [&](int64_t) {
    if (++attente == 3) vuesPendantLaTenue = obs.attendre({XK_Control_L, XK_Up}, true);
    return true;
  });
  EXPECT_EQ(clavier.appuyer("ctrl+haut", 0), std::nullopt);
  EXPECT_TRUE(vuesPendantLaTenue);
  EXPECT_TRUE(obs.attendre({XK_Control_L, XK_Up}, false)) << "la combinaison n'est pas relâchée";

  // Chaque nom de touche courant trouve sa touche sur le clavier de l'affichage.
  std::vector<std::string> absentes;
  ASSERT_EQ(xtest.ouvrir(), std::nullopt);
  for (const char* nom :
       {"espace",   "entree", "echap",   "tab",    "retour", "suppr", "inser", "debut", "fin",   "pageup",
        "pagedown", "haut",   "bas",     "gauche", "droite", "shift", "alt",   "win",   "pause", "impr",
        "plus",     "moins",  "virgule", "point",  "pave+",  "pave-", "pave*", "pave/", "pave.", "pave0",
        "pave9",    "a",      "z",       "0",      "9",      "f1",    "f12"}) {
    uint16_t code = *codeTouche(nom);
    if (auto e = xtest.envoyerTouche(code, false, false)) {
      absentes.push_back(std::string(nom) + " : " + *e);
      continue;
    }
    xtest.envoyerTouche(code, false, true);
  }
  xtest.fermer();
  EXPECT_TRUE(absentes.empty()) << ::testing::PrintToString(absentes);
}

}  // namespace
}  // namespace kyv::plateforme
