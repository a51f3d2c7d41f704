// L'icône sous Linux pour de vrai : un Xvfb et un bus de session à nous, la
// zone de notification XEmbed de trayer, un faux service de notifications.
// Un seul fil GTK par processus : le parcours entier tient dans un test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "aides/bureau_x11.h"
#include "aides/processus_essai.h"
#include "fakes/notifications.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"
#include "platform/linux/linux.h"
#include "shell/icone_barre.h"

namespace kyv {
namespace {

using test::ProgrammeEssai;
using test::VariablePosee;

// Attente bornée d'un état du bureau (X, D-Bus) : rien à quoi s'abonner d'ici.
bool attendreQue(const std::function<bool()>& condition, int ms = 10'000) {
  auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(IconeGtk, SansAffichageNiIconeNiBulle) {
  VariablePosee display{"DISPLAY", std::nullopt};
  VariablePosee wayland{"WAYLAND_DISPLAY", std::nullopt};
  VariablePosee lignes{"KYV_ICONE", "1"};
  static plateforme::BarreGtk barre;
  test::FaussePlateforme p;
  IconeBarre icone{{barre, p.processus, {}, {}}};
  testing::internal::CaptureStderr();
  icone.iconeBarre([] {}, "SOLK");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("fenêtre de l'icône impossible : "), std::string::npos) << err;
  EXPECT_FALSE(icone.montree());
  EXPECT_FALSE(icone.bulleWindows("Titre", "Texte"));
}

TEST(IconeGtk, ZoneXEmbedBullesEtRetourDeLHote) {
  // L'affichage vit jusqu'à la fin du processus : GTK garde sa connexion, et
  // Xlib la verrouille pour de bon quand elle casse (la fin du processus attendrait).
  static auto* xvfb = new ProgrammeEssai({"Xvfb", "-nolisten", "tcp", "-displayfd", ""}, true);
  if (xvfb->ligne().empty()) GTEST_SKIP() << "Xvfb absent";
  VariablePosee display{"DISPLAY", ":" + xvfb->ligne()};
  VariablePosee wayland{"WAYLAND_DISPLAY", std::nullopt};
  ProgrammeEssai bus({"dbus-daemon", "--session", "--nofork", "--print-address="}, true);
  if (bus.ligne().empty()) GTEST_SKIP() << "dbus-daemon absent";
  VariablePosee adresse{"DBUS_SESSION_BUS_ADDRESS", bus.ligne()};

  static plateforme::BarreGtk barre;
  test::FaussePlateforme p;
  std::mutex mu;
  std::condition_variable cv;
  int lancements = 0;
  p.processus.surLancement = [&] {
    std::lock_guard<std::mutex> g(mu);
    ++lancements;
    cv.notify_all();
  };
  IconeBarre icone{{barre, p.processus, [] { return false; }, {}}};
  icone.iconeBarre([] {}, "SOLK");
  const std::string bulle = texteBulleIcone("SOLK");

  // Aucun hôte : pas montrée, pas de bulle (l'attente d'un refus est bornée).
  EXPECT_FALSE(attendreQue([&] { return icone.montree(); }, 800));
  EXPECT_FALSE(icone.bulleWindows("Titre", "Texte"));

  {
    ProgrammeEssai zone(test::argumentsTrayer());
    ASSERT_TRUE(attendreQue([&] { return icone.montree(); })) << "trayer n'a pas pris l'icône";
    EXPECT_TRUE(attendreQue([&] { return test::fenetreIncrustee(bulle); }))
        << "aucune fenêtre « " << bulle << " »";

    // Une bulle : titre et texte coupés, notre image, l'action "default".
    {
      test::FauxNotifications service(bus.ligne());
      ASSERT_TRUE(service.nomPris());
      const std::string titre(100, 't'), texte(300, 'x');
      EXPECT_TRUE(icone.bulleWindows(titre, texte));
      ASSERT_TRUE(service.attendre(1));
      auto b = service.bulles()[0];
      EXPECT_EQ(b.titre, std::string(62, 't'));
      EXPECT_EQ(b.texte, std::string(254, 'x'));
      EXPECT_EQ(b.appli, "SOLK");
      EXPECT_TRUE(b.image);
      ASSERT_FALSE(b.actions.empty());
      EXPECT_EQ(b.actions[0], "default");
      // Son clic, sans fenêtre principale : un processus de fenêtre démarre.
      service.cliquer(b.id);
      std::unique_lock<std::mutex> l(mu);
      EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return lancements == 1; }));
    }
    // Plus de service de notifications : faux.
    EXPECT_FALSE(icone.bulleWindows("Titre", "Texte"));

    // L'hôte s'en va puis revient : l'icône revient seule.
    zone.arreter();
    EXPECT_TRUE(attendreQue([&] { return !icone.montree(); }));
  }
  ProgrammeEssai zone(test::argumentsTrayer());
  EXPECT_TRUE(attendreQue([&] { return icone.montree(); })) << "l'icône n'est pas revenue";
  EXPECT_TRUE(attendreQue([&] { return test::fenetreIncrustee(bulle); }));

  icone.retirerIcone();
  EXPECT_TRUE(attendreQue([&] { return !test::fenetreIncrustee(bulle); })) << "l'icône est restée";
  EXPECT_EQ(p.processus.lancements[0].executable, p.processus.cheminExecutable);
}

}  // namespace
}  // namespace kyv
