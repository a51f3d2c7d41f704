// Rôles du processus sur une plateforme, un réseau et des pauses simulés.
#include "app/programme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "aides/client_http.h"
#include "aides/dossier_temporaire.h"
#include "app/fenetre_principale.h"
#include "app/systeme.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"
#include "server/arbre_web.h"
#include "server/ecouteur.h"

namespace kyv {
namespace {

// Un serveur simulé derrière un port.
struct FauxServeur {
  // Copied as it stands into the reply to GET /api/ping, so a test can put a malformed body here
  // as easily as one built by pingDe.
  std::string ping;       // corps de /api/ping
  // repondre lowers this for each request, whatever its method or path. Silence here looks the
  // same to the caller as a port where nothing listens.
  int demarrage = 0;      // pings sans réponse avant qu'il réponde
  int restant = -1;       // pings auxquels il répond encore ; -1 : sans fin
  // With 2, the two requests after the POST still get an answer and the third gets none. Left at
  // -1, the server acknowledges the request to quit and goes on answering.
  int apresQuitter = -1;  // `restant` posé par POST /api/quitter ; -1 : ne part pas
};

// The version is pasted in without escaping, so it has to be free of quotes and backslashes for
// the body to stay valid JSON.
std::string pingDe(const std::string& version) {
  return R"({"app":"kyv","code":"1","pid":1,"version":")" + version + "\"}";
}

// Compared character for character with the message box text and searched for on stderr,
// typographic apostrophe and blank line included.
const char messageEchec[] = "SOLK n’a pas réussi à démarrer.\n\nRedémarre le PC puis rouvre SOLK.";

// Nothing here sleeps or opens a socket: requests go through repondre and pauses are only written
// down. A test therefore checks a wait by comparing the list of milliseconds asked for.
class ProgrammeTest : public ::testing::Test {
 protected:
  // ctx is a member with its own initialiser, so it is ready before this body runs. The token file
  // ends with a newline while the tests expect the header to carry plain "jeton-42", so the reader
  // has to strip it.
  ProgrammeTest() {
    creerDossiers(ctx.dossierDonnees());
    ecrireFichier(ctx.dossierDonnees() + "/jeton-local.txt", "jeton-42\n");
  }

  void portTxt(const std::string& contenu) { ecrireFichier(ctx.dossierDonnees() + "/port.txt", contenu); }

  // Le lancement d'un serveur de cette version sur `port`, qui répond après `demarrage` pings.
  void nouveauServeurAuLancement(int port, int demarrage = 0) {
    // The port file and the fake server appear together, and only once a launch takes place.
    // Before that, the code under test sees the old port or none, as it would with a real server
    // that picks its own port.
    faux.processus.surLancement = [this, port, demarrage] {
      portTxt(std::to_string(port));
      serveurs[port] = FauxServeur{pingDe(KYV_VERSION), demarrage};
    };
  }

  // Stands in for the HTTP client. nullopt means that no answer came: foreign URL, unknown port,
  // server still starting or already gone. The order of the checks matters, since a starting
  // server must not use up its remaining answers.
  std::optional<ReponseEntrante> repondre(const RequeteSortante& r) {
    // Recorded before any outcome is known, so requests that nobody answers are counted too. The
    // quit test relies on it when it expects two requests with no server present.
    requetes.push_back(r);
    const std::string prefixe = "http://127.0.0.1:";
    if (!r.url.starts_with(prefixe)) return std::nullopt;
    size_t barre = r.url.find('/', prefixe.size());
    int port = std::stoi(r.url.substr(prefixe.size(), barre - prefixe.size()));
    std::string chemin = r.url.substr(barre);
    auto it = serveurs.find(port);
    if (it == serveurs.end()) return std::nullopt;
    FauxServeur& s = it->second;
    if (s.demarrage > 0) {
      --s.demarrage;
      return std::nullopt;
    }
    if (s.restant == 0) return std::nullopt;
    // Only a positive count goes down. Zero has already returned above, and -1 has to stay
    // untouched to mean an endless supply.
    if (s.restant > 0) --s.restant;
    ReponseEntrante rep;
    rep.statut = 200;
    if (r.methode == "GET" && chemin == "/api/ping") rep.corps = s.ping;
    if (r.methode == "POST" && chemin == "/api/quitter") {
      rep.corps = R"({"ok":true})";
      // Set after the decrement above, so the POST itself is not taken off the new allowance.
      s.restant = s.apresQuitter;
    }
    return rep;
  }

  // The pointers aim into requetes, so they hold only until the next request is recorded or the
  // list is cleared. Read them before calling the code under test again.
  std::vector<const RequeteSortante*> requetesVers(const std::string& methode, const std::string& url) const {
    std::vector<const RequeteSortante*> r;
    for (const auto& q : requetes)
      if (q.methode == methode && q.url == url) r.push_back(&q);
    return r;
  }

  static std::vector<int64_t> fois(int n, int64_t ms) { return std::vector<int64_t>(n, ms); }
  // Takes its first list by value and extends that copy. suite(fois(2, 200), fois(3, 150)) gives
  // 200, 200, 150, 150, 150.
  static std::vector<int64_t> suite(std::vector<int64_t> a, const std::vector<int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  test::DossierTemporaire dossier;
  test::FaussePlateforme faux;
  std::map<int, FauxServeur> serveurs;
  std::vector<RequeteSortante> requetes;
  std::vector<int64_t> pauses;
  // Declared last because its initialiser uses faux and dossier, and members are built in
  // declaration order. Both lambdas capture this, so a context made from ctx.http and ctx.pause
  // feeds the same requetes and pauses.
  ContexteProcessus ctx{faux.plateforme, dossier.chemin(), ".essai",
                        [this](const RequeteSortante& r) { return repondre(r); },
                        [this](int64_t ms) { pauses.push_back(ms); }};
};

TEST_F(ProgrammeTest, PortConnu) {
  // Surrounding blanks are accepted, but the rest must be a whole number from 1 to 65535. "12abc"
  // and "8850.5" are not cut down to their leading digits: they give the default 8850, like a
  // missing file.
  const std::vector<std::pair<std::optional<std::string>, int>> cas = {
      {std::nullopt, 8850}, {"9000", 9000},  {" \n 9001 \r\n", 9001}, {"65535", 65535},
      {"0", 8850},          {"", 8850},      {"abc", 8850},           {"12abc", 8850},
      {"-1", 8850},         {"70000", 8850}, {"88 50", 8850},         {"8850.5", 8850}};
  for (const auto& [contenu, attendu] : cas) {
    SCOPED_TRACE(contenu.value_or("<absent>"));
    // Clears what the previous row left, otherwise the row without a file would read an old port.
    std::filesystem::remove(ctx.dossierDonnees() + "/port.txt");
    if (contenu) portTxt(*contenu);
    EXPECT_EQ(portConnu(ctx.dossierDonnees()), attendu);
  }
  // Illisible : un dossier à la place du fichier.
  std::filesystem::remove(ctx.dossierDonnees() + "/port.txt");
  creerDossiers(ctx.dossierDonnees() + "/port.txt");
  EXPECT_EQ(portConnu(ctx.dossierDonnees()), 8850);
}

TEST_F(ProgrammeTest, VersionServeur) {
  const std::vector<std::pair<std::string, std::string>> cas = {
      {pingDe("2.0.0"), "2.0.0"},
      {R"({"app":"KYV","version":"2.0.0"})", ""},
      {R"({"app":"kyv ","version":"2.0.0"})", ""},
      {R"({"version":"2.0.0"})", ""},
      {R"({"app":"kyv"})", ""},
      {R"({"app":"kyv","version":2})", ""},
      {R"(["kyv"])", ""},
      {"pas du JSON", ""},
  };
  for (const auto& [corps, attendu] : cas) {
    SCOPED_TRACE(corps);
    // Replaces the server of the previous row. The application name must match exactly, case and
    // trailing space included, and a numeric version counts as none.
    serveurs[9000] = FauxServeur{corps};
    EXPECT_EQ(versionServeur(ctx, 9000), attendu);
  }
  // No server is registered on 9999, so this is the case without any reply. It gives the same
  // empty string as a wrong body, and the request is still recorded for the checks below.
  EXPECT_EQ(versionServeur(ctx, 9999), "");
  ASSERT_FALSE(requetes.empty());
  EXPECT_EQ(requetes.back().methode, "GET");
  EXPECT_EQ(requetes.back().url, "http://127.0.0.1:9999/api/ping");
  EXPECT_EQ(requetes.back().delaiTotalMs, 1200);
}

TEST_F(ProgrammeTest, ServeurDeCetteVersionDejaLa) {
  portTxt("9000");
  serveurs[9000] = FauxServeur{pingDe(KYV_VERSION)};
  EXPECT_EQ(lancerServeurArrierePlan(ctx), 9000);
  EXPECT_TRUE(faux.processus.lancements.empty());
  EXPECT_TRUE(pauses.empty());
}

TEST_F(ProgrammeTest, UneAutreVersionEstCongedieeEtRemplacee) {
  portTxt("9000");
  // Ready at once and answering without limit until it is told to quit, then good for two more
  // answers.
  serveurs[9000] = FauxServeur{pingDe("1.0.0"), 0, -1, 2};
  nouveauServeurAuLancement(9001, 2);

  EXPECT_EQ(lancerServeurArrierePlan(ctx), 9001);

  auto quitter = requetesVers("POST", "http://127.0.0.1:9000/api/quitter");
  ASSERT_EQ(quitter.size(), 1u);
  EXPECT_EQ(quitter[0]->entetes,
            (std::vector<std::pair<std::string, std::string>>{{"X-KYV-Jeton", "jeton-42"}}));
  EXPECT_EQ(quitter[0]->delaiTotalMs, 2000);
  ASSERT_EQ(faux.processus.lancements.size(), 1u);
  EXPECT_EQ(faux.processus.lancements[0].executable, "/opt/kyv/kyv");
  EXPECT_EQ(faux.processus.lancements[0].arguments, std::vector<std::string>{"--serveur"});
  // Deux attentes que l'ancien se taise, puis trois que le nouveau réponde.
  EXPECT_EQ(pauses, suite(fois(2, 200), fois(3, 150)));
}

TEST_F(ProgrammeTest, UnAncienQuiNePartPasEstAttenduPuisGarde) {
  portTxt("9000");
  serveurs[9000] = FauxServeur{pingDe("1.0.0")};
  // Le serveur lancé trouve le verrou tenu et s'efface : l'ancien reste seul à répondre.
  EXPECT_EQ(lancerServeurArrierePlan(ctx), 9000);
  EXPECT_EQ(faux.processus.lancements.size(), 1u);
  // The wait for silence is capped at 25 pauses of 200 ms, or 5 seconds, after which the launch
  // goes ahead anyway. The first ping after it is answered by version 1.0.0 and its port is
  // returned, so at that stage a different version is accepted.
  EXPECT_EQ(pauses, suite(fois(25, 200), fois(1, 150)));
}

TEST_F(ProgrammeTest, EchecsDuLancement) {
  // Rien ne répond jamais : cent essais.
  EXPECT_EQ(lancerServeurArrierePlan(ctx), std::nullopt);
  // One hundred pauses of 150 ms make 15 seconds before giving up.
  EXPECT_EQ(pauses, fois(100, 150));
  // port.txt was never written, hence the default port 8850. A server that did not answer the ping
  // is not asked to quit.
  EXPECT_TRUE(requetesVers("POST", "http://127.0.0.1:8850/api/quitter").empty());

  // Le lancement lui-même échoue : pas d'attente.
  pauses.clear();
  faux.processus.lancementReussi = false;
  EXPECT_EQ(lancerServeurArrierePlan(ctx), std::nullopt);
  EXPECT_TRUE(pauses.empty());
}

TEST_F(ProgrammeTest, FenetreLanceLeServeurPuisOuvreSaPage) {
  // The fake is left without a successful window creation, unlike the test of the main window
  // below. The page then goes to the opener, and the program still returns 0.
  nouveauServeurAuLancement(9001);
  EXPECT_EQ(programme(ctx, {}), 0);
  EXPECT_EQ(faux.verrous.essais, std::vector<std::string>{"Kyv.Fenetre.essai"});
  EXPECT_EQ(faux.ouvreur.ouvertes, std::vector<std::string>{"http://127.0.0.1:9001/"});
  EXPECT_TRUE(faux.boiteMessage.messages.empty());
}

TEST_F(ProgrammeTest, LeVerrouSuitLEdition) {
  for (const std::string edition : {"", ".essai"}) {
    test::FaussePlateforme autre;
    ContexteProcessus c{autre.plateforme, dossier.chemin(), edition, ctx.http, ctx.pause};
    // The lock is tried before the server is launched, so a failed launch ends the run early
    // without changing what is checked here.
    autre.processus.lancementReussi = false;
    programme(c, {});
    EXPECT_EQ(autre.verrous.essais, std::vector<std::string>{"Kyv.Fenetre" + edition});
  }
}

TEST_F(ProgrammeTest, FenetrePrincipaleSurLaPageDuServeur) {
  // The variable must not be set at the start: a value already present would be kept, as the last
  // part of this test shows, and the default folder would not be used.
  test::VariablePosee profil("WEBVIEW2_USER_DATA_FOLDER", std::nullopt);
  nouveauServeurAuLancement(9001);
  faux.fenetres.creationReussie = true;
  // La page appelle ses deux fonctions pendant la boucle, puis la fenêtre se ferme.
  faux.fenetres.avantRetour = [](test::FausseFenetreWeb& f) {
    f.reveiller([&f] {
      f.recevoir(R"({"id":1,"method":"kyvOuvrir","params":["https://qvn-studio.com/aide"]})");
      f.recevoir(R"j({"id":2,"method":"kyvOuvrir","params":["javascript:alert(1)"]})j");
      f.recevoir(R"({"id":3,"method":"kyvCopier","params":["à copier"]})");
      f.fermer();
    });
  };
  // The copy is still attempted and recorded, but the page must learn that it failed: call 3
  // resolves to false.
  faux.pressePapier.reussit = false;
  EXPECT_EQ(programme(ctx, {}), 0);

  ASSERT_EQ(faux.fenetres.creations.size(), 1u);
  const auto& o = faux.fenetres.creations[0];
  EXPECT_EQ(o.classe, "webview");
  EXPECT_EQ(o.titre, "SOLK");
  EXPECT_EQ(o.largeur, 1480);
  EXPECT_EQ(o.hauteur, 920);
  EXPECT_TRUE(o.centree);
  EXPECT_FALSE(o.transparente);
  EXPECT_EQ(o.profil, dossier / "WebView2");
  EXPECT_EQ(o.portPressePapier, 9001);
  EXPECT_FALSE(o.icone.octets.empty());
  ASSERT_EQ(faux.fenetres.traces.size(), 1u);
  const auto& t = faux.fenetres.traces[0];
  EXPECT_EQ(t.appels,
            (std::vector<std::string>{"debogage non", "redimensionnable oui", "tailleClient 1480 920"}));
  // An ASSERT rather than an EXPECT, because the next line indexes the list. Only the first of the
  // three startup scripts is compared in full.
  ASSERT_EQ(t.demarrage.size(), 3u);
  EXPECT_EQ(t.demarrage[0], scriptFenetrePrincipale(9001, "jeton-42"));
  EXPECT_EQ(t.navigations, std::vector<std::string>{"http://127.0.0.1:9001/"});
  EXPECT_EQ(t.scripts, (std::vector<std::string>{
                           "window._rpc[1].resolve(true); window._rpc[1] = undefined",
                           "window._rpc[2].resolve(false); window._rpc[2] = undefined",
                           "window._rpc[3].resolve(false); window._rpc[3] = undefined",
                       }));
  EXPECT_EQ(faux.ouvreur.ouvertes, std::vector<std::string>{"https://qvn-studio.com/aide"});
  EXPECT_EQ(faux.pressePapier.copies, std::vector<std::string>{"à copier"});
  // The chosen folder is also written to the environment of the process, and is still there after
  // programme has returned.
  EXPECT_EQ(std::string(std::getenv("WEBVIEW2_USER_DATA_FOLDER")), dossier / "WebView2");

  // Un profil déjà posé est gardé.
  test::VariablePosee autre("WEBVIEW2_USER_DATA_FOLDER", "/ailleurs");
  test::FaussePlateforme f2;
  f2.fenetres.creationReussie = true;
  f2.fenetres.avantRetour = [](test::FausseFenetreWeb& f) { f.fermer(); };
  ContexteProcessus c{f2.plateforme, dossier.chemin(), ".essai", ctx.http, ctx.pause};
  EXPECT_EQ(programme(c, {}), 0);
  EXPECT_EQ(f2.fenetres.creations.at(0).profil, "/ailleurs");
}

TEST(FenetrePrincipale, ScriptDeDemarrage) {
  // The quote inside the token checks the escaping: j"1 has to come out as j\"1 within the
  // JavaScript string.
  std::string s = scriptFenetrePrincipale(8850, "j\"1");
  EXPECT_EQ(s,
            "window.KYV_PC = true;\n"
            "window.KYV_VERSION = \"" KYV_VERSION
            "\";\n"
            "window.KYV_EDITION = \"\";\n"
            "if (window.top === window && (location.hostname === \"127.0.0.1\" || location.hostname === "
            "\"localhost\") && location.port === \"8850\") window.KYV_JETON = \"j\\\"1\";\n");
}

TEST_F(ProgrammeTest, UneSecondeFenetreRameneLaPremiere) {
  // -1 keeps the lock held however often it is tried, as if a first window were running.
  faux.verrous.occupes["Kyv.Fenetre.essai"] = -1;
  // The key joins the window class and the title, the same pair that the main window is created
  // with. The value 12 is the handle expected back in ramenees.
  faux.fenetres.ouvertes["webview|SOLK"] = 12;
  EXPECT_EQ(programme(ctx, {}), 0);
  EXPECT_EQ(faux.fenetres.ramenees, std::vector<uint64_t>{12});
  EXPECT_TRUE(faux.processus.lancements.empty());
  EXPECT_TRUE(requetes.empty());
}

TEST_F(ProgrammeTest, UneSecondeFenetreSArreteSansRienLancer) {
  // Here the lock is held but no window is registered to bring forward. The program falls back to
  // a line on stderr and still returns 0, without a single request.
  faux.verrous.occupes["Kyv.Fenetre.essai"] = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(programme(ctx, {}), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("déjà ouvert"), std::string::npos);
  EXPECT_TRUE(faux.processus.lancements.empty());
  EXPECT_TRUE(requetes.empty());
  EXPECT_TRUE(faux.ouvreur.ouvertes.empty());
}

TEST_F(ProgrammeTest, UnServeurQuiNeDemarrePasDonneLeMessage) {
  faux.processus.lancementReussi = false;
  EXPECT_EQ(programme(ctx, {}), 1);
  ASSERT_EQ(faux.boiteMessage.messages.size(), 1u);
  EXPECT_EQ(faux.boiteMessage.messages[0].titre, "SOLK");
  EXPECT_EQ(faux.boiteMessage.messages[0].texte, messageEchec);
  EXPECT_TRUE(faux.ouvreur.ouvertes.empty());

  // Sans boîte possible, le texte va sur stderr.
  testing::internal::CaptureStderr();
  test::FaussePlateforme autre;
  autre.processus.lancementReussi = false;
  // The box reports that it could not be shown, which is the only case tried here where the text
  // must reach stderr.
  autre.boiteMessage.montree = false;
  ContexteProcessus c{autre.plateforme, dossier.chemin(), ".essai", ctx.http, ctx.pause};
  EXPECT_EQ(programme(c, {}), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(messageEchec), std::string::npos);
}

TEST_F(ProgrammeTest, QuitterDemandeLArretPuisAttendLeSilence) {
  struct Cas {
    const char* nom;
    std::optional<FauxServeur> serveur;
    std::vector<int64_t> pauses;
  };
  // After the POST, a server good for two more answers costs two pauses, since the third ping
  // meets silence. With no server the first ping is already silent, so nothing is waited for. One
  // that stays is given up on after 40 pauses of 150 ms, or 6 seconds.
  const std::vector<Cas> cas = {
      {"s'arrête après deux pings", FauxServeur{pingDe("2.3.13"), 0, -1, 2}, fois(2, 150)},
      {"aucun serveur : un seul ping", std::nullopt, {}},
      {"ne s'arrête pas", FauxServeur{pingDe("2.3.13")}, fois(40, 150)},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    requetes.clear();
    pauses.clear();
    serveurs.clear();
    portTxt(" 9000\n");
    if (c.serveur) serveurs[9000] = *c.serveur;

    // The result is 0 in each row, even when the server never stops.
    EXPECT_EQ(programme(ctx, {"--quitter"}), 0);

    auto quitter = requetesVers("POST", "http://127.0.0.1:9000/api/quitter");
    ASSERT_EQ(quitter.size(), 1u);
    EXPECT_EQ(quitter[0]->entetes,
              (std::vector<std::pair<std::string, std::string>>{{"X-KYV-Jeton", "jeton-42"}}));
    EXPECT_EQ(quitter[0]->delaiTotalMs, 3000);
    EXPECT_EQ(pauses, c.pauses);
    if (!c.serveur) {
      // The POST and one ping. The request to quit is sent without checking first that a server is
      // there.
      EXPECT_EQ(requetes.size(), 2u);
    }
  }
  EXPECT_TRUE(faux.processus.lancements.empty());
  EXPECT_TRUE(faux.verrous.essais.empty());
}

TEST_F(ProgrammeTest, RelanceAttendLaFenetreEtLAncienServeur) {
  struct Cas {
    const char* nom;
    int occupe;  // essais où l'ancienne fenêtre tient encore son verrou
    size_t essais;
    std::vector<int64_t> pauses;
  };
  // A lock held for three tries is obtained on the fourth, after three pauses. One that is never
  // released is tried 100 times with 99 pauses, none after the last try, and the relaunch then
  // goes on without it. The two final pauses of each row belong to the old server.
  const std::vector<Cas> cas = {
      {"fenêtre fermée après trois essais", 3, 4, suite(fois(3, 150), fois(2, 150))},
      {"fenêtre qui ne se ferme pas", -1, 100, suite(fois(99, 150), fois(2, 150))},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    test::FaussePlateforme autre;
    ContexteProcessus r{autre.plateforme, dossier.chemin(), ".essai", ctx.http, ctx.pause};
    autre.verrous.occupes["Kyv.Fenetre.essai"] = c.occupe;
    pauses.clear();
    portTxt("9000");
    serveurs.clear();
    // It answers two pings and then falls silent without any POST, and the test checks below that
    // none was sent.
    serveurs[9000] = FauxServeur{pingDe("2.3.12"), 0, 2};  // l'ancien s'arrête de lui-même
    autre.processus.surLancement = [this] {
      portTxt("9002");
      serveurs[9002] = FauxServeur{pingDe(KYV_VERSION)};
    };

    EXPECT_EQ(programme(r, {"--relance"}), 0);

    EXPECT_EQ(autre.verrous.essais.size(), c.essais);
    // Deux pings de l'ancien, puis le lancement : une pause avant le premier essai.
    EXPECT_EQ(pauses, suite(c.pauses, fois(1, 150)));
    EXPECT_EQ(autre.processus.lancements.size(), 1u);
    EXPECT_EQ(autre.ouvreur.ouvertes, std::vector<std::string>{"http://127.0.0.1:9002/"});
    EXPECT_TRUE(requetesVers("POST", "http://127.0.0.1:9000/api/quitter").empty());
  }
}

TEST_F(ProgrammeTest, LePremierArgumentReconnuDecide) {
  portTxt("9000");
  faux.processus.lancementReussi = false;
  // --epingle comes first, so --quitter is ignored. The pinned role takes its own lock, and its
  // failure message lacks the advice to restart that the main window gives.
  EXPECT_EQ(programme(ctx, {"--epingle", "--quitter"}), 1);
  EXPECT_EQ(faux.verrous.essais, std::vector<std::string>{"Kyv.Epingle.essai"});
  ASSERT_EQ(faux.boiteMessage.messages.size(), 1u);
  EXPECT_EQ(faux.boiteMessage.messages[0].texte, "SOLK n’a pas réussi à démarrer.");
  EXPECT_TRUE(requetesVers("POST", "http://127.0.0.1:9000/api/quitter").empty());
  faux.verrous.essais.clear();
  faux.processus.lancements.clear();
  faux.processus.lancementReussi = true;

  // --relance stands before --quitter and yet the program quits: like the unknown argument, it
  // does not choose a role here. No lock is tried and nothing is launched.
  EXPECT_EQ(programme(ctx, {"--inconnu", "--relance", "--quitter", "--epingle"}), 0);
  EXPECT_EQ(requetesVers("POST", "http://127.0.0.1:9000/api/quitter").size(), 1u);
  EXPECT_TRUE(faux.verrous.essais.empty());
  EXPECT_TRUE(faux.processus.lancements.empty());
}

TEST_F(ProgrammeTest, UnSecondServeurSEffaceSansBruit) {
  // Both roles compete for the same lock, so one started with the session and one started by hand
  // cannot run side by side. The loser returns 0.
  faux.verrous.occupes["Kyv.Serveur.essai"] = -1;
  for (const char* role : {"--serveur", "--demarrage"}) {
    EXPECT_EQ(programme(ctx, {role}), 0);
    EXPECT_FALSE(faux.processus.retenu);
  }
  EXPECT_EQ(faux.verrous.essais, (std::vector<std::string>{"Kyv.Serveur.essai", "Kyv.Serveur.essai"}));
}

// Sons et voix avant le port ; le contrôle de la tâche d'ouverture de session
// en premier, les veilles des minuteurs puis des sauvegardes juste après la
// boucle des données ; la connexion au live après la sauvegarde du catalogue,
// avant le compteur d'abonnés. Une instance de test ne s'inscrit pas au
// démarrage de la session.
TEST(DemarrageServeur, OrdreDesEtapes) {
  test::DossierTemporaire racine;
  test::VariablePosee dossier("KYV_DOSSIER", racine.chemin());
  // A port found free at run time keeps the test clear of an instance already running on the
  // machine.
  test::VariablePosee port("KYV_PORT", std::to_string(test::portLibre()));
  test::VariablePosee sansTikTok("KYV_SANS_TIKTOK", std::nullopt);
  // Le superviseur démarre ; sous l'horloge arrêtée, son premier passage n'arrive jamais.
  test::VariablePosee moteurJeux("KYV_MOTEUR_JEUX", "1");
  // L'installeur des jeux aussi, juste après lui ; sa première passe non plus.
  test::VariablePosee paquetJeux("KYV_JEUX_ESSAI", "1");
  // The clock is shared by the whole process, which is why the test ends by setting it back to
  // nullptr.
  definirHorloge(std::make_shared<HorlogeManuelle>(1'750'000'000'000));
  test::FaussePlateforme faux;
  // The two helpers report in opposite ways: creerDossiers yields true on success, while the
  // result of ecrireFichier tests false when the write went well.
  ASSERT_TRUE(creerDossiers(racine.chemin() + "/donnees"));
  ASSERT_FALSE(ecrireFichier(racine.chemin() + "/donnees/reglages.json", R"({"connexion":{"auto":true}})"));
  auto arbre = arbreEmbarque();
  // Both rounds use the same folder. The second rewrites the settings before building its Systeme,
  // so that the new value is the one loaded.
  for (bool auto_ : {true, false}) {
    if (!auto_)
      ASSERT_FALSE(
          ecrireFichier(racine.chemin() + "/donnees/reglages.json", R"({"connexion":{"auto":false}})"));
    Systeme sys(racine.chemin(), faux.plateforme);
    std::vector<std::string> etapes;
    // Each step name arrives as a string_view and is copied into a string, because the list is
    // read after the call has ended.
    auto ecouteur = demarrerServeur(sys, *arbre, [&](std::string_view e) { etapes.emplace_back(e); });
    ASSERT_TRUE(ecouteur);
    std::vector<std::string> attendues{"chargement",  "sons",        "voix",     "port",    "demarrage",
                                       "maj",         "stores",      "nettete",  "donnees", "minuteurs",
                                       "sauvegardes", "moteur-jeux", "paquet-jeux", "catalogue"};
    // Automatic connection adds a single step, between "catalogue" and "abonnes". Without it the
    // rest of the order is unchanged.
    if (auto_) attendues.push_back("connexion");
    attendues.insert(attendues.end(), {"abonnes", "images", "go-live"});
    EXPECT_EQ(etapes, attendues) << auto_;
    EXPECT_FALSE(sys.magasin.reglageVrai("premierLancement"));
    EXPECT_FALSE(faux.demarrage.entree);
    // The listener was built on sys, so it is released before sys is stopped and destroyed at the
    // end of the round.
    ecouteur.reset();
    sys.arreter();
  }
  definirHorloge(nullptr);
}

}  // namespace
}  // namespace kyv
