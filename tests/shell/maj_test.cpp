// Mise à jour de soi sous l'horloge manuelle, contre le faux site de
// téléchargement et un faux installateur qui sait se lancer.
#include "shell/maj.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <filesystem>

#include "aides/client_http.h"
#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "core/activite.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "fakes/plateforme.h"
#include "fakes/telechargements.h"
#include "platform/environnement.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;
using test::VariablePosee;

// Milliseconds, like all times given to the manual clock. Tests place events relative to this
// start, for example depart - 29 * minute.
constexpr int64_t depart = 1'750'000'000'000;
constexpr int64_t minute = 60'000;

// Gives lowercase hexadecimal, two digits per byte, so 64 characters for SHA-256. The padding in
// "%02x" matters: byte 0x0a must give "0a", or the text would be shorter and no longer match. The
// third char of d holds the terminator.
std::string sha256De(std::string_view octets) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(octets.data(), octets.size(), md, &n, EVP_sha256(), nullptr);
  std::string h;
  for (unsigned i = 0; i < n; ++i) {
    char d[3];
    std::snprintf(d, sizeof d, "%02x", md[i]);
    h += d;
  }
  return h;
}

// 3012 bytes: 3000 letters plus the 12 of the final word. Both the size and the digest in the
// published list are computed from it.
const std::string installateur = std::string(3000, 'i') + "installateur";

// By default the entry matches the deposited installer. Passing another digest gives a well-formed
// list whose file fails its check, while the size stays right. The file name is built from the
// version, so an installer must be deposited under that same name to be downloadable.
std::string liste(const std::string& version, int64_t code, const std::string& sha = sha256De(installateur)) {
  return Json{{"applis",
               {{"kyv",
                 {{"version", version},
                  {"code", code},
                  {"notes", {"Plus rapide"}},
                  {"fichiers",
                   {{"windows",
                     {{"nom", "kyv-" + version + ".exe"},
                      {"sha256", sha},
                      {"taille", static_cast<int64_t>(installateur.size())}}}}}}}}}}
      .dump();
}

const test::CleSignature& cleDuSite() {
  return test::cleDuBinaire();
}

// Member order matters here: the environment variables take their values from racine_ and site_,
// which must already exist. State read by the callbacks is atomic or guarded by mu_, because the
// updater may call them from its own threads.
class Maj : public ::testing::Test {
 protected:
  // The clock and the last activity time are global, so both are reset before each test; an
  // activity left by an earlier test could otherwise make the updater look busy. Only the 2.4.0
  // installer is put on the site.
  void SetUp() override {
    definirHorloge(horloge_);
    marquerActivite(0);
    ASSERT_TRUE(creerDossiers(racine_ / "donnees"));
    site_.deposer("kyv-2.4.0.exe", installateur);
  }
  // The updater goes first, because its threads may still be waiting on the manual clock when the
  // global one is taken away.
  void TearDown() override {
    maj_.reset();
    definirHorloge(nullptr);
  }
  // Built on first use, so a test can arrange disk, environment and state beforehand. After
  // maj_.reset(), the next call creates a new instance over the same folder, which is how the
  // tests play a restart of the program.
  MajKYVT& maj() {
    if (!maj_) {
      MajKYVT::Liens l;
      l.liveEnCours = [this] { return live_.load(); };
      l.etatConnexion = [this] {
        std::lock_guard<std::mutex> g(mu_);
        return etatConnexion_;
      };
      l.derniereFin = [this] { return fin_.load(); };
      l.processusDuLive = [this] { return studio_.load(); };
      l.jeuLance = [this] { return jeu_.load(); };
      l.fenetreOuverte = [this] { return fenetre_.load(); };
      l.rouvrirFenetre = [this] { ++rouvertures_; };
      l.quitter = [this] { ++arrets_; };
      l.annoncer = [this](const Json& d) {
        std::lock_guard<std::mutex> g(mu_);
        annonces_.push_back(d);
      };
      maj_ = std::make_unique<MajKYVT>(racine_.chemin(), faux_.installateur, l);
    }
    return *maj_;
  }
  // Publishes the list alone. A version other than 2.4.0 has no installer on the site, so an
  // attempt to download it would show up as an error.
  void publier(const std::string& version, int64_t code) {
    site_.deposer("versions.json", liste(version, code));
  }
  // Une mise à jour prête sur le disque, comme après une vérification.
  void preparer() {
    // These assertions leave only this helper when they fail; the calling test carries on.
    publier("2.4.0", 180);
    ASSERT_EQ(maj().verifierEnLigne(), std::nullopt);
    ASSERT_TRUE(maj().etat()["nouvelle"]["prete"].get<bool>());
  }
  // Attend qu'un compteur atteigne `n`, l'horloge avancée par pas quand un fil l'attend.
  bool attendre(const std::atomic<int>& compteur, int n, int64_t pas) {
    // The clock moves only while some thread waits on it, so time is not spent before the waiter
    // is there. The bound is a number of rounds, not a duration, which keeps a lost thread from
    // hanging the test.
    for (int i = 0; i < 100'000 && compteur.load() < n; ++i) {
      if (horloge_->attentes() > 0) horloge_->avancer(pas);
      std::this_thread::yield();
    }
    return compteur.load() >= n;
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(depart);
  test::DossierTemporaire racine_;
  // The site signs with the key whose public half is given to the updater through
  // KYV_CLE_MAJ_ESSAI, so the lists it serves normally pass the signature check.
  test::FauxTelechargements site_{cleDuSite()};
  VariablePosee essai_{"KYV_DOSSIER", racine_.chemin()};
  VariablePosee majEssai_{"KYV_MAJ_ESSAI", "1"};
  VariablePosee cle_{"KYV_CLE_MAJ_ESSAI", site_.cle().publique()};
  VariablePosee base_{"KYV_TELECHARGEMENTS", site_.base()};
  test::FaussePlateforme faux_;
  std::atomic<bool> live_{false}, studio_{false}, jeu_{false}, fenetre_{false};
  std::atomic<int64_t> fin_{0};
  std::atomic<int> rouvertures_{0}, arrets_{0};
  std::mutex mu_;
  std::string etatConnexion_ = "attente";
  std::vector<Json> annonces_;
  // Declared last, hence destroyed first, before the clock, site and flags its callbacks use.
  std::unique_ptr<MajKYVT> maj_;
};

TEST_F(Maj, SeulUnCodeEtUneVersionTousDeuxPlusRecentsSontOfferts) {
  struct Cas {
    std::string version;
    int64_t code;
    bool offerte;
  };
  // The first three rows each fail one comparison: same version, older version, same code. None is
  // an error, and nothing is downloaded for them. The accepted row comes last because the checks
  // after the loop read the files it leaves.
  for (const Cas& c : std::vector<Cas>{{versionKYV.data(), codeKYV + 5, false},
                                       {"1.0.0", codeKYV + 5, false},
                                       {"9.0.0", codeKYV, false},
                                       {"2.4.0", codeKYV + 3, true}}) {
    publier(c.version, c.code);
    EXPECT_EQ(maj().verifier(), std::nullopt) << c.version;
    EXPECT_EQ(maj().etat().contains("nouvelle"), c.offerte) << c.version << " " << c.code;
  }
  // Téléchargé, copié tel quel, annoncé une fois à la page.
  EXPECT_EQ(lireFichier(dossierMaj(racine_.chemin()) + "/kyv-2.4.0.exe"), installateur);
  EXPECT_EQ(lireFichier(dossierMaj(racine_.chemin()) + "/liste.json"), liste("2.4.0", codeKYV + 3));
  EXPECT_TRUE(majPrete(racine_.chemin()));
  ASSERT_EQ(annonces_.size(), 1u);
  EXPECT_EQ(annonces_[0], (Json{{"version", "2.4.0"}, {"notes", {"Plus rapide"}}}));
  // Une seconde vérification ne reprend pas l'installateur.
  size_t avant = site_.recues().size();
  EXPECT_EQ(maj().verifier(), std::nullopt);
  // Only requests made since the second check are examined; the list may be fetched again but not
  // the installer.
  for (size_t i = avant; i < site_.recues().size(); ++i)
    EXPECT_EQ(site_.recues()[i].chemin.find(".exe"), std::string::npos);
  EXPECT_EQ(annonces_.size(), 1u);
}

TEST_F(Maj, EchecsDeLaVerification) {
  publier("2.4.0", 180);
  // Deposited after publier so that it replaces the right signature. It is a genuine signature by
  // the right key, but over other content, which must be refused just the same.
  site_.deposer("versions.json.sig", cleDuSite().signer("autre chose"));
  EXPECT_EQ(maj().verifier(), "liste des versions sans signature valable (réessai plus tard)");
  fs::remove(site_.dossier() + "/versions.json.sig");
  site_.servir("versions.json", {404});
  EXPECT_EQ(maj().verifier(), "liste des versions : 404");
  EXPECT_EQ(maj().etat()["erreur"], "liste des versions : 404");
  // The time of the check is recorded for a failure too; the clock has not moved since the start.
  EXPECT_EQ(maj().etat()["verifie"], depart);
  site_.servir("versions.json", {200});
  // The list is correctly signed this time, so the check goes on to the installer, whose digest
  // cannot be 64 times "a". Neither the list nor the downloaded file may remain, or a later start
  // could take them for a ready update.
  site_.deposer("versions.json", liste("2.4.0", 180, std::string(64, 'a')));
  auto e = maj().verifier();
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->starts_with("kyv-2.4.0.exe : ")) << *e;
  EXPECT_FALSE(fs::exists(dossierMaj(racine_.chemin()) + "/liste.json"));
  EXPECT_FALSE(fs::exists(dossierMaj(racine_.chemin()) + "/kyv-2.4.0.exe"));
  // La version connue se montre, pas prête.
  EXPECT_EQ(maj().etat()["nouvelle"]["prete"], false);
  // Nothing listens on this port. The instance already exists, so this also shows that the address
  // is read again at each check.
  VariablePosee mort("KYV_TELECHARGEMENTS", "http://127.0.0.1:" + std::to_string(test::portLibre()));
  EXPECT_EQ(maj().verifier(), "le site ne répond pas");
}

// All the obstacles are raised at once, then lifted one by one from the highest priority down, so
// each answer reveals the next. The times sit one minute on either side of their limits: 29 then
// 31 for a finished live (30 min), 4 then 6 for recent use (5 min).
TEST_F(Maj, RaisonsDOccupationDansLOrdre) {
  live_ = true;
  {
    std::lock_guard<std::mutex> g(mu_);
    etatConnexion_ = "direct";
  }
  fin_ = depart - 29 * minute;
  studio_ = true;
  marquerActivite(depart - 4 * minute);
  jeu_ = true;
  std::vector<std::string> raisons;
  // Records the current reason before lifting it, so raisons holds what blocked at each step.
  auto suivante = [&](const std::function<void()>& lever) {
    raisons.push_back(maj().libre().second);
    lever();
  };
  suivante([&] { live_ = false; });
  suivante([&] {
    std::lock_guard<std::mutex> g(mu_);
    etatConnexion_ = "connexion";
  });
  suivante([&] {
    std::lock_guard<std::mutex> g(mu_);
    etatConnexion_ = "attente";
  });
  suivante([&] { fin_ = depart - 31 * minute; });
  suivante([&] { studio_ = false; });
  suivante([&] { marquerActivite(depart - 6 * minute); });
  suivante([&] { jeu_ = false; });
  EXPECT_EQ(raisons, (std::vector<std::string>{"un live est en cours", "SOLK est connecté à TikTok",
                                               "SOLK est connecté à TikTok", "un live vient de finir",
                                               "TikTok LIVE Studio est ouvert",
                                               "SOLK a servi il y a moins de 5 min", "un jeu est lancé"}));
  EXPECT_EQ(maj().libre(), (std::pair<bool, std::string>{true, ""}));
}

TEST_F(Maj, ReveilsDeLaVeille) {
  publier("1.0.0", 1);  // rien de neuf : chaque vérification ne fait que deux demandes
  // The list and its signature make two requests per successful check. Integer division hides a
  // check stopped at the list: after three checks and one failure, 7 / 2 still gives 3.
  auto verifications = [&] { return site_.recues().size() / 2; };
  maj().reveiller();
  maj().reveiller();                           // perdu : un réveil attend déjà
  EXPECT_FALSE(maj().veille.passerSiEchue());  // le premier délai tient
  // The first pass is due after 45 s, and the wake-up asked for earlier does not shorten that
  // delay. It stays pending and makes the following pass due at once.
  horloge_->avancer(45'000);
  EXPECT_TRUE(maj().veille.passerSiEchue());
  EXPECT_EQ(verifications(), 1u);
  EXPECT_TRUE(maj().veille.passerSiEchue());  // le réveil en attente : tout de suite
  EXPECT_EQ(verifications(), 2u);
  EXPECT_FALSE(maj().veille.passerSiEchue());
  // The watch wakes after a minute, but being due for a pass is not being due for a check. An
  // explicit wake-up, just below, does force one before the 30 minutes are over.
  horloge_->avancer(60'000);
  EXPECT_TRUE(maj().veille.passerSiEchue());
  EXPECT_EQ(verifications(), 2u);  // moins de 30 min : pas de vérification
  maj().reveiller();
  EXPECT_TRUE(maj().veille.passerSiEchue());
  EXPECT_EQ(verifications(), 3u);
  // Un échec ramène la suivante à 10 min.
  site_.servir("versions.json", {500});
  maj().reveiller();
  EXPECT_TRUE(maj().veille.passerSiEchue());
  EXPECT_EQ(verifications(), 3u);
  const size_t demandes = site_.recues().size();
  // The results of these passes are ignored, as a pass may run without checking. Only the request
  // count matters: unchanged at 9 minutes, one more at 10.
  horloge_->avancer(9 * minute);
  maj().veille.passerSiEchue();
  EXPECT_EQ(site_.recues().size(), demandes);
  horloge_->avancer(minute);
  maj().veille.passerSiEchue();
  EXPECT_EQ(site_.recues().size(), demandes + 1);
}

TEST_F(Maj, GardeDeDeuxHeuresEtLancement) {
  preparer();
  // With KYV_DOSSIER set the program counts as a trial instance, which never installs. It is
  // removed only after preparer, once the update lies on disk.
  VariablePosee horsEssai("KYV_DOSSIER", std::nullopt);
  auto prete = majPrete(racine_.chemin());
  ASSERT_TRUE(prete);
  FicheMaj offre = *prete;
  // L'installateur changé après sa vérification : refusé, la tentative reste notée.
  ASSERT_FALSE(ecrireFichierAtomique(offre.fichier, installateur + "x"));
  EXPECT_EQ(maj().lancerMaj(offre, false, "essai"),
            "la taille de l'installateur a changé depuis sa vérification : refusé");
  EXPECT_TRUE(fs::exists(dossierMaj(racine_.chemin()) + "/tentative.json"));
  EXPECT_FALSE(fs::exists(racine_ / "donnees/maj-annonce.json"));
  ASSERT_FALSE(ecrireFichierAtomique(offre.fichier, installateur));
  // The opening count must not change: the two-hour guard answers before the installer is even
  // opened, though the file is correct again.
  const int ouvertures = faux_.installateur.ouvertures;
  EXPECT_EQ(maj().lancerMaj(offre, false, "essai"), "installation déjà tentée il y a moins de 2 h");
  EXPECT_EQ(faux_.installateur.ouvertures, ouvertures);
  // Exactly two hours: the guard refuses only what is younger, so the limit itself is allowed.
  horloge_->avancer(2 * 60 * minute);
  // Le streamer est libre : la veille installe, puis l'arrêt vient 0,4 s plus tard.
  maj_.reset();
  maj().demarrer();
  maj().passe();
  EXPECT_EQ(faux_.installateur.lances, std::vector<std::string>{offre.fichier});
  // The stop is not requested inside the pass but by a thread waiting on the clock, which has not
  // moved yet. Advancing it by 400 ms lets that thread finish.
  EXPECT_EQ(arrets_, 0);
  ASSERT_TRUE(attendre(arrets_, 1, 400));
  // This note survives the stop and tells the next start which version it came from and which one
  // it expected.
  Json annonce = Json::parse(lireFichier(racine_ / "donnees/maj-annonce.json").value());
  EXPECT_EQ(annonce["vers"], "2.4.0");
  EXPECT_EQ(annonce["depuis"], versionKYV);
  // Lancée : plus jamais une seconde fois.
  maj().installer("encore");
  EXPECT_EQ(faux_.installateur.lances.size(), 1u);
}

TEST_F(Maj, OccupeAttendEtSansLancementPossibleRienNeSInstalle) {
  preparer();
  VariablePosee horsEssai("KYV_DOSSIER", std::nullopt);
  studio_ = true;
  // A new instance must find the prepared update again from the disk alone, without another check.
  maj_.reset();
  maj().demarrer();
  maj().passe();
  EXPECT_TRUE(faux_.installateur.lances.empty());
  EXPECT_EQ(maj().etat()["nouvelle"]["attend"], "TikTok LIVE Studio est ouvert");
  EXPECT_EQ(maj().etat()["auto"], true);
  studio_ = false;
  // Being busy only delays the install and leaves "auto" true. An installer that cannot be
  // launched turns "auto" off, yet the update stays ready, so the page can still show it.
  faux_.installateur.peut = false;
  maj().passe();
  EXPECT_TRUE(faux_.installateur.lances.empty());
  EXPECT_EQ(maj().etat()["auto"], false);
  EXPECT_EQ(maj().etat()["nouvelle"]["prete"], true);
}

TEST_F(Maj, InstallationALOuvertureDeSession) {
  preparer();
  VariablePosee horsEssai("KYV_DOSSIER", std::nullopt);
  // The first three calls are refused for different reasons: not a session start, busy, and launch
  // impossible. None of them may record an attempt, or the two-hour guard would also block the
  // fourth call, made at the same clock time.
  EXPECT_FALSE(maj().installerAuDemarrage(false));
  studio_ = true;
  EXPECT_FALSE(maj().installerAuDemarrage(true));
  studio_ = false;
  faux_.installateur.peut = false;
  EXPECT_FALSE(maj().installerAuDemarrage(true));
  faux_.installateur.peut = true;
  EXPECT_TRUE(maj().installerAuDemarrage(true));
  EXPECT_EQ(faux_.installateur.lances.size(), 1u);
  EXPECT_FALSE(maj().installerAuDemarrage(true));  // la garde de 2 h
  VariablePosee essai("KYV_DOSSIER", racine_.chemin());
  // Three hours are past the two-hour guard, so the guard cannot explain this last refusal in a
  // trial instance.
  horloge_->avancer(3 * 60 * minute);
  EXPECT_FALSE(maj().installerAuDemarrage(true));
}

TEST_F(Maj, ApresUneMiseAJour) {
  const std::string donnees = racine_ / "donnees";
  // Replays a program start on the same folder: new instance, install step declined, then the work
  // that follows an update. The order is kept the same for every case below.
  auto demarrer = [&] {
    maj_.reset();
    maj().installerAuDemarrage(false);
    maj().apresInstallation();
    return maj().etat();
  };
  // Première installation : rien à montrer.
  EXPECT_FALSE(demarrer().contains("notesMaj"));
  EXPECT_EQ(lireFichier(donnees + "/version-vue"), std::string(versionKYV));
  // Depuis une version qui n'écrivait pas version-vue, réglages présents, hors essai : "?".
  {
    VariablePosee horsEssai("KYV_DOSSIER", std::nullopt);
    // Settings without version-vue are the sign of an earlier use. With neither file, as just
    // above, the start counts as a first installation and shows no notes.
    ASSERT_FALSE(ecrireFichier(donnees + "/reglages.json", "{}"));
    fs::remove(donnees + "/version-vue");
    Json e = demarrer();
    ASSERT_TRUE(e.contains("notesMaj"));
    EXPECT_EQ(e["notesMaj"], notesVersion());
    EXPECT_FALSE(notesVersion().empty());
    EXPECT_LE(notesVersion().size(), 5u);
  }
  // Depuis 2.3.12 : montrées à chaque démarrage jusqu'à /vu.
  ASSERT_FALSE(ecrireFichierAtomique(donnees + "/version-vue", "2.3.12\n"));
  EXPECT_TRUE(demarrer().contains("notesMaj"));
  EXPECT_TRUE(demarrer().contains("notesMaj"));
  // Showing the notes does not mark them as seen, hence two starts with them before this call.
  // Only vu() makes them stop, and the final start proves it was written to disk.
  maj().vu();
  EXPECT_FALSE(demarrer().contains("notesMaj"));

  // La fenêtre rouverte seulement pour cette version, fenêtre ouverte avant, moins de 30 min.
  VariablePosee horsEssai("KYV_DOSSIER", std::nullopt);
  struct Cas {
    std::string vers;
    bool rouvrir;
    int64_t age;
    bool fenetreDejaLa;
    bool rouverte, gardee;
  };
  // Each row changes one condition from the first, the only one that reopens. A note for the
  // running version is consumed whatever the outcome. One for another version is kept at 10
  // minutes, as that install may still be under way, and dropped at 61.
  for (const Cas& c : std::vector<Cas>{{versionKYV.data(), true, 10 * minute, false, true, false},
                                       {versionKYV.data(), false, 10 * minute, false, false, false},
                                       {versionKYV.data(), true, 40 * minute, false, false, false},
                                       {versionKYV.data(), true, 10 * minute, true, false, false},
                                       {"9.9.9", true, 10 * minute, false, false, true},
                                       {"9.9.9", true, 61 * minute, false, false, false}}) {
    // The age is taken from the current manual time, because each row moves the clock on by two
    // seconds.
    ASSERT_FALSE(ecrireFichierAtomique(donnees + "/maj-annonce.json",
                                       encoder(Json{{"depuis", "2.3.12"},
                                                    {"vers", c.vers},
                                                    {"rouvrir", c.rouvrir},
                                                    {"quand", horloge_->maintenant() - c.age}})));
    fenetre_ = c.fenetreDejaLa;
    rouvertures_ = 0;
    demarrer();
    horloge_->avancer(2000);
    // Le fil de la réouverture peut tarder à tourner sur une machine chargée.
    for (int i = 0; c.rouverte && rouvertures_ == 0 && i < 5000; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Dropping the instance before counting also makes the negative rows reliable: no late
    // reopening can arrive after the check.
    maj_.reset();  // attend le fil de la réouverture
    EXPECT_EQ(rouvertures_ == 1, c.rouverte) << c.vers << " " << c.age;
    EXPECT_EQ(fs::exists(donnees + "/maj-annonce.json"), c.gardee) << c.vers << " " << c.age;
  }
}

TEST_F(Maj, RoutesDeLaMiseAJour) {
  definirPortCourant(8850);
  definirJetonLocal("j");
  Routeur routeur;
  routesMaj([&](const std::string& c, GestionnaireAPI g) { routeur.ajouter(c, enveloppeAPI(std::move(g))); },
            maj());
  // Requests go through the real router, so these checks cover path matching as well as the
  // replies.
  auto appeler = [&](const char* methode, const char* cible) {
    Reponse rep;
    routeur.servir(rep, test::requetePage(methode, cible));
    return rep;
  };
  publier("2.4.0", 180);
  Reponse r = appeler("POST", "/api/maj/verifier");
  ASSERT_EQ(r.statut(), 200) << r.corps();
  Json e = Json::parse(r.corps());
  EXPECT_EQ(e["nouvelle"]["prete"], true);
  EXPECT_EQ(e["verifie"], depart);
  EXPECT_EQ(e["auto"], false);  // une instance d'essai n'installe jamais
  // Nothing changes between the two calls, so reading the state must return what the check itself
  // answered.
  EXPECT_EQ(Json::parse(appeler("GET", "/api/maj").corps()), e);
  r = appeler("POST", "/api/maj/vu");
  EXPECT_EQ(Json::parse(r.corps()), (Json{{"ok", true}}));
  r = appeler("POST", "/api/maj/autre");
  EXPECT_EQ(r.statut(), 404);
  EXPECT_EQ(r.corps(), "404 page not found\n");
  // Sub-paths match exactly: adding "/x" to a known action does not reach it.
  EXPECT_EQ(appeler("POST", "/api/maj/vu/x").statut(), 404);
}

TEST(MajHorsEssai, VerificationsPermisesEtTampon) {
  {
    VariablePosee d("KYV_DOSSIER", std::nullopt);
    EXPECT_TRUE(majVerifie());
  }
  // Inside a trial folder only the exact text "1" allows checks; even " 1" with a leading space is
  // refused. Without KYV_DOSSIER, as above, they are allowed.
  for (const char* v : {"", "0", "oui", " 1"}) {
    VariablePosee d("KYV_DOSSIER", "/tmp/x"), e("KYV_MAJ_ESSAI", v);
    EXPECT_FALSE(majVerifie()) << v;
  }
  VariablePosee d("KYV_DOSSIER", "/tmp/x"), e("KYV_MAJ_ESSAI", "1");
  EXPECT_TRUE(majVerifie());
  // Digits run from 0 to 9 then a to z, so 35 is the last single digit and 36 carries to "10".
  // Zero must still give one digit rather than an empty text. The last value is depart in
  // nanoseconds, which exceeds 32 bits and gives 12 digits.
  EXPECT_EQ(tamponBase36(0), "0");
  EXPECT_EQ(tamponBase36(35), "z");
  EXPECT_EQ(tamponBase36(36), "10");
  EXPECT_EQ(tamponBase36(1'750'000'000'000'000'000), "dan785huz0n4");
}

}  // namespace
}  // namespace kyv
