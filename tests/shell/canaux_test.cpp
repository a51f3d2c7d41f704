// Canaux de publication : l'aiguillage du démarrage sur de faux processus, la
// version publiée en ligne contre le faux site, /api/canal sous l'horloge manuelle.
#include "shell/canaux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "aides/cle_signature.h"
#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "core/edition.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "fakes/plateforme.h"
#include "fakes/telechargements.h"
#include "platform/environnement.h"

namespace kyv {

// Lets GoogleTest print readable values on failure. It finds this function by argument-dependent
// lookup, so it has to sit in the namespace of the type and not in the unnamed one below.
void PrintTo(const VersionConstruction& v, std::ostream* os) {
  *os << "{" << v.version << ", " << v.code << "}";
}

namespace {

namespace fs = std::filesystem;
using test::VariablePosee;

// Milliseconds since the Unix epoch, like the other times handed to the manual clock.
constexpr int64_t depart = 1'750'000'000'000;
constexpr int64_t minute = 60'000;

void installer(const std::string& exe, const std::string& version = "", int64_t code = 0) {
  ASSERT_TRUE(creerDossiers(fs::path(exe).parent_path().string()));
  ASSERT_FALSE(ecrireFichier(exe, "#!/bin/sh\n"));
  if (!version.empty()) {
    ASSERT_FALSE(ecrireFichier(fs::path(exe).parent_path().string() + "/version.json",
                               Json{{"version", version}, {"code", code}}.dump()));
  }
}

// A null contenu writes nothing, whereas "" creates an empty canal.txt; the tables below rely on
// that difference.
void choisir(const std::string& local, const char* contenu) {
  if (!contenu) return;
  ASSERT_TRUE(creerDossiers(local + "/KYV"));
  ASSERT_FALSE(ecrireFichier(cheminsCanal(local).fichier, contenu));
}

TEST(Canaux, CanalVouluEtVersionDUnDossier) {
  test::DossierTemporaire local;
  struct Cas {
    const char* contenu;  // nullptr : pas de canal.txt
    const char* voulu;
  };
  // Surrounding blanks and line ends are dropped, then the whole word must match, case included.
  // "publie" also comes back as "": the published build is the default and has no value of its
  // own.
  for (const Cas& c : std::vector<Cas>{{"travail", "travail"},
                                       {"travail\n", "travail"},
                                       {" \ttravail\r\n", "travail"},
                                       {"Travail", ""},
                                       {"travaille", ""},
                                       {"", ""},
                                       {"publie", ""}}) {
    choisir(local.chemin(), c.contenu);
    EXPECT_EQ(canalVoulu(local.chemin()), c.voulu) << c.contenu;
  }
  // The last row left a file behind; a missing one must give the same answer as an empty one.
  fs::remove(cheminsCanal(local.chemin()).fichier);
  EXPECT_EQ(canalVoulu(local.chemin()), "");

  const std::string d = local / "b";
  // The folder does not exist yet, and that already gives the default value rather than an error.
  EXPECT_EQ(versionDe(d), VersionConstruction{});
  ASSERT_TRUE(creerDossiers(d));
  // The first text is broken JSON; the other two are valid JSON but not objects, so they hold no
  // fields to read.
  for (const char* illisible : {"{", "[1]", "\"2.4.1\""}) {
    ASSERT_FALSE(ecrireFichier(d + "/version.json", illisible));
    EXPECT_EQ(versionDe(d), VersionConstruction{}) << illisible;
  }
  ASSERT_FALSE(ecrireFichier(d + "/version.json", R"({"version": "2.4.1", "code": 181})"));
  EXPECT_EQ(versionDe(d), (VersionConstruction{"2.4.1", 181}));
}

TEST(Canaux, AiguillageDuDemarrage) {
  struct Cas {
    const char* nom;
    const char* canal;  // nullptr : pas de canal.txt
    bool enTravail;
    bool travailInstalle, publieInstalle;
    std::vector<std::string> arguments;
    const char* cible;  // "travail", "publie" ou "" : rien lancé
    // True only when another build was really launched. In "lancement impossible" the attempt is
    // recorded, so cible is "travail", yet the result is false.
    bool resultat;
    // Rows are filled by position, so reaching a late flag means writing the earlier ones:
    // "lancement impossible" adds false, false, true after its result.
    bool essai = false, admin = false, lanceEchoue = false, soiMeme = false;
  };
  const std::vector<std::string> serveur{"--serveur", "--demarrage"};
  for (const Cas& c : std::vector<Cas>{
           {"travail voulu et installé", "travail\n", false, true, true, serveur, "travail", true},
           {"arguments tels quels", " travail ", false, true, true, {"--relance", "a b"}, "travail", true},
           {"une majuscule : la publiée", "Travail", false, true, true, serveur, "", false},
           {"travail voulu absent", "travail", false, false, true, {}, "", false},
           {"fenêtre épinglée", "travail", false, true, true, {"--epingle", "ov1"}, "", false},
           {"demande d'arrêt", "travail", false, true, true, {"--quitter"}, "", false},
           {"instance de test", "travail", false, true, true, {}, "", false, true},
           {"édition administrateur", "travail", false, true, true, {}, "", false, false, true},
           {"lancement impossible", "travail", false, true, true, {}, "travail", false, false, false, true},
           {"la cible est soi-même", "travail", false, true, true, {}, "", false, false, false, false, true},
           {"en travail, publiée voulue", nullptr, true, true, true, {"--serveur"}, "publie", true},
           {"en travail, publiée vide", "", true, true, true, {}, "publie", true},
           {"en travail, publiée absente", "", true, true, false, {}, "", false},
           {"en travail, travail voulu", "travail", true, true, true, {}, "", false},
       }) {
    test::DossierTemporaire local;
    const CheminsCanal ch = cheminsCanal(local.chemin());
    choisir(local.chemin(), c.canal);
    if (c.travailInstalle) installer(ch.exeTravail);
    if (c.publieInstalle) installer(ch.exePublie);
    test::FauxProcessus p;
    p.lancementReussi = !c.lanceEchoue;
    // Le même fichier par un autre chemin : la comparaison se fait sur les chemins résolus.
    p.cheminExecutable = c.soiMeme ? local.chemin() + "/KYV/./travail/../travail/kyv" : "/opt/kyv/kyv";
    // The presence of KYV_DOSSIER is what marks a test instance, in which no other build is
    // launched. The variable lasts for one row only.
    VariablePosee essai("KYV_DOSSIER", c.essai ? std::optional<std::string>(local.chemin()) : std::nullopt);
    definirEditionAdmin(c.admin);
    EXPECT_EQ(aiguillerCanal(p, local.chemin(), c.arguments, c.enTravail), c.resultat) << c.nom;
    // The edition flag is global. It is cleared before the ASSERT below, which can leave the test
    // early and would otherwise pass the flag on to later tests.
    definirEditionAdmin(false);
    const std::string cible = std::string(c.cible) == "travail"  ? ch.exeTravail
                              : std::string(c.cible) == "publie" ? ch.exePublie
                                                                 : "";
    if (cible.empty()) {
      EXPECT_TRUE(p.lancements.empty()) << c.nom;
    } else {
      // ASSERT rather than EXPECT: the next lines index the first launch.
      ASSERT_EQ(p.lancements.size(), 1u) << c.nom;
      EXPECT_EQ(p.lancements[0].executable, cible) << c.nom;
      EXPECT_EQ(p.lancements[0].arguments, c.arguments) << c.nom;
    }
  }
}

// Runs VersionEnLigne against a local fake site under a manual clock. Members are initialised in
// declaration order and this order matters: the folder and the site come first because the
// environment variables take their path, key and address from them, and enLigne_ comes last, once
// those variables are set.
class CanalEnLigne : public ::testing::Test {
 protected:
  void SetUp() override { definirHorloge(horloge_); }
  // The clock is installed globally, so it must not outlive the test that owns it.
  void TearDown() override { definirHorloge(nullptr); }

  size_t recues() const { return site_.recues().size(); }
  void publier(const std::string& version, int64_t code) {
    site_.deposer("versions.json",
                  Json{{"applis", {{"kyv", {{"version", version}, {"code", code}}}}}}.dump());
  }

  // The extra 789 ms show that the request time is cut to whole seconds: 1750000000789 ms gives
  // t=1750000000.
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(depart + 789);
  test::DossierTemporaire racine_;
  test::FauxTelechargements site_{test::cleDuBinaire()};
  VariablePosee essai_{"KYV_DOSSIER", racine_.chemin()};
  VariablePosee cle_{"KYV_CLE_MAJ_ESSAI", site_.cle().publique()};
  VariablePosee fixe_{"KYV_TELECHARGEMENTS_FIXE", site_.base()};
  // La base des mises à jour n'y est pour rien : un port fermé.
  VariablePosee base_{"KYV_TELECHARGEMENTS", "http://127.0.0.1:1"};
  VersionEnLigne enLigne_;
};

TEST_F(CanalEnLigne, UneLecturePar10MinutesEchecsCompris) {
  publier("2.4.0", 180);
  EXPECT_EQ(enLigne_.lire(), (VersionConstruction{"2.4.0", 180}));
  auto r = site_.recues();
  // The list is asked for first, then its signature, both with the same t.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].cible, "/telechargements/versions.json?t=1750000000");
  EXPECT_EQ(r[1].cible, "/telechargements/versions.json.sig?t=1750000000");

  // Moins de 10 min : la version gardée, sans requête.
  publier("2.5.0", 190);
  // At 599,999 ms the kept version still holds, although the site already offers 2.5.0. The clock
  // now stands 1 ms short of the limit, where each turn of the loop below picks it up.
  horloge_->avancer(10 * minute - 1);
  EXPECT_EQ(enLigne_.lire(), (VersionConstruction{"2.4.0", 180}));
  EXPECT_EQ(recues(), 2u);

  struct Cas {
    const char* nom;
    std::function<void()> preparer;
    size_t requetes;
    VersionConstruction attendue;
  };
  const VersionConstruction gardee{"2.4.0", 180};
  // The rows share one site and one reader, so their order counts: each step undoes the previous
  // fault before adding its own. A list that fails costs one request, as its signature is then not
  // asked for; the others cost two. Through the four failures 2.4.0 stays the answer, and only a
  // complete, correctly signed list replaces it.
  for (const Cas& c : std::vector<Cas>{
           {"liste en 404", [&] { site_.servir("versions.json", {404}); }, 1, gardee},
           {"signature en 500",
            [&] {
              site_.servir("versions.json", {});
              site_.servir("versions.json.sig", {500});
            },
            2, gardee},
           {"signature d'une autre clé",
            [&] {
              site_.servir("versions.json.sig", {});
              site_.deposer("versions.json.sig", test::CleSignature().signer("x"));
            },
            2, gardee},
           {"liste sans version",
            [&] {
              // The signature left by the previous row would get the list refused for the wrong
              // reason; here the missing version has to be the cause.
              fs::remove(site_.dossier() + "/versions.json.sig");
              site_.deposer("versions.json", R"({"applis": {"kyv": {"code": 200}}})");
            },
            2, gardee},
           {"nouvelle version", [&] { publier("2.5.0", 190); }, 2, {"2.5.0", 190}},
       }) {
    horloge_->avancer(1);  // 10 min pile après la dernière tentative
    c.preparer();
    const size_t avant = recues();
    EXPECT_EQ(enLigne_.lire(), c.attendue) << c.nom;
    EXPECT_EQ(recues() - avant, c.requetes) << c.nom;
    // L'échec aussi est gardé 10 min.
    horloge_->avancer(10 * minute - 1);
    // A second read 1 ms before the limit must send nothing more, so the request count is still
    // compared with the value taken before the first read.
    EXPECT_EQ(enLigne_.lire(), c.attendue) << c.nom;
    EXPECT_EQ(recues() - avant, c.requetes) << c.nom;
  }
}

// Sends requests to /api/canal through a real Routeur, with fake processes and a manual clock.
// Tests steer it through oska_, direct_ and enLigne_, and count online version reads in lectures_
// and stop requests in arrets_. A change of channel is answered at once, while the relaunch comes
// later, when the clock is advanced.
class CanalAPI : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    definirPortCourant(8850);
    definirJetonLocal("j");
  }
  void TearDown() override {
    // Destroyed before the clock is taken away, because a relaunch may still be waiting on it.
    canal_.reset();
    definirHorloge(nullptr);
  }
  // Built on first use, and enTravail counts only then: later calls return the existing object
  // whatever they pass. A test for the work build must therefore call canal(true) before appeler,
  // which itself calls canal() with false.
  CanalKYV& canal(bool enTravail = false) {
    if (!canal_) {
      CanalKYV::Liens l;
      // These functions read the fixture's fields when called, so a test can change a value
      // between two requests without rebuilding the channel.
      l.oska = [this] { return oska_.load(); };
      l.enDirect = [this] { return direct_.load(); };
      l.versionEnLigne = [this] {
        ++lectures_;
        return enLigne_;
      };
      l.quitter = [this] { ++arrets_; };
      canal_ = std::make_unique<CanalKYV>(processus_, local_.chemin(), l, enTravail);
      routesCanal(
          [&](const std::string& c, GestionnaireAPI g) { routeur_.ajouter(c, enveloppeAPI(std::move(g))); },
          *canal_);
    }
    return *canal_;
  }
  Reponse appeler(const char* methode, const std::string& corps = {}) {
    canal();
    return test::servirPage(routeur_, methode, "/api/canal", corps);
  }
  // La relance attend sur l'horloge : elle part quand l'horloge a passé `ms`.
  void avancerQuandElleAttend(int64_t ms) {
    // Time may move only once the relaunch has begun to wait; advanced earlier, the clock would
    // put its deadline later than the test expects. The bound on turns makes a missing wait end in
    // a failed check instead of a hang.
    for (int i = 0; i < 100'000 && horloge_->attentes() == 0; ++i) std::this_thread::yield();
    horloge_->avancer(ms);
  }
  bool attendreArret() {
    // Bounded as well: false makes the caller's ASSERT fail when no stop ever comes.
    for (int i = 0; i < 1'000'000 && arrets_.load() == 0; ++i) std::this_thread::yield();
    return arrets_.load() > 0;
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(depart);
  test::DossierTemporaire local_;
  CheminsCanal chemins_ = cheminsCanal(local_.chemin());
  VariablePosee horsEssai_{"KYV_DOSSIER", std::nullopt};
  test::FauxProcessus processus_;
  // Atomic because the relaunch runs outside the test's thread, which polls arrets_ in the
  // meantime.
  std::atomic<bool> oska_{true}, direct_{false};
  std::atomic<int> lectures_{0}, arrets_{0};
  VersionConstruction enLigne_;
  Routeur routeur_;
  std::unique_ptr<CanalKYV> canal_;
};

TEST_F(CanalAPI, EtatDesDeuxConstructions) {
  // Publiée, rien d'installé, rien en ligne : sa propre version.
  Json e = Json::parse(appeler("GET").corps());
  EXPECT_EQ(e, (Json{{"oska", true},
                     {"canal", "publie"},
                     {"version", versionKYV},
                     {"travail", {{"present", false}, {"version", ""}, {"code", 0}}},
                     {"publie", {{"version", versionKYV}, {"code", codeKYV}}}}));
  // One request reads the online version once.
  EXPECT_EQ(lectures_, 1);

  // La version en ligne prime sur le version.json de la publiée.
  installer(chemins_.exeTravail, "2.5.0", 200);
  installer(chemins_.exePublie, "2.3.12", 176);
  // "fabrique" is the modification time of the executable. last_write_time expects the file clock,
  // hence the conversion from system time; whole milliseconds let the value be compared exactly as
  // depart - 5000.
  const auto fabrique =
      std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(depart - 5000));
  fs::last_write_time(chemins_.exeTravail, std::chrono::file_clock::from_sys(fabrique));
  enLigne_ = {"2.4.0", 180};
  // A PUT is answered with the state, just like a GET.
  e = Json::parse(appeler("PUT").corps());
  EXPECT_EQ(e["travail"],
            (Json{{"present", true}, {"version", "2.5.0"}, {"code", 200}, {"fabrique", depart - 5000}}));
  EXPECT_EQ(e["publie"], (Json{{"version", "2.4.0"}, {"code", 180}}));
  // With nothing online, the version.json of the published folder takes over. The build's own
  // version, seen in the first request, comes last.
  enLigne_ = {};
  EXPECT_EQ(Json::parse(appeler("GET").corps())["publie"], (Json{{"version", "2.3.12"}, {"code", 176}}));

  // Hors mode administrateur, et dans une instance de test, pas de bouton.
  oska_ = false;
  EXPECT_EQ(Json::parse(appeler("GET").corps())["oska"], false);
  oska_ = true;
  {
    // The block limits the variable to this one request.
    VariablePosee essai("KYV_DOSSIER", local_.chemin());
    EXPECT_EQ(Json::parse(appeler("GET").corps())["oska"], false);
  }
}

TEST_F(CanalAPI, EnTravailSansPublieeConnue) {
  canal(true);
  Json e = Json::parse(appeler("GET").corps());
  EXPECT_EQ(e["canal"], "travail");
  // A work build cannot give its own version as the published one, so with nothing online and
  // nothing installed the fields stay empty.
  EXPECT_EQ(e["publie"], (Json{{"version", ""}, {"code", 0}}));
}

TEST_F(CanalAPI, ChangementRefuse) {
  struct Cas {
    const char* nom;
    std::function<void()> preparer;
    const char* corps;
    int statut;
    const char* message;
  };
  // Rows run in order on the same fixture and inherit its state: the second turns oska_ back on,
  // the work build installed by the third stays for the rest, and direct_ is still true in the
  // fourth, which has nothing to prepare.
  for (const Cas& c : std::vector<Cas>{
           {"hors mode administrateur", [&] { oska_ = false; }, R"({"canal":"publie"})", 403,
            "réservé à QVN Studio"},
           {"pas de version en travail", [&] { oska_ = true; }, R"({"canal":"travail"})", 409,
            "Pas encore de version en travail sur ce PC."},
           {"en live",
            [&] {
              installer(chemins_.exeTravail);
              direct_ = true;
            },
            R"({"canal":"travail"})", 409, "Tu es en live : change de version après ton live."},
           {"en live, vers la publiée", [] {}, R"({"canal":"publie"})", 409,
            "Tu es en live : change de version après ton live."},
           {"canal.txt impossible à écrire",
            [&] {
              direct_ = false;
              // A folder occupying the temporary name makes the write fail, and canal.txt must
              // then keep its former content.
              ASSERT_TRUE(creerDossiers(chemins_.fichier + ".tmp"));
            },
            R"({"canal":"travail"})", 500, "impossible d'enregistrer le choix"},
       }) {
    // Done before preparer, since the last row blocks the writing. "avant" is a text the route
    // would not write itself, so finding it again proves the file was left alone.
    choisir(local_.chemin(), "avant");
    c.preparer();
    const int lectures = lectures_;
    Reponse r = appeler("POST", c.corps);
    EXPECT_EQ(r.statut(), c.statut) << c.nom;
    EXPECT_EQ(Json::parse(r.corps()), (Json{{"erreur", c.message}})) << c.nom;
    EXPECT_EQ(lectures_, lectures + 1) << c.nom << " : l'état est lu aussi pour un POST";
    EXPECT_EQ(lireFichier(chemins_.fichier), "avant") << c.nom;
  }
  // Dans une instance de test, jamais.
  VariablePosee essai("KYV_DOSSIER", local_.chemin());
  EXPECT_EQ(appeler("POST", R"({"canal":"publie"})").statut(), 403);
  // No wait on the clock means that no refused request has scheduled a relaunch, and the empty
  // list that none has happened.
  EXPECT_EQ(horloge_->attentes(), 0);
  EXPECT_TRUE(processus_.lancements.empty());
}

TEST_F(CanalAPI, ChangementPuisRelance) {
  struct Cas {
    const char* corps;
    const char* ecrit;
    bool travail;
    bool lanceReussi;
  };
  // Needed for the rows that ask for "travail", which would otherwise get a 409. The published
  // build is not installed here, and going back to it is accepted all the same.
  installer(chemins_.exeTravail);
  // The key is accepted in either case, the value is not: "Canal" works, "TRAVAIL" counts as the
  // published build. So do broken JSON and an empty body, and the file is then written empty.
  for (const Cas& c : std::vector<Cas>{{R"({"canal":"travail"})", "travail", true, true},
                                       {R"({"Canal":"travail"})", "travail", true, false},
                                       {R"({"canal":"publie"})", "", false, true},
                                       {R"({"canal":"TRAVAIL"})", "", false, true},
                                       {"{pas du json", "", false, true},
                                       {"", "", false, true}}) {
    // The previous row has waited for the stop, which follows the launch, so its launch is already
    // recorded and can be cleared.
    processus_.lancements.clear();
    processus_.lancementReussi = c.lanceReussi;
    arrets_ = 0;
    Reponse r = appeler("POST", c.corps);
    ASSERT_EQ(r.statut(), 200) << c.corps << " " << r.corps();
    EXPECT_EQ(Json::parse(r.corps()), (Json{{"ok", true}, {"redemarre", true}}));
    EXPECT_EQ(lireFichier(chemins_.fichier), c.ecrit) << c.corps;
    // 400 ms plus tard seulement, la relance puis l'arrêt, même quand elle échoue.
    avancerQuandElleAttend(399);
    EXPECT_TRUE(processus_.lancements.empty()) << c.corps;
    EXPECT_EQ(arrets_, 0);
    // 399 + 1 reaches the 400 ms exactly.
    horloge_->avancer(1);
    // The stop comes after the launch, so waiting for it ensures that the list read below has been
    // filled.
    ASSERT_TRUE(attendreArret()) << c.corps;
    ASSERT_EQ(processus_.lancements.size(), 1u);
    EXPECT_EQ(processus_.lancements[0].executable, c.travail ? chemins_.exeTravail : chemins_.exePublie);
    EXPECT_EQ(processus_.lancements[0].arguments, std::vector<std::string>{"--relance"});
  }
  // The last four rows all write an empty choice, so the version kept from before the final write
  // is empty too.
  EXPECT_EQ(lireFichier(chemins_.fichier + ".bak"), "");  // l'écriture garde l'ancienne version
}

}  // namespace
}  // namespace kyv
