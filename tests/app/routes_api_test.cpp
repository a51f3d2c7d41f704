/*
 * Calls the application's API routes in process and checks both the reply and what it leaves
 * behind. Before each test a Systeme is loaded on a temporary folder and a fake platform, the
 * routes are mounted on a router, and a page is subscribed to the hub. A request goes through
 * appeler to the router; its effects are then read from the page's message queue, the settings
 * store, the secrets, the files or the fakes. The tests on sounds add a fake site, whose address
 * has to be in the environment before the Systeme is built.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/routes.h"
#include "app/systeme.h"
#include "core/accesseurs.h"
#include "core/activite.h"
#include "core/empreinte.h"
#include "core/fichiers.h"
#include "fakes/myinstants.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"
#include "platform/secrets.h"
#include "server/arbre_web.h"
#include "server/gardes.h"
#include "server/routeur.h"
#include "server/serveur.h"

namespace kyv {
namespace {

// Les routes de l'API appelées sans réseau, comme depuis la page de l'application.
class RoutesAPI : public ::testing::Test {
 protected:
  // The order counts: the store is loaded before the routes are mounted on it, and the page
  // subscribes last, so its queue holds only what follows. The port and the token are global to
  // the process and are set again for each test.
  void SetUp() override {
    definirPortCourant(8850);
    definirJetonLocal("j");
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
    sys_->charger();
    monterRoutes(routeur_, *sys_, *arbre_);
    page_ = std::make_shared<Abonne>("");
    sys_->hub.inscrire(page_);
  }

  Reponse appeler(const std::string& methode, const std::string& chemin, const std::string& corps = {}) {
    return test::servirPage(routeur_, methode, chemin, corps);
  }
  // Throws when the body is not JSON, which fails the test instead of giving an empty value.
  static Json json(const Reponse& r) { return Json::parse(r.corps()); }

  // Members are destroyed in reverse order, so the folder, the fake platform and the web tree
  // outlive sys_ and the router, which were given references to them.
  test::DossierTemporaire dossier_;
  test::FaussePlateforme faux_;
  std::unique_ptr<ArbreWeb> arbre_ = arbreEmbarque();
  std::unique_ptr<Systeme> sys_;
  Routeur routeur_;
  std::shared_ptr<Abonne> page_;
};

TEST_F(RoutesAPI, SimulerUnCadeauPasseParLEntree) {
  // Only a name is sent. The missing fields are filled in on the way: count 1, total 1, end true
  // and streak false, plus the test user.
  Reponse r = appeler("POST", "/api/simuler", R"({"type":"gift","gift":{"name":"Rose"}})");
  ASSERT_EQ(r.statut(), 200) << r.corps();
  Json rep = json(r);
  EXPECT_EQ(rep["ok"], true);
  Octets m = page_->prendreMessage();
  ASSERT_TRUE(m);
  Json evt = Json::parse(*m);
  EXPECT_EQ(evt["t"], "evt");
  Json d = evt["d"];
  // The caller gets the id of the published event, so it can match its request with what arrives
  // on the page.
  EXPECT_EQ(d["id"], rep["id"]);
  EXPECT_EQ(d["test"], true);
  EXPECT_EQ(d["user"]["id"], "test-kyv");
  EXPECT_EQ(d["user"]["nick"], "QVN Studio Test");
  EXPECT_EQ(d["gift"]["count"], 1);
  EXPECT_EQ(d["gift"]["total"], 1);
  EXPECT_EQ(d["gift"]["end"], true);
  EXPECT_EQ(d["gift"]["streak"], false);
}

TEST_F(RoutesAPI, SimulerCasParticuliers) {
  struct Cas {
    const char* corps;
    int statut;
    const char* verif;  // chemin JSON pointé vérifié dans l'événement publié
    Json attendu;
  };
  // Field names are read without regard to case, as "TYPE" and "Comment" show. A like without
  // figures becomes 10 likes with a total of 1000. Where a row with status 200 expects nullptr,
  // the field must be absent, except for "ts", which has its own check below.
  for (const Cas& c : std::vector<Cas>{
           {R"({"type":"like"})", 200, "likes.count", 10},
           {R"({"type":"like"})", 200, "likes.total", 1000},
           {R"({"TYPE":"chat","Comment":"salut"})", 200, "comment", "salut"},
           {R"({"type":"viewers","viewers":5})", 200, "user", nullptr},
           {R"({"type":"gift","gift":{"name":"Lion","count":3}})", 200, "gift.total", 3},
           {R"({"type":"chat","id":"x","ts":5})", 200, "ts", nullptr},
           {R"({"type":""})", 400, nullptr, nullptr},
           {R"(pas du json)", 400, nullptr, nullptr},
           {R"([1,2])", 400, nullptr, nullptr},
       }) {
    // Empties the queue, so that the message read after the call belongs to this row and not to an
    // earlier one.
    while (page_->prendreMessage()) {
    }
    Reponse r = appeler("POST", "/api/simuler", c.corps);
    EXPECT_EQ(r.statut(), c.statut) << c.corps;
    // Rows with another status have no path to check. The loop must move on before verif is turned
    // into a string, since building a std::string from a null pointer is undefined.
    if (c.statut != 200) {
      EXPECT_EQ(json(r)["erreur"], "événement illisible") << c.corps;
      continue;
    }
    Octets m = page_->prendreMessage();
    ASSERT_TRUE(m) << c.corps;
    Json d = Json::parse(*m)["d"];
    std::string v = c.verif;
    const Json* valeur = chemin(d, v);
    if (v == "ts") {
      // The id and the timestamp sent by the caller are not kept: the event gets its own.
      EXPECT_NE(d["ts"], 5) << c.corps;
      EXPECT_NE(d["id"], "x") << c.corps;
    } else if (c.attendu.is_null()) {
      EXPECT_FALSE(valeur) << c.corps;
    } else {
      ASSERT_TRUE(valeur) << c.corps;
      EXPECT_EQ(*valeur, c.attendu) << c.corps;
    }
  }
}

TEST_F(RoutesAPI, SimulerEnGETRefuseAvantLeGestionnaire) {
  // A recognisable value. Finding it unchanged after the call shows that the refusal came before
  // anything recorded activity, and the empty queue shows that nothing was published.
  marquerActivite(1);
  Reponse r = appeler("GET", "/api/simuler");
  EXPECT_EQ(r.statut(), 405);
  EXPECT_EQ(r.entetes().valeur("Allow"), "POST");
  EXPECT_EQ(derniereActivite(), 1);
  EXPECT_FALSE(page_->prendreMessage());
}

TEST_F(RoutesAPI, IdentiteEtatAdressesJeton) {
  Json ping = json(appeler("GET", "/api/ping"));
  EXPECT_EQ(ping["app"], "kyv");
  // The version and the code are written out here, so raising either number means changing these
  // lines as well.
  EXPECT_EQ(ping["version"], "2.3.13");
  EXPECT_EQ(ping["code"], "177");
  EXPECT_TRUE(ping["pid"].is_number_integer());

  EXPECT_EQ(json(appeler("GET", "/api/etat"))["version"], "2.3.13");
  EXPECT_EQ(json(appeler("GET", "/api/adresses"))["local"], "http://127.0.0.1:8850");
  Json accueil = json(appeler("GET", "/api/accueil"));
  EXPECT_TRUE(accueil.contains("donnees"));
  EXPECT_EQ(accueil["adresses"]["port"], 8850);

  std::string j = json(appeler("GET", "/api/jeton"))["jeton"];
  // The first call creates this token, a "j" followed by 26 characters, and stores it in the
  // settings as jetonEntrant. It is distinct from the local token set in SetUp.
  EXPECT_EQ(j.size(), 27u);
  EXPECT_EQ(j[0], 'j');
  EXPECT_EQ(json(appeler("GET", "/api/jeton"))["jeton"], j);  // gardé d'un appel à l'autre
  EXPECT_EQ(sys_->magasin.reglageTexte("jetonEntrant"), j);
}

TEST_F(RoutesAPI, ReglagesMotsDePasseDansLesSecrets) {
  Reponse r =
      appeler("POST", "/api/reglages",
              R"({"plugins":{"obs":{"motdepasse":"secret-obs","port":4456},"rcon":{"motdepasse":""}}})");
  ASSERT_EQ(r.statut(), 200) << r.corps();
  Json rep = json(r);
  // The reply shows a flag in place of the password. An empty password, as for rcon, gives false.
  EXPECT_EQ(rep["plugins"]["obs"]["port"], 4456);
  EXPECT_EQ(rep["plugins"]["obs"]["motdepasseEnregistre"], true);
  EXPECT_EQ(rep["plugins"]["rcon"]["motdepasseEnregistre"], false);
  EXPECT_EQ(secretLire(sys_->coffre, "obs"), "secret-obs");

  // Le masque garde le secret ; rien ne part dans reglages.json.
  appeler("PUT", "/api/reglages", R"({"plugins":{"obs":{"motdepasse":"••••••"}}})");
  EXPECT_EQ(secretLire(sys_->coffre, "obs"), "secret-obs");
  // Forces the pending write, otherwise the file on disk might not yet hold the settings that the
  // search below is meant to examine.
  sys_->magasin.ecrireMaintenant();
  auto fichier = lireFichier(dossier_ / "donnees/reglages.json");
  ASSERT_TRUE(fichier);
  EXPECT_EQ(fichier->find("secret-obs"), std::string::npos);
  EXPECT_EQ(json(appeler("GET", "/api/reglages"))["plugins"]["obs"]["motdepasseEnregistre"], true);

  // Un mot de passe qui n'est pas un texte serait gardé en clair : refusé, rien ne change,
  // pas même un mot de passe lisible du même patch.
  for (const char* corps :
       {R"({"plugins":{"rcon":{"motdepasse":12345,"port":1}}})",
        R"({"plugins":{"obs":{"motdepasse":"nouveau"},"rcon":{"motdepasse":5,"port":1}}})"}) {
    Reponse refus = appeler("POST", "/api/reglages", corps);
    EXPECT_EQ(refus.statut(), 400) << corps;
    EXPECT_EQ(json(refus)["erreur"], "mot de passe illisible : il doit être un texte") << corps;
    // The patch asked for port 1, and 25575 is still there: the valid fields of a refused patch
    // are dropped along with the bad one.
    EXPECT_EQ(sys_->magasin.reglageNombre("plugins.rcon.port"), 25575) << corps;
    EXPECT_EQ(secretLire(sys_->coffre, "obs"), "secret-obs") << corps;
  }
  EXPECT_EQ(appeler("POST", "/api/reglages", "[").statut(), 400);
  EXPECT_EQ(json(appeler("POST", "/api/reglages", "[")).value("erreur", ""), "réglages illisibles");
}

TEST_F(RoutesAPI, MotDePasseNonEnregistreRefuseToutLePatch) {
  // Gives obs an earlier password, so that the loop can tell a value put back from one that was
  // never there.
  ASSERT_EQ(appeler("POST", "/api/reglages", R"({"plugins":{"obs":{"motdepasse":"ancien"}}})").statut(), 200);
  struct Cas {
    const char* bloque;  // le secret dont l'écriture échoue
    const char* corps;
  };
  // In the first row the only secret fails. In the second, obs can be written but rcon cannot, so
  // obs must still read "ancien" at the end: a partial success has to be undone.
  for (const Cas& c : {Cas{"obs", R"({"plugins":{"obs":{"motdepasse":"nouveau","port":4456}}})"},
                       Cas{"rcon", R"({"sceneActive":"x","plugins":{"obs":{"motdepasse":"nouveau"},)"
                                   R"("rcon":{"motdepasse":"r"}}})"}}) {
    // Un dossier à la place du .tmp : l'écriture échoue comme sur un disque plein.
    const std::string tmp = dossier_ / (std::string("donnees/secret-") + c.bloque + ".dat.tmp");
    std::filesystem::create_directories(tmp);
    // Taken before each patch and compared as a whole afterwards, so a changed port, scene or
    // password flag would show up.
    const Json avant = sys_->magasin.copieReglages();
    Reponse r = appeler("POST", "/api/reglages", c.corps);
    EXPECT_EQ(r.statut(), 500) << c.corps;
    EXPECT_TRUE(
        json(r)["erreur"].get<std::string>().starts_with("impossible d'enregistrer le mot de passe : "))
        << r.corps();
    EXPECT_EQ(secretLire(sys_->coffre, "obs"), "ancien") << c.corps;
    EXPECT_EQ(secretLire(sys_->coffre, "rcon"), "") << c.corps;
    EXPECT_EQ(sys_->magasin.copieReglages(), avant) << c.corps;  // drapeaux compris
    // Removes the directory that blocks the temporary file, so the next row meets only its own
    // obstacle.
    std::filesystem::remove(tmp);
  }
  // Le disque libéré, le même patch passe.
  Json rep = json(appeler("POST", "/api/reglages", R"({"plugins":{"rcon":{"motdepasse":"r"}}})"));
  EXPECT_EQ(rep["plugins"]["rcon"]["motdepasseEnregistre"], true);
  EXPECT_EQ(secretLire(sys_->coffre, "rcon"), "r");
}

TEST_F(RoutesAPI, LienRefuseNeCreePasLeJetonEntrant) {
  {
    // scenes is guarded by mu, hence the exclusive lock. The braces release it before the
    // requests, which run on this same thread: a shared_mutex must not be locked again by the
    // thread that holds it.
    std::unique_lock<std::shared_mutex> g(sys_->magasin.mu);
    sys_->magasin.scenes.push_back(sceneDepuis(Json{{"id", "s1"}, {"regles", {{{"id", "r1"}}}}}));
  }
  const Json avant = sys_->magasin.copieReglages();
  ASSERT_FALSE(avant.contains("jetonEntrant"));
  // A known rule with a wrong token, the same rule with the local token "j" from SetUp, and an
  // unknown rule. All three get the same status and message, so the reply does not tell whether
  // the rule exists.
  for (const char* cible : {"/declencher/r1/jfaux", "/declencher/r1/j", "/declencher/rX/jfaux"}) {
    Reponse r = appeler("GET", cible);
    EXPECT_EQ(r.statut(), 403) << cible;
    EXPECT_EQ(json(r)["erreur"], "lien de déclenchement invalide") << cible;
  }
  EXPECT_EQ(sys_->magasin.copieReglages(), avant);
  // Comparing the settings is not enough: a write scheduled for later would also show that the
  // refused link had touched the store.
  EXPECT_EQ(sys_->magasin.tacheEcriture().echeance(), Tache::jamais);  // rien à écrire
}

TEST_F(RoutesAPI, ReglagesLibelleSceneEtOverlays) {
  struct Cas {
    const char* libelle;
    const char* attendu;
  };
  // Currency names and symbols fall back to "points", whatever their case and surrounding blanks,
  // and so does an empty label. "Dollarz" shows that the match is wider than the exact word.
  // Another label is kept with its blanks trimmed.
  for (auto c : {Cas{"Euros", "points"}, Cas{"5 $", "points"}, Cas{"£", "points"}, Cas{" USD ", "points"},
                 Cas{"  ", "points"}, Cas{" cœurs ", "cœurs"}, Cas{"Dollarz", "points"}}) {
    appeler("POST", "/api/reglages", Json{{"points", {{"libelle", c.libelle}}}}.dump());
    EXPECT_EQ(sys_->magasin.reglageTexte("points.libelle"), c.attendu) << c.libelle;
  }
  auto overlay = std::make_shared<Abonne>("ov");
  sys_->hub.inscrire(overlay);
  // Earlier calls may have queued messages for the page. They are discarded so that the next one
  // read is the reaction to the patch below.
  while (page_->prendreMessage()) {
  }
  // One patch, two audiences: the new scene sends a state message to the page, and the change to
  // the overlays tells the overlay to reload.
  appeler("POST", "/api/reglages", R"({"sceneActive":"s2","overlays":{"reposSecondes":3}})");
  Octets etat = page_->prendreMessage();
  ASSERT_TRUE(etat);
  EXPECT_EQ(Json::parse(*etat)["d"]["sceneActive"], "s2");
  EXPECT_EQ(*overlay->prendreMessage(), *Hub::message("recharger", nullptr));
  // Même scène : pas de nouvel "etat".
  appeler("POST", "/api/reglages", R"({"sceneActive":"s2"})");
  EXPECT_FALSE(page_->prendreMessage());
}

TEST_F(RoutesAPI, OuvrirSeulementLesAdressesPermises) {
  EXPECT_EQ(appeler("POST", "/api/ouvrir", R"({"url":"https://eulerstream.com/tableau"})").statut(), 200);
  EXPECT_EQ(faux_.ouvreur.ouvertes, (std::vector<std::string>{"https://eulerstream.com/tableau"}));
  // The scheme counts as well as the host: the same site over http is refused. A missing address
  // and an unreadable body get the same reply.
  for (auto corps :
       {R"({"url":"http://eulerstream.com/"})", R"({"url":"https://exemple.fr/"})", R"({})", "x"}) {
    Reponse r = appeler("POST", "/api/ouvrir", corps);
    EXPECT_EQ(r.statut(), 400) << corps;
    EXPECT_EQ(json(r)["erreur"], "adresse refusée");
  }
  // Still the single address from the first call, so none of the refused ones reached the opener.
  EXPECT_EQ(faux_.ouvreur.ouvertes.size(), 1u);
}

TEST_F(RoutesAPI, DemarrageAvecLaSession) {
  EXPECT_EQ(json(appeler("GET", "/api/demarrage")), (Json{{"actif", false}}));
  // The field is found despite its capital letter, as in the simulated events.
  EXPECT_EQ(json(appeler("POST", "/api/demarrage", R"({"Actif":true})")), (Json{{"actif", true}}));
  ASSERT_TRUE(faux_.demarrage.entree);
  // The path of the executable is in quotes, so one that contains spaces stays a single argument.
  EXPECT_EQ(faux_.demarrage.entree->commande, "\"/opt/kyv/kyv\" --demarrage");
  // Un corps illisible vaut « éteint ».
  EXPECT_EQ(json(appeler("POST", "/api/demarrage", "x")), (Json{{"actif", false}}));
  EXPECT_FALSE(faux_.demarrage.entree);

  // The platform now fails with a reason of its own. The reply is a 500 with a fixed message, and
  // the reason "lecture seule" is not passed on to the page.
  faux_.demarrage.echecEntree = "lecture seule";
  Reponse r = appeler("POST", "/api/demarrage", R"({"actif":true})");
  EXPECT_EQ(r.statut(), 500);
  EXPECT_EQ(json(r)["erreur"], "Windows refuse ce réglage");
}

TEST_F(RoutesAPI, CheminsHorsTable) {
  // Sans la barre finale, /api/regles n'est pas une route : la racine répond.
  EXPECT_EQ(appeler("GET", "/api/regles").statut(), 404);
  // The same unknown path gives 404 to a GET and 403 to a POST.
  EXPECT_EQ(appeler("POST", "/api/regles").statut(), 403);
}

// Les routes du site de sons dans une instance de test qui vise le faux site.
class RoutesMyinstants : public RoutesAPI {
 protected:
  // Declared before url_, which needs its address. These members are built before SetUp runs, so
  // the Systeme created there already finds both variables in place.
  test::FauxMyinstants site_;
  test::VariablePosee instance_{"KYV_DOSSIER", dossier_.chemin()};
  test::VariablePosee url_{"KYV_MYINSTANTS_URL", site_.base()};
};

TEST_F(RoutesMyinstants, ListeEtRecherche) {
  struct Cas {
    std::string cible;
    size_t sons;
    bool suite;
    std::string demande;  // la page demandée au site
  } table[] = {
      {"/api/myinstants", 4, true, "/fr/index/fr/?page=1"},
      {"/api/myinstants/?page=2", 2, false, "/fr/index/fr/?page=2"},
      {"/api/myinstants?q=bravo+merci+%C3%A9&page=x", 1, false, "/fr/search/?name=bravo+merci+%C3%A9&page=1"},
      {"/api/myinstants?q=bravo&page=9", 0, false, "/fr/search/?name=bravo&page=9"},
  };
  // An unreadable page number becomes 1, the trailing slash makes no difference, and the search
  // text reaches the site still encoded. An empty page beyond the results is a success with no
  // sounds, not an error.
  for (const Cas& c : table) {
    Reponse r = appeler("GET", c.cible);
    ASSERT_EQ(r.statut(), 200) << c.cible << " " << r.corps();
    Json rep = json(r);
    EXPECT_EQ(rep["sons"].size(), c.sons) << c.cible;
    EXPECT_EQ(rep["suite"], c.suite) << c.cible;
    EXPECT_EQ(site_.cibles().back(), c.demande) << c.cible;
  }
  EXPECT_EQ(json(appeler("GET", "/api/myinstants"))["sons"][1],
            (Json{{"nom", "Bravo & merci"}, {"url", site_.url("/media/sounds/Bravo.MP3")}}));
  // The four rows of the table each reached the site. The fifth call repeats the first one and
  // adds no request.
  EXPECT_EQ(site_.recus().size(), 4u);  // la dernière venait du cache

  // A failure of the site becomes a 502 that quotes the status it returned, here 500.
  Reponse r = appeler("GET", "/api/myinstants?q=panne");
  EXPECT_EQ(r.statut(), 502);
  EXPECT_EQ(json(r)["erreur"], "MyInstants a répondu 500");
}

TEST_F(RoutesMyinstants, Import) {
  Reponse r = appeler("POST", "/api/myinstants/prendre",
                      Json{{"url", site_.url("/media/sounds/applause.mp3")}}.dump());
  ASSERT_EQ(r.statut(), 200) << r.corps();
  const std::string kio = test::FauxMyinstants::son(1024);
  // The stored name is made of the first ten hexadecimal digits of the SHA-1 of the content, a
  // dash and the original file name. A different content under the same name therefore gets a
  // different file.
  const std::string attendu = "/medias/" + sha1Hexa(kio).substr(0, 10) + "-applause.mp3";
  EXPECT_EQ(json(r), (Json{{"url", attendu}}));
  // The returned address is also the path under the data folder, and the bytes there must equal
  // those the site served.
  EXPECT_EQ(lireFichier(sys_->dossierDonnees() + attendu), kio);

  struct Cas {
    std::string corps, erreur;
  } table[] = {
      {"pas du json", "demande illisible"},
      {"", "demande illisible"},
      {"[1]", "demande illisible"},
      {R"({"url": "https://exemple.org/media/sounds/a.mp3"})", "ce son ne vient pas de MyInstants"},
      {Json{{"url", site_.url("/media/sounds/court.mp3")}, {"nom", "x"}}.dump(), "son illisible"},
  };
  for (const Cas& c : table) {
    Reponse e = appeler("POST", "/api/myinstants/prendre", c.corps);
    EXPECT_EQ(e.statut(), 400) << c.corps;
    EXPECT_EQ(json(e)["erreur"], c.erreur) << c.corps;
  }
  // L'import ne se fait qu'en POST.
  EXPECT_EQ(appeler("GET", "/api/myinstants/prendre").statut(), 405);
  // Only applause.mp3 and court.mp3 were fetched. Unreadable requests, the foreign address and the
  // GET were turned down without contacting the site.
  EXPECT_EQ(site_.recus().size(), 2u);
}

}  // namespace
}  // namespace kyv
