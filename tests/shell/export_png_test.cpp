// Export PNG par la vraie enveloppe de l'API : méthodes, image refusée,
// dossiers et fichiers nommés par nomPropre, remplacement, et l'ouverture du
// dossier d'un fichier exporté (jamais hors du dossier des exports).
#include "shell/export_png.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "core/base64.h"
#include "core/fichiers.h"
#include "fakes/plateforme.h"
#include "server/gardes.h"
#include "server/routeur.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// The length 8 covers exactly the signature bytes that open a PNG (89 50 4E 47 0D 0A 1A 0A). What
// follows is not real image data: the tests need only the signature and bytes they can compare
// afterwards.
const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "image";

class ExportPNG : public ::testing::Test {
 protected:
  // The downloads path points inside the temporary directory, so exports never touch the real one.
  // The folder itself is not created here, which lets ErreursDuDisque put a plain file at that
  // path.
  void SetUp() override {
    definirPortCourant(8850);
    definirJetonLocal("j");
    dossiers_.telecharges = dossier_.chemin() + "/Téléchargements";
    routesExportPNG(
        [this](const std::string& c, GestionnaireAPI g) { routeur_.ajouter(c, enveloppeAPI(std::move(g))); },
        dossiers_, ouvreur_);
  }
  // A null Json, the default, sends an empty body; any other value is serialized. A malformed body
  // cannot be built this way, so tests that need one call servirPage directly.
  Reponse appeler(const std::string& methode, const std::string& chemin, const Json& corps = Json()) {
    return test::servirPage(routeur_, methode, chemin, corps.is_null() ? "" : corps.dump());
  }
  std::string exports() const { return dossiers_.telecharges + "/SOLK"; }

  test::DossierTemporaire dossier_;
  test::FauxDossiers dossiers_;
  test::FauxOuvreur ouvreur_;
  Routeur routeur_;
};

// Each row breaks one condition. The PUT on a deeper path answers 405 rather than 404, so
// sub-paths reach the same handler, and "[]" parses as JSON yet is refused like a syntax error
// because it is not an object.
TEST_F(ExportPNG, RefusEtMessages) {
  struct Cas {
    const char* methode;
    const char* chemin;
    std::string corps;
    int statut;
    const char* erreur;
  };
  // Two base64 rows are valid encodings of the wrong bytes: "/9j/" decodes to FF D8 FF, a JPEG
  // start, and "iVBORw==" to 89 50 4E 47, only half of the eight-byte signature.
  for (const Cas& c : std::vector<Cas>{
           {"GET", "/api/export-png", "", 405, "POST seulement"},
           {"GET", "/api/export-png/ouvrir", "", 405, "POST seulement"},
           {"PUT", "/api/export-png/x/y", "", 405, "POST seulement"},
           {"POST", "/api/export-png", "{pas du json", 400, "image illisible"},
           {"POST", "/api/export-png", "[]", 400, "image illisible"},
           {"POST", "/api/export-png", R"({"png": "/9j/4AAQSkZJRgABAQ=="})", 400,
            "ce n'est pas une image PNG"},
           {"POST", "/api/export-png", R"({"png": "iVBORw=="})", 400, "ce n'est pas une image PNG"},
           {"POST", "/api/export-png", R"({"png": "pas du base64"})", 400, "ce n'est pas une image PNG"},
           {"POST", "/api/export-png", R"({"png": 12})", 400, "ce n'est pas une image PNG"},
       }) {
    Reponse r = test::servirPage(routeur_, c.methode, c.chemin, c.corps);
    EXPECT_EQ(r.statut(), c.statut) << c.chemin << " " << c.corps;
    EXPECT_EQ(Json::parse(r.corps()), (Json{{"erreur", c.erreur}})) << c.chemin << " " << c.corps;
  }
  // Checked after every row: a refusal must come before any folder is created on disk.
  EXPECT_FALSE(fs::exists(exports()));
}

// The reply must name the path really written, and reading that path back must give the decoded
// bytes.
TEST_F(ExportPNG, NomsPropresEtRemplacement) {
  struct Cas {
    Json corps;
    std::string dossier, fichier;
  };
  const std::string b64 = encoderBase64(png);
  // In the second row both names clean down to nothing, so the defaults "Planche" and
  // "planche.png" apply, and the data URI prefix is dropped before decoding. In the third, the
  // newline becomes one space, and the tab with its two spaces becomes one too.
  for (const Cas& c : std::vector<Cas>{
           {{{"dossier", "Défis"}, {"fichier", "Défis - Top"}, {"png", b64}}, "Défis", "Défis - Top.png"},
           {{{"dossier", " ./\\ .."}, {"fichier", "?*"}, {"png", "data:image/png;base64," + b64}},
            "Planche",
            "planche.png"},
           {{{"Dossier", "a\nb\t  c"}, {"FICHIER", "x"}, {"png", b64}},
            "a b c",
            "x.png"},  // clés sans la casse
       }) {
    Reponse r = appeler("POST", "/api/export-png", c.corps);
    ASSERT_EQ(r.statut(), 200) << r.corps();
    const std::string d = exports() + "/" + c.dossier, f = d + "/" + c.fichier;
    EXPECT_EQ(Json::parse(r.corps()), (Json{{"ok", true}, {"chemin", f}, {"dossier", d}}));
    EXPECT_EQ(lireFichier(f), png);
  }
  // La même image, l'autre fois avec le préfixe : le même fichier, remplacé.
  ASSERT_EQ(appeler("POST", "/api/export-png/autre",
                    {{"dossier", "Défis"}, {"fichier", "Défis - Top"}, {"png", encoderBase64(png + "2")}})
                .statut(),
            200);
  EXPECT_EQ(lireFichier(exports() + "/Défis/Défis - Top.png"), png + "2");
  // The mask leaves only the nine ordinary permission bits, expected to be 0644. They are read
  // after the replacement, so overwriting must also leave the file readable by others.
  EXPECT_EQ(fs::status(exports() + "/Défis/Défis - Top.png").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(ExportPNG, ErreursDuDisque) {
  // Le dossier des téléchargements est un fichier : rien ne s'y crée.
  ASSERT_FALSE(ecrireFichierAtomique(dossiers_.telecharges, "x"));
  Reponse r = appeler("POST", "/api/export-png", {{"png", encoderBase64(png)}});
  EXPECT_EQ(r.statut(), 500);
  EXPECT_EQ(Json::parse(r.corps()),
            (Json{{"erreur", "impossible de créer le dossier dans Téléchargements"}}));
  // The plain file has to go first, or the folders below could not be created under that path.
  fs::remove(dossiers_.telecharges);
  // Un dossier à la place du fichier : l'écriture échoue.
  ASSERT_TRUE(creerDossiers(exports() + "/Planche/planche.png"));
  // With no names given the target is Planche/planche.png, where a directory now stands. The
  // folder step succeeds this time, so the failure moves to the write and its own message.
  r = appeler("POST", "/api/export-png", {{"png", encoderBase64(png)}});
  EXPECT_EQ(r.statut(), 500);
  EXPECT_EQ(Json::parse(r.corps()), (Json{{"erreur", "Windows refuse d'écrire dans Téléchargements"}}));
}

TEST_F(ExportPNG, OuvrirNeMontreQueLesDossiersDesExports) {
  const std::string e = exports();
  struct Cas {
    std::string chemin;
    std::string montre;  // vide : refusé
  };
  // The path is normalized, then its parent is opened: "//Défis/./x/../Top.png" becomes
  // Défis/Top.png and shows Défis. "SOLK2" catches a bare prefix comparison, since it starts with
  // "SOLK" without being inside it. The exports folder itself is refused because its parent lies
  // outside. No row creates its file, so the path alone decides.
  for (const Cas& c : std::vector<Cas>{
           {e + "/Défis/Défis - Top.png", e + "/Défis"},
           {e + "//Défis/./x/../Top.png", e + "/Défis"},
           {e + "\\Mes lives\\Live du 2026-12-27 21h30\\1 - Résumé.csv",
            e + "/Mes lives/Live du 2026-12-27 21h30"},
           {e + "/Planche", e},
           {e + "/../SOLK2/x.png", ""},
           {e + "/../../.ssh/id", ""},
           {e, ""},
           {e + "/", ""},
           {e + "/.", ""},
           {dossiers_.telecharges + "/solk/x.png", ""},  // une autre casse est un autre dossier
           {"/home/autre/Téléchargements/SOLK/x.png", ""},
           {"", ""},
       }) {
    // Emptied for each row, so that a folder opened by an earlier row cannot hide or fake a
    // result.
    ouvreur_.ouvertes.clear();
    Reponse r = appeler("POST", "/api/export-png/ouvrir", {{"chemin", c.chemin}});
    if (c.montre.empty()) {
      EXPECT_EQ(r.statut(), 400) << c.chemin;
      EXPECT_EQ(Json::parse(r.corps()), (Json{{"erreur", "chemin refusé"}})) << c.chemin;
      EXPECT_TRUE(ouvreur_.ouvertes.empty()) << c.chemin;
    } else {
      EXPECT_EQ(r.statut(), 200) << c.chemin;
      EXPECT_EQ(Json::parse(r.corps()), (Json{{"ok", true}})) << c.chemin;
      EXPECT_EQ(ouvreur_.ouvertes, std::vector<std::string>{c.montre}) << c.chemin;
    }
  }
  // Un corps illisible vaut un chemin vide.
  EXPECT_EQ(test::servirPage(routeur_, "POST", "/api/export-png/ouvrir", "{").statut(), 400);
}

}  // namespace
}  // namespace kyv
