// Outils du bureau : navigateur, presse-papiers, boîte de message, téléchargements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "platform/linux/linux.h"
#include "platform/outils.h"

namespace kyv::plateforme {
namespace {

using test::VariablePosee;

class BureauTest : public ::testing::Test {
 protected:
  test::FauxOutils outils;
  VariablePosee x11{"DISPLAY", ":99"};
  VariablePosee wayland{"WAYLAND_DISPLAY", std::nullopt};
};

TEST_F(BureauTest, OuvrirPasseLAdresseAXdgOpen) {
  outils.poser("xdg-open");
  EXPECT_TRUE(OuvreurLinux().ouvrir("http://127.0.0.1:8850/"));
  EXPECT_EQ(outils.attendreArgs("xdg-open"), "http://127.0.0.1:8850/\n");
}

TEST_F(BureauTest, SansXdgOpenLAdresseEstEcrite) {
  EXPECT_FALSE(OuvreurLinux().ouvrir("http://127.0.0.1:8850/"));
}

TEST_F(BureauTest, XdgOpenQuiEchoueOuSansAffichage) {
  outils.poser("xdg-open", 3);
  EXPECT_FALSE(OuvreurLinux().ouvrir("http://127.0.0.1:8850/"));
  outils.poser("xdg-open");
  VariablePosee sansX11("DISPLAY", std::nullopt);
  EXPECT_FALSE(OuvreurLinux().ouvrir("http://127.0.0.1:8850/"));
}

TEST(OuvreurVersFichier, UneAdresseParLigne) {
  test::DossierTemporaire dossier;
  OuvreurVersFichier ouvreur(dossier / "ouvertures.txt");
  EXPECT_TRUE(ouvreur.ouvrir("http://127.0.0.1:1/"));
  EXPECT_TRUE(ouvreur.ouvrir("http://127.0.0.1:2/"));
  EXPECT_EQ(lireFichier(dossier / "ouvertures.txt"), "http://127.0.0.1:1/\nhttp://127.0.0.1:2/\n");
}

TEST_F(BureauTest, PressePapiersLePremierOutilQuiReussit) {
  struct Cas {
    const char* nom;
    std::vector<std::pair<std::string, int>> outils;  // nom, code de sortie
    const char* wayland;                              // WAYLAND_DISPLAY, nullptr : absent
    const char* display;
    bool copie;
    std::string utilise;  // celui qui doit avoir reçu le texte
  };
  const std::vector<Cas> cas = {
      {"xclip", {{"xclip", 0}, {"xsel", 0}}, nullptr, ":99", true, "xclip"},
      {"xclip en échec : xsel", {{"xclip", 1}, {"xsel", 0}}, nullptr, ":99", true, "xsel"},
      {"wayland d'abord", {{"wl-copy", 0}, {"xclip", 0}}, "wayland-0", ":99", true, "wl-copy"},
      {"aucun outil", {}, nullptr, ":99", false, ""},
      {"aucun affichage", {{"xclip", 0}, {"wl-copy", 0}}, nullptr, nullptr, false, ""},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    test::FauxOutils outils;
    for (const auto& [nom, code] : c.outils) outils.poser(nom, code);
    VariablePosee w{"WAYLAND_DISPLAY", c.wayland ? std::optional<std::string>(c.wayland) : std::nullopt};
    VariablePosee d{"DISPLAY", c.display ? std::optional<std::string>(c.display) : std::nullopt};
    EXPECT_EQ(PressePapierLinux().copier("clé « ABC »"), c.copie);
    if (!c.utilise.empty()) {
      EXPECT_EQ(outils.entree(c.utilise), "clé « ABC »");
    }
    for (const auto& [nom, code] : c.outils) {
      if (nom != c.utilise && code == 0) {
        EXPECT_FALSE(outils.args(nom)) << nom;
      }
    }
  }
}

TEST_F(BureauTest, BoiteMessageAvecTitreEtTexte) {
  outils.poser("zenity");
  EXPECT_TRUE(BoiteMessageLinux().erreur("SOLK", "Ligne 1\n\nLigne <2>"));
  auto args = outils.args("zenity");
  ASSERT_TRUE(args);
  EXPECT_NE(args->find("--error\n--no-markup\n--title\nSOLK\n--text\nLigne 1\n\nLigne <2>\n"),
            std::string::npos)
      << *args;
}

TEST_F(BureauTest, BoiteMessageSeRabatDOutilEnOutil) {
  outils.poser("zenity", 255);
  outils.poser("xmessage");
  EXPECT_TRUE(BoiteMessageLinux().erreur("SOLK", "texte"));
  EXPECT_TRUE(outils.args("xmessage"));
}

TEST_F(BureauTest, BoiteMessageSansAffichageNiOutil) {
  EXPECT_FALSE(BoiteMessageLinux().erreur("SOLK", "texte"));  // aucun outil
  outils.poser("zenity");
  VariablePosee sansX{"DISPLAY", std::nullopt};
  EXPECT_FALSE(BoiteMessageLinux().erreur("SOLK", "texte"));
  EXPECT_FALSE(outils.args("zenity"));
}

TEST_F(BureauTest, Telechargements) {
  test::DossierTemporaire maison;
  VariablePosee home{"HOME", maison.chemin()};
  struct Cas {
    const char* nom;
    std::optional<std::string> reponse;  // sortie de xdg-user-dir, absent : pas d'outil
    std::string attendu;
  };
  const std::vector<Cas> cas = {
      {"réglé", "/data/Téléchargements\n", "/data/Téléchargements"},
      {"non réglé : le dossier personnel", maison.chemin() + "\n", maison / "Downloads"},
      {"sortie vide", "", maison / "Downloads"},
      {"sans outil", std::nullopt, maison / "Downloads"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    test::FauxOutils outils;
    if (c.reponse) outils.poser("xdg-user-dir", 0, *c.reponse);
    EXPECT_EQ(DossiersLinux().telechargements(), c.attendu);
    if (c.reponse) {
      EXPECT_EQ(outils.args("xdg-user-dir"), "DOWNLOAD\n");
    }
  }
}

TEST(DossiersLinux, DonneesLocales) {
  VariablePosee local{"LOCALAPPDATA", std::nullopt};
  VariablePosee xdg{"XDG_DATA_HOME", std::nullopt};
  VariablePosee home{"HOME", "/m"};
  EXPECT_EQ(DossiersLinux().donneesLocales(), "/m/.local/share");
  VariablePosee xdg2{"XDG_DATA_HOME", "/x"};
  EXPECT_EQ(DossiersLinux().donneesLocales(), "/x");
  VariablePosee local2{"LOCALAPPDATA", "/l"};
  EXPECT_EQ(DossiersLinux().donneesLocales(), "/l");
}

}  // namespace
}  // namespace kyv::plateforme
