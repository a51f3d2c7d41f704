// Verrous nommés : flock sur un fichier du dossier d'exécution.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "aides/dossier_temporaire.h"
#include "platform/environnement.h"
#include "platform/linux/linux.h"

namespace kyv::plateforme {
namespace {

class VerrousTest : public ::testing::Test {
 protected:
  test::DossierTemporaire run;
  test::VariablePosee xdg{"XDG_RUNTIME_DIR", run.chemin()};
  VerrousLinux verrous;
};

// Dans un processus à part : prend le verrou, lance éventuellement un
// programme détaché, puis sort ; le code dit si le verrou a été pris.
int prendreDansUnAutreProcessus(const std::string& nom, bool lancerUnEnfant) {
  pid_t pid = ::fork();
  if (pid == 0) {
    VerrousLinux v;
    bool pris = v.prendre(nom);
    if (lancerUnEnfant) ProcessusLinux().lancerDetache("/bin/sleep", {"5"});
    ::_exit(pris ? 0 : 1);
  }
  int statut = 0;
  ::waitpid(pid, &statut, 0);
  return WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
}

TEST_F(VerrousTest, UnSeulDetenteurParNom) {
  EXPECT_TRUE(verrous.prendre("Kyv.Serveur.essai"));
  EXPECT_TRUE(std::filesystem::exists(run / "Kyv.Serveur.essai.verrou"));
  // Un second descripteur, même dans ce processus, trouve le verrou tenu.
  EXPECT_FALSE(VerrousLinux().prendre("Kyv.Serveur.essai"));
  EXPECT_EQ(prendreDansUnAutreProcessus("Kyv.Serveur.essai", false), 1);
  // Les noms et les éditions sont indépendants.
  EXPECT_TRUE(verrous.prendre("Kyv.Fenetre.essai"));
  EXPECT_TRUE(verrous.prendre("Kyv.Serveur"));
}

TEST_F(VerrousTest, RelacheALaFinDuProcessusMemeSiUnEnfantLuiSurvit) {
  // L'enfant détaché n'hérite pas du verrou : la fenêtre lance le serveur ainsi.
  ASSERT_EQ(prendreDansUnAutreProcessus("Kyv.Fenetre.essai", true), 0);
  EXPECT_TRUE(verrous.prendre("Kyv.Fenetre.essai"));
}

TEST_F(VerrousTest, UneCreationQuiEchoueCompteCommePremiereInstance) {
  test::VariablePosee absent{"XDG_RUNTIME_DIR", run / "absent"};
  EXPECT_TRUE(verrous.prendre("Kyv.Serveur"));
  EXPECT_TRUE(verrous.prendre("Kyv.Serveur"));
}

TEST(DossierExecution, SansXdgUnDossierPrivePropreAlUtilisateur) {
  test::VariablePosee xdg{"XDG_RUNTIME_DIR", std::nullopt};
  std::string d = dossierExecution();
  EXPECT_EQ(d, "/tmp/kyv-" + std::to_string(::getuid()));
  struct stat st {};
  ASSERT_EQ(::stat(d.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace kyv::plateforme
