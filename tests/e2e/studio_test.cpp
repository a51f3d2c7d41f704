// TikTok LIVE Studio sur le vrai /proc : un petit programme copié sous le nom
// "TikTok LIVE Studio.exe" est vu ouvert, puis relancé de force depuis son dossier.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "e2e/e2e.h"
#include "platform/linux/linux.h"

// POSIX leaves this declaration to the program; it hands the test's own environment to the spawned
// process.
extern char** environ;

namespace kyv::test {
namespace {

namespace fs = std::filesystem;

// Les processus de ce nom lancés depuis `exe` (d'autres tests peuvent en avoir).
std::vector<plateforme::ProcessusNomme> studios(const std::string& exe) {
  plateforme::ProcessusLinux p;
  std::vector<plateforme::ProcessusNomme> r;
  // The search by name uses lower case although the file on disk has capitals; the exact path
  // comparison then keeps the processes of this test's own copy.
  for (auto& s : p.processusNommes("tiktok live studio.exe"))
    if (s.exe == exe) r.push_back(s);
  return r;
}

// Le dossier APPDATA du serveur, bâti avant lui.
struct AvecAppdata {
  DossierTemporaire appdata_;
  LancementKYV avecAppdata() const {
    LancementKYV l;
    l.variables = {"APPDATA=" + appdata_.chemin()};
    return l;
  }
};

class E2EStudio : protected AvecAppdata, public ServeurE2E {
 protected:
  // The folder's base class is listed before the server's, so avecAppdata() can already be called
  // here.
  E2EStudio() : ServeurE2E(avecAppdata()) {}
  void TearDown() override {
    // The relaunched process was not spawned by this test, so it is found by its path and killed
    // without being waited for.
    for (auto& s : studios(exe_)) ::kill(static_cast<pid_t>(s.pid), SIGKILL);
    // The guard matters: kill with -1 would signal every process the user is allowed to signal.
    // The first process is a child of the test, so it is also reaped.
    if (ancien_ > 0) {
      ::kill(ancien_, SIGKILL);
      ::waitpid(ancien_, nullptr, 0);
    }
  }
  ReponseHTTP appeler(const std::string& methode, const std::string& cible, const std::string& corps = {}) {
    EntetesHTTP e{{"Host", "127.0.0.1:" + p()}, {"X-KYV-Jeton", serveur.jeton()}};
    if (!corps.empty()) e.push_back({"Content-Type", "application/json"});
    return requeteHTTP(port(), methode, cible, e, corps);
  }

  // The next two paths are built from this folder, so the declaration order must stay.
  DossierTemporaire installation_;
  const std::string dossierStudio_ = installation_ / "Studio";
  const std::string exe_ = dossierStudio_ + "/TikTok LIVE Studio.exe";
  pid_t ancien_ = -1;
};

TEST_F(E2EStudio, OuvertPuisRelanceDeForceDepuisSonDossier) {
  ASSERT_TRUE(fs::create_directories(dossierStudio_));
  fs::copy_file(KYV_STUDIO_FACTICE, exe_);
  std::vector<std::string> argv{exe_};
  // posix_spawn wants writable pointers ending with a null one; the strings in argv must outlive
  // the call.
  std::vector<char*> a{argv[0].data(), nullptr};
  ASSERT_EQ(::posix_spawn(&ancien_, exe_.c_str(), nullptr, nullptr, a.data(), environ), 0);
  // Polls for at most 250 x 20 ms, about 5 seconds, and stops as soon as the process is seen.
  for (int i = 0; i < 250 && studios(exe_).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(studios(exe_).size(), 1u);

  ReponseHTTP r = appeler("GET", "/api/tiktok-nettete");
  ASSERT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(Json::parse(r.corps)["studioOuvert"], true) << r.corps;
  EXPECT_EQ(Json::parse(r.corps)["present"], false);
  r = appeler("GET", "/api/studio");
  EXPECT_EQ(Json::parse(r.corps), (Json{{"relance", ""}, {"direct", false}})) << r.corps;

  ConnexionHTTP c(port(), 30'000);
  ASSERT_TRUE(c.envoyerRequete(
      "POST", "/api/studio/relancer",
      {{"Host", "127.0.0.1:" + p()}, {"X-KYV-Jeton", serveur.jeton()}, {"Content-Type", "application/json"}},
      R"({"force":true})"));
  r = c.lireReponse();
  ASSERT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(Json::parse(r.corps), (Json{{"ok", true}, {"message", ""}})) << r.corps << serveur.journal();

  int statut = 0;
  // Blocks until the first process is dead and reaps it, and the status shows that it was killed
  // by force rather than having exited by itself.
  ASSERT_EQ(::waitpid(ancien_, &statut, 0), ancien_);
  // Once reaped, the pid may be given to another process, so TearDown must no longer signal it.
  ancien_ = -1;
  EXPECT_TRUE(WIFSIGNALED(statut) && WTERMSIG(statut) == SIGKILL);
  std::vector<plateforme::ProcessusNomme> nouveaux;
  // The old process is already gone, so whatever turns up under this path within about 5 seconds
  // is the relaunched one.
  for (int i = 0; i < 250 && nouveaux.empty(); ++i) {
    nouveaux = studios(exe_);
    if (nouveaux.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(nouveaux.size(), 1u);
  // The working directory read from /proc proves that the launch happened from the program's own
  // folder.
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(nouveaux[0].pid) + "/cwd"), dossierStudio_);
  EXPECT_NE(serveur.journal().find("TikTok LIVE Studio relancé par SOLK (overlays qui n'avaient pas chargé)"),
            std::string::npos);
  // The same field was empty before the relaunch.
  r = appeler("GET", "/api/studio");
  EXPECT_EQ(Json::parse(r.corps)["relance"], "fait");
}

}  // namespace
}  // namespace kyv::test
