// Secrets : un fichier protégé par secret, jamais lu depuis son .bak.
#include "platform/secrets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "app/systeme.h"
#include "core/fichiers.h"
#include "fakes/plateforme.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// Tests the storage of secrets as one protected file per name in the data directory, with a fake
// protection in place of real encryption. A write passes the text through the protection and
// leaves a .dat file, with a .bak once there was earlier content; a read does the reverse and
// gives an empty string when nothing usable is found. The tests therefore look at both the
// returned values and the files on disk. The API key is trimmed while named secrets are kept as
// given, and the last test goes through the Systeme and its coffre instead of passing protection
// and directory separately.
class SecretsTest : public ::testing::Test {
 protected:
  bool existe(const std::string& nom) const { return fs::exists(dossier / nom); }

  test::DossierTemporaire dossier;
  test::FausseProtection protection;
};

TEST_F(SecretsTest, CleApiRogneeAuStockageEtALaLecture) {
  // Trimming covers the no-break space U+00A0 as well as ASCII blanks, but touches just the ends:
  // "a b" keeps its inner space.
  const std::vector<std::pair<std::string, std::string>> cas = {
      {"abc", "abc"}, {"  euler_123 \n", "euler_123"}, {"\u00a0cle\t", "cle"}, {"a b", "a b"}};
  for (const auto& [ecrite, lue] : cas) {
    SCOPED_TRACE(ecrite);
    // ecrireCleApi returns an optional error, so a false result means success.
    ASSERT_FALSE(ecrireCleApi(protection, dossier.chemin(), ecrite));
    EXPECT_EQ(lireCleApi(protection, dossier.chemin()), lue);
    // Le fichier tient les octets protégés de la clé rognée, rien d'autre.
    EXPECT_EQ(protection.deproteger(*lireFichier(dossier / "cle-api.dat")), lue);
  }
}

TEST_F(SecretsTest, UneCleVideOuBlancheSupprimeLeFichierEtSonBak) {
  for (const std::string vide : {"", "  \t\n"}) {
    SCOPED_TRACE("« " + vide + " »");
    ASSERT_FALSE(ecrireCleApi(protection, dossier.chemin(), "premiere"));
    // The second write is what produces the .bak, and the assertion after it ensures that the
    // later absence check proves a deletion.
    ASSERT_FALSE(ecrireCleApi(protection, dossier.chemin(), "seconde"));
    ASSERT_TRUE(existe("cle-api.dat.bak"));
    EXPECT_FALSE(ecrireCleApi(protection, dossier.chemin(), vide));
    EXPECT_FALSE(existe("cle-api.dat"));
    EXPECT_FALSE(existe("cle-api.dat.bak"));
    EXPECT_EQ(lireCleApi(protection, dossier.chemin()), "");
  }
  // Rien à supprimer : pas une erreur.
  EXPECT_FALSE(ecrireCleApi(protection, dossier.chemin(), ""));
}

TEST_F(SecretsTest, EcrireCleApiRendLesEchecs) {
  ASSERT_FALSE(ecrireCleApi(protection, dossier.chemin(), "ancienne"));
  // The failure must strike before the stored file is touched, so that the old key can still be
  // read once the protection works again.
  protection.echoue = true;
  auto e = ecrireCleApi(protection, dossier.chemin(), "neuve");
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, "protection refusée");
  protection.echoue = false;
  EXPECT_EQ(lireCleApi(protection, dossier.chemin()), "ancienne");

  // Un fichier à la place du dossier de données : l'écriture échoue.
  std::string bloque = dossier / "pas-un-dossier";
  // A regular file takes the place of the directory, so no path below it can be created.
  ASSERT_FALSE(ecrireFichier(bloque, "x"));
  EXPECT_TRUE(ecrireCleApi(protection, bloque, "cle"));
}

TEST_F(SecretsTest, SecretsNommesNonRognes) {
  secretEcrire(protection, dossier.chemin(), "obs", " mot de passe ");
  secretEcrire(protection, dossier.chemin(), "compte-qvn", "{\"session\":1}");
  EXPECT_EQ(secretLire(protection, dossier.chemin(), "obs"), " mot de passe ");
  EXPECT_EQ(secretLire(protection, dossier.chemin(), "compte-qvn"), "{\"session\":1}");
  EXPECT_TRUE(existe("secret-obs.dat"));
  // Even with the fake, the stored bytes must not contain the text, which would show a write that
  // skipped the protection.
  EXPECT_EQ(lireFichier(dossier / "secret-obs.dat")->find("mot de passe"), std::string::npos);
  EXPECT_EQ(secretLire(protection, dossier.chemin(), "rcon"), "");
}

TEST_F(SecretsTest, UnMotDePasseRconVideSupprimeLeSecret) {
  secretEcrire(protection, dossier.chemin(), "rcon", "a");
  secretEcrire(protection, dossier.chemin(), "rcon", "b");
  ASSERT_TRUE(existe("secret-rcon.dat.bak"));
  // Writing an empty value is how a secret is deleted. The .bak must go too, or the previous
  // password would remain on disk.
  secretEcrire(protection, dossier.chemin(), "rcon", "");
  EXPECT_FALSE(existe("secret-rcon.dat"));
  EXPECT_FALSE(existe("secret-rcon.dat.bak"));
  EXPECT_EQ(secretLire(protection, dossier.chemin(), "rcon"), "");
}

TEST_F(SecretsTest, IllisibleSeLitCommeAucunSecret) {
  // Le fichier d'un autre utilisateur, un fichier abîmé, un .bak seul.
  test::FausseProtection autre("quelqu-un-d-autre");
  // Both files exist and are whole, but were protected under another identity; the read gives an
  // empty string, not an error.
  secretEcrire(autre, dossier.chemin(), "obs", "le sien");
  ASSERT_FALSE(ecrireCleApi(autre, dossier.chemin(), "la sienne"));
  EXPECT_EQ(secretLire(protection, dossier.chemin(), "obs"), "");
  EXPECT_EQ(lireCleApi(protection, dossier.chemin()), "");

  ASSERT_FALSE(ecrireFichier(dossier / "secret-abime.dat", "n'importe quoi"));
  EXPECT_EQ(secretLire(protection, dossier.chemin(), "abime"), "");

  secretEcrire(protection, dossier.chemin(), "seul-bak", "x");
  // After the rename just the backup holds the secret. Falling back to it could bring back a value
  // that had been replaced.
  fs::rename(dossier / "secret-seul-bak.dat", dossier / "secret-seul-bak.dat.bak");
  EXPECT_EQ(secretLire(protection, dossier.chemin(), "seul-bak"), "");
}

// An empty file is read, then an empty value is written, and the call counter stays at 0: both
// cases are settled before the protection is reached.
TEST_F(SecretsTest, LeVideNAppellePasLaProtection) {
  ASSERT_FALSE(ecrireFichier(dossier / "secret-vide.dat", ""));
  EXPECT_EQ(secretLire(protection, dossier.chemin(), "vide"), "");
  secretEcrire(protection, dossier.chemin(), "vide", "");
  EXPECT_EQ(protection.appels, 0);
}

TEST_F(SecretsTest, ParLeSysteme) {
  test::FaussePlateforme faux;
  Systeme sys(dossier.chemin(), faux.plateforme);
  ASSERT_FALSE(ecrireCleApi(sys.coffre, " k "));
  secretEcrire(sys.coffre, "obs", "o");
  EXPECT_EQ(lireCleApi(sys.coffre), "k");
  EXPECT_EQ(secretLire(sys.coffre, "obs"), "o");
  EXPECT_TRUE(fs::exists(sys.dossierDonnees() + "/cle-api.dat"));
  // A non-zero counter shows that the coffre uses the protection of the platform given to the
  // Systeme.
  EXPECT_GT(faux.protection.appels, 0);
}

}  // namespace
}  // namespace kyv
