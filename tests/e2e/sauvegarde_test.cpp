// Sauvegardes sur le vrai serveur, vers le dossier de KYV_SAUVEGARDES.
#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/fichiers.h"
#include "e2e/e2e.h"

namespace kyv::test {
namespace {

namespace fs = std::filesystem;

// Nom de chaque entrée et son contenu.
std::map<std::string, std::string> lireArchive(const std::string& chemin) {
  // An empty map stands for both an archive that would not open and one with no entries, so
  // callers assert it is not empty first.
  std::map<std::string, std::string> r;
  unzFile z = unzOpen64(chemin.c_str());
  if (!z) return r;
  for (int e = unzGoToFirstFile(z); e == UNZ_OK; e = unzGoToNextFile(z)) {
    char nom[1024];
    // An entry whose header or data cannot be opened ends the walk, and the entries read so far
    // are still returned.
    if (unzGetCurrentFileInfo64(z, nullptr, nom, sizeof nom, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(z) != UNZ_OK)
      break;
    std::string contenu;
    char tampon[4096];
    // The read gives a byte count, 0 at the end and a negative value on error, so either of the
    // last two stops the loop. Appending with the count keeps zero bytes inside the content.
    for (int n; (n = unzReadCurrentFile(z, tampon, sizeof tampon)) > 0;) contenu.append(tampon, n);
    unzCloseCurrentFile(z);
    r[nom] = contenu;
  }
  unzClose(z);
  return r;
}

LancementKYV versDossier(const std::string& variable) {
  LancementKYV l;
  // The first three entries are expected in the archive; the cached image and the old log are
  // expected to be left out.
  l.fichiers = {{"reglages.json", R"({"points":{"libelle":"points"}})"},
                {"reglages.json.bak", "{}"},
                {"medias/sons/a.mp3", "son"},
                {"cache/images/x.png", "cache"},
                {"kyv.log.1", "ancien journal"}};
  l.variables = {"KYV_SAUVEGARDES=" + variable};
  return l;
}

// Le dossier des destinations, bâti avant le serveur qui le reçoit.
struct AvecDestinations {
  DossierTemporaire destinations;
};

// Base classes are built in the order listed, so the temporary folder exists when its path goes
// into the server's variables. As a plain member it would be built after the server.
class E2ESauvegarde : public AvecDestinations, public ServeurE2E {
 protected:
  // `sousDossier` : la destination, dans le dossier des destinations.
  explicit E2ESauvegarde(const std::string& sousDossier = "sauvegardes")
      : ServeurE2E(versDossier(destinations / sousDossier)), dossier(destinations / sousDossier) {}

  EntetesHTTP page() const { return {{"Host", serveur.hote()}, {"X-KYV-Jeton", serveur.jeton()}}; }
  ReponseHTTP poster(const std::string& cible, const std::string& corps = "{}") {
    return requeteHTTP(port(), "POST", cible, page(), corps);
  }

  // Built after both bases, which is why the constructor works out the path a second time instead
  // of passing this member to the server.
  std::string dossier;
};

TEST_F(E2ESauvegarde, ArchiveLEtatDuMomentSansCacheNiJournalNiJeton) {
  // Un réglage changé à l'instant : l'archive l'a, sans attendre l'écriture de fond.
  ASSERT_EQ(poster("/api/reglages", R"({"points":{"libelle":"étoiles"}})").statut, 200);
  ReponseHTTP r = poster("/api/sauvegarde");
  ASSERT_EQ(r.statut, 200) << r.corps;
  Json rapport = Json::parse(r.corps);
  const std::string nom = rapport["nom"];
  EXPECT_TRUE(nom.starts_with("KYV ") && nom.ends_with(".zip")) << nom;
  EXPECT_EQ(rapport["dossiers"], Json::array({dossier}));

  auto archive = lireArchive(dossier + "/" + nom);
  ASSERT_FALSE(archive.empty());
  // This comes before the lookups with [] below, because those insert a missing name and would
  // change the size being compared.
  EXPECT_EQ(rapport["fichiers"], archive.size());
  EXPECT_NE(archive["reglages.json"].find("étoiles"), std::string::npos);
  EXPECT_EQ(archive.count("reglages.json.bak"), 1u);
  EXPECT_EQ(archive["medias/sons/a.mp3"], "son");
  for (const char* hors : {"cache/images/x.png", "kyv.log", "kyv.log.1", "jeton-local.txt"})
    EXPECT_EQ(archive.count(hors), 0u) << hors;
  // Both files exist on the server's side, so their absence from the archive means they were left
  // out, not that they were never written.
  EXPECT_TRUE(serveur.fichier("kyv.log"));
  EXPECT_TRUE(serveur.fichier("jeton-local.txt"));

  Json etat = Json::parse(requeteHTTP(port(), "GET", "/api/sauvegarde", page()).corps);
  // The state must give back the whole report of the POST, not just its name.
  EXPECT_EQ(etat["derniere"], rapport);
  EXPECT_EQ(etat["dossiers"], Json::array({dossier}));
}

// Une destination sous un fichier : elle ne peut pas se créer.
class E2ESauvegardeImpossible : public E2ESauvegarde {
 protected:
  E2ESauvegardeImpossible() : E2ESauvegarde("fichier/sous") {}
  void SetUp() override {
    // A regular file takes the place of the parent folder, so "fichier/sous" cannot be created. A
    // failed assertion here makes the framework skip the test body.
    ASSERT_FALSE(ecrireFichier(destinations / "fichier", "pas un dossier"));
    E2ESauvegarde::SetUp();
  }
};

TEST_F(E2ESauvegardeImpossible, AucunDossierDisponible) {
  ReponseHTTP r = poster("/api/sauvegarde");
  EXPECT_EQ(r.statut, 500);
  EXPECT_EQ(Json::parse(r.corps)["erreur"], "aucun dossier de sauvegarde disponible");
  Json etat = Json::parse(requeteHTTP(port(), "GET", "/api/sauvegarde", page()).corps);
  // A failed backup leaves no trace as the last one, neither in the state nor on disk.
  EXPECT_TRUE(etat["derniere"].is_null());
  EXPECT_FALSE(serveur.fichier("derniere-sauvegarde.json"));
  // No half-written archive may stay directly under the cache folder; the iterator does not go
  // down into subfolders.
  for (const auto& e : fs::directory_iterator(serveur.donnees() + "/cache"))
    EXPECT_FALSE(e.path().string().ends_with(".partiel")) << e.path();
}

}  // namespace
}  // namespace kyv::test
