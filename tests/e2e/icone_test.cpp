// Le vrai serveur et son icône, sur un Xvfb et un bus de session à nous avec
// la zone de notification de trayer : montrée au démarrage, retirée à la
// demande d'arrêt ; rien avec KYV_SANS_ICONE.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "aides/bureau_x11.h"
#include "aides/client_http.h"
#include "aides/processus_essai.h"
#include "aides/serveur_kyv.h"
#include "platform/environnement.h"

namespace kyv::test {
namespace {

bool attendreQue(const std::function<bool()>& condition, int ms = 15'000) {
  auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class E2EIcone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb.affichage().empty()) GTEST_SKIP() << "Xvfb absent";
    if (bus.ligne().empty()) GTEST_SKIP() << "dbus-daemon absent";
    // Hérités par trayer et par le serveur.
    display.emplace("DISPLAY", xvfb.affichage());
    adresse.emplace("DBUS_SESSION_BUS_ADDRESS", bus.ligne());
    wayland.emplace("WAYLAND_DISPLAY", std::nullopt);
    zone.emplace(argumentsTrayer());
  }

  LancementKYV lancement(bool icone) {
    LancementKYV l;
    l.icone = icone;
    l.variables = {"KYV_ICONE=1"};
    return l;
  }

  XvfbPropre xvfb;
  ProgrammeEssai bus{{"dbus-daemon", "--session", "--nofork", "--print-address="}, true};
  std::optional<VariablePosee> display, adresse, wayland;
  std::optional<ProgrammeEssai> zone;
  // La bulle d'aide, quel que soit le titre de l'édition.
  static bool iconeVisible() { return fenetreIncrustee(" — en marche (overlays et règles actifs)", true); }
};

TEST_F(E2EIcone, LeServeurMontreSonIconePuisLaRetireEnQuittant) {
  ServeurKYV kyv(lancement(true));
  ASSERT_TRUE(kyv.attendrePret()) << kyv.sortie();
  ASSERT_TRUE(attendreQue([&] {
    return kyv.sortie().find("icône près de l'horloge : posée=true") != std::string::npos;
  })) << kyv.sortie();
  EXPECT_TRUE(attendreQue([&] { return iconeVisible(); }));
  requeteHTTP(kyv.port(), "POST", "/api/quitter", {{"Host", kyv.hote()}, {"X-KYV-Jeton", kyv.jeton()}});
  EXPECT_EQ(kyv.attendreFin(), 0);
  EXPECT_TRUE(attendreQue([&] { return !iconeVisible(); }));
}

TEST_F(E2EIcone, AvecKYV_SANS_ICONERienNeSeMontre) {
  ServeurKYV kyv(lancement(false));
  ASSERT_TRUE(kyv.attendrePret()) << kyv.sortie();
  EXPECT_FALSE(attendreQue([&] { return iconeVisible(); }, 1'000));
  EXPECT_EQ(kyv.sortie().find("icône"), std::string::npos) << kyv.sortie();
}

}  // namespace
}  // namespace kyv::test
