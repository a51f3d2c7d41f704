/*
 * Checks the two ways of serving the web/ files, one embedded in the program and one read from a
 * folder, through the same lire and lister calls. A parameterised suite runs common rules on both
 * trees over the same content: readable pages, refused paths, sorted listings without subfolders.
 * Separate suites then cover what differs, namely byte equality and fingerprints for the embedded
 * tree, dates and ownership of the bytes for the folder. The last suite changes KYV_WEB, which
 * decides the tree arbreDuProcessus returns, and restores it after each test because the
 * environment is shared by the whole process.
 */
#include "server/arbre_web.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "aides/dossier_temporaire.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Le web/ des sources, que l'arbre embarqué doit reproduire octet pour octet.
const fs::path kWebSource = (fs::path(__FILE__).parent_path() / "../../web").lexically_normal();

void poser(const fs::path& chemin, const std::string& octets) {
  fs::create_directories(chemin.parent_path());
  // Binary mode keeps the bytes as given. The stream is a temporary, so it is flushed and closed
  // at the end of this statement and the file can be read at once.
  std::ofstream(chemin, std::ios::binary) << octets;
}

// Returns a marker rather than an empty string for a missing file, so that a comparison can tell
// it from a file with no content.
std::string lu(const ArbreWeb& arbre, std::string_view chemin) {
  auto f = arbre.lire(chemin);
  return f ? std::string(f->octets) : "<absent>";
}

// Les mêmes règles pour les deux arbres, sur le même contenu (web/).
struct Fabrique {
  const char* nom;
  // A function rather than a ready tree, so that each test builds its own and shares no state with
  // the others.
  std::function<std::unique_ptr<ArbreWeb>()> faire;
};

// GoogleTest finds this by its name and argument type, and then shows the tree's name in messages
// instead of the raw bytes of the structure.
void PrintTo(const Fabrique& f, std::ostream* os) {
  *os << f.nom;
}

class ArbreWebCommun : public ::testing::TestWithParam<Fabrique> {
 protected:
  std::unique_ptr<ArbreWeb> arbre = GetParam().faire();
};

INSTANTIATE_TEST_SUITE_P(Arbres, ArbreWebCommun,
                         ::testing::Values(Fabrique{"Embarque", [] { return arbreEmbarque(); }},
                                           Fabrique{"Dossier",
                                                    [] { return arbreDossier(kWebSource.string()); }}),
                         [](const auto& info) { return std::string(info.param.nom); });

TEST_P(ArbreWebCommun, LitLesPagesDeBase) {
  for (const char* page : {"index.html", "overlay/overlay.html", "overlay/ecran.html", "css/commun.css"}) {
    SCOPED_TRACE(page);
    auto f = arbre->lire(page);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->octets.empty());
  }
  EXPECT_THAT(lu(*arbre, "index.html"), ::testing::HasSubstr("<title>SOLK</title>"));
}

// The same strictness applies to both trees, so a path cannot work in one and fail in the other.
// The explicit length 15 keeps the zero byte and ".txt" after "index.html"; without it the string
// would be a valid name.
TEST_P(ArbreWebCommun, RefuseCeQuiSortDeLArbreOuNeNommePasUnFichier) {
  // Chaque chemin mène à un fichier existant si on le résout naïvement.
  const std::string refuses[] = {
      "",
      "/index.html",
      "./index.html",
      "overlay/../index.html",
      "../web/index.html",
      "overlay//overlay.html",
      "overlay/./overlay.html",
      "overlay\\overlay.html",
      std::string("index.html\0.txt", 15),
      "overlay/",
      "overlay",
      "absent.html",
  };
  for (const auto& chemin : refuses) {
    SCOPED_TRACE(chemin);
    EXPECT_FALSE(arbre->lire(chemin));
  }
}

TEST_P(ArbreWebCommun, ListeLesFichiersDUnDossierSansSousDossiers) {
  EXPECT_THAT(arbre->lister("overlay"), ::testing::IsSupersetOf({"ecran.html", "overlay.html"}));
  // A trailing slash is accepted when listing, whereas lire refuses it.
  EXPECT_EQ(arbre->lister("overlay/"), arbre->lister("overlay"));
  auto racine = arbre->lister("");
  EXPECT_THAT(racine, Contains("index.html"));
  EXPECT_THAT(racine, Not(Contains("overlay")));
  EXPECT_THAT(racine, Not(Contains("overlay/overlay.html")));
  EXPECT_TRUE(std::is_sorted(racine.begin(), racine.end()));
  EXPECT_THAT(arbre->lister("../web"), ::testing::IsEmpty());
  EXPECT_THAT(arbre->lister("absent"), ::testing::IsEmpty());
}

TEST(ArbreWebEmbarque, ReproduitChaqueFichierDeWeb) {
  auto arbre = arbreEmbarque();
  int compte = 0;
  for (const auto& e : fs::recursive_directory_iterator(kWebSource)) {
    if (!e.is_regular_file()) continue;
    // Names in the tree are relative to web/ and use forward slashes, which generic_string gives
    // on any platform.
    std::string nom = fs::relative(e.path(), kWebSource).generic_string();
    SCOPED_TRACE(nom);
    std::ifstream in(e.path(), std::ios::binary);
    std::string attendu((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(lu(*arbre, nom), attendu);
    ++compte;
  }
  // Without a minimum, an empty source folder would let the loop pass without comparing a single
  // file.
  EXPECT_GE(compte, 4);
}

TEST(ArbreWebEmbarque, EmpreinteCourteStableEtPropreAChaqueFichier) {
  auto arbre = arbreEmbarque();
  // The second read comes from a tree built separately, so the equality below covers two instances
  // and not one cached result.
  auto index = arbre->lire("index.html"), encore = arbreEmbarque()->lire("index.html");
  auto overlay = arbre->lire("overlay/overlay.html");
  ASSERT_TRUE(index && encore && overlay);
  EXPECT_THAT(index->etag, ::testing::MatchesRegex("[0-9a-f]{16}"));
  EXPECT_EQ(index->etag, encore->etag);
  EXPECT_NE(index->etag, overlay->etag);
  EXPECT_EQ(index->modifie, 0);
  EXPECT_FALSE(index->possede);
}

class ArbreWebDossier : public ::testing::Test {
 protected:
  void SetUp() override {
    // Placed just above the served folder, so that a path escaping with ".." would reach a real
    // file and the refusal cannot be mistaken for a missing one.
    poser(fs::path(tmp.chemin()) / "secret.txt", "hors de l'arbre");
    poser(racine / "a.txt", "A");
    poser(racine / "b.js", "B");
    poser(racine / "widgets/w1.js", "W1");
    poser(racine / "widgets/sous/w2.js", "W2");
  }
  test::DossierTemporaire tmp;
  fs::path racine = fs::path(tmp.chemin()) / "web";
  // Built with the fixture, before SetUp writes the files, so the tree has to look at the disk on
  // each call rather than when it is created. It also depends on racine, which depends on tmp,
  // hence the order of the three members.
  std::unique_ptr<ArbreWeb> arbre = arbreDossier(racine.string());
};

TEST_F(ArbreWebDossier, DateDeModificationDuFichier) {
  // 2023-11-14 22:13:20.250 UTC
  const auto date =
      std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(1'700'000'000'250));
  fs::last_write_time(racine / "a.txt", std::chrono::file_clock::from_sys(date));
  auto f = arbre->lire("a.txt");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->octets, "A");
  // The date is in milliseconds since 1970, and the 250 at the end checks that it is not rounded
  // to the second.
  EXPECT_EQ(f->modifie, 1'700'000'000'250);
  EXPECT_TRUE(f->etag.empty());
}

TEST_F(ArbreWebDossier, LesOctetsSurviventALArbre) {
  auto f = arbre->lire("widgets/w1.js");
  // The tree is destroyed before the bytes are read, so the result must keep them alive by itself.
  arbre.reset();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->octets, "W1");
}

TEST_F(ArbreWebDossier, NeSortPasDuDossier) {
  EXPECT_FALSE(arbre->lire("../secret.txt"));
  EXPECT_FALSE(arbre->lire("widgets/../../secret.txt"));
  EXPECT_FALSE(arbre->lire("widgets"));
}

TEST_F(ArbreWebDossier, ListeSeulementLesFichiers) {
  EXPECT_THAT(arbre->lister(""), ElementsAre("a.txt", "b.js"));
  EXPECT_THAT(arbre->lister("widgets"), ElementsAre("w1.js"));
  EXPECT_THAT(arbre->lister(".."), ::testing::IsEmpty());
}

// Remet KYV_WEB comme avant le test.
class ArbreWebProcessus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied because setenv may invalidate the pointer. The optional keeps an unset
    // variable apart from one set to an empty string, and TearDown restores each case differently.
    if (const char* v = getenv("KYV_WEB")) avant_ = v;
    poser(fs::path(tmp.chemin()) / "seul.txt", "du dossier");
  }
  void TearDown() override {
    if (avant_)
      setenv("KYV_WEB", avant_->c_str(), 1);
    else
      unsetenv("KYV_WEB");
  }
  test::DossierTemporaire tmp;

 private:
  std::optional<std::string> avant_;
};

TEST_F(ArbreWebProcessus, KyvWebRemplaceLArbreEmbarqueEnEntier) {
  setenv("KYV_WEB", tmp.chemin().c_str(), 1);
  auto arbre = arbreDuProcessus();
  EXPECT_EQ(lu(*arbre, "seul.txt"), "du dossier");
  // The folder has no index.html, and the embedded one must not fill the gap: the two trees are
  // not merged.
  EXPECT_FALSE(arbre->lire("index.html"));
}

TEST_F(ArbreWebProcessus, SansKyvWebOuVideLArbreEmbarque) {
  unsetenv("KYV_WEB");
  EXPECT_TRUE(arbreDuProcessus()->lire("index.html"));
  // An empty value counts as no value; it must not be taken for a folder path.
  setenv("KYV_WEB", "", 1);
  auto arbre = arbreDuProcessus();
  EXPECT_TRUE(arbre->lire("index.html"));
  EXPECT_FALSE(arbre->lire("seul.txt"));
}

}  // namespace
}  // namespace kyv
