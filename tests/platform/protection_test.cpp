// Protection des secrets : AES-256-GCM sous la clé de l'utilisateur.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "platform/environnement.h"
#include "platform/linux/linux.h"

namespace kyv::plateforme {
namespace {

// Checks that secrets survive a trip through proteger and deproteger, and that altered bytes or
// another key are refused. The fixture gives each test a temporary directory, a key path in it
// where no key exists yet, and a ProtectionLinux on that path. Protected bytes go back, intact or
// damaged, to the same object or to another one, and the key file on disk is what links instances
// built on one path. modeDe serves the permission checks: it keeps the nine permission bits and
// yields 0 when stat fails, so a missing file cannot pass for one with mode 0600.
unsigned modeDe(const std::string& chemin) {
  struct stat st {};
  return ::stat(chemin.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class ProtectionTest : public ::testing::Test {
 protected:
  test::DossierTemporaire dossier;
  // Members are built in declaration order: the path needs the directory, and the protection needs
  // the path.
  std::string cle = dossier / "config/kyv/cle-secrets";
  ProtectionLinux protection{cle};
};

TEST_F(ProtectionTest, AllerRetour) {
  std::string binaire;
  // Since 7 is odd, i * 7 cut down to a char runs through all 256 byte values, zero included,
  // every 256 steps.
  for (int i = 0; i < 100'000; ++i) binaire += static_cast<char>(i * 7);
  // The explicit length 3 keeps the embedded zero byte; built from the literal alone, the string
  // would stop at "a".
  const std::vector<std::string> cas = {"", "x", "clé-ÉULER 🔑", std::string("a\0b", 3), binaire};
  for (const auto& clair : cas) {
    SCOPED_TRACE(clair.size());
    std::string erreur;
    auto protege = protection.proteger(clair, &erreur);
    ASSERT_TRUE(protege) << erreur;
    // Nonce + chiffré + étiquette, et jamais le clair tel quel.
    EXPECT_EQ(protege->size(), 12 + clair.size() + 16);
    // A text as short as "x" could turn up by chance among the encrypted bytes, so the search is
    // limited to longer ones.
    if (clair.size() > 4) {
      EXPECT_EQ(protege->find(clair), std::string::npos);
    }
    EXPECT_EQ(protection.deproteger(*protege, &erreur), clair) << erreur;
    // Une autre instance relit la clé du fichier.
    EXPECT_EQ(ProtectionLinux(cle).deproteger(*protege), clair);
  }
}

TEST_F(ProtectionTest, LaCleEstCreeePriveeAuPremierUsage) {
  EXPECT_FALSE(std::filesystem::exists(cle));
  // Lire sans clé ne la crée pas : rien ne pourrait de toute façon se relire.
  EXPECT_FALSE(protection.deproteger(std::string(40, 'x')));
  EXPECT_FALSE(std::filesystem::exists(cle));

  ASSERT_TRUE(protection.proteger("secret"));
  EXPECT_EQ(std::filesystem::file_size(cle), 32u);
  EXPECT_EQ(modeDe(cle), 0600u);
  EXPECT_EQ(modeDe(dossier / "config/kyv"), 0700u);
  // A single entry means that creating the key left no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier / "config/kyv"),
                          std::filesystem::directory_iterator()),
            1);
}

// Equal texts under one key must still give different bytes, which requires a fresh nonce for each
// call.
TEST_F(ProtectionTest, DeuxProtectionsDuMemeTexteDifferent) {
  auto a = protection.proteger("même texte"), b = protection.proteger("même texte");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

TEST_F(ProtectionTest, DesOctetsTouchesOuCoupesNeSeRelisentPas) {
  auto protege = protection.proteger("mot de passe OBS");
  ASSERT_TRUE(protege);
  struct Cas {
    const char* nom;
    std::string octets;
  };
  // The layout gives the offsets: bytes 0 to 11 are the nonce, the encrypted text starts at 12,
  // and the last 16 bytes are the tag. A length of 27 is one short of the 28 bytes that even an
  // empty text takes.
  std::vector<Cas> cas = {{"nonce", *protege},
                          {"chiffré", *protege},
                          {"étiquette", *protege},
                          {"coupé", protege->substr(0, protege->size() - 1)},
                          {"trop court", protege->substr(0, 27)},
                          {"vide", ""}};
  cas[0].octets[0] ^= 1;
  cas[1].octets[12] ^= 1;
  cas[2].octets.back() ^= 1;
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    std::string erreur;
    EXPECT_FALSE(protection.deproteger(c.octets, &erreur));
    EXPECT_FALSE(erreur.empty());
  }
}

TEST_F(ProtectionTest, LaCleDUnAutreUtilisateurNeRelitRien) {
  auto protege = protection.proteger("cle-api");
  ASSERT_TRUE(protege);
  ProtectionLinux autre(dossier / "autre/cle-secrets");
  // The second instance must own a key first; otherwise the refusal below would come from a
  // missing key, not from a different one.
  ASSERT_TRUE(autre.proteger("sa clé à lui"));
  std::string erreur;
  EXPECT_FALSE(autre.deproteger(*protege, &erreur));
  EXPECT_FALSE(erreur.empty());
}

TEST_F(ProtectionTest, UnFichierDeCleInvalideEstRefuseSansEtreRemplace) {
  std::filesystem::create_directories(dossier / "config/kyv");
  // The temporary stream closes at the end of this statement, so the six bytes are on disk before
  // proteger reads them.
  std::ofstream(cle) << "courte";
  std::string erreur;
  EXPECT_FALSE(protection.proteger("x", &erreur));
  EXPECT_NE(erreur.find("clé des secrets invalide"), std::string::npos) << erreur;
  // Overwriting the bad file would make secrets protected under an earlier key unreadable for
  // good.
  EXPECT_EQ(lireFichier(cle), "courte");
}

TEST_F(ProtectionTest, DeuxCreationsSimultaneesPartagentLaMemeCle) {
  std::vector<std::optional<std::string>> proteges(8);
  std::vector<std::thread> fils;
  // The vector already has its eight slots and each thread writes just its own, so no lock is
  // needed; the joins come before the reads.
  for (size_t i = 0; i < proteges.size(); ++i)
    fils.emplace_back([&, i] { proteges[i] = ProtectionLinux(cle).proteger("commun"); });
  for (auto& f : fils) f.join();
  for (const auto& p : proteges) {
    ASSERT_TRUE(p);
    // If two threads had each kept a key of their own, the texts from the losing one would not
    // open here.
    EXPECT_EQ(protection.deproteger(*p), "commun");
  }
}

TEST(FichierCleSecrets, HorsDuDossierDeDonnees) {
  {
    test::VariablePosee config{"XDG_CONFIG_HOME", "/c"};
    EXPECT_EQ(fichierCleSecrets(), "/c/kyv/cle-secrets");
  }
  test::VariablePosee config{"XDG_CONFIG_HOME", std::nullopt};
  test::VariablePosee maison{"HOME", "/m"};
  EXPECT_EQ(fichierCleSecrets(), "/m/.config/kyv/cle-secrets");
}

}  // namespace
}  // namespace kyv::plateforme
