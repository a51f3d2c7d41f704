// TikTok LIVE Studio : passage en live lu dans ses journaux, relance de ses processus.
#include "tiktok/studio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "app/systeme.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "fakes/plateforme.h"

namespace kyv {
namespace {

// Covers two sides of TikTok LIVE Studio: noticing in its logs that a live starts, and closing
// then reopening its processes. The watcher finds the newest log on one pass, reads what was added
// on later passes, and calls back with a duration when a marker appears. The relaunch refuses
// during a live, otherwise closes the windows, waits for the processes to end and starts the
// executable again. Both follow a manual clock starting at this instant, with real files for the
// logs and fake processes for the relaunch.
constexpr int64_t depart = 1'750'000'000'000;

// Fixe l'heure de modification d'un fichier (ms Unix).
void dater(const std::string& chemin, int64_t ms) {
  // Two slots, access time and modification time, both set to the same instant.
  timespec t[2];
  t[0].tv_sec = t[1].tv_sec = ms / 1000;
  // The rest of the division, in nanoseconds: an instant ending in 996 500 ms gives 500 ms, so 500
  // 000 000 ns.
  t[0].tv_nsec = t[1].tv_nsec = (ms % 1000) * 1'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, chemin.c_str(), t, 0), 0) << chemin;
}

void ajouter(const std::string& chemin, const std::string& texte) {
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next pass. The file then carries the machine's time, not the manual clock's.
  std::ofstream(chemin, std::ios::app | std::ios::binary) << texte;
}

// The watcher gets the folder through a function and hands its wake-ups to a list; a wake-up is
// the duration in ms asked of the connection.
class GoLive : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    definirDossierJournal(dossier_.chemin());
    ASSERT_TRUE(creerDossiers(journaux_));
  }
  void TearDown() override {
    definirDossierJournal("");
    definirHorloge(nullptr);
  }
  std::string journal() const { return lireFichier(dossier_ / "kyv.log").value_or(""); }
  // Un journal de Studio, daté de `ageMs` avant l'heure de l'horloge.
  std::string poser(const std::string& nom, const std::string& texte, int64_t ageMs) {
    std::string c = journaux_ + "/" + nom;
    // The writer returns an error, so false means success.
    EXPECT_FALSE(ecrireFichierAtomique(c, texte));
    // Dated after writing, since the write itself sets the modification time.
    dater(c, horloge_->maintenant() - ageMs);
    return c;
  }
  void tic() {
    // Time moves before the pass, so two ticks are never at the same instant.
    horloge_->avancer(400);
    guetteur_.passe();
  }

  test::DossierTemporaire dossier_;
  std::string journaux_ = dossier_ / "TikTok LIVE Studio/logs";
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(depart);
  std::vector<int64_t> reveils_;
  GuetteurGoLive guetteur_{[this] { return journaux_; }, [this](int64_t ms) { reveils_.push_back(ms); }};
};

TEST(JournalStudio, LePlusRecentDesLSMain) {
  test::DossierTemporaire d;
  // A missing folder and an empty one both give "", not an error.
  EXPECT_EQ(dernierJournalStudio(d / "absent"), "");
  EXPECT_EQ(dernierJournalStudio(d.chemin()), "");
  for (const char* n : {"LS-main-1.log", "LS-main-2.log", "LS-main-3.log", "LS-other.log", "LS-main-9.txt"})
    ASSERT_FALSE(ecrireFichierAtomique(d / n, "x"));
  dater(d / "LS-main-1.log", depart);
  dater(d / "LS-main-2.log", depart + 5000);
  dater(d / "LS-main-3.log", depart + 5000);
  // Newer than the LS-main logs, yet ignored for its prefix; the next one is ignored for its
  // extension.
  dater(d / "LS-other.log", depart + 9000);
  dater(d / "LS-main-9.txt", depart + 9000);
  // À égalité, le premier par nom.
  EXPECT_EQ(dernierJournalStudio(d.chemin()), d / "LS-main-2.log");
  // The path is only assembled; the folder need not exist.
  EXPECT_EQ(dossierJournauxStudio("/r"), "/r/TikTok LIVE Studio/logs");
}

TEST(JournalStudio, LireMorceauAuPlusLesQuatreDerniersMio) {
  test::DossierTemporaire d;
  const std::string f = d / "gros.log";
  std::string octets(5 * 1024 * 1024, 'a');
  // Marks the start of each 4096-byte block with a changing letter. With 'a' everywhere, a slice
  // taken at the wrong place would compare equal. Here the last 4 MiB start at block 256, and 256
  // % 20 = 16 gives 'r'.
  for (size_t i = 0; i < octets.size(); i += 4096) octets[i] = static_cast<char>('b' + (i / 4096) % 20);
  ASSERT_FALSE(ecrireFichierAtomique(f, octets));
  const int64_t n = static_cast<int64_t>(octets.size());
  // The range asked for is 5 MiB: its end is kept and its first MiB dropped.
  EXPECT_EQ(lireMorceau(f, 0, n), octets.substr(octets.size() - 4 * 1024 * 1024));
  // The end is exclusive: from 10 to 20 makes ten bytes.
  EXPECT_EQ(lireMorceau(f, 10, 20), octets.substr(10, 10));
  // Une lecture courte rend ce qui a été lu ; un fichier absent, rien.
  EXPECT_EQ(lireMorceau(f, n - 3, n + 100), octets.substr(octets.size() - 3));
  EXPECT_EQ(lireMorceau(d / "absent", 0, 10), "");
}

TEST_F(GoLive, UnMarqueurDejaLaAuDemarrageNeCompteQueDansUnJournalFrais) {
  struct Cas {
    int64_t age;
    size_t taille;
    bool rapide;
  };
  // Age and size both count: the small log of 2 s wakes, the same age at 2 MiB does not, and
  // neither do small logs of 3.5 s or 60 s.
  for (const Cas& c : std::vector<Cas>{
           {60'000, 100, false}, {2'000, 100, true}, {2'000, 2 * 1024 * 1024, false}, {3'500, 100, false}}) {
    reveils_.clear();
    // A new watcher per case, because it remembers the log it follows; the fixture's own would no
    // longer be at its start.
    GuetteurGoLive g([this] { return journaux_; }, [this](int64_t ms) { reveils_.push_back(ms); });
    std::string texte = "x liveStatus goLive\n";
    // Pads with spaces up to the wanted size, never below the marker's own length.
    texte.resize(std::max(texte.size(), c.taille), ' ');
    poser("LS-main.log", texte, c.age);
    g.passe();  // le journal est trouvé : rien n'est lu à cette passe
    EXPECT_TRUE(reveils_.empty());
    horloge_->avancer(400);
    g.passe();
    EXPECT_EQ(reveils_.size(), c.rapide ? 1u : 0u) << c.age << " " << c.taille;
  }
}

TEST_F(GoLive, UnAjoutDuMarqueurReveilleUneFoisAvecUneLigne) {
  // Old enough for its present content to be skipped: what follows depends on the added text
  // alone.
  std::string f = poser("LS-main.log", "début\n", 60'000);
  tic();
  tic();
  EXPECT_TRUE(reveils_.empty());
  ajouter(f, "[info] liveStatus goLive\n");
  tic();
  // One wake-up of 300 000 ms, that is five minutes.
  EXPECT_EQ(reveils_, std::vector<int64_t>{300'000});
  // The reading position has moved on, so the same marker does not wake twice.
  tic();  // rien de neuf
  EXPECT_EQ(reveils_.size(), 1u);
  // A second form of the marker, recognised on its own.
  ajouter(f, "collectKeyEvent,go_live\n");
  tic();
  EXPECT_EQ(reveils_.size(), 2u);
  const std::string j = journal();
  const std::string ligne =
      "tiktok : TikTok LIVE Studio vient de passer en live : SOLK se branche tout de suite";
  size_t p = j.find(ligne);
  ASSERT_NE(p, std::string::npos) << j;
  // Searching again just after the first match proves that the second wake-up wrote its own line.
  EXPECT_NE(j.find(ligne, p + 1), std::string::npos);
}

TEST_F(GoLive, MarqueurCoupeEntreDeuxPassesEtJournalQuiRetrecit) {
  std::string f = poser("LS-main.log", std::string(50, '.'), 60'000);
  tic();
  // Neither half holds a whole marker, and a pass looks at its own piece: no wake-up.
  ajouter(f, "liveStatus go");
  tic();
  ajouter(f, "Live\n");
  tic();
  EXPECT_TRUE(reveils_.empty());
  // Remplacé par plus court : relu depuis son début.
  ASSERT_FALSE(ecrireFichierAtomique(f, "liveStatus goLive\n"));
  tic();
  EXPECT_EQ(reveils_.size(), 1u);
}

TEST_F(GoLive, UnNouveauJournalSeLitDepuisSonPremierOctet) {
  // Its marker dates from before the start and is too old to count.
  poser("LS-main-1.log", "ancien liveStatus goLive\n", 60'000);
  tic();
  tic();
  EXPECT_TRUE(reveils_.empty());
  // Dated 100 ms ago, so it becomes the newest. Appearing while the watcher runs, it is followed
  // from its start, unlike the first log.
  poser("LS-main-2.log", "liveStatus goLive\n", 100);
  tic();  // trouvé, suivi depuis 0
  EXPECT_TRUE(reveils_.empty());
  tic();
  EXPECT_EQ(reveils_.size(), 1u);
}

TEST_F(GoLive, LeSystemeMetLaConnexionEnModeRapide) {
  test::FaussePlateforme faux;
  // The system derives the log folder from this one, which leads to the same folder as the
  // fixture's; set before the system is built.
  faux.dossiers.itinerantes = dossier_.chemin();
  Systeme sys(dossier_.chemin(), faux.plateforme);
  std::string f = poser("LS-main.log", "", 60'000);
  // Finds the empty log; the marker must come after this pass to be read as an addition.
  sys.goLive.passe();
  // No line break at the end: the marker counts without a finished line.
  ajouter(f, "liveStatus goLive");
  sys.goLive.passe();
  EXPECT_TRUE(sys.connexion.modeRapide());
  // One millisecond past the 300 000 asked for by the wake-up, fast mode is over.
  horloge_->avancer(300'001);
  EXPECT_FALSE(sys.connexion.modeRapide());
}

// Relances de Studio par le faux processus, sous l'horloge manuelle.
class Relance : public ::testing::Test {
 protected:
  void SetUp() override { definirHorloge(horloge_); }
  void TearDown() override { definirHorloge(nullptr); }

  void ouvrir(uint32_t pid, int64_t debut, const std::string& exe, std::vector<uint64_t> fenetres) {
    // The relaunch reads this list from another thread.
    std::lock_guard<std::mutex> g(faux_.muListe);
    faux_.vivants.push_back({exeStudio, {pid, debut, exe}, std::move(fenetres)});
  }
  // La relance sur un fil, l'horloge avancée à chaque attente.
  std::pair<bool, std::string> relancer(bool force, const std::function<void()>& pendant = {}) {
    // On its own thread because relancer() sleeps on the manual clock, and someone else has to
    // move it.
    auto r = std::async(std::launch::async, [&] { return etat_.relancer(force); });
    while (r.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      // Advances only when someone is waiting: time moved before the wait begins would be lost to
      // it.
      if (horloge_->attentes() == 0) {
        std::this_thread::yield();
        continue;
      }
      // Called while the relaunch is asleep, so it sees the state in the middle of the work.
      if (pendant) pendant();
      horloge_->avancer(500);
    }
    return r.get();
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(depart);
  test::FauxProcessus faux_;
  // Atomic because the relaunch thread reads it too.
  std::atomic<bool> direct_{false};
  EtatStudio etat_{faux_, [this] { return direct_.load(); }};
};

TEST_F(Relance, EnDirectOuSansStudioRienNeBouge) {
  // Called directly, without the helper that moves the clock: a refusal must come back without
  // waiting, or the test would hang.
  EXPECT_EQ(etat_.relancer(false),
            (std::pair<bool, std::string>{false, "TikTok LIVE Studio n'est pas ouvert."}));
  ouvrir(10, 5, "/s/TikTok LIVE Studio.exe", {1});
  direct_ = true;
  // Force does not lift the refusal during a live.
  for (bool force : {false, true})
    EXPECT_EQ(etat_.relancer(force),
              (std::pair<bool, std::string>{false,
                                            "Tu es en direct : relance TikTok LIVE Studio après ton live."}));
  EXPECT_TRUE(faux_.fermetures.empty());
  EXPECT_TRUE(faux_.terminaisons.empty());
  EXPECT_TRUE(faux_.lancements.empty());
  // A refusal is not a failed attempt: the relaunch state stays empty.
  EXPECT_EQ(etat_.etat(), (Json{{"relance", ""}, {"direct", true}}));
}

TEST_F(Relance, DeuxProcessusFermesLePlusAncienRelanceDepuisSonDossier) {
  // Listed first but started later (900 against 100), so taking the first of the list would reopen
  // the wrong executable.
  ouvrir(20, 900, "/b/TikTok LIVE Studio.exe", {21, 22});
  ouvrir(10, 100, "/a/TikTok LIVE Studio.exe", {11});
  std::string vu;
  auto r = relancer(false, [&] { vu = etat_.etat()["relance"]; });
  EXPECT_EQ(r, (std::pair<bool, std::string>{true, ""}));
  EXPECT_EQ(vu, "en-cours");
  // The closing order is free; what counts is that the three windows of both processes are closed.
  std::sort(faux_.fermetures.begin(), faux_.fermetures.end());
  EXPECT_EQ(faux_.fermetures, (std::vector<uint64_t>{11, 21, 22}));
  ASSERT_EQ(faux_.lancements.size(), 1u);
  EXPECT_EQ(faux_.lancements[0].executable, "/a/TikTok LIVE Studio.exe");
  // The fake notes the starting folder as an argument: it must be the executable's own.
  EXPECT_EQ(faux_.lancements[0].arguments, std::vector<std::string>{"(dossier) /a"});
  EXPECT_EQ(etat_.etat()["relance"], "fait");
}

TEST_F(Relance, SansFenetreVisibleFermeApres40EssaisPuisLaForceLeFerme) {
  // No window to close, so a polite closing has no effect and the process stays in the list.
  ouvrir(10, 100, "/a/TikTok LIVE Studio.exe", {});
  // A short code instead of a sentence: the process is still there, and nothing is launched.
  EXPECT_EQ(relancer(false), (std::pair<bool, std::string>{false, "ferme"}));
  EXPECT_EQ(faux_.listes, 41);  // la liste, puis 40 vérifications
  EXPECT_EQ(etat_.etat()["relance"], "rate");
  EXPECT_TRUE(faux_.lancements.empty());
  // The earlier failure does not block a new attempt; with force the processes are ended by name,
  // then Studio is launched.
  EXPECT_EQ(relancer(true), (std::pair<bool, std::string>{true, ""}));
  EXPECT_EQ(faux_.terminaisons, std::vector<std::string>{"tiktok live studio.exe"});
  EXPECT_EQ(faux_.lancements.size(), 1u);
}

TEST_F(Relance, CheminInconnuOuLancementRate) {
  const std::string rouvre = "Rouvre TikTok LIVE Studio toi-même : tes overlays seront de nouveau en place.";
  // The window can be closed but the path is empty, so no launch is tried and the user is asked to
  // reopen Studio.
  ouvrir(10, 0, "", {1});
  EXPECT_EQ(relancer(false), (std::pair<bool, std::string>{false, rouvre}));
  EXPECT_TRUE(faux_.lancements.empty());
  EXPECT_EQ(etat_.etat()["relance"], "rate");
  // The first process is gone after the closing; this one has a path, and it is the launch that
  // fails.
  ouvrir(10, 0, "/a/TikTok LIVE Studio.exe", {1});
  faux_.lancementReussi = false;
  EXPECT_EQ(relancer(false), (std::pair<bool, std::string>{false, rouvre}));
  // The fake counts attempts, including the failed one: a single try, with no repeat.
  EXPECT_EQ(faux_.lancements.size(), 1u);
}

}  // namespace
}  // namespace kyv
