// Superviseur du moteur des jeux sur de faux processus : édition, port et
// environnement, obstacles du passage, relances de l'agent, arrêt par réglage,
// journal du moteur ; et le dossier du moteur lu sur disque.
#include "games/moteur_jeux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"

namespace kyv::test {
namespace {

namespace fs = std::filesystem;

// The smallest tree recognised as an engine. An empty index.js is enough, and removing it makes
// the engine "introuvable". agent.js is not created: the processes are fake, so the agent's launch
// is recorded all the same.
void dossierMoteur(const std::string& r) {
  fs::create_directories(r + "/server/src");
  fs::create_directories(r + "/agent");
  fs::create_directories(r + "/deploy");
  ecrireFichier(r + "/server/src/index.js", "");
}

// The "=" is part of the prefix, so a name cannot match a longer one that starts alike. "<absent>"
// keeps a missing variable distinct from one set to an empty value.
std::string valeur(const std::vector<std::string>& env, const std::string& nom) {
  for (const auto& e : env)
    if (e.starts_with(nom + "=")) return e.substr(nom.size() + 1);
  return "<absent>";
}

// Nothing to hold: the supervisor's question is answered by whether the pointer is null, so an
// empty object stands for a port obtained.
struct PortFactice : plateforme::PortTenu {};

// Bench where one call to tour() is one supervision pass, run on the test thread. Tests change the
// world between passes: repondants_ lists the ports where something already answers, pris_ those
// that cannot be taken, and the fake processes are ended by setting termine. What was launched is
// then read back through fils().
class BancMoteur : public ::testing::Test {
 protected:
  BancMoteur() {
    definirHorloge(horloge_);
    magasin_.charger();  // réglages d'usine : jeux.moteur vrai
    dossierMoteur(racineMoteur_);
    faux_.processus.connus["node"] = "/usr/bin/node";
    // Mixes what must be dropped with what must be kept: the KYV_ and qvn_ entries are not passed
    // on to the engine, even in lower case, while HOME is.
    faux_.processus.environnementHerite = {"PATH=/bin", "KYV_DOSSIER=x", "qvn_vieux=1", "HOME=/h"};
    moteur_.liens.nomHote = [] { return "poste1"; };
    moteur_.liens.bureau = [] { return std::string("/nulle/part"); };
    moteur_.liens.repond = [this](int port) { return repondants_.count(port) > 0; };
    moteur_.liens.tenirPort = [this](int port) -> std::unique_ptr<plateforme::PortTenu> {
      if (pris_.count(port)) return nullptr;
      return std::make_unique<PortFactice>();
    };
  }
  ~BancMoteur() override {
    // The supervisor is stopped here, while the clock and the sets read by its links still exist;
    // repondants_ and pris_ are declared after moteur_ and so are destroyed before it.
    moteur_.fermer();
    moteur_.arreter("fin");
    definirHorloge(nullptr);
  }
  std::string message() { return moteur_.etat()["message"]; }
  // The vector is a copy, but each entry points to the same fake process. Setting termine through
  // a copy therefore acts on the supervisor's process, and an older copy still shows later kills.
  std::vector<FauxProcessus::Fils> fils() { return faux_.processus.fils; }

  VariablePosee instance_{"KYV_DOSSIER", "/tmp"};
  // A test instance launches the engine only with this permission; at "0" the pass stops with
  // "Moteur non lancé (SOLK d'essai)".
  VariablePosee permis_{"KYV_MOTEUR_JEUX", "1"};
  VariablePosee portTest_{"KYV_MOTEUR_PORT", std::nullopt};
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  DossierTemporaire racine_;
  std::string racineMoteur_ = racine_.chemin() + "/moteur";
  VariablePosee qvnRacine_{"KYV_QVN_RACINE", racineMoteur_};
  FaussePlateforme faux_;
  Magasin magasin_{racine_.chemin() + "/donnees"};
  CatalogueJeux catalogue_{magasin_, racine_.chemin(), racine_.chemin() + "/donnees"};
  MoteurJeux moteur_{magasin_, catalogue_, faux_.processus, faux_.dossiers, racine_.chemin() + "/donnees"};
  std::set<int> repondants_, pris_;
};

// The developer mark and the edition are separate: the mark moves the port from 8099 to 8098, but
// without administrator mode the edition stays public and QVN_DEV stays at 0.
TEST_F(BancMoteur, MarqueDeveloppeurSansModeAdministrateurEditionPubliqueSurLePortAdmin) {
  fs::create_directories(racine_.chemin() + "/donnees");
  ecrireFichier(racineMoteur_ + "/deploy/mode-developpeur.txt", "");
  ecrireFichier(racineMoteur_ + "/deploy/domaine.txt", "\xEF\xBB\xBF HTTPS://Jeux.Exemple.TEST/ ");
  ecrireFichier(racineMoteur_ + "/deploy/serveur.env", "QVN_WEBHOOK_KEY=k1\nQVN_DOMAIN=autre.test\n");
  magasin_.changerReglages(Json{{"connexion", {{"pseudo", "@Zoé.Lune_1"}}}});
  moteur_.tour();
  auto f = fils();
  // One pass launches both, the server first and then the agent; the indexes used below depend on
  // that order.
  ASSERT_EQ(f.size(), 2u);
  const auto& s = f[0].lancement;
  EXPECT_EQ(s.executable, "/usr/bin/node");
  EXPECT_EQ(s.arguments, std::vector<std::string>{racineMoteur_ + "/server/src/index.js"});
  EXPECT_EQ(s.dossier, racineMoteur_ + "/server");
  EXPECT_GE(s.sortie, 0);
  EXPECT_EQ(valeur(s.environnement, "PORT"), "8098");
  EXPECT_EQ(valeur(s.environnement, "QVN_EDITION"), "public");
  EXPECT_EQ(valeur(s.environnement, "QVN_DEV"), "0");
  EXPECT_EQ(valeur(s.environnement, "QVN_ONLINE_URL"), "https://jeux.exemple.test");
  EXPECT_EQ(valeur(s.environnement, "QVN_WEBHOOK_KEY"), "k1");
  EXPECT_EQ(valeur(s.environnement, "QVN_DATA_DIR"), racineMoteur_ + "/server/data");
  EXPECT_EQ(valeur(s.environnement, "KYV_DOSSIER"), "<absent>");
  EXPECT_EQ(valeur(s.environnement, "qvn_vieux"), "<absent>");
  EXPECT_EQ(valeur(s.environnement, "HOME"), "/h");
  // Le jeton de l'agent, fait et écrit en 0600.
  std::string jeton = valeur(s.environnement, "QVN_AGENT_TOKEN");
  EXPECT_EQ(jeton.size(), 32u);
  EXPECT_EQ(lireFichier(racineMoteur_ + "/deploy/jeton-local.txt"), jeton);
  // The mask leaves just the permission bits, so the comparison is exact: any right given to the
  // group or to others would fail it.
  EXPECT_EQ(fs::status(racineMoteur_ + "/deploy/jeton-local.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const auto& a = f[1].lancement;
  EXPECT_EQ(a.arguments, std::vector<std::string>{racineMoteur_ + "/agent/agent.js"});
  EXPECT_EQ(a.dossier, racineMoteur_ + "/agent");
  EXPECT_EQ(valeur(a.environnement, "QVN_AGENT_NAME"), "PC poste1");
  EXPECT_EQ(valeur(a.environnement, "QVN_SERVER_URL"), "ws://127.0.0.1:8098/ws/agent");
  // Both processes exist, but no port answers in repondants_, so the engine is still starting and
  // not yet running.
  EXPECT_EQ(message(), "Démarrage…");
  auto lignes = moteur_.derniersMessages(14);
  ASSERT_FALSE(lignes.empty());
  // Two partial searches, because the line starts with text that this test does not fix and has
  // more between the opening bracket and the edition.
  EXPECT_NE(lignes.back().find(" [KYV] moteur des jeux lancé par SOLK ("), std::string::npos)
      << lignes.back();
  EXPECT_NE(lignes.back().find(", édition public, port 8098)"), std::string::npos);
}

// Two fallbacks that end differently. The token in serveur.env goes to the server, yet the local
// file is still renewed because 15 characters are too few. The refused domain does not fall back
// to QVN_DOMAIN: another https address is used.
TEST_F(BancMoteur, JetonDeQuinzeCaracteresRemplaceEtDomaineRefuse) {
  ecrireFichier(racineMoteur_ + "/deploy/jeton-local.txt", std::string(15, 'a'));
  ecrireFichier(racineMoteur_ + "/deploy/domaine.txt", "pas de point");
  ecrireFichier(racineMoteur_ + "/deploy/serveur.env", "QVN_DOMAIN=autre.test\nQVN_AGENT_TOKEN=t-env\n");
  moteur_.tour();
  auto f = fils();
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(valeur(f[0].lancement.environnement, "QVN_AGENT_TOKEN"), "t-env");
  EXPECT_EQ(valeur(f[0].lancement.environnement, "QVN_ONLINE_URL").rfind("https://", 0), 0u);
  EXPECT_NE(valeur(f[0].lancement.environnement, "QVN_ONLINE_URL"), "https://autre.test");
  EXPECT_EQ(jetonLocalQVN(racineMoteur_)->size(), 32u);
}

// Sets up the obstacles one after the other on the same supervisor, with the expected message for
// each, and checks at the end that no pass launched anything.
TEST_F(BancMoteur, ObstaclesDuPassageSansRienLancer) {
  repondants_.insert(8099);
  moteur_.tour();
  Json e = moteur_.etat();
  EXPECT_EQ(e["message"], "Tenu par une autre fenêtre du moteur des jeux");
  // The engine counts as running because something answers, but not as launched from here: both
  // flags are needed to tell the two situations apart.
  EXPECT_EQ(e["enMarche"], true);
  EXPECT_EQ(e["parKYV"], false);
  repondants_.clear();
  pris_.insert(8399);
  moteur_.tour();
  EXPECT_EQ(message(), "Le moteur des jeux est en train de démarrer…");
  // The assignment replaces the whole set, so 8399 is free again and the main port alone is taken.
  // The two ports give different messages.
  pris_ = {8099};
  moteur_.tour();
  EXPECT_EQ(message(), "Le port 8099 est pris par un autre programme");
  pris_.clear();
  // Node.js stays missing until the end of the test, so the two messages that follow also show
  // that the permission and the engine's folder are checked before it.
  faux_.processus.connus.clear();
  moteur_.tour();
  EXPECT_EQ(message(), "Node.js est introuvable : le moteur des jeux ne peut pas démarrer");
  {
    VariablePosee nonPermis("KYV_MOTEUR_JEUX", "0");
    moteur_.tour();
    EXPECT_EQ(message(), "Moteur non lancé (SOLK d'essai)");
  }
  fs::remove(racineMoteur_ + "/server/src/index.js");
  moteur_.tour();
  EXPECT_EQ(message(), "Le moteur des jeux est introuvable sur ce PC");
  EXPECT_TRUE(fils().empty());
}

TEST_F(BancMoteur, SixiemeFinDeLAgentEnUneMinuteBloqueeJusquARedemarrer) {
  moteur_.tour();
  // Five ends within 5 s of manual time, each followed by a new launch in the same pass. back() is
  // the agent every time, as the server is launched once and first.
  for (int i = 0; i < 5; ++i) {
    fils().back().processus->termine = true;
    moteur_.tour();
    horloge_->avancer(1'000);
  }
  EXPECT_EQ(fils().size(), 7u);  // serveur + agent + 5 relances
  fils().back().processus->termine = true;
  moteur_.tour();
  EXPECT_EQ(fils().size(), 7u);
  EXPECT_EQ(message(), "L'agent des jeux s'arrête en boucle : un autre moteur des jeux est peut-être ouvert");
  // One more pass with no new end: the block holds by itself and does not wear off at the next
  // turn.
  moteur_.tour();
  EXPECT_EQ(fils().size(), 7u);
  // Le redémarrage attend 1,5 s sur l'horloge : un autre fil l'avance.
  std::thread avance([&] {
    while (horloge_->attentes() == 0) std::this_thread::yield();
    // Advancing before the restart is asleep would waste the step, and redemarrer() would then
    // wait without end on a clock that nobody moves.
    horloge_->avancer(1'500);
  });
  moteur_.redemarrer();
  avance.join();
  // 7 + 2 = 9: the restart launches both a server and an agent, so it has also cleared the agent's
  // block.
  EXPECT_EQ(fils().size(), 9u);
}

TEST_F(BancMoteur, ReglageEteintTueLesDeuxEtServeurFiniRelance) {
  moteur_.tour();
  auto f = fils();
  ASSERT_EQ(f.size(), 2u);
  // Ends the server, not the agent. The same pass must kill the agent left behind and launch a new
  // pair, which makes 2 + 2 = 4 processes.
  f[0].processus->termine = true;
  moteur_.tour();
  EXPECT_EQ(f[1].processus->tues, 1);  // l'agent suit le serveur
  ASSERT_EQ(fils().size(), 4u);
  magasin_.changerReglages(Json{{"jeux", {{"moteur", false}}}});
  moteur_.tour();
  // Indexes 2 and 3 are the second pair, the one running when the setting goes off.
  EXPECT_EQ(fils()[2].processus->tues, 1);
  EXPECT_EQ(fils()[3].processus->tues, 1);
  EXPECT_EQ(message(), "Éteint dans les réglages");
  EXPECT_EQ(moteur_.etat()["parKYV"], false);
}

// The admin edition needs two marks, one in the engine's deploy folder and one in the
// application's own folder. With the first alone the engine starts as public; the second arrives
// during a live, and the relaunch has to wait for the live to end.
TEST_F(BancMoteur, RelanceAdminUneFoisJamaisPendantUnLive) {
  ecrireFichier(racineMoteur_ + "/deploy/mode-administrateur.txt", "");
  bool enDirect = true;
  moteur_.liens.enDirect = [&] { return enDirect; };
  moteur_.tour();
  ASSERT_EQ(fils().size(), 2u);
  EXPECT_EQ(valeur(fils()[0].lancement.environnement, "QVN_EDITION"), "public");
  ecrireFichier(racine_.chemin() + "/mode-administrateur.txt", "");
  catalogue_.oublierAccesOska();
  moteur_.tour();
  EXPECT_EQ(fils().size(), 2u);  // un live : pas de relance
  enDirect = false;
  moteur_.tour();
  // The relaunch takes two passes: this one kills the server and announces it, the next one
  // launches the new pair.
  EXPECT_EQ(fils()[0].processus->tues, 1);
  EXPECT_EQ(message(), "Relance du moteur des jeux en édition admin…");
  moteur_.tour();
  ASSERT_EQ(fils().size(), 4u);
  EXPECT_EQ(valeur(fils()[2].lancement.environnement, "QVN_EDITION"), "admin");
  EXPECT_EQ(valeur(fils()[3].lancement.environnement, "QVN_AGENT_NAME"), "PC de jeu (local)");
}

// ouvrirFenetre() returns the error text, or nullopt when the window was launched. The mark in the
// engine's folder is enough here to choose the admin window, with no mark on the application's
// side.
TEST_F(BancMoteur, FenetreDuMoteurDansSonDossierAdminDAbordEnEditionAdmin) {
  faux_.dossiers.locales = racine_.chemin() + "/locales";
  const std::string programmes = faux_.dossiers.locales + "/Programs/QVN Playhouse";
  EXPECT_EQ(moteur_.ouvrirFenetre(), "le moteur des jeux n'a pas de fenêtre sur ce PC");
  fs::create_directories(programmes);
  ecrireFichier(programmes + "/QVN Playhouse", "");
  ecrireFichier(programmes + "/Playhouse Admin", "");
  EXPECT_EQ(moteur_.ouvrirFenetre(), std::nullopt);
  ASSERT_EQ(faux_.processus.lancements.size(), 1u);
  EXPECT_EQ(faux_.processus.lancements[0].executable, programmes + "/QVN Playhouse");
  // The fake process layer notes the working folder as an argument, so this list means that the
  // window gets no argument of its own and starts in its folder.
  EXPECT_EQ(faux_.processus.lancements[0].arguments, std::vector<std::string>{"(dossier) " + programmes});
  ecrireFichier(racineMoteur_ + "/deploy/mode-administrateur.txt", "");
  faux_.processus.lancementReussi = false;
  EXPECT_EQ(moteur_.ouvrirFenetre(), "la fenêtre du moteur des jeux ne s'ouvre pas");
  EXPECT_EQ(faux_.processus.lancements[1].executable, programmes + "/Playhouse Admin");
}

TEST(DossierQVN, LignesDeCheminEtValeursDeDeploiement) {
  DossierTemporaire d;
  // Five things to clean in one file: a comment, a byte order mark in the middle, quotes, a
  // Windows line ending and blank lines. Two paths remain, and the space inside the first one is
  // kept.
  ecrireFichier(d.chemin() + "/racine.txt", "# commentaire\n\xEF\xBB\xBF\"/a/b c\"\r\n\n  \t\n/d\n");
  EXPECT_EQ(lireLignesChemin(d.chemin() + "/racine.txt"), (std::vector<std::string>{"/a/b c", "/d"}));
  EXPECT_TRUE(lireLignesChemin(d.chemin() + "/absent").empty());
  ecrireFichier(d.chemin() + "/deploy/serveur.env", "");
  fs::create_directories(d.chemin() + "/deploy");
  // A appears twice and the last value wins, 4 over 1. The line without a name is dropped, as is
  // the comment. C is cut at its first "=", so its value keeps the second: "x=y".
  ecrireFichier(d.chemin() + "/deploy/serveur.env", "\xEF\xBB\xBF A = 1 \n#B=2\n=3\nA=4\nC=x=y\n");
  auto env = envServeurQVN(d.chemin());
  EXPECT_EQ(env, (std::map<std::string, std::string>{{"A", "4"}, {"C", "x=y"}}));
  EXPECT_EQ(nomDomaineQVN("HTTPS://Jeux.Exemple.Test/"), "jeux.exemple.test");
  EXPECT_EQ(nomDomaineQVN("http://a.b"), "a.b");
  // A port or a path is refused rather than cut off, and an empty string is the sign of refusal.
  for (const char* refuse : {"", "sans-point", "a b.c", "a.b:80", "a.b/c", "a'b.c"})
    EXPECT_EQ(nomDomaineQVN(refuse), "") << refuse;
  EXPECT_EQ(editionQVN(d.chemin()).nom, "public");
  ecrireFichier(d.chemin() + "/deploy/mode-administrateur.txt", "");
  EXPECT_EQ(editionQVN(d.chemin()).nom, "admin");
  EXPECT_EQ(editionQVN(d.chemin()).port, 8098);
}

TEST(DossierQVN, PremierCandidatQuiTientLeServeur) {
  DossierTemporaire d;
  VariablePosee sansTest("KYV_DOSSIER", std::nullopt);
  const std::string locales = d.chemin() + "/locales";
  dossierMoteur(d.chemin() + "/bureau/QVN Playhouse");
  dossierMoteur(locales + "/Programs/QVN Playhouse");
  // Both folders hold a valid engine, so the desktop winning shows the order of the search.
  EXPECT_EQ(racineQVN(locales, d.chemin() + "/bureau"), d.chemin() + "/bureau/QVN Playhouse");
  dossierMoteur(d.chemin() + "/liste");
  ecrireFichier(locales + "/Programs/QVN Playhouse/racine.txt", "/absent\n\"" + d.chemin() + "/liste\"\n");
  // The list in racine.txt now comes before the desktop. "/absent" is skipped because no server is
  // there, and the second line is taken once its quotes are removed.
  EXPECT_EQ(racineQVN(locales, d.chemin() + "/bureau"), d.chemin() + "/liste");
}

TEST(JournalMoteur, CinqMioRangesDansPointUnAuPremierEnvoi) {
  DossierTemporaire d;
  FaussePlateforme faux;
  Magasin magasin(d.chemin());
  magasin.charger();
  CatalogueJeux catalogue(magasin, d.chemin(), d.chemin());
  // Exactly 5 × 1024 × 1024 bytes, so the limit itself is enough to set the old log aside.
  ecrireFichier(d.chemin() + "/moteur-jeux.log", std::string(5 * 1024 * 1024, 'x'));
  {
    VariablePosee instance("KYV_DOSSIER", "/tmp");
    VariablePosee qvn("KYV_QVN_RACINE", d.chemin() + "/moteur");
    VariablePosee permis("KYV_MOTEUR_JEUX", "1");
    dossierMoteur(d.chemin() + "/moteur");
    faux.processus.connus["node"] = "/usr/bin/node";
    MoteurJeux m(magasin, catalogue, faux.processus, faux.dossiers, d.chemin());
    // Nothing answers and every port is free, so the pass goes as far as the launch, which writes
    // to the log.
    m.liens.repond = [](int) { return false; };
    m.liens.tenirPort = [](int) { return std::make_unique<PortFactice>(); };
    m.tour();
  }
  // The old log is moved whole, with its size unchanged, and the new one holds just the few lines
  // of this launch. The block above has closed the supervisor before the sizes are read.
  EXPECT_EQ(fs::file_size(d.chemin() + "/moteur-jeux.log.1"), 5u * 1024 * 1024);
  EXPECT_LT(fs::file_size(d.chemin() + "/moteur-jeux.log"), 1024u);
}

}  // namespace
}  // namespace kyv::test
