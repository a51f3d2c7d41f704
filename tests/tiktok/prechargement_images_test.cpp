// Préchargement des images de cadeaux contre un faux serveur d'images sur
// 127.0.0.1, pris pour le moteur de jeux local (plugins.qvn.adresse) : seul
// hôte que la liste des images laisse joindre sans quitter la machine.
#include "tiktok/prechargement_images.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/magasin.h"
#include "server/arbre_web.h"
#include "server/ecouteur.h"
#include "tiktok/catalogue.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// Runs the gift image preloader against a small HTTP server on this machine that counts requests
// per path. A test writes a catalogue of image addresses to disk and loads it, then builds a
// preloader over that catalogue, the settings and the data folder. The results are read back from
// three places: the server's counters, the cached files and the log. Time comes from a manual
// clock and most pauses are only recorded, so nothing really sleeps. The image body is given its
// length, 16 bytes, because it contains NULs and a plain C string would stop after 8.
const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "octets d'image";

// Serves on its own thread while the test body reads the counters, so the map is reached under the
// mutex from both sides.
class FauxServeurImages {
 public:
  FauxServeurImages() {
    std::string erreur;
    // Port 0 lets the system pick a free port; base() then reads the real one back, so parallel
    // runs don't collide.
    ecouteur_ = Ecouteur::ouvrir(0, &erreur);
    if (!ecouteur_) throw std::runtime_error(erreur);
    // Started from the constructor body, once the mutex and the map exist, although both are
    // declared after the thread.
    fil_ = std::thread([this] {
      ecouteur_->servir([this](Reponse& rep, const Requete& req) {
        {
          // The request is counted before any answer goes out: when the client has its reply, the
          // counter is already up to date. The lock is released before writing.
          std::lock_guard<std::mutex> l(mu_);
          ++demandes_[req.chemin];
        }
        if (req.chemin.starts_with("/jeux/absente")) return rep.ecrire(404, "absente");
        rep.entetes().definir("Content-Type", "image/png");
        rep.ecrire(200, png);
      });
    });
  }
  ~FauxServeurImages() {
    // Stop first, join second: the thread sits in servir(), and joining before the stop would wait
    // forever.
    ecouteur_->arreter();
    fil_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(ecouteur_->port()); }
  std::string url(const std::string& chemin) const { return base() + chemin; }
  std::map<std::string, int> demandes() {
    std::lock_guard<std::mutex> l(mu_);
    // A copy made under the lock, so a test can compare it while the server keeps running.
    return demandes_;
  }

 private:
  std::unique_ptr<Ecouteur> ecouteur_;
  std::thread fil_;
  std::mutex mu_;
  std::map<std::string, int> demandes_;
};

// Member order matters here: the folders come before the store and the catalogue built on their
// paths, and the server before SetUp reads its address.
class Prechargement : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    definirDossierJournal(donnees_.chemin());
    // The port changes at each run, so the plugin address is set from the live server; the image
    // addresses of the tests start with the same base.
    magasin_.changerReglages(Json{{"plugins", {{"qvn", {{"adresse", serveur_.base()}}}}}});
  }
  void TearDown() override {
    // Clock and log folder are global to the process; they are put back before the fixture's
    // folder and clock go away.
    definirDossierJournal("");
    definirHorloge(nullptr);
  }

  // Un catalogue dont les cadeaux ont ces images.
  void catalogueAvec(const std::vector<std::string>& images) {
    Json cadeaux = Json::array();
    // Ids follow the index, so two gifts sharing an image stay two distinct gifts and the
    // repetition is left to the preloader.
    for (size_t i = 0; i < images.size(); ++i)
      cadeaux.push_back(Json{{"id", "c" + std::to_string(i)},
                             {"nom", "Cadeau " + std::to_string(i)},
                             {"coins", static_cast<int64_t>(i + 1)},
                             {"img", images[i]},
                             {"fr", true}});
    ecrireFichier(web_ / "cadeaux-tiktok.json", encoder(Json{{"cadeaux", cadeaux}}));
    catalogue_.charger(*arbreDossier(web_.chemin()));
  }
  std::string cache(const std::string& url) const { return cheminCacheImage(donnees_.chemin(), url); }
  // A missing log reads as "", which lets a test prove that nothing was logged.
  std::string journal() const { return lireFichier(donnees_ / "kyv.log").value_or(""); }

  // Les pauses demandées sont notées, jamais dormies.
  PrechargeurImages::Options options() {
    PrechargeurImages::Options o;
    o.pause = [this](int64_t ms) {
      std::lock_guard<std::mutex> l(mu_);
      pauses_.push_back(ms);
    };
    return o;
  }
  size_t pauses(int64_t ms) {
    std::lock_guard<std::mutex> l(mu_);
    // Counts one exact duration, which tells the pauses between downloads from the waits during a
    // live.
    return std::count(pauses_.begin(), pauses_.end(), ms);
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  test::DossierTemporaire web_, donnees_;
  FauxServeurImages serveur_;
  Magasin magasin_{donnees_.chemin()};
  Catalogue catalogue_{donnees_.chemin()};
  std::mutex mu_;
  std::vector<int64_t> pauses_;
};

TEST_F(Prechargement, SauteLesImagesEnCacheRefuseesOuRepetees) {
  const std::string neuve = serveur_.url("/jeux/neuve.png"), gardee = serveur_.url("/jeux/gardee.png"),
                    videEnCache = serveur_.url("/jeux/vide.png"), absente = serveur_.url("/jeux/absente.png");
  ecrireFichier(cache(gardee), png);
  // An empty cache file does not count as cached: this image must be requested again.
  ecrireFichier(cache(videEnCache), "");
  // Ten entries, three requests: the new image, the one with the empty file and the missing one.
  // The others are already cached, repeated, a local path, a foreign host, a path outside the
  // games, not an address, or empty.
  catalogueAvec({neuve, gardee, videEnCache, absente, neuve, "/img/cadeaux/rose.svg",
                 "https://images.exemple.invalid/x.png", serveur_.url("/api/x.png"), "pas une adresse", ""});

  PrechargeurImages p(catalogue_, magasin_, donnees_.chemin(), nullptr, options());
  // Counts successes: the new image and the empty one make 2, the 404 adds nothing.
  EXPECT_EQ(p.prechargerImagesCadeaux(), 2);
  // Une seule demande par image à récupérer ; rien pour le reste.
  EXPECT_EQ(
      serveur_.demandes(),
      (std::map<std::string, int>{{"/jeux/neuve.png", 1}, {"/jeux/vide.png", 1}, {"/jeux/absente.png", 1}}));
  EXPECT_EQ(lireFichier(cache(neuve)), png);
  EXPECT_EQ(lireFichier(cache(neuve) + ".type"), "image/png");
  // The body of a 404 must not land in the cache, or the next run would take it for an image.
  EXPECT_FALSE(fs::exists(cache(absente)));
  EXPECT_EQ(pauses(PrechargeurImages::pauseMs), 3u);  // après chaque téléchargement, réussi ou non
  EXPECT_NE(journal().find("cadeaux : 2 images téléchargées et gardées sur le PC"), std::string::npos)
      << journal();
}

TEST_F(Prechargement, RedemarrageToutEnCacheNeTelechargeRien) {
  catalogueAvec({serveur_.url("/jeux/a.png"), serveur_.url("/jeux/b.png")});
  {
    PrechargeurImages p(catalogue_, magasin_, donnees_.chemin(), nullptr, options());
    EXPECT_EQ(p.prechargerImagesCadeaux(), 2);
  }
  // The first run logged its two downloads; removing the file leaves what the second run writes.
  fs::remove(donnees_ / "kyv.log");
  // A new preloader has no memory of the first, so what it skips comes from the files on disk.
  PrechargeurImages p(catalogue_, magasin_, donnees_.chemin(), nullptr, options());
  EXPECT_EQ(p.prechargerImagesCadeaux(), 0);
  EXPECT_EQ(serveur_.demandes().size(), 2u);
  EXPECT_EQ(journal(), "");
}

TEST_F(Prechargement, CatalogueSansImageNeJournaliseRien) {
  catalogueAvec({"", "", ""});
  PrechargeurImages p(catalogue_, magasin_, donnees_.chemin(), nullptr, options());
  EXPECT_EQ(p.prechargerImagesCadeaux(), 0);
  EXPECT_TRUE(serveur_.demandes().empty());
  EXPECT_EQ(journal(), "");
}

TEST_F(Prechargement, RienPendantUnLive) {
  catalogueAvec({serveur_.url("/jeux/a.png")});
  std::atomic<int> questions{0};
  std::atomic<bool> demandePendantLeLive{false};
  auto liveEnCours = [&] {
    // Yes to the first three questions, no from the fourth: three waits, then the download.
    bool live = ++questions <= 3;
    if (live && !serveur_.demandes().empty()) demandePendantLeLive = true;
    return live;
  };
  PrechargeurImages p(catalogue_, magasin_, donnees_.chemin(), liveEnCours, options());
  EXPECT_EQ(p.prechargerImagesCadeaux(), 1);
  EXPECT_FALSE(demandePendantLeLive);
  EXPECT_EQ(pauses(PrechargeurImages::attenteLiveMs), 3u);
}

// La tâche attend 45 s d'horloge et s'arrête même au milieu d'une attente de live.
TEST_F(Prechargement, TacheDemarreApres45sEtSArreteEnPleinLive) {
  catalogueAvec({serveur_.url("/jeux/a.png")});
  std::atomic<bool> interroge{false};
  // No options here: the default pause waits on the manual clock. The assignment returns true, so
  // the answer is "live" each time and the flag shows that the question was asked.
  PrechargeurImages p(catalogue_, magasin_, donnees_.chemin(), [&] { return interroge = true; });
  EXPECT_FALSE(p.tache().passerSiEchue());
  horloge_->avancer(PrechargeurImages::premierDelaiMs);
  // The pass blocks while the live lasts, hence its own thread; the loop below waits until it is
  // really asleep on the clock.
  std::thread passe([&] { EXPECT_TRUE(p.tache().passerSiEchue()); });
  while (!interroge || horloge_->attentes() == 0) std::this_thread::yield();
  // The clock no longer moves, so it is the stop that must wake the wait; otherwise join() would
  // hang.
  p.arreter();
  passe.join();
  EXPECT_TRUE(serveur_.demandes().empty());
}

}  // namespace
}  // namespace kyv
