/*
 * Calls the /api/vip routes through a Routeur mounted on a complete Systeme, then compares the
 * replies with the state in memory and with the files under donnees. The base fixture can be torn
 * down and mounted again on the same folder, which is how persistence is checked. A derived
 * fixture adds a local server standing in for profile pages, plus a manual clock driven from a
 * second thread so that the pauses between attempts take no real time. Between them the tests
 * cover normalisation, clamping, refusals that must change nothing, and recovery after a failed
 * write.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "aides/serveur_factice.h"
#include "app/routes.h"
#include "app/systeme.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "fakes/plateforme.h"
#include "games/vip.h"
#include "platform/environnement.h"
#include "server/arbre_web.h"
#include "server/gardes.h"
#include "server/routeur.h"
#include "server/serveur.h"

namespace kyv {
namespace {

// Les routes /api/vip d'un Systeme complet, catalogue livré chargé.
class VipAPI : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port and local token are in place before the routes are mounted and before the first request
    // is made.
    definirPortCourant(8850);
    definirJetonLocal("j");
    monter();
  }

  // Kept apart from SetUp so that a test can build a second system on the same folder, as a
  // restart would. Data and catalogue are loaded before the routes are mounted.
  void monter() {
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
    sys_->charger();
    sys_->chargerCatalogue(*arbre_);
    routeur_ = std::make_unique<Routeur>();
    monterRoutes(*routeur_, *sys_, *arbre_);
  }

  // A null corps sends an empty body, not the text "null". To send an empty object, pass
  // Json::object().
  Reponse appeler(const std::string& methode, const std::string& chemin, const Json& corps = nullptr) {
    return test::servirPage(*routeur_, methode, chemin, corps.is_null() ? std::string() : corps.dump());
  }
  // Sends the text untouched, for bodies that are malformed or are not objects.
  Reponse brut(const std::string& methode, const std::string& chemin, const std::string& corps) {
    return test::servirPage(*routeur_, methode, chemin, corps);
  }
  static Json json(const Reponse& r) { return Json::parse(r.corps()); }

  // The status check does not stop the test: a refusal is reported with its body, and the error
  // object is returned in place of the record.
  Json creer(const Json& corps) {
    Reponse r = appeler("POST", "/api/vip", corps);
    EXPECT_EQ(r.statut(), 200) << r.corps();
    return json(r);
  }
  std::string donnees() const { return dossier_.chemin() + "/donnees"; }

  test::DossierTemporaire dossier_;
  test::FaussePlateforme faux_;
  // Declared before sys_ and routeur_, thus destroyed after them: the routes are given references
  // to the tree and to the system.
  std::unique_ptr<ArbreWeb> arbre_ = arbreEmbarque();
  std::unique_ptr<Systeme> sys_;
  std::unique_ptr<Routeur> routeur_;
};

TEST_F(VipAPI, CreationUnPseudoParJeu) {
  // Every text field needs cleaning here. "  @MonVIP " becomes "monvip": trimmed, the @ dropped,
  // lower case. " Zoé<b> " loses its angle brackets but keeps the b, giving "Zoéb".
  Json a = creer({{"pseudo", "  @MonVIP "},
                  {"jeu", " j1 "},
                  {"actif", true},
                  {"nom", " Zoé<b> "},
                  {"sonWin", "file:///C:/a.mp3"},
                  {"sonLose", "/medias/x.mp3"},
                  {"regles", {{{"action", "boom"}}}}});
  EXPECT_EQ(a["pseudo"], "monvip");
  EXPECT_EQ(a["jeu"], "j1");
  EXPECT_EQ(a["nom"], "Zoéb");
  EXPECT_TRUE(a["id"].get<std::string>().starts_with("vip_"));
  EXPECT_EQ(a["sonWin"], "");
  EXPECT_EQ(a["sonLose"], "/medias/x.mp3");
  EXPECT_TRUE(a["regles"][0]["id"].get<std::string>().starts_with("vr_"));

  // Uniqueness is judged on the normalised name within one game, so this collides with "@MonVIP"
  // although the texts differ.
  Reponse deux = appeler("POST", "/api/vip", {{"pseudo", "monvip"}, {"jeu", "j1"}});
  EXPECT_EQ(deux.statut(), 409);
  EXPECT_EQ(json(deux)["erreur"], "@monvip est déjà VIP dans ce jeu");
  // The same name in another game is a separate record with its own id.
  Json b = creer({{"pseudo", "@monvip"}, {"jeu", "j2"}});
  EXPECT_NE(b["id"], a["id"]);
  EXPECT_EQ(b["actif"], false);  // créé sans actif : éteint

  Json liste = json(appeler("GET", "/api/vip?jeu=j1"));
  ASSERT_EQ(liste["vips"].size(), 1u);
  EXPECT_EQ(liste["eteints"], false);
  EXPECT_TRUE(liste.contains("commun"));
  Json tous = json(appeler("GET", "/api/vip"));
  EXPECT_EQ(tous["vips"].size(), 2u);
  // Shared gifts belong to one game, so they are left out when the list is not filtered by one.
  EXPECT_FALSE(tous.contains("commun"));

  struct Cas {
    std::string corps;
    int statut;
    std::string erreur;
  };
  // A wrong type refuses the whole creation, even for a fractional count such as 2.5. "@ " has the
  // right type but is empty once cleaned, hence the other message. An explicit null counts as an
  // absent field. An empty erreur in the table skips the message check.
  for (const Cas& c : std::vector<Cas>{
           {"[]", 400, "VIP illisible"},
           {"{", 400, "VIP illisible"},
           {R"({"pseudo": 5, "jeu": "j1"})", 400, "VIP illisible"},
           {R"({"pseudo": "z", "jeu": "j1", "actif": "oui"})", 400, "VIP illisible"},
           {R"({"pseudo": "z", "jeu": "j1", "winNombre": 2.5})", 400, "VIP illisible"},
           {R"({"pseudo": "@ ", "jeu": "j1"})", 400, "il faut le @ TikTok du VIP et son jeu"},
           {R"({"pseudo": "z", "jeu": "  "})", 400, "il faut le @ TikTok du VIP et son jeu"},
           {R"({"pseudo": "z", "jeu": "j1", "nom": null, "coeur": null})", 200, ""},
       }) {
    SCOPED_TRACE(c.corps);
    Reponse r = brut("POST", "/api/vip", c.corps);
    EXPECT_EQ(r.statut(), c.statut);
    if (!c.erreur.empty()) {
      EXPECT_EQ(json(r)["erreur"], c.erreur);
    }
  }
}

TEST_F(VipAPI, MiseAJour) {
  Json a = creer({{"pseudo", "alice"}, {"jeu", "j1"}, {"actif", true}, {"nom", "Alice"}});
  Json b = creer({{"pseudo", "bob"}, {"jeu", "j1"}, {"actif", true}, {"nom", "Bob"}});
  const std::string chemin = "/api/vip/" + b["id"].get<std::string>();

  // Un renommage vers un pseudo pris ne change rien, même les autres champs.
  Reponse pris = appeler("PUT", chemin, {{"pseudo", "@ALICE"}, {"nom", "Autre"}, {"winNombre", 3}});
  EXPECT_EQ(pris.statut(), 409);
  EXPECT_EQ(json(pris)["erreur"], "@alice est déjà VIP dans ce jeu");
  // Comparing the whole record shows that nom and winNombre were refused along with the name: the
  // conflict is found before anything is applied.
  EXPECT_EQ(json(appeler("GET", chemin)), b);

  struct Cas {
    Json corps;
    std::string cle;
    Json attendu;  // null : la clé n'est plus là
  };
  // The cases build on one another, as they all modify the same record: "  " leaves "bob", then
  // "@Bobby" turns it into "bobby". Numbers are clamped (0 to 1, 5000 to 1000, volume 300 to 100)
  // and "7" is read as 7. Unlike creation, an unsuitable type does not fail the request: the field
  // is ignored or removed.
  for (const Cas& c : std::vector<Cas>{
           {{{"winNombre", 0}}, "/winNombre", 1},
           {{{"winNombre", 5000}}, "/winNombre", 1000},
           {{{"winNombre", "7"}}, "/winNombre", 7},
           {{{"winCadeau", {{"name", "Rose"}, {"id", 5655}}}}, "/winCadeau/name", "Rose"},
           {{{"winCadeau", "x"}}, "/winCadeau", nullptr},
           {{{"entreeVolumeMedia", 300}}, "/entreeVolumeMedia", 100},
           {{{"entreeVolumeMedia", nullptr}}, "/entreeVolumeMedia", nullptr},
           {{{"entreeMode", " media "}}, "/entreeMode", "media"},
           {{{"entreeMode", "autre"}}, "/entreeMode", nullptr},
           {{{"nom", 12}}, "/nom", "Bob"},  // un autre type est ignoré
           {{{"actif", "non"}}, "/actif", true},
           {{{"pseudo", "  "}}, "/pseudo", "bob"},
           {{{"pseudo", "@Bobby"}}, "/pseudo", "bobby"},
           {{{"likes", {{{"action", "a"}, {"tous", 0}}}}}, "/likes/0/tous", 1},
       }) {
    SCOPED_TRACE(c.corps.dump());
    Reponse r = appeler("PUT", chemin, c.corps);
    ASSERT_EQ(r.statut(), 200) << r.corps();
    Json v = json(r);
    // A pointer reaches nested values such as /winCadeau/name. contains() is used for absence
    // because indexing a missing key would create it.
    Json::json_pointer p(c.cle);
    if (c.attendu.is_null())
      EXPECT_FALSE(v.contains(p));
    else
      EXPECT_EQ(v[p], c.attendu);
    // The identifier and the creation mark survive every change, renaming included.
    EXPECT_EQ(v["id"], b["id"]);
    EXPECT_EQ(v["cree"], b["cree"]);
  }

  // Un cœur vide enregistre le cœur par défaut.
  Json coeur = json(appeler("PUT", chemin, {{"coeur", Json::object()}}))["coeur"];
  EXPECT_EQ(coeur["cadeau"], cadeauCoeur());
  EXPECT_EQ(coeur["quoi"], "win");
  EXPECT_EQ(coeur["nombre"], 1);
  EXPECT_EQ(coeur["actif"], true);
  // A heart sent with content is not filled with the default gift: the number 1 is no gift and
  // becomes null, while a count of 0 is raised to 1.
  Json coeur2 =
      json(appeler("PUT", chemin, {{"coeur", {{"quoi", "lose"}, {"nombre", 0}, {"cadeau", 1}}}}))["coeur"];
  EXPECT_EQ(coeur2["quoi"], "lose");
  EXPECT_EQ(coeur2["nombre"], 1);
  EXPECT_EQ(coeur2["cadeau"], nullptr);

  EXPECT_EQ(brut("PUT", chemin, "[]").statut(), 400);
  EXPECT_EQ(appeler("PUT", "/api/vip/vip_inconnu", Json::object()).statut(), 404);
  EXPECT_EQ(appeler("DELETE", chemin).statut(), 200);
  Reponse parti = appeler("GET", chemin);
  EXPECT_EQ(parti.statut(), 404);
  EXPECT_EQ(json(parti)["erreur"], "VIP introuvable");
}

TEST_F(VipAPI, ImageDuCoeurEstCelleDuCatalogue) {
  // Ties the default heart gift to the delivered catalogue: if the catalogue's image or name
  // changes, this test shows that cadeauCoeur() has to follow.
  auto c = sys_->catalogue.trouverParNom("Heart Me");
  ASSERT_TRUE(c);
  EXPECT_EQ(cadeauCoeur()["img"], c->img);
  EXPECT_EQ(cadeauCoeur()["nom"], c->nom);
}

TEST_F(VipAPI, InterrupteurEtMethodes) {
  definirDossierJournal(donnees());
  Json a = creer({{"pseudo", "zoe"}, {"jeu", "Jeu1"}, {"actif", true}});
  Utilisateur u;
  // The lookup normalises as well: "@Zoe" from an event finds the record stored as "zoe".
  u.unique = "@Zoe";
  EXPECT_TRUE(sys_->vip.vipDe("Jeu1", &u));

  // The key is accepted in capitals. The reply returns the game as it was received, spaces
  // included, while the stored state answers to "JEU1" and "Jeu1" alike.
  Reponse r = appeler("POST", "/api/vip/etat", {{"JEU", " jeu1 "}, {"eteints", true}});
  ASSERT_EQ(r.statut(), 200) << r.corps();
  EXPECT_EQ(json(r), (Json{{"ok", true}, {"jeu", " jeu1 "}, {"eteints", true}}));
  EXPECT_TRUE(sys_->vip.jeuVipsEteint("JEU1"));
  // The record still exists, but the lookup used during play no longer returns it while the game's
  // switch is off.
  EXPECT_FALSE(sys_->vip.vipDe("Jeu1", &u));
  EXPECT_EQ(json(appeler("GET", "/api/vip?jeu=Jeu1"))["eteints"], true);
  auto log = lireFichier(donnees() + "/kyv.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("VIP de jeu1 : ÉTEINTS (tout le monde suit les règles de la scène)"),
            std::string::npos);

  // PUT does the same work as POST here, and again the case of the game's name makes no
  // difference.
  ASSERT_EQ(appeler("PUT", "/api/vip/etat", {{"jeu", "JEU1"}, {"eteints", false}}).statut(), 200);
  EXPECT_FALSE(sys_->vip.jeuVipsEteint("jeu1"));
  EXPECT_TRUE(sys_->vip.vipDe("Jeu1", &u));
  EXPECT_EQ(appeler("POST", "/api/vip/etat", {{"eteints", true}}).statut(), 400);

  for (auto [methode, chemin] :
       std::vector<std::pair<std::string, std::string>>{{"DELETE", "/api/vip"},
                                                        {"PUT", "/api/vip"},
                                                        {"POST", "/api/vip/" + a["id"].get<std::string>()},
                                                        {"GET", "/api/vip/commun"},
                                                        {"GET", "/api/vip/a/b/c"}}) {
    SCOPED_TRACE(methode + " " + chemin);
    Reponse n = appeler(methode, chemin);
    EXPECT_EQ(n.statut(), 404);
    // The router's plain text, not a JSON error: it shows that no route took the request, as
    // opposed to a route that found no VIP.
    EXPECT_EQ(n.corps(), "404 page not found\n");
  }
  // etat en GET est un id d'enregistrement.
  EXPECT_EQ(json(appeler("GET", "/api/vip/etat"))["erreur"], "VIP introuvable");
}

TEST_F(VipAPI, FichierAbimeRepartVide) {
  ASSERT_TRUE(creerDossiers(donnees()));
  ASSERT_FALSE(ecrireFichier(donnees() + "/vip.json", "{abîmé").has_value());
  // The backup copy is broken too, so there is nothing to fall back on and the list has to start
  // empty.
  ASSERT_FALSE(ecrireFichier(donnees() + "/vip.json.bak", "[1,").has_value());
  EXPECT_TRUE(json(appeler("GET", "/api/vip"))["vips"].empty());
  creer({{"pseudo", "zoe"}, {"jeu", "j1"}});
  Json j;
  // The next creation must write a readable file, so the damage does not outlive the first change.
  ASSERT_FALSE(lireJSON(donnees() + "/vip.json", j));
  ASSERT_EQ(j["vips"].size(), 1u);
  EXPECT_EQ(j["vips"][0]["pseudo"], "zoe");
}

TEST_F(VipAPI, EchecDEcritureRepriseALArret) {
  // A folder sitting on the name of the temporary file makes the write fail without touching
  // permissions, which would not stop a privileged user.
  ASSERT_TRUE(creerDossiers(donnees() + "/vip.json.tmp"));
  ASSERT_TRUE(creerDossiers(donnees() + "/vip-communs.json.tmp"));
  Reponse r = appeler("POST", "/api/vip", {{"pseudo", "zoe"}, {"jeu", "j1"}});
  EXPECT_EQ(r.statut(), 500);
  EXPECT_TRUE(json(r)["erreur"].get<std::string>().starts_with("impossible d'enregistrer : ")) << r.corps();
  Reponse c = appeler("PUT", "/api/vip/commun", {{"jeu", "j1"}, {"winNombre", 4}});
  EXPECT_EQ(c.statut(), 500);
  // Le changement reste en mémoire.
  EXPECT_EQ(json(appeler("GET", "/api/vip"))["vips"].size(), 1u);
  // With the obstacles gone, stopping the system has to write what is still pending in memory.
  // Both folders are empty, so a plain remove is enough.
  std::filesystem::remove(donnees() + "/vip.json.tmp");
  std::filesystem::remove(donnees() + "/vip-communs.json.tmp");
  sys_->arreter();
  Json j, k;
  ASSERT_FALSE(lireJSON(donnees() + "/vip.json", j));
  ASSERT_EQ(j["vips"].size(), 1u);
  EXPECT_EQ(j["vips"][0]["pseudo"], "zoe");
  ASSERT_FALSE(lireJSON(donnees() + "/vip-communs.json", k));
  EXPECT_EQ(k["communs"]["j1"]["winNombre"], 4);
}

// Gifts that differ in id, name and price, so that no duplicate rule gets in the way when counting
// lines.
Json cadeauNumero(int i) {
  return Json{{"id", 100 + i}, {"name", "Cadeau " + std::to_string(i)}, {"coins", 100 + i}};
}

TEST_F(VipAPI, CadeauxCommuns) {
  // No setting has been saved for j1 yet: the reply is a proposal, marked "defaut" and switched
  // off, which is why communActif returns nothing.
  Json defaut = json(appeler("GET", "/api/vip?jeu=j1"))["commun"];
  EXPECT_EQ(defaut["defaut"], true);
  EXPECT_EQ(defaut["actif"], false);
  EXPECT_EQ(defaut["winCadeau"]["name"], "Rose");
  EXPECT_EQ(defaut["winCadeau"]["coins"], 1);
  EXPECT_EQ(defaut["loseCadeau"]["name"], "Rosa");
  EXPECT_EQ(defaut["loseCadeau"]["coins"], 10);
  EXPECT_FALSE(sys_->vip.communActif("j1"));

  // Rosa prise par la ligne d'un VIP du jeu : le candidat suivant.
  Json vip = creer(
      {{"pseudo", "zoe"}, {"jeu", "j1"}, {"regles", {{{"cadeau", {{"name", "Rosa"}}}, {"actif", false}}}}});
  // A VIP of another game, used here to show that gifts are reserved per game, and later as the
  // owner of a part that must be dropped.
  Json autre = creer({{"pseudo", "max"}, {"jeu", "j2"}});
  // The rule that uses Rosa is inactive, yet it still reserves the gift in j1.
  EXPECT_EQ(json(appeler("GET", "/api/vip?jeu=j1"))["commun"]["loseCadeau"]["name"], "Friendship Necklace");
  EXPECT_EQ(json(appeler("GET", "/api/vip?jeu=j2"))["commun"]["loseCadeau"]["name"], "Rosa");

  Json lignes = Json::array();
  // The lines all claim the id "l": the first keeps it and the following ones receive a fresh one
  // starting with "vac_".
  for (int i = 0; i < 30; ++i) lignes.push_back(Json{{"id", "l"}, {"cadeau", cadeauNumero(i)}});
  // Not an object, so it is dropped before counting: 31 elements are sent and 30 are stored. The
  // next push adds a real thirty-first, which goes over the limit.
  lignes.push_back("pas une ligne");
  Reponse trente = appeler("PUT", "/api/vip/commun", {{"jeu", "j1"}, {"actions", lignes}});
  ASSERT_EQ(trente.statut(), 200) << trente.corps();
  Json r = json(trente);
  EXPECT_FALSE(r.contains("defaut"));
  ASSERT_EQ(r["actions"].size(), 30u);
  EXPECT_EQ(r["actions"][0]["id"], "l");
  EXPECT_TRUE(r["actions"][1]["id"].get<std::string>().starts_with("vac_"));
  lignes.push_back(Json{{"cadeau", cadeauNumero(30)}});
  Reponse trenteEtUn = appeler("POST", "/api/vip/commun", {{"jeu", "j1"}, {"actions", lignes}});
  EXPECT_EQ(trenteEtUn.statut(), 400);
  EXPECT_EQ(json(trenteEtUn)["erreur"], "30 cadeaux communs au plus");

  struct Cas {
    Json corps;
    std::string erreur;
  };
  const Json lion{{"id", 7}, {"name", "Lion"}, {"nom", "Lion"}, {"coins", 29999}};
  // Inactive lines still count as duplicates. Rose collides with a WIN gift the body never
  // mentions, so checks apply to the request merged with the current setting. "rose" against
  // "Rose" shows that names are compared without case. Eighty-one characters are too long for a
  // game.
  for (const Cas& c : std::vector<Cas>{
           {{{"jeu", "j1"},
             {"actions", {{{"actif", false}, {"cadeau", lion}}, {{"actif", false}, {"cadeau", lion}}}}},
            "Lion est déjà dans une autre ligne"},
           {{{"jeu", "j1"}, {"actions", {{{"cadeau", {{"name", "Rose"}}}}}}},
            "Rose est déjà le cadeau WIN : choisis-en un autre"},
           {{{"jeu", "j1"}, {"actions", {{{"cadeau", {{"id", 0}}}}}}}, "choisis le cadeau de chaque ligne"},
           {{{"jeu", "j1"}, {"actif", true}, {"winCadeau", nullptr}},
            "choisis d'abord le cadeau WIN et le cadeau LOSE"},
           {{{"jeu", "j1"}, {"actif", true}, {"loseCadeau", {{"name", "rose"}}}},
            "le cadeau WIN et le cadeau LOSE doivent être différents"},
           {{{"jeu", " "}}, "il faut le jeu"},
           {{{"jeu", std::string(81, 'j')}}, "il faut le jeu"},
       }) {
    SCOPED_TRACE(c.corps.dump());
    Reponse e = appeler("PUT", "/api/vip/commun", c.corps);
    EXPECT_EQ(e.statut(), 400);
    EXPECT_EQ(json(e)["erreur"], c.erreur);
  }
  EXPECT_EQ(json(brut("PUT", "/api/vip/commun", "[]"))["erreur"], "réglage illisible");
  // Aucun refus n'a touché aux lignes enregistrées.
  EXPECT_EQ(json(appeler("GET", "/api/vip?jeu=j1"))["commun"]["actions"].size(), 30u);

  // Une part d'un VIP d'un autre jeu ou sans action tombe ; celle du jeu reste.
  const std::string idVip = vip["id"], idAutre = autre["id"];
  // Parts are keyed by VIP id: one belongs to j1, one to a VIP of j2, and one to nobody.
  Json parts0 = Json::object();
  parts0[idVip] = Json{{"action", "boom"}, {"params", {{"n", 2}, {"o", {1}}}}, {"volume", 300}};
  parts0[idAutre] = Json{{"action", "boom"}};
  parts0["vip_inconnu"] = Json{{"action", "boom"}};
  Json ligne{{"id", "x"}, {"cadeau", lion}, {"parts", parts0}};
  Reponse p =
      appeler("PUT", "/api/vip/commun",
              {{"jeu", "j1"}, {"actif", true}, {"winNombre", 0}, {"loseNombre", 5000}, {"actions", {ligne}}});
  ASSERT_EQ(p.statut(), 200) << p.corps();
  Json parts = json(p)["actions"][0]["parts"];
  ASSERT_EQ(parts.size(), 1u);
  // The array in params is discarded while the plain number stays, and the volume drops from 300
  // to 100.
  EXPECT_EQ(parts[idVip], (Json{{"action", "boom"}, {"params", {{"n", 2}}}, {"volume", 100}}));
  auto actif = sys_->vip.communActif("j1");
  ASSERT_TRUE(actif);
  EXPECT_EQ((*actif)["winNombre"], 1);
  EXPECT_EQ((*actif)["loseNombre"], 1000);
  // The LOSE gift was never chosen: the active setting takes the proposal, which still avoids Rosa
  // because zoe's rule holds it.
  EXPECT_EQ((*actif)["loseCadeau"]["name"], "Friendship Necklace");
  // Sans actions, les lignes restent.
  EXPECT_EQ(json(appeler("PUT", "/api/vip/commun", {{"jeu", "j1"}, {"actif", false}}))["actions"].size(), 1u);
}

TEST_F(VipAPI, CopiesInchangeesEtRelecture) {
  Json a = creer({{"pseudo", "zoe"}, {"jeu", "j1"}, {"actif", true}, {"nom", "Avant"}});
  Utilisateur u;
  u.unique = "zoe";
  // Both reads are taken before the update and compared after it. Code holding a VIP can go on
  // using it without a lock because a record, once published, is not modified.
  VIP carte = sys_->vip.vipDe("j1", &u);
  std::vector<VIP> copie = sys_->vip.vipCopie("j1");
  ASSERT_TRUE(carte);
  ASSERT_EQ(copie.size(), 1u);
  ASSERT_EQ(appeler("PUT", "/api/vip/" + a["id"].get<std::string>(), {{"nom", "Après"}}).statut(), 200);
  // Un écrivain remplace l'enregistrement : ce qui a été lu ne bouge pas.
  EXPECT_EQ((*carte)["nom"], "Avant");
  EXPECT_EQ((*copie[0])["nom"], "Avant");
  EXPECT_EQ((*sys_->vip.vipDe("j1", &u))["nom"], "Après");
  // These two calls write a shared setting and a switch, so that the reload covers more than the
  // VIP records.
  ASSERT_EQ(appeler("PUT", "/api/vip/commun", {{"jeu", "j1"}, {"winNombre", 3}}).statut(), 200);
  ASSERT_EQ(appeler("POST", "/api/vip/etat", {{"jeu", "j2"}, {"eteints", true}}).statut(), 200);

  // Un autre processus relit les deux fichiers.
  routeur_.reset();
  sys_.reset();
  monter();
  Json j1 = json(appeler("GET", "/api/vip?jeu=j1"));
  ASSERT_EQ(j1["vips"].size(), 1u);
  EXPECT_EQ(j1["vips"][0]["nom"], "Après");
  EXPECT_EQ(j1["commun"]["winNombre"], 3);
  EXPECT_FALSE(j1["commun"].contains("defaut"));
  EXPECT_EQ(json(appeler("GET", "/api/vip?jeu=J2"))["eteints"], true);
}

// Une fausse page de profil TikTok et ses images, sur 127.0.0.1.
class VipProfil : public VipAPI {
 protected:
  // page_ is built first because base_ needs its address. Both variables are in place before SetUp
  // runs, so the system never starts with the real profile address.
  VipProfil()
      : page_([this](Reponse& rep, const Requete& req) { servir(rep, req); }),
        dossierTest_("KYV_DOSSIER", dossier_.chemin()),
        base_("KYV_TIKTOK_PROFIL_URL", page_.url("/@")) {}

  void servir(Reponse& rep, const Requete& req) {
    const std::string image(2000, 'x');
    // A real PNG signature followed by filler: 2008 bytes, enough to be accepted as a photo.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + image;
    const std::string avatar = page_.url("/a.png");
    std::string echappe;
    for (char c : avatar) echappe += c == '/' ? std::string("\\u002F") : std::string(1, c);
    if (req.chemin == "/@zoe")
      return rep.ecrire(200, "<script>{\"nickname\":\"Zo\\u00e9 \\\"la\\\" <b>\",\"avatarLarger\":\"" +
                                 echappe + "\"}</script>");
    if (req.chemin == "/@petit")
      return rep.ecrire(200, R"({"nickname":"Petit","avatarLarger":")" + page_.url("/p.png") + "\"}");
    if (req.chemin == "/@tard") {
      // Two failures, then a success on the third request. The counter is atomic because the
      // server and the test may read it from different threads.
      if (++essaisTard_ < 3) return rep.ecrire(503, "plus tard");
      return rep.ecrire(200, R"({"avatarLarger":")" + avatar + "\"}");
    }
    if (req.chemin == "/a.png") return rep.ecrire(200, png);
    // The same image cut to 999 bytes: the signature is right, but the size is too small to be
    // kept.
    if (req.chemin == "/p.png") return rep.ecrire(200, png.substr(0, 999));
    rep.ecrire(404, "non");
  }

  // La requête tourne sur son fil ; chaque pause entre essais est franchie d'un coup d'horloge.
  Reponse avecPauses(const std::string& cible, int* pauses) {
    auto h = std::make_shared<HorlogeManuelle>();
    definirHorloge(h);
    std::atomic<bool> fini = false;
    Reponse r;
    // The request blocks on the virtual clock between attempts, so it needs its own thread while
    // this one moves time.
    std::thread t([&] {
      r = appeler("GET", cible);
      fini = true;
    });
    while (!fini) {
      if (h->attentes() > 0) {
        h->avancer(1500);
        // Counted once per advance. The loop below then waits for the sleeper to wake, otherwise
        // the same pause would be seen and counted again. The count is added to the caller's
        // value, not reset.
        ++*pauses;
        while (h->attentes() > 0 && !fini) std::this_thread::yield();
      }
      std::this_thread::yield();
    }
    // Joining comes first: the reply is complete after it, and the request can no longer use the
    // clock that is about to be removed.
    t.join();
    definirHorloge(nullptr);
    return r;
  }

  test::ServeurFactice page_;
  test::VariablePosee dossierTest_;
  test::VariablePosee base_;
  std::atomic<int> essaisTard_ = 0;
};

TEST_F(VipProfil, NomEtPhoto) {
  // %40 is an encoded @; the name is cleaned as it is on creation.
  Reponse r = appeler("GET", "/api/vip/profil?pseudo=%40ZOE");
  ASSERT_EQ(r.statut(), 200) << r.corps();
  Json p = json(r);
  EXPECT_EQ(p["pseudo"], "zoe");
  EXPECT_EQ(p["nom"], "Zoé \"la\" b");
  const std::string photo = p["photo"];
  EXPECT_TRUE(photo.starts_with("/medias/") && photo.ends_with("-vip-zoe.jpg")) << photo;
  // substr(8) drops "/medias/", which is 8 characters long, leaving the file name on disk.
  EXPECT_TRUE(std::filesystem::exists(donnees() + "/medias/" + photo.substr(8)));

  // Un avatar trop petit : chaque essai s'arrête là, le nom reste.
  int pauses = 0;
  Json petit = json(avecPauses("/api/vip/profil?pseudo=petit", &pauses));
  EXPECT_EQ(petit, (Json{{"pseudo", "petit"}, {"nom", "Petit"}, {"photo", ""}}));
  // Three attempts have two pauses between them. A name without a photo is still a success, with
  // an empty photo.
  EXPECT_EQ(pauses, 2);

  Reponse court = appeler("GET", "/api/vip/profil?pseudo=z");
  EXPECT_EQ(court.statut(), 400);
  EXPECT_EQ(json(court)["erreur"], "ce @ TikTok n'est pas valable");
  // The parameter decodes to "zéz": long enough, but é is not allowed in a name.
  EXPECT_EQ(appeler("GET", "/api/vip/profil?pseudo=z%C3%A9z").statut(), 400);
}

TEST_F(VipProfil, TroisEssais) {
  int pauses = 0;
  Reponse r = avecPauses("/api/vip/profil?pseudo=tard", &pauses);
  ASSERT_EQ(r.statut(), 200) << r.corps();
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(essaisTard_, 3);
  EXPECT_TRUE(json(r)["photo"].get<std::string>().starts_with("/medias/"));

  // Back to zero, since avecPauses adds to the value it is given.
  pauses = 0;
  Reponse absent = avecPauses("/api/vip/profil?pseudo=absent", &pauses);
  // Neither name nor photo after the last attempt: this is where the answer becomes a 404.
  EXPECT_EQ(absent.statut(), 404);
  EXPECT_EQ(json(absent)["erreur"], "@absent introuvable sur TikTok (ou TikTok ne répond pas)");
  EXPECT_EQ(pauses, 2);
}

}  // namespace
}  // namespace kyv
