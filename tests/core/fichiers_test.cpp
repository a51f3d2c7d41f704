/*
 * Checks reading, writing, JSON storage and copying against real files in a temporary directory.
 * Tests plant a state on disk with raw streams or earlier writes, call the function under test,
 * then look at the main path and its .tmp, .bak and .illisible neighbours. A write is expected to
 * replace the main file and leave the previous content in .bak, which a JSON read falls back on
 * when the main file is missing or unusable. An error result that converts to false means success,
 * and its absent flag separates a missing file from other failures.
 */
#include "core/fichiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "aides/dossier_temporaire.h"
#include "core/journal.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// Bypasses ecrireFichier so that planting a state creates no .tmp or .bak on the side. The unnamed
// stream closes at the end of the statement, so the bytes are flushed before the caller reads
// them.
void poser(const std::string& chemin, const std::string& octets) {
  std::ofstream(chemin, std::ios::binary) << octets;
}

std::string contenu(const std::string& chemin) {
  auto octets = lireFichier(chemin);
  return octets ? *octets : "<absent>";
}

class FichiersTest : public ::testing::Test {
 protected:
  test::DossierTemporaire dossier;
  std::string fichier = dossier / "reglages.json";
};

TEST_F(FichiersTest, EcrireCreeLesDossiersEtNeLaissePasDeTmp) {
  std::string profond = dossier / "a/b/c.txt";
  ASSERT_FALSE(ecrireFichier(profond, "x"));
  EXPECT_EQ(contenu(profond), "x");
  EXPECT_FALSE(fs::exists(profond + ".tmp"));
  EXPECT_FALSE(fs::exists(profond + ".bak"));
}

TEST_F(FichiersTest, LaVersionPrecedenteResteEnBak) {
  ASSERT_FALSE(ecrireJSON(fichier, Json{{"v", 1}}));
  ASSERT_FALSE(ecrireJSON(fichier, Json{{"v", 2}}));
  // One older generation is kept: after the third write the main file holds 3, .bak holds 2, and 1
  // is gone.
  ASSERT_FALSE(ecrireJSON(fichier, Json{{"v", 3}}));
  Json lu;
  ASSERT_FALSE(lireJSON(fichier, lu));
  EXPECT_EQ(lu["v"], 3);
  EXPECT_EQ(Json::parse(contenu(fichier + ".bak"))["v"], 2);
}

TEST_F(FichiersTest, UnTmpRestantEstEcraseEtJamaisLu) {
  poser(fichier + ".tmp", "reste d'une écriture ratée");
  ASSERT_FALSE(ecrireFichier(fichier, "{}"));
  EXPECT_EQ(contenu(fichier), "{}");
  EXPECT_FALSE(fs::exists(fichier + ".tmp"));
}

TEST_F(FichiersTest, EchecDuTmpLaisseLeFichierEtSonBak) {
  ASSERT_FALSE(ecrireFichier(fichier, "un"));
  // Leaves "deux" in the main file and "un" in .bak. If the third write rotated .bak before
  // opening its .tmp, .bak would hold "deux" instead.
  ASSERT_FALSE(ecrireFichier(fichier, "deux"));
  fs::create_directory(fichier + ".tmp");  // le .tmp ne peut pas être ouvert
  auto echec = ecrireFichier(fichier, "trois");
  ASSERT_TRUE(echec);
  EXPECT_FALSE(echec->absent);
  EXPECT_EQ(contenu(fichier), "deux");
  EXPECT_EQ(contenu(fichier + ".bak"), "un");
}

TEST_F(FichiersTest, EchecDEncodageNEcritRien) {
  ASSERT_FALSE(ecrireFichier(fichier, "{}"));
  // A discarded value is not valid JSON, so the write must fail before the disk is touched; a .bak
  // here would mean the rotation had begun.
  auto echec = ecrireJSON(fichier, Json(Json::value_t::discarded));
  ASSERT_TRUE(echec);
  EXPECT_EQ(contenu(fichier), "{}");
  EXPECT_FALSE(fs::exists(fichier + ".bak"));
}

TEST_F(FichiersTest, JSONIndenteDUnBlancAClesTriees) {
  ASSERT_FALSE(ecrireJSON(fichier, Json::parse(R"({"b":1,"a":[true,"é"],"c":{}})")));
  EXPECT_EQ(contenu(fichier), "{\n \"a\": [\n  true,\n  \"é\"\n ],\n \"b\": 1,\n \"c\": {}\n}");
}

// Chaque cas pose le fichier principal et son .bak (nullptr : absent) puis lit.
TEST_F(FichiersTest, LectureSeReplieSurLeBak) {
  const std::string premier = R"({"v":1})", second = R"({"v":2})", casse = R"({"v":)";
  // Well-formed JSON nested one level past the limit, so it is the depth check that has to reject
  // it.
  const std::string profond =
      std::string(profondeurFichierMax + 1, '[') + std::string(profondeurFichierMax + 1, ']');
  struct Cas {
    const char* nom;
    const std::string* principal;
    const std::string* bak;
    int attendu;  // 0 : erreur attendue
    // True when neither file exists; a corrupt .bak on its own still counts as a failure other
    // than absence.
    bool absent;
  };
  const Cas cas[] = {
      {"principal sain", &second, &premier, 2, false},
      {"principal supprimé", nullptr, &premier, 1, false},
      {"principal corrompu", &casse, &premier, 1, false},
      {"tous deux absents", nullptr, nullptr, 0, true},
      {"corrompu sans bak", &casse, nullptr, 0, false},
      {"bak corrompu seul", nullptr, &casse, 0, false},
      {"tous deux corrompus", &casse, &casse, 0, false},
      {"principal trop profond", &profond, &premier, 1, false},
      {"trop profond sans bak", &profond, nullptr, 0, false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    fs::remove(fichier);
    fs::remove(fichier + ".bak");
    if (c.principal) poser(fichier, *c.principal);
    if (c.bak) poser(fichier + ".bak", *c.bak);
    // This key differs from the stored one, so a merge with old content, or a change made before a
    // failure, would show in the comparisons.
    Json destination = {{"avant", true}};
    auto echec = lireJSON(fichier, destination);
    if (c.attendu) {
      EXPECT_FALSE(echec);
      EXPECT_EQ(destination, Json({{"v", c.attendu}}));
    } else {
      ASSERT_TRUE(echec);
      EXPECT_EQ(echec->absent, c.absent);
      EXPECT_FALSE(echec->message.empty());
      EXPECT_EQ(destination, Json({{"avant", true}}));  // intacte après un échec
    }
  }
}

TEST_F(FichiersTest, FichierAbimeReluDuBakMisDeCote) {
  definirDossierJournal(dossier.chemin());
  ASSERT_FALSE(ecrireJSON(fichier, Json{{"v", 1}}));
  ASSERT_FALSE(ecrireJSON(fichier, Json{{"v", 2}}));
  poser(fichier, R"({"v":)");
  Json lu;
  ASSERT_FALSE(lireJSON(fichier, lu));
  EXPECT_EQ(lu, Json({{"v", 1}}));
  EXPECT_FALSE(fs::exists(fichier));
  EXPECT_EQ(contenu(fichier + ".illisible"), R"({"v":)");
  std::string log = contenu(dossier / "kyv.log");
  definirDossierJournal("");
  EXPECT_NE(log.find(fichier + " illisible, mis de côté en " + fichier + ".illisible"), std::string::npos)
      << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);

  // L'écriture suivante garde la bonne copie en .bak : une seconde panne la relit.
  ASSERT_FALSE(ecrireJSON(fichier, Json{{"v", 3}}));
  // The damaged file was moved aside, so this write had nothing to rotate. Had it stayed in place,
  // it would have replaced the good v=1 copy in .bak.
  EXPECT_EQ(Json::parse(contenu(fichier + ".bak")), Json({{"v", 1}}));
  poser(fichier, "");
  ASSERT_FALSE(lireJSON(fichier, lu));
  EXPECT_EQ(lu, Json({{"v", 1}}));

  // Sans bonne copie en .bak, le fichier abîmé reste où il est.
  fs::remove(fichier + ".bak");
  poser(fichier, "{");
  EXPECT_TRUE(lireJSON(fichier, lu));
  EXPECT_EQ(contenu(fichier), "{");
}

TEST_F(FichiersTest, EcrireDeuxFoisPuisSupprimerRelitLaPremiere) {
  ASSERT_FALSE(ecrireJSON(fichier, Json{{"v", 1}}));
  ASSERT_FALSE(ecrireJSON(fichier, Json{{"v", 2}}));
  fs::remove(fichier);
  Json lu;
  ASSERT_FALSE(lireJSON(fichier, lu));
  EXPECT_EQ(lu, Json({{"v", 1}}));
}

TEST_F(FichiersTest, CopierCopieTousLesOctetsEtTronqueLaCible) {
  std::string octets;
  // A period of 251 does not divide power-of-two buffer sizes: after 4096 bytes the pattern is at
  // 80, so a lost or repeated block of that size shifts what follows.
  for (int i = 0; i < 200'000; ++i)
    octets += static_cast<char>(i % 251);  // plusieurs tampons, octets nuls compris
  std::string source = dossier / "source.bin", cible = dossier / "cible.bin";
  poser(source, octets);
  // Longer than the source, so 100,000 trailing z would survive a copy that did not truncate.
  poser(cible, std::string(300'000, 'z'));
  ASSERT_FALSE(copierFichier(source, cible));
  EXPECT_EQ(contenu(cible), octets);

  poser(source, "");
  ASSERT_FALSE(copierFichier(source, cible));
  EXPECT_EQ(contenu(cible), "");
}

TEST_F(FichiersTest, CopierSignaleSesEchecs) {
  std::string cible = dossier / "cible.bin";
  poser(cible, "garde");
  auto sansSource = copierFichier(dossier / "absent.bin", cible);
  ASSERT_TRUE(sansSource);
  EXPECT_TRUE(sansSource->absent);
  EXPECT_EQ(contenu(cible), "garde");  // la cible n'est pas ouverte sans source

  poser(dossier / "source.bin", "x");
  // Unlike ecrireFichier, the copy does not create missing parent directories.
  auto sansDossier = copierFichier(dossier / "source.bin", dossier / "manque/cible.bin");
  ASSERT_TRUE(sansDossier);
}

TEST_F(FichiersTest, LireFichierDistingueAbsentEtDossier) {
  ErreurFichier e;
  EXPECT_FALSE(lireFichier(dossier / "absent", &e));
  EXPECT_TRUE(e.absent);
  e = {};
  EXPECT_FALSE(lireFichier(dossier.chemin(), &e));
  EXPECT_FALSE(e.absent);
  EXPECT_FALSE(e.message.empty());
}

}  // namespace
}  // namespace kyv
