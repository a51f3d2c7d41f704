// Édition administrateur : reconnaissance, environnement, copie au premier
// usage, et question au SOLK normal avant de se brancher au live.
#include "app/edition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aides/client_http.h"
#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "aides/serveur_factice.h"
#include "app/programme.h"
#include "app/systeme.h"
#include "core/edition.h"
#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/journal.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"
#include "platform/linux/linux.h"
#include "platform/secrets.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// L'édition administrateur le temps d'un test.
struct EditionPosee {
  explicit EditionPosee(bool admin) { definirEditionAdmin(admin); }
  // Goes back to the normal edition whatever was set before, even when an ASSERT leaves the test
  // early.
  ~EditionPosee() { definirEditionAdmin(false); }
};

// Les variables que l'édition pose, remises à la fin du test.
struct EnvironnementEdition {
  // The four variables start out absent, so the environment of whoever runs the tests cannot
  // decide the result.
  test::VariablePosee dossier{"KYV_DOSSIER", std::nullopt};
  test::VariablePosee port{"KYV_PORT", std::nullopt};
  test::VariablePosee edition{"KYV_EDITION", std::nullopt};
  test::VariablePosee navigateur{"KYV_OUVRIR_NAVIGATEUR", std::nullopt};
};

TEST(PreparerEdition, NomFichierOuVariable) {
  struct Cas {
    const char* nom;
    const char* executable;  // dans le dossier du test
    bool fichierEdition;     // edition-admin.txt à côté
    const char* variable;    // KYV_EDITION ; nullptr : absente
    bool admin;
  };
  // Upper or lower case does not matter in the executable's name, as "KYV-ADMIN" and
  // "solk-admin.exe" are both recognised. It does matter in the value of KYV_EDITION, where
  // "Admin" is refused.
  const std::vector<Cas> cas = {
      {"nom KYV-ADMIN", "KYV-ADMIN", false, nullptr, true},
      {"nom solk-admin.exe", "solk-admin.exe", false, nullptr, true},
      {"edition-admin.txt à côté", "kyv", true, nullptr, true},
      {"KYV_EDITION=admin", "kyv", false, "admin", true},
      {"nom ordinaire", "kyv", false, nullptr, false},
      {"KYV_EDITION=Admin ne compte pas", "kyv", false, "Admin", false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // Both are rebuilt for each case. An admin case leaves KYV_EDITION=admin behind, and without
    // this reset the ordinary names that follow would be taken for the admin edition.
    EditionPosee remise(false);
    EnvironnementEdition env;
    test::DossierTemporaire d;
    // ecrireFichier returns something false when it succeeds, hence ASSERT_FALSE around the
    // writes.
    if (c.fichierEdition) ASSERT_FALSE(ecrireFichier(d / "edition-admin.txt", ""));
    if (c.variable) ::setenv("KYV_EDITION", c.variable, 1);
    test::FaussePlateforme faux;
    // Only the path is given and no executable is created there: the name and the neighbouring
    // file are enough for recognition.
    faux.processus.cheminExecutable = d / c.executable;
    faux.dossiers.locales = d / "locales";

    preparerEdition(faux.plateforme);

    EXPECT_EQ(editionAdmin(), c.admin);
    EXPECT_EQ(std::string(titreFenetre()), c.admin ? "SOLK Admin" : "SOLK");
    if (c.admin) {
      // The folder is derived from the platform's local data folder, here the "locales" subfolder
      // of the test.
      EXPECT_EQ(variable("KYV_DOSSIER"), d / "locales/KYV-Admin");
      EXPECT_EQ(variable("KYV_PORT"), "8840");
      EXPECT_EQ(variable("KYV_EDITION"), "admin");
      EXPECT_EQ(variable("KYV_OUVRIR_NAVIGATEUR"), "1");
      // Le suffixe des verrous suit l'édition, même avec KYV_DOSSIER posé.
      EXPECT_EQ(contexteDuProcessus().edition, ".admin");
    } else {
      // variable gives an empty string for an absent variable, so the normal edition has set
      // neither of the two.
      EXPECT_EQ(variable("KYV_DOSSIER"), "");
      EXPECT_EQ(variable("KYV_PORT"), "");
    }
  }
}

// A folder or port chosen beforehand wins over the edition's defaults, while KYV_EDITION is still
// set.
TEST(PreparerEdition, DossierEtPortDejaPosesSontGardes) {
  EditionPosee remise(false);
  EnvironnementEdition env;
  ::setenv("KYV_DOSSIER", "/ailleurs/essai", 1);
  ::setenv("KYV_PORT", "9123", 1);
  test::FaussePlateforme faux;
  faux.processus.cheminExecutable = "/opt/kyv/KYV-Admin";

  preparerEdition(faux.plateforme);

  EXPECT_TRUE(editionAdmin());
  EXPECT_EQ(variable("KYV_DOSSIER"), "/ailleurs/essai");
  EXPECT_EQ(variable("KYV_PORT"), "9123");
  EXPECT_EQ(variable("KYV_EDITION"), "admin");
}

// Places the two data folders side by side under one local root, as copierDepuisNormal expects: it
// receives the admin folder and that root, and finds the normal one by itself.
class CopieDepuisNormal : public ::testing::Test {
 protected:
  CopieDepuisNormal() {
    // The journal goes to the admin folder, where the test reads the line announcing the copy.
    definirDossierJournal(admin);
    creerDossiers(admin);
  }
  // Runs before the members are destroyed, so the journal leaves the temporary folder before that
  // folder disappears.
  ~CopieDepuisNormal() override { definirDossierJournal(""); }

  // The constructor creates only the admin folder; the normal one and its subfolders appear as
  // files are written.
  void normalPose(const std::string& nom, const std::string& contenu) {
    ASSERT_FALSE(ecrireFichier(normal + "/" + nom, contenu));
  }
  // The "<absent>" marker tells a missing file from an empty one.
  std::string lire(const std::string& nom) { return lireFichier(admin + "/" + nom).value_or("<absent>"); }

  EditionPosee edition{true};
  // Must stay declared before normal and admin, whose initial values are computed from it.
  test::DossierTemporaire locales;
  std::string normal = locales / "KYV/donnees";
  std::string admin = locales / "KYV-Admin/donnees";
};

// Of the eleven files placed in the normal edition, nine are of a kind that gets copied. Two of
// those, overlays.json and medias/a.png, already exist on the admin side, which leaves 7.
TEST_F(CopieDepuisNormal, LesFichiersEtDossiersUneSeuleFois) {
  normalPose("scenes.json", "[]");
  normalPose("overlays.json", "[1]");
  normalPose("reglages.json", R"({"connexion":{"auto":true,"pseudo":"lina"},"premierLancement":true,"x":1})");
  normalPose("cle-api.dat", "clé");
  normalPose("lives.json", "{}");
  normalPose("medias/a.png", "A");
  normalPose("medias/sons/b.mp3", "B");
  normalPose("jours/2025/03/14.json", "J");
  normalPose("lives/l1/evenements.jsonl", "L");
  normalPose("kyv.log", "pas copié");
  normalPose("autre/x.json", "pas copié");
  // Déjà dans l'édition admin : gardé tel quel.
  ASSERT_FALSE(ecrireFichier(admin + "/overlays.json", "[\"admin\"]"));
  ASSERT_FALSE(ecrireFichier(admin + "/medias/a.png", "admin"));

  // scenes, reglages, cle-api, lives, b.mp3, 14.json, evenements.jsonl.
  EXPECT_EQ(copierDepuisNormal(admin, locales.chemin()), 7);

  EXPECT_EQ(lire("scenes.json"), "[]");
  EXPECT_EQ(lire("overlays.json"), "[\"admin\"]");
  EXPECT_EQ(lire("medias/a.png"), "admin");
  EXPECT_EQ(lire("medias/sons/b.mp3"), "B");
  EXPECT_EQ(lire("jours/2025/03/14.json"), "J");
  EXPECT_EQ(lire("lives/l1/evenements.jsonl"), "L");
  // The admin edition has a kyv.log of its own, so the test looks at its content and not at its
  // presence.
  EXPECT_EQ(lire("kyv.log").find("pas copié"), std::string::npos);
  EXPECT_FALSE(fichierExiste(admin + "/autre/x.json"));
  Json r = Json::parse(lire("reglages.json"));
  // Only "auto" changes, to false, so the admin copy does not inherit automatic connection; the
  // pseudo is kept. premierLancement also goes from true to false, and unknown fields such as "x"
  // pass through untouched.
  EXPECT_EQ(r["connexion"], (Json{{"auto", false}, {"pseudo", "lina"}}));
  EXPECT_EQ(r["premierLancement"], false);
  EXPECT_EQ(r["x"], 1);
  EXPECT_FALSE(fichierExiste(admin + "/reglages.json.bak"));
  EXPECT_NE(lire("kyv.log").find("SOLK Admin : 7 fichiers copiés depuis le SOLK normal"), std::string::npos);

  // Second démarrage : scenes.json est là, rien ne bouge.
  normalPose("medias/nouveau.png", "N");
  // scenes.json on the admin side marks the copy as done, so a file added later to the normal
  // edition is not fetched.
  EXPECT_EQ(copierDepuisNormal(admin, locales.chemin()), 0);
  EXPECT_FALSE(fichierExiste(admin + "/medias/nouveau.png"));
}

// scenes.json on the normal side is the condition for any copy: without it, even existing settings
// stay where they are.
TEST_F(CopieDepuisNormal, RienACopier) {
  // Pas de scenes.json chez le normal.
  normalPose("reglages.json", "{}");
  EXPECT_EQ(copierDepuisNormal(admin, locales.chemin()), 0);
  EXPECT_FALSE(fichierExiste(admin + "/reglages.json"));
  // Des réglages sans connexion ni objet lisible.
  normalPose("scenes.json", "[]");
  normalPose("reglages.json", R"({"connexion":"abîmé"})");
  // Two files: scenes.json and reglages.json. A "connexion" that is not an object is replaced by
  // one holding only auto = false.
  EXPECT_EQ(copierDepuisNormal(admin, locales.chemin()), 2);
  EXPECT_EQ(Json::parse(lire("reglages.json"))["connexion"], (Json{{"auto", false}}));
  // L'édition normale ne copie jamais.
  std::filesystem::remove(admin + "/scenes.json");
  definirEditionAdmin(false);
  EXPECT_EQ(copierDepuisNormal(admin, locales.chemin()), 0);
}

TEST_F(CopieDepuisNormal, LaCleCopieeSeRelitDansLAdmin) {
  // Les deux éditions partagent le fichier de clé de l'utilisateur.
  plateforme::ProtectionLinux protection(locales / "config/kyv/cle-secrets");
  ASSERT_FALSE(ecrireCleApi(protection, normal, "  cle-euler-123  "));
  // Needed for the copy to take place at all; the result then comes back without the spaces around
  // the key.
  normalPose("scenes.json", "[]");
  copierDepuisNormal(admin, locales.chemin());
  EXPECT_EQ(lireCleApi(protection, admin), "cle-euler-123");
}

// Le serveur normal simulé : il répond l'état de sa connexion à qui présente son jeton.
class NormalEnDirect : public ::testing::Test {
 protected:
  NormalEnDirect() {
    creerDossiers(normal);
    // The surrounding space and newline must be removed by the reader, as the simulated server
    // compares the header with exactly "jeton-normal".
    ecrireFichier(normal + "/jeton-local.txt", " jeton-normal\n");
    ecrireFichier(normal + "/port.txt", std::to_string(serveur.port()));
  }

  EditionPosee edition{true};
  test::DossierTemporaire locales;
  std::string normal = locales / "KYV/donnees";
  // Protects etat and chemins, which both the test and the server's handler use.
  std::mutex mu;
  std::string etat = "direct";
  std::vector<std::string> chemins;
  // Declared last so that it is destroyed first, before the mutex and the values its handler
  // captures by reference.
  test::ServeurFactice serveur{[this](Reponse& rep, const Requete& req) {
    std::lock_guard<std::mutex> g(mu);
    // Noted before the token is checked, so refused requests are counted too.
    chemins.push_back(req.methode + " " + req.chemin);
    if (req.entete("X-KYV-Jeton") != "jeton-normal") return rep.ecrire(401, R"({"erreur":"jeton"})");
    rep.ecrire(200, Json{{"etat", etat}}.dump());
  }};
};

TEST_F(NormalEnDirect, SelonLEtatDuNormal) {
  // A connection still being made counts as live, just like an established one; "hors" and
  // "erreur" do not.
  for (const auto& [e, attendu] : std::vector<std::pair<std::string, bool>>{
           {"direct", true}, {"connexion", true}, {"hors", false}, {"erreur", false}}) {
    SCOPED_TRACE(e);
    {
      // The lock must be released before normalEnDirect is called: the handler takes the same
      // mutex, and holding it here would block the reply.
      std::lock_guard<std::mutex> g(mu);
      etat = e;
    }
    EXPECT_EQ(normalEnDirect(locales.chemin()), attendu);
  }
  std::lock_guard<std::mutex> g(mu);
  EXPECT_EQ(chemins.front(), "GET /api/connexion");
}

TEST_F(NormalEnDirect, FauxSurToutEchec) {
  // Un jeton faux : le normal refuse.
  ecrireFichier(normal + "/jeton-local.txt", "autre");
  EXPECT_FALSE(normalEnDirect(locales.chemin()));
  // Sans jeton : aucune question.
  std::filesystem::remove(normal + "/jeton-local.txt");
  // Rewriting the token can leave the previous one in the .bak, which is removed too so that no
  // token remains.
  std::filesystem::remove(normal + "/jeton-local.txt.bak");
  size_t avant = chemins.size();
  EXPECT_FALSE(normalEnDirect(locales.chemin()));
  // An unchanged number of requests shows that the refusal was decided without contacting the
  // server.
  EXPECT_EQ(chemins.size(), avant);
  // Personne sur le port.
  ecrireFichier(normal + "/jeton-local.txt", "jeton-normal");
  ecrireFichier(normal + "/port.txt", std::to_string(test::portLibre()));
  EXPECT_FALSE(normalEnDirect(locales.chemin()));
  // L'édition normale ne pose jamais la question.
  ecrireFichier(normal + "/port.txt", std::to_string(serveur.port()));
  definirEditionAdmin(false);
  EXPECT_FALSE(normalEnDirect(locales.chemin()));
}

TEST_F(NormalEnDirect, LaConnexionRefuseDeSeBrancher) {
  test::DossierTemporaire racine;
  test::FaussePlateforme faux;
  // The system under test keeps its data in racine, while its platform points to the root where
  // the simulated normal edition lives, in the state "direct".
  faux.dossiers.locales = locales.chemin();
  Systeme sys(racine.chemin(), faux.plateforme);
  sys.charger();
  test::RoutesDePage routes(sys);

  Reponse r = routes.servir("POST", "/api/connexion", R"({"pseudo":"@Lina"})");
  EXPECT_EQ(r.statut(), 409);
  EXPECT_EQ(
      Json::parse(r.corps())["erreur"],
      "Ton SOLK normal est déjà branché sur ce live. Débranche-le d'abord, sinon chaque cadeau compterait "
      "deux fois.");
  EXPECT_EQ(sys.connexion.publique()["etat"], "hors");
  // Le pseudo est gardé : seul le branchement attend.
  EXPECT_EQ(sys.magasin.reglageTexte("connexion.pseudo"), "Lina");
}

}  // namespace
}  // namespace kyv
