// Sauvegardes du dossier de données : contenu de l'archive relu avec minizip,
// destinations, et veille automatique sur l'horloge virtuelle.
#include "app/sauvegardes.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "core/accesseurs.h"
#include "core/erreur.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "platform/environnement.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// What lireArchive keeps of an entry: its decompressed bytes and the UTF-8 flag of its name.
// Compression method and checksum are checked during the read and not kept.
struct Entree {
  std::string contenu;
  bool utf8 = false;
};

// Les entrées d'une archive par nom ; vide quand elle ne se lit pas.
std::map<std::string, Entree> lireArchive(const std::string& chemin) {
  std::map<std::string, Entree> r;
  unzFile z = unzOpen64(chemin.c_str());
  if (!z) return r;
  // The walk stops at the end of the list as well as on an error, so a damaged archive yields the
  // entries read so far and the caller's comparison of names shows the gap.
  for (int e = unzGoToFirstFile(z); e == UNZ_OK; e = unzGoToNextFile(z)) {
    unz_file_info64 info{};
    char nom[1024];
    if (unzGetCurrentFileInfo64(z, &info, nom, sizeof nom, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    Entree entree;
    // Bit 11 of a ZIP entry's general flags declares its name as UTF-8. Without it an unzipper may
    // read an accented name such as "Été 1.mp3" in a legacy code page.
    entree.utf8 = (info.flag & (1u << 11)) != 0;
    EXPECT_EQ(info.compression_method, Z_DEFLATED) << nom;
    if (unzOpenCurrentFile(z) != UNZ_OK) break;
    char tampon[4096];
    // A positive n is a byte count, zero the end of the entry, a negative value an error; both of
    // the latter end the loop. Appending with n keeps zero bytes inside the content.
    for (int n; (n = unzReadCurrentFile(z, tampon, sizeof tampon)) > 0;) entree.contenu.append(tampon, n);
    // UNZ_CRCERROR ici : une entrée abîmée.
    EXPECT_EQ(unzCloseCurrentFile(z), UNZ_OK) << nom;
    r[nom] = std::move(entree);
  }
  unzClose(z);
  return r;
}

// Direct children of a folder, subfolders included, without descending into them. The error_code
// overloads turn a folder that does not exist into an empty set instead of an exception.
std::set<std::string> noms(const std::string& dossier) {
  std::set<std::string> r;
  std::error_code ec;
  for (fs::directory_iterator it(dossier, ec), fin; !ec && it != fin; it.increment(ec))
    r.insert(it->path().filename().string());
  return r;
}

// Local time to the clock's unit, with the month counted from 1: March 2025 becomes tm_year 125
// and tm_mon 2. A negative tm_isdst leaves it to the conversion to decide whether summer time
// applies.
int64_t heure(int annee, int mois, int jour, int h, int min, int s = 0) {
  std::tm t{};
  t.tm_year = annee - 1900;
  t.tm_mon = mois - 1;
  t.tm_mday = jour;
  t.tm_hour = h;
  t.tm_min = min;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return depuisHeureLocale(t);
}

// Members are built in declaration order: manual clock, temporary folders, environment variables,
// then Sauvegardes, which needs them all. Destruction runs the other way, so the clock goes last.
// Moving a member can break this chain.
class SauvegardesTest : public ::testing::Test {
 protected:
  SauvegardesTest() {
    creerDossiers(donnees);
    definirDossierJournal(donnees);
  }
  // The destructor body runs before the members are destroyed, so the log stops pointing into
  // racine while that folder still has its owner.
  ~SauvegardesTest() override { definirDossierJournal(""); }

  // Binary mode keeps the byte count equal to contenu.size() on every platform, which the "octets"
  // check relies on. The ASSERT leaves this helper, not the calling test.
  void poser(const std::string& relatif, const std::string& contenu) {
    ASSERT_TRUE(creerDossiers(fs::path(donnees + "/" + relatif).parent_path().string()));
    std::ofstream(donnees + "/" + relatif, std::ios::binary) << contenu;
  }
  std::string journalLu() const { return lireFichier(donnees + "/kyv.log").value_or(""); }

  // Posée avant la veille, dont la première échéance court dès sa construction.
  struct HorlogePosee {
    // Thirty seconds into the minute: the name carries 21h05, and a test can advance 20 s to
    // 21:05:50 without changing it.
    std::shared_ptr<HorlogeManuelle> h = std::make_shared<HorlogeManuelle>(heure(2025, 3, 14, 21, 5, 30));
    HorlogePosee() { definirHorloge(h); }
    ~HorlogePosee() { definirHorloge(nullptr); }
  } posee;
  // A second owner of the same clock, through which the tests move time forward.
  std::shared_ptr<HorlogeManuelle> horloge = posee.h;
  test::DossierTemporaire racine;
  test::DossierTemporaire destination;
  test::VariablePosee essai{"KYV_DOSSIER", racine.chemin()};
  test::VariablePosee vers{"KYV_SAUVEGARDES", destination.chemin()};
  std::string donnees = racine / "donnees";
  int ecritures = 0;
  bool enDirect = false;
  // The first callback counts finished backups in ecritures. The second reads enDirect when it is
  // called, so a test can start or end a live between two passes.
  Sauvegardes sauvegardes{racine.chemin(), [this] { ++ecritures; }, [this] { return enDirect; }};
};

TEST_F(SauvegardesTest, ArchiveDuDossierSansCeQuiNePartPas) {
  poser("reglages.json", R"({"a":1})");
  poser("reglages.json.bak", R"({"a":0})");
  poser("medias/sons/Été 1.mp3", "son");
  poser("lives/l1/cache/garde.json", "[]");  // seul le cache du dossier de données est exclu
  poser("cache/images/x.png", "cache");
  poser("cache/y", "cache");
  poser("kyv.log", "journal");
  poser("kyv.log.1", "journal");
  // Upper case on purpose: the exclusion of logs must not depend on the case of the extension.
  poser("Journal.LOG", "journal");
  poser("jeton-local.txt", "jeton");
  poser("jeton-local.txt.bak", "jeton");
  poser("reglages.json.tmp", "en cours");
  poser("medias/x.partiel", "en cours");
  test::DossierTemporaire dehors;
  ASSERT_FALSE(ecrireFichier(dehors / "secret.txt", "dehors"));
  // Neither the linked file nor the linked folder may show up among the entries: following them
  // would pull content from outside the data folder into the archive.
  fs::create_symlink(dehors / "secret.txt", donnees + "/lien.txt");
  fs::create_directory_symlink(dehors.chemin(), donnees + "/lien-dossier");

  Json resume = sauvegardes.sauvegarder();

  const std::string nom = "KYV 2025-03-14 21h05.zip";
  EXPECT_EQ(resume["nom"], nom);
  EXPECT_EQ(resume["fichiers"], 4);
  // Sizes before compression: {"a":1} and {"a":0} are 7 bytes each, "son" is 3 and "[]" is 2, so
  // 19.
  EXPECT_EQ(resume["octets"], 7 + 7 + 3 + 2);
  EXPECT_EQ(resume["dossiers"], Json::array({destination.chemin()}));
  EXPECT_EQ(resume["quand"], horloge->maintenant());
  EXPECT_EQ(ecritures, 1);
  auto entrees = lireArchive(destination / nom);
  std::set<std::string> vus;
  for (const auto& [n, e] : entrees) {
    vus.insert(n);
    EXPECT_TRUE(e.utf8) << n;
  }
  EXPECT_EQ(vus, (std::set<std::string>{"reglages.json", "reglages.json.bak", "medias/sons/Été 1.mp3",
                                        "lives/l1/cache/garde.json"}));
  EXPECT_EQ(entrees["medias/sons/Été 1.mp3"].contenu, "son");
  EXPECT_EQ(entrees["reglages.json.bak"].contenu, R"({"a":0})");
  // Le résumé, relu tel quel ; l'archive temporaire n'est plus là.
  EXPECT_EQ(sauvegardes.derniere(), resume);
  // These two are what the test itself put there. A working archive left behind in the cache would
  // appear as a third name.
  EXPECT_EQ(noms(donnees + "/cache"), (std::set<std::string>{"images", "y"}));
  EXPECT_EQ(noms(destination.chemin()), std::set<std::string>{nom});
  EXPECT_NE(journalLu().find("sauvegarde faite : " + nom + " (4 fichiers)"), std::string::npos);
}

TEST_F(SauvegardesTest, QuinzeArchivesGardeesEtLeResteIntact) {
  poser("reglages.json", "{}");
  // Fifteen archives already fill the quota, so the new one makes sixteen and the one of 1 March
  // has to go.
  for (int jour = 1; jour <= 15; ++jour) {
    char n[64];
    std::snprintf(n, sizeof n, "KYV 2025-03-%02d 10h00.zip", jour);
    ASSERT_FALSE(ecrireFichier(destination / n, "ancienne"));
  }
  // Neither file is an archive, although the second starts with "KYV ". They must not be deleted,
  // nor counted towards the fifteen.
  ASSERT_FALSE(ecrireFichier(destination / "notes.txt", "à moi"));
  ASSERT_FALSE(ecrireFichier(destination / "KYV notes.txt", "à moi"));

  sauvegardes.sauvegarder();

  std::set<std::string> attendus{"notes.txt", "KYV notes.txt", "KYV 2025-03-14 21h05.zip"};
  // Days 2 to 15 give 14 names; with the new archive that is 15.
  for (int jour = 2; jour <= 15; ++jour) {
    char n[64];
    std::snprintf(n, sizeof n, "KYV 2025-03-%02d 10h00.zip", jour);
    attendus.insert(n);
  }
  EXPECT_EQ(noms(destination.chemin()), attendus);
}

TEST_F(SauvegardesTest, DeuxSauvegardesDansLaMemeMinute) {
  poser("a.json", "1");
  sauvegardes.sauvegarder();
  poser("b.json", "2");
  // 21:05:30 becomes 21:05:50, hence the same file name: the second backup replaces the first
  // instead of standing beside it.
  horloge->avancer(20'000);
  Json second = sauvegardes.sauvegarder();

  // a.json, b.json et le résumé de la première.
  EXPECT_EQ(second["fichiers"], 3);
  EXPECT_EQ(noms(destination.chemin()), std::set<std::string>{"KYV 2025-03-14 21h05.zip"});
  EXPECT_EQ(lireArchive(destination / "KYV 2025-03-14 21h05.zip").count("b.json"), 1u);
}

TEST_F(SauvegardesTest, AucuneDestinationPossible) {
  poser("a.json", "1");
  // A regular file stands where a parent folder is needed, so the destination cannot be created,
  // whatever the rights of the user running the test.
  ASSERT_FALSE(ecrireFichier(destination / "fichier", "pas un dossier"));
  test::VariablePosee impossible("KYV_SAUVEGARDES", destination / "fichier/sauvegardes");
  try {
    sauvegardes.sauvegarder();
    // Without this line the test would pass when nothing is thrown, since the checks sit in the
    // catch block.
    ADD_FAILURE() << "la sauvegarde aurait dû échouer";
  } catch (const Erreur& e) {
    EXPECT_EQ(e.statut(), 500);
    EXPECT_STREQ(e.what(), "aucun dossier de sauvegarde disponible");
  }
  // A failure leaves no summary in memory or on disk. Otherwise the automatic watch would take the
  // failed attempt for a recent backup and wait.
  EXPECT_FALSE(sauvegardes.derniere());
  EXPECT_FALSE(fichierExiste(donnees + "/derniere-sauvegarde.json"));
  EXPECT_TRUE(noms(donnees + "/cache").empty());
}

TEST_F(SauvegardesTest, UneCopieCoupeeNeLaissePasDArchive) {
  poser("a.json", "1");
  Json bonne = sauvegardes.sauvegarder();
  const std::string nom = "KYV 2025-03-14 21h05.zip";
  std::string avant = lireFichier(destination / nom).value();

  // Un écrivain qui tombe à mi-copie (disque plein, clé retirée).
  sauvegardes.definirCopie([](const std::string& source, const std::string& cible) -> Echec {
    // Half of the bytes reach cible before the error is returned. An Echec that holds a value
    // means failure, as with ecrireFichier, and the caller has to clean up what was written.
    std::string octets = lireFichier(source).value();
    std::ofstream(cible, std::ios::binary) << octets.substr(0, octets.size() / 2);
    return ErreurFichier{"écriture de " + cible + " : plus de place", false};
  });
  poser("b.json", "2");
  EXPECT_THROW(sauvegardes.sauvegarder(), Erreur);

  // La bonne archive de la même minute est intacte, et rien de coupé ne traîne.
  EXPECT_EQ(noms(destination.chemin()), std::set<std::string>{nom});
  // Byte equality, not mere presence: the archive of the same name must not be overwritten until
  // the new copy is complete.
  EXPECT_EQ(lireFichier(destination / nom), avant);
  EXPECT_EQ(sauvegardes.derniere(), bonne);

  // Sans aucune archive avant : aucune « KYV ….zip » du tout.
  fs::remove(destination / nom);
  EXPECT_THROW(sauvegardes.sauvegarder(), Erreur);
  EXPECT_TRUE(noms(destination.chemin()).empty());
}

TEST_F(SauvegardesTest, Destinations) {
  EXPECT_EQ(sauvegardes.dossiers(), std::vector<std::string>{destination.chemin()});
  // The variable is removed after sauvegardes was built, and the answer changes: destinations are
  // worked out at the call, not stored by the constructor.
  test::VariablePosee sans("KYV_SAUVEGARDES", std::nullopt);
  EXPECT_EQ(sauvegardes.dossiers(), std::vector<std::string>{racine / "sauvegardes"});
}

TEST_F(SauvegardesTest, VeilleEteinteDansUneInstanceDeTestSansDestination) {
  test::VariablePosee sans("KYV_SAUVEGARDES", std::nullopt);
  EXPECT_FALSE(sauvegardes.veilleActive());
  // The pass does take place, hence the true below, but it decides to write nothing and does not
  // even create the default folder.
  horloge->avancer(Sauvegardes::premierDelaiMs);
  ASSERT_TRUE(sauvegardes.veille().passerSiEchue());
  EXPECT_EQ(ecritures, 0);
  EXPECT_FALSE(fs::exists(racine / "sauvegardes"));
  // Une installation normale sauvegarde, elle.
  test::VariablePosee normale("KYV_DOSSIER", std::nullopt);
  EXPECT_TRUE(sauvegardes.veilleActive());
  // Runs a pass directly, without looking at its due time, as the clock has not moved since the
  // previous one.
  sauvegardes.veille().executerPasse();
  EXPECT_EQ(noms(racine / "sauvegardes").size(), 1u);
}

TEST_F(SauvegardesTest, VeilleUneFoisParJourHorsLive) {
  // La dernière sauvegarde aura exactement 23 h à la première passe, 120 s après le démarrage.
  const int64_t debut = horloge->maintenant();
  // With quand = start + first delay - interval, the age at the first pass is exactly
  // intervalleMs. No backup is expected then, which fixes the comparison as strict: the age must
  // exceed the interval.
  ASSERT_FALSE(ecrireJSON(donnees + "/derniere-sauvegarde.json",
                          Json{{"quand", debut + Sauvegardes::premierDelaiMs - Sauvegardes::intervalleMs}}));
  horloge->avancer(Sauvegardes::premierDelaiMs - 1);
  EXPECT_FALSE(sauvegardes.veille().passerSiEchue());
  horloge->avancer(1);
  ASSERT_TRUE(sauvegardes.veille().passerSiEchue());
  EXPECT_EQ(ecritures, 0);

  // Une heure plus tard, plus de 23 h : mais un live tourne, on attend.
  enDirect = true;
  horloge->avancer(Sauvegardes::periodeMs);
  ASSERT_TRUE(sauvegardes.veille().passerSiEchue());
  EXPECT_EQ(ecritures, 0);

  // Le live fini, l'heure suivante sauvegarde.
  enDirect = false;
  horloge->avancer(Sauvegardes::periodeMs);
  ASSERT_TRUE(sauvegardes.veille().passerSiEchue());
  EXPECT_EQ(ecritures, 1);
  EXPECT_EQ(entier(*sauvegardes.derniere(), "quand"), horloge->maintenant());

  // Puis plus rien avant 23 h.
  horloge->avancer(Sauvegardes::periodeMs);
  // True says that the pass ran, not that it saved. The summary is one period old here, so the
  // counter stays at 1.
  ASSERT_TRUE(sauvegardes.veille().passerSiEchue());
  EXPECT_EQ(ecritures, 1);
}

TEST_F(SauvegardesTest, VeilleSansResumeSauvegardeTout) {
  // No summary counts as overdue: the first pass saves without waiting for a full interval.
  horloge->avancer(Sauvegardes::premierDelaiMs);
  ASSERT_TRUE(sauvegardes.veille().passerSiEchue());
  EXPECT_EQ(ecritures, 1);
}

TEST(NomsDeSauvegarde, HorsSauvegardeEtNomArchive) {
  // The whole file name decides, in any folder, with or without .bak. A longer name that merely
  // ends the same way, like mon-jeton-local.txt, is kept.
  for (const auto& [chemin, hors] : std::vector<std::pair<std::string, bool>>{{"jeton-local.txt", true},
                                                                              {"a/jeton-local.txt.bak", true},
                                                                              {"jeton-local.txt.tmp", false},
                                                                              {"mon-jeton-local.txt", false}})
    EXPECT_EQ(horsSauvegarde(chemin), hors) << chemin;
  EXPECT_EQ(nomArchive(heure(2025, 1, 2, 3, 4)), "KYV 2025-01-02 03h04.zip");
  // Seconds are cut, not rounded: 23:59:59 stays 23h59 and does not slip into the next day.
  EXPECT_EQ(nomArchive(heure(2025, 12, 31, 23, 59, 59)), "KYV 2025-12-31 23h59.zip");
}

}  // namespace
}  // namespace kyv
