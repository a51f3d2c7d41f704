// Démarrage à l'ouverture de session : les règles du système sur une fausse
// plateforme, puis le fichier autostart XDG réel dans un XDG_CONFIG_HOME temporaire.
#include "platform/demarrage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "core/edition.h"
#include "core/fichiers.h"
#include "core/journal.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"
#include "platform/linux/executer.h"
#include "platform/linux/linux.h"

namespace kyv {
namespace {

using test::VariablePosee;

class DemarrageSessionTest : public ::testing::Test {
 protected:
  DemarrageSessionTest() { definirDossierJournal(dossier.chemin()); }
  ~DemarrageSessionTest() override {
    definirDossierJournal("");
    definirEditionAdmin(false);
  }

  // La tâche de fond, passée ici comme son fil le ferait.
  void passerTache() { session.tacheDeFond().passerSiEchue(); }
  std::optional<std::string> temoin() const { return lireFichier(dossier / "tache-demarrage.txt"); }
  std::string journalLu() const { return lireFichier(dossier / "kyv.log").value_or(""); }

  VariablePosee sansDossier{"KYV_DOSSIER", std::nullopt};
  test::DossierTemporaire dossier;
  test::FauxDemarrage faux;
  test::FauxProcessus processus;
  DemarrageSession session{faux, processus, dossier.chemin()};
  const std::string marque = std::string("/opt/kyv/kyv|") + KYV_VERSION;
};

TEST_F(DemarrageSessionTest, ActifSelonLEntree) {
  struct Cas {
    const char* nom;
    std::optional<plateforme::EntreeDemarrage> entree;
    bool actif;
  };
  const std::vector<Cas> cas = {
      {"absente", std::nullopt, false},
      {"active", plateforme::EntreeDemarrage{"\"/opt/KYV/kyv\" --demarrage", false}, true},
      {"coupée par l'utilisateur", plateforme::EntreeDemarrage{"\"/opt/kyv/kyv\" --demarrage", true}, false},
      {"lance autre chose", plateforme::EntreeDemarrage{"\"/opt/solk/solk\" --demarrage", false}, false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    faux.entree = c.entree;
    EXPECT_EQ(session.actif(), c.actif);
  }
}

TEST_F(DemarrageSessionTest, RallumerRecritLEntreeActive) {
  faux.entree = plateforme::EntreeDemarrage{"\"/ancien/kyv\" --demarrage", true};
  EXPECT_FALSE(session.actif());
  EXPECT_EQ(session.regler(true), std::nullopt);
  EXPECT_TRUE(session.actif());
  EXPECT_EQ(faux.entree->commande, "\"/opt/kyv/kyv\" --demarrage");
  EXPECT_FALSE(faux.entree->coupee);
  // La tâche suit en fond.
  EXPECT_TRUE(faux.inscriptions.empty());
  passerTache();
  EXPECT_EQ(faux.inscriptions, std::vector<std::string>{"/opt/kyv/kyv"});
  EXPECT_EQ(temoin(), marque);
  EXPECT_NE(journalLu().find("SOLK démarre maintenant dès l'ouverture de session (tâche planifiée)"),
            std::string::npos);
}

TEST_F(DemarrageSessionTest, EteindreRetireEntreeTacheEtTemoin) {
  ASSERT_EQ(session.regler(true), std::nullopt);
  passerTache();
  ASSERT_TRUE(temoin());

  EXPECT_EQ(session.regler(false), std::nullopt);
  EXPECT_FALSE(faux.entree);
  EXPECT_FALSE(session.actif());
  passerTache();
  EXPECT_EQ(faux.retraits, 1);
  EXPECT_EQ(faux.tache, "");
  EXPECT_FALSE(temoin());
  EXPECT_FALSE(fichierExiste(dossier / "tache-demarrage.txt.bak"));
  // Déjà retirée : plus rien à faire.
  session.tache(false);
  EXPECT_EQ(faux.retraits, 1);
}

TEST_F(DemarrageSessionTest, LaTacheSuitLeCheminEtLaVersion) {
  session.tache(true);
  session.tache(true);
  EXPECT_EQ(faux.inscriptions.size(), 1u);
  // Un autre exécutable (une mise à jour déplacée) : réinscrite.
  processus.cheminExecutable = "/opt/kyv-2/kyv";
  session.tache(true);
  EXPECT_EQ(faux.inscriptions.back(), "/opt/kyv-2/kyv");
  EXPECT_EQ(temoin(), std::string("/opt/kyv-2/kyv|") + KYV_VERSION);
  // Le témoin d'une autre version : réinscrite.
  ASSERT_FALSE(ecrireFichier(dossier / "tache-demarrage.txt", "/opt/kyv-2/kyv|1.0.0"));
  session.tache(true);
  EXPECT_EQ(faux.inscriptions.size(), 3u);
}

TEST_F(DemarrageSessionTest, UnEchecNeLaissePasDeTemoin) {
  faux.echecTache = "accès refusé";
  session.tache(true);
  EXPECT_FALSE(temoin());
  EXPECT_NE(journalLu().find("tâche de démarrage : accès refusé sortie de l'outil"), std::string::npos);
  // Au démarrage suivant, on essaie de nouveau.
  faux.echecTache.clear();
  session.tache(true);
  EXPECT_EQ(faux.inscriptions.size(), 2u);
  EXPECT_EQ(temoin(), marque);
  // Retrait raté : le témoin reste pour la prochaine fois.
  faux.echecTache = "accès refusé";
  session.tache(false);
  EXPECT_EQ(temoin(), marque);
}

TEST_F(DemarrageSessionTest, LaDerniereDemandeLEmporte) {
  ASSERT_EQ(session.regler(true), std::nullopt);
  ASSERT_EQ(session.regler(false), std::nullopt);
  passerTache();
  EXPECT_TRUE(faux.inscriptions.empty());
  EXPECT_FALSE(temoin());
  // Le contrôle du démarrage : la tâche suit l'entrée laissée par l'utilisateur.
  faux.entree = plateforme::EntreeDemarrage{"\"/opt/kyv/kyv\" --demarrage", false};
  session.verifier();
  passerTache();
  EXPECT_EQ(faux.inscriptions.size(), 1u);
}

TEST_F(DemarrageSessionTest, RefusesEtSilences) {
  // L'entrée ne s'écrit pas : l'erreur revient à l'appelant.
  faux.echecEntree = "dossier en lecture seule";
  EXPECT_EQ(session.regler(true), "dossier en lecture seule");
  faux.echecEntree.clear();
  // Une instance de test ne touche pas la tâche.
  {
    VariablePosee essai("KYV_DOSSIER", dossier.chemin());
    session.tache(true);
    EXPECT_TRUE(faux.inscriptions.empty());
  }
  // L'édition administrateur ne démarre jamais avec la session.
  faux.entree = plateforme::EntreeDemarrage{"\"/opt/kyv/kyv\" --demarrage", false};
  definirEditionAdmin(true);
  EXPECT_FALSE(session.actif());
  EXPECT_EQ(session.regler(true), "SOLK Admin ne démarre pas avec Windows");
  EXPECT_EQ(session.regler(false), "SOLK Admin ne démarre pas avec Windows");
  EXPECT_TRUE(faux.entree);
}

// Le vrai fichier autostart, dans un dossier de configuration temporaire.
class AutostartLinux : public ::testing::Test {
 protected:
  std::string fichier() const { return config / "autostart/kyv.desktop"; }
  // Comme un bureau qui récrit le fichier.
  void poser(const std::string& contenu) const { std::ofstream(fichier(), std::ios::trunc) << contenu; }
  std::string lire() const { return lireFichier(fichier()).value_or("<absent>"); }

  test::DossierTemporaire config;
  VariablePosee xdg{"XDG_CONFIG_HOME", config.chemin()};
  plateforme::DemarrageLinux demarrage;
};

TEST_F(AutostartLinux, FichierDeLUtilisateur) {
  EXPECT_EQ(plateforme::fichierAutostart(), fichier());
  VariablePosee sansXdg("XDG_CONFIG_HOME", std::nullopt);
  VariablePosee maison("HOME", "/home/lina");
  EXPECT_EQ(plateforme::fichierAutostart(), "/home/lina/.config/autostart/kyv.desktop");
}

TEST_F(AutostartLinux, EcrireLireCouperSupprimer) {
  EXPECT_FALSE(demarrage.lireEntree());
  ASSERT_EQ(demarrage.ecrireEntree("/opt/kyv/kyv"), std::nullopt);
  auto e = demarrage.lireEntree();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->commande, "\"/opt/kyv/kyv\" --demarrage");
  EXPECT_FALSE(e->coupee);
  EXPECT_NE(lire().find("[Desktop Entry]\nType=Application\n"), std::string::npos);

  // Les deux façons dont un bureau coupe une entrée.
  for (const char* coupure : {"Hidden=true", "X-GNOME-Autostart-enabled = false"}) {
    SCOPED_TRACE(coupure);
    poser("[Desktop Entry]\nExec=/opt/kyv/kyv --demarrage\n" + std::string(coupure) +
          "\n[Autre]\nHidden=false\n");
    e = demarrage.lireEntree();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->coupee);
  }
  // Une clé d'un autre groupe ne compte pas.
  poser("[Autre]\nHidden=true\n[Desktop Entry]\nExec=kyv\n");
  EXPECT_FALSE(demarrage.lireEntree()->coupee);

  // Rallumer récrit l'entrée active.
  ASSERT_EQ(demarrage.ecrireEntree("/opt/kyv/kyv"), std::nullopt);
  EXPECT_FALSE(demarrage.lireEntree()->coupee);

  ASSERT_EQ(demarrage.supprimerEntree(), std::nullopt);
  EXPECT_FALSE(fichierExiste(fichier()));
  EXPECT_EQ(demarrage.supprimerEntree(), std::nullopt);
  // Rien d'autre ne traîne dans le dossier du bureau.
  EXPECT_TRUE(std::filesystem::is_empty(config / "autostart"));
}

TEST_F(AutostartLinux, LaTacheSuitLExecutableEtGardeLeChoix) {
  // Sans entrée : rien à suivre, rien de créé.
  EXPECT_EQ(demarrage.inscrireTache("/opt/kyv/kyv"), std::nullopt);
  EXPECT_FALSE(fichierExiste(fichier()));

  ASSERT_TRUE(creerDossiers(config / "autostart"));
  poser(
      "# gardé\n[Desktop Entry]\nName=SOLK\nExec=\"/ancien/kyv\" --demarrage\n"
      "X-GNOME-Autostart-enabled=false\n[Desktop Action x]\nExec=autre\n");
  EXPECT_EQ(demarrage.inscrireTache("/opt/kyv-2/kyv"), std::nullopt);
  EXPECT_EQ(lire(),
            "# gardé\n[Desktop Entry]\nName=SOLK\nExec=\"/opt/kyv-2/kyv\" --demarrage\n"
            "X-GNOME-Autostart-enabled=false\n[Desktop Action x]\nExec=autre\n");
  EXPECT_TRUE(demarrage.lireEntree()->coupee);
  EXPECT_EQ(demarrage.retirerTache(), std::nullopt);
  EXPECT_TRUE(fichierExiste(fichier()));
}

TEST(ExecAutostart, EchappementDesEntreesDeBureau) {
  const std::vector<std::pair<std::string, std::string>> cas = {
      {"/opt/kyv/kyv", R"("/opt/kyv/kyv" --demarrage)"},
      {"/a b/kyv", R"("/a b/kyv" --demarrage)"},
      {"/a\"b/kyv", R"("/a\\"b/kyv" --demarrage)"},
      {"/100%/kyv", R"(env "/100%%/kyv" --demarrage)"},
      {"/a\\b/$x`y`", R"("/a\\\\b/\\$x\\`y\\`" --demarrage)"},
  };
  for (const auto& [exe, attendu] : cas) EXPECT_EQ(plateforme::execAutostart(exe), attendu) << exe;
}

// Un lanceur du bureau (gio, de GLib) lit le fichier écrit et démarre le même programme.
TEST_F(AutostartLinux, UnCheminDifficileLanceLeMemeProgramme) {
  if (!std::filesystem::exists("/usr/bin/gio")) GTEST_SKIP() << "gio absent";
  // Ni affichage ni bus de session : gio lance sans rien autour.
  VariablePosee sansX("DISPLAY", std::nullopt);
  VariablePosee sansWayland("WAYLAND_DISPLAY", std::nullopt);
  VariablePosee sansBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kyv-test-bus");
  for (const char* nom : {"SOLK \"essai\" $HOME `x` \\ fin", "SOLK \"essai\" 100% sûr"}) {
    SCOPED_TRACE(nom);
    test::DossierTemporaire bin;
    const std::string dossierExe = bin / nom;
    ASSERT_TRUE(creerDossiers(dossierExe));
    const std::string exe = dossierExe + "/kyv prog";
    const std::string trace = bin / "trace.txt";
    std::ofstream(exe) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" << trace
                       << ".en-cours'\nmv '" << trace << ".en-cours' '" << trace << "'\n";
    ::chmod(exe.c_str(), 0755);
    ASSERT_EQ(demarrage.ecrireEntree(exe), std::nullopt);

    std::string sortie;
    ASSERT_EQ(plateforme::executer({"/usr/bin/gio", "launch", fichier()}, {}, &sortie), 0) << sortie;
    std::optional<std::string> lu;
    // Le programme lancé vit à part : on attend sa trace, au plus quelques secondes.
    for (int i = 0; i < 250 && !(lu = lireFichier(trace)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(lu, exe + "\n--demarrage\n");
  }
}

}  // namespace
}  // namespace kyv
