// Netteté des sources de TikTok LIVE Studio : facteur, réécriture fidèle du
// fichier, copies de secours, annulation, route et veille.
#include "tiktok/nettete.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/systeme.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/magasin.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"

namespace kyv {
namespace {

namespace fs = std::filesystem;

// Checks the path that sharpens the browser sources in TikTok LIVE Studio's settings file: a JSON
// reader and writer that keep numbers as written, the choice of a factor for each source, then the
// rewriting with its backup, its undo, the automatic pass and the HTTP route. appliquerNettete
// copies the file before replacing it, and annulerNettete puts the copies back starting with the
// latest. Copies are named to the second, so the tests move the manual clock between two rewrites
// that must both succeed. Everything takes place in a temporary folder, and the presence of Studio
// is simulated.
const std::string fixtures = std::string(KYV_SOURCES) + "/tests/fixtures/studio/";

// On a failed reading the test is marked as failed with the reader's message, but an empty value
// is returned so that it can go on without touching an absent result.
JsonFidele lire(std::string_view texte) {
  std::string e;
  auto v = lireJsonFidele(texte, &e);
  EXPECT_TRUE(v) << e << " : " << texte;
  return v.value_or(JsonFidele{});
}

TEST(JsonFidele, LesNombresGardentLeurTexte) {
  const std::string doc = R"({"b": [1.50, 1e3, -0, 12345678901234567890123, 0.1, -2E-7], "a": {}, "c": []})";
  EXPECT_EQ(ecrireJsonFidele(lire(doc)), R"({
  "a": {},
  "b": [
    1.50,
    1e3,
    -0,
    12345678901234567890123,
    0.1,
    -2E-7
  ],
  "c": []
}
)");
  // Une clé répétée : la dernière reste ; les textes se réécrivent sans échappement HTML.
  EXPECT_EQ(ecrireJsonFidele(lire(R"({"k": 1, "k": "<&>\u0001\ud83d\ude00\ud800"})")),
            "{\n  \"k\": \"<&>\\u0001😀\xEF\xBF\xBD\"\n}\n");
  // Each text breaks one rule of JSON, such as a trailing comma, a leading zero, a missing colon,
  // a raw control character, a second value after the first or an unknown escape.
  for (const char* faux :
       {"", "{", "[1,]", "01", "1.", "-", "{\"a\" 1}", "\"\x01\"", "1 2", "nul", "\"\\x\""})
    EXPECT_FALSE(lireJsonFidele(faux)) << faux;
  // The brackets are balanced, so it is the depth alone that gets this text refused.
  EXPECT_FALSE(lireJsonFidele(std::string(2000, '[') + std::string(2000, ']')));
}

// Computed numbers have no original text, so they take the shortest one that reads back to the
// same value. The exponent appears from 1e21 upwards and below 0.000001: 1e20 is written in full,
// and so is 0.000001, but not 2e-7.
TEST(JsonFidele, NombresCalcules) {
  struct Cas {
    double v;
    const char* texte;
  };
  for (const Cas& c : std::vector<Cas>{{1600, "1600"},
                                       {0.5, "0.5"},
                                       {1.0 / 3, "0.3333333333333333"},
                                       {41, "41"},
                                       {-0.0, "-0"},
                                       {1e21, "1e+21"},
                                       {1e20, "100000000000000000000"},
                                       {2e-7, "2e-7"},
                                       {0.000001, "0.000001"}})
    EXPECT_EQ(texteNombre(c.v), c.texte) << c.v;
}

TEST(AdressesSOLK, HoteLocalPortEtChemin) {
  for (const char* oui : {"http://127.0.0.1:8850/o/a", "https://localhost:8899/o/",
                          "http://127.0.0.1.nip.io:8800/o/x", "http://localhost.nip.io:8851/o/planche?x"})
    EXPECT_TRUE(adresseSOLK(oui)) << oui;
  for (const char* non :
       {"http://127.0.0.1:8850/e/a", "http://127.0.0.1:9850/o/a", "http://127.0.0.1:885/o/a",
        "ftp://127.0.0.1:8850/o/a", "http://127.0.0.2:8850/o/a", "http://evil.com/127.0.0.1:8850/o/",
        "HTTP://127.0.0.1:8850/o/a", "http://127.0.0.1:88a0/o/a", "http://127.0.0.1.evil:8850/o/"})
    EXPECT_FALSE(adresseSOLK(non)) << non;
}

class Nettete : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    // The overlays are written directly into the store, so its lock is held for the rest of the
    // setup.
    std::unique_lock<std::shared_mutex> g(magasin_.mu);
    auto ajouter = [&](std::string id, std::string type, Json config) {
      Overlay o;
      o.id = std::move(id);
      o.type = std::move(type);
      o.config = std::move(config);
      magasin_.overlays.push_back(std::move(o));
    };
    ajouter("vip", "carte-vip", Json::object());
    ajouter("planche1", "planche-cadeaux", Json::object());
    // The landscape format swaps the reference sides of a planche; planche1 has no format and is
    // treated as portrait.
    ajouter("paysage", "planche-cadeaux", Json{{"format", "paysage"}});
    ajouter("alertes1", "alertes", Json::object());
  }
  void TearDown() override { definirHorloge(nullptr); }

  void poserServices(const std::string& octets) {
    // The Studio folder does not exist in the new temporary one, so it must be created before the
    // file is written.
    ASSERT_TRUE(creerDossiers(fs::path(fichier_).parent_path()));
    ASSERT_FALSE(ecrireFichierAtomique(fichier_, octets));
  }
  // A missing file gives a recognisable text, so a comparison fails clearly instead of throwing.
  std::string services() const { return lireFichier(fichier_).value_or("<absent>"); }
  std::vector<std::string> copies() const {
    std::vector<std::string> r;
    if (fs::is_directory(dossier_ / "secours-tiktok"))
      for (auto& e : fs::directory_iterator(dossier_ / "secours-tiktok")) r.push_back(e.path().filename());
    // The order in which a directory is listed is not defined; sorting makes the comparisons
    // repeatable.
    std::sort(r.begin(), r.end());
    return r;
  }

  // The order of the members matters: the store, the file path and nettete_ are initialised from
  // this folder, so it is declared first.
  test::DossierTemporaire dossier_;
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  Magasin magasin_{dossier_ / "donnees"};
  std::string fichier_ = fichierServicesTikTok(dossier_ / "appdata");
  std::function<bool()> studio_ = [] { return false; };
  // The two lambdas go through the fixture at each call, so a test can replace studio_ after
  // construction and be obeyed.
  NetteteStudio nettete_{magasin_, dossier_.chemin(), [this] { return fichier_; },
                         [this] { return studio_(); }};
};

TEST_F(Nettete, FacteurDesCasLimites) {
  struct Cas {
    const char* id;
    double cx, cy, scale;
    int facteur;
  };
  for (const Cas& c : std::vector<Cas>{
           {"autre", 800, 600, 1.0, 2},
           {"autre", 800, 600, 0.75, 1},
           {"autre", 800, 600, 0.76, 2},
           {"autre", 800, 600, 1.5, 2},
           {"autre", 800, 600, 1.6, 3},
           {"autre", 800, 600, 2.25, 3},
           {"autre", 800, 600, 9.0, 3},
           {"autre", 2000, 1000, 2.5, 1},  // 3 donnerait 6000, 2 donnerait 4000
           {"autre", 1500, 1000, 2.5, 2},
           {"autre", 0, 600, 1.0, 1},
           {"autre", 800, 600, 0, 1},
           {"planche1", 540, 960, 0.5, 2},
           {"planche1", 1026, 1824, 0.5, 1},  // 95 % tout juste
           {"planche1", 1026, 1824, 0.75, 1},
           {"planche1", 1025, 1824, 0.5, 2},
           {"planche1", 100, 100, 0.1, 3},
           {"planche1", 1300, 2000, 0.5, 1},  // 2 donnerait 4000
           {"paysage", 960, 540, 0.3, 2},
           {"paysage", 540, 960, 0.3, 3},
           {"vip", 400, 300, 0.5, 3},
           {"vip", 800, 600, 0.2, 2},
           {"alertes1", 100, 100, 0.5, 1},  // pas une planche
       }) {
    // The overlay is recognised by the part of the address that follows /o/; "autre" matches none
    // in the store and so gets the ordinary rule.
    JsonFidele payload = lire(R"({"url": "http://127.0.0.1:8850/o/)" + std::string(c.id) + R"(/x", "cx": )" +
                              texteNombre(c.cx) + R"(, "cy": )" + texteNombre(c.cy) + "}");
    JsonFidele transform = lire(R"({"scaleX": )" + texteNombre(c.scale) + "}");
    EXPECT_EQ(nettete_.facteurSource(payload, transform), c.facteur)
        << c.id << " " << c.cx << "x" << c.cy << " à " << c.scale;
  }
}

TEST_F(Nettete, LaReecritureNeToucheQueLesSourcesDeSOLK) {
  poserServices(lireFichier(fixtures + "services.json").value());
  EXPECT_EQ(nettete_.etatNettete(), (Json{{"present", true},
                                          {"studioOuvert", false},
                                          {"sources", 3},
                                          {"aAmeliorer", 2},
                                          {"secours", false}}));
  // Taken before the rewrite, to be compared with the backup later.
  const std::string original = services();
  auto r = nettete_.appliquerNettete();
  ASSERT_FALSE(r.erreur) << *r.erreur;
  EXPECT_EQ(r.changees, 2);
  // The comparison covers the whole text, so a foreign source or a number rewritten differently
  // would fail it as well.
  EXPECT_EQ(services(), lireFichier(fixtures + "services-net.json").value());
  // La copie : le fichier tel qu'il était, à l'heure locale.
  std::tm t = heureLocale(horloge_->maintenant());
  // The expected name is rebuilt from the manual clock; tm_year counts from 1900 and tm_mon from
  // 0, hence the additions.
  char nom[64];
  std::snprintf(nom, sizeof nom, "services-%04d%02d%02d-%02d%02d%02d.json", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  EXPECT_EQ(copies(), std::vector<std::string>{nom});
  EXPECT_EQ(lireFichier(dossier_ / "secours-tiktok/" + nom), original);
  // The file with the .solk suffix must not stay beside the settings after a success.
  EXPECT_FALSE(fs::exists(fichier_ + ".solk"));
  // Déjà nettes : plus rien à faire, aucune copie de plus.
  EXPECT_EQ(nettete_.etatNettete()["aAmeliorer"], 0);
  // Without this step a needless second copy would have the same name as the first, and counting
  // the copies would not reveal it.
  horloge_->avancer(5000);
  r = nettete_.appliquerNettete();
  EXPECT_FALSE(r.erreur);
  EXPECT_EQ(r.changees, 0);
  EXPECT_EQ(copies().size(), 1u);
}

TEST_F(Nettete, StudioOuvertOuQuiSOuvreEntreLesDeuxRegards) {
  const std::string avant = lireFichier(fixtures + "services.json").value();
  poserServices(avant);
  studio_ = [] { return true; };
  EXPECT_EQ(nettete_.appliquerNettete().erreur,
            "Ferme d'abord TikTok LIVE Studio : il réécrit ses réglages en quittant");
  // Undoing is refused as well while Studio is open, since it would overwrite the restored file on
  // quitting.
  EXPECT_EQ(nettete_.annulerNettete(), "Ferme d'abord TikTok LIVE Studio");
  EXPECT_EQ(nettete_.etatNettete()["studioOuvert"], true);
  int regards = 0;
  // Answers "closed" on the first call and "open" from the second: Studio starts after the first
  // check but before the file is replaced, which the second check must catch.
  studio_ = [&] { return ++regards > 1; };
  EXPECT_EQ(nettete_.appliquerNettete().erreur, "TikTok LIVE Studio vient de s'ouvrir : rien n'a été changé");
  EXPECT_EQ(services(), avant);
  EXPECT_FALSE(fs::exists(fichier_ + ".solk"));
  // La copie écrite pour rien part aussi.
  EXPECT_TRUE(copies().empty());
}

TEST_F(Nettete, EchecsDeLectureEtDeCopie) {
  EXPECT_EQ(nettete_.appliquerNettete().erreur, "les réglages de TikTok LIVE Studio sont introuvables");
  EXPECT_EQ(nettete_.etatNettete()["present"], false);
  poserServices("{pas du json");
  // An unreadable file gets the same message as a missing one.
  EXPECT_EQ(nettete_.appliquerNettete().erreur, "les réglages de TikTok LIVE Studio sont introuvables");
  // Une copie de la même seconde existe déjà : elle n'est pas écrasée, rien ne change.
  const std::string avant = lireFichier(fixtures + "services.json").value();
  poserServices(avant);
  // The clock stays still from here on, so the second attempt asks for a copy with a name that is
  // already taken. It stops there, because without a backup there would be no way back.
  ASSERT_FALSE(nettete_.appliquerNettete().erreur);
  poserServices(avant);
  EXPECT_EQ(nettete_.appliquerNettete().erreur, "copie de secours impossible : rien n'a été changé");
  EXPECT_EQ(services(), avant);
}

TEST_F(Nettete, AnnulerRemetLesCopiesUneAUne) {
  EXPECT_EQ(nettete_.annulerNettete(), "aucune copie de secours");
  // The overlay "z" is not in the store, so the scale decides: 1 gives a factor of 2 and both
  // files do get rewritten. They differ by their key and width, which shows which of them has come
  // back.
  const std::string v1 =
      R"({"a": {"type": "browser", "payload": {"url": "http://127.0.0.1:8850/o/z", "cx": 100, "cy": 100}, "transform": {"scaleX": 1}}})";
  const std::string v2 =
      R"({"b": {"type": "browser", "payload": {"url": "http://127.0.0.1:8850/o/z", "cx": 300, "cy": 100}, "transform": {"scaleX": 1}}})";
  poserServices(v1);
  ASSERT_FALSE(nettete_.appliquerNettete().erreur);
  const std::string net1 = services();
  // Two seconds later the second copy gets a name of its own; in the same second it would be
  // refused.
  horloge_->avancer(2000);
  poserServices(v2);
  ASSERT_FALSE(nettete_.appliquerNettete().erreur);
  EXPECT_EQ(copies().size(), 2u);
  EXPECT_EQ(nettete_.etatNettete()["secours"], true);

  // The latest copy comes back first, so two calls go back through v2 and then v1.
  EXPECT_EQ(nettete_.annulerNettete(), std::nullopt);
  EXPECT_EQ(services(), v2);
  EXPECT_EQ(nettete_.annulerNettete(), std::nullopt);
  EXPECT_EQ(services(), v1);
  EXPECT_EQ(nettete_.annulerNettete(), "aucune copie de secours");
  EXPECT_EQ(nettete_.etatNettete()["secours"], false);
  // A copy that has been put back is kept under a new ending, which takes it out of the next undo
  // without deleting it.
  for (const auto& c : copies()) EXPECT_TRUE(c.ends_with(".json.remise")) << c;
  // Confirms that the first rewrite had changed the file; otherwise finding v1 again would prove
  // nothing.
  EXPECT_NE(net1, v1);
}

TEST_F(Nettete, LaVeilleSuitLeReglageEtStudio) {
  // The automatic pass leaves the file alone when KYV_DOSSIER is set, so the variable has to be
  // absent here for the last step to write.
  test::VariablePosee horsEssai("KYV_DOSSIER", std::nullopt);
  const std::string avant = lireFichier(fixtures + "services.json").value();
  poserServices(avant);
  magasin_.changerReglages(Json{{"tiktok", {{"netteteAuto", false}}}});
  nettete_.passeAuto();
  EXPECT_EQ(services(), avant);
  magasin_.changerReglages(Json{{"tiktok", {{"netteteAuto", true}}}});
  // The setting now allows the pass, but Studio is open: it gives up without touching the file,
  // and the next pass succeeds once Studio is closed.
  studio_ = [] { return true; };
  nettete_.passeAuto();
  EXPECT_EQ(services(), avant);
  studio_ = [] { return false; };
  nettete_.passeAuto();
  EXPECT_EQ(services(), lireFichier(fixtures + "services-net.json").value());
}

// La route, montée sur un vrai système.
class RouteNettete : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    // Set before the system is built, so that the system and the test work out the same settings
    // path from it.
    faux_.dossiers.itinerantes = dossier_ / "appdata";
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
    sys_->charger();
    {
      std::unique_lock<std::shared_mutex> g(sys_->magasin.mu);
      Overlay o;
      o.id = "planche1";
      o.type = "planche-cadeaux";
      sys_->magasin.overlays.push_back(o);
    }
    routes_ = std::make_unique<test::RoutesDePage>(*sys_);
    fichier_ = fichierServicesTikTok(faux_.dossiers.itinerantes);
    ASSERT_TRUE(creerDossiers(fs::path(fichier_).parent_path()));
    ASSERT_FALSE(ecrireFichierAtomique(fichier_, lireFichier(fixtures + "services.json").value()));
  }
  void TearDown() override {
    // The routes were built on the system, so they are destroyed before it.
    routes_.reset();
    sys_.reset();
    definirHorloge(nullptr);
  }
  Reponse appeler(const std::string& methode, const std::string& corps = {}) {
    return routes_->servir(methode, "/api/tiktok-nettete", corps);
  }

  test::DossierTemporaire dossier_;
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  test::FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  std::unique_ptr<test::RoutesDePage> routes_;
  std::string fichier_;
};

TEST_F(RouteNettete, UneInstanceDEssaiNeReecritRien) {
  test::VariablePosee essai("KYV_DOSSIER", dossier_.chemin());
  const std::string avant = lireFichier(fichier_).value();
  Reponse r = appeler("POST", R"({"action":"ameliorer"})");
  EXPECT_EQ(r.statut(), 400);
  EXPECT_EQ(Json::parse(r.corps())["erreur"], "pas dans un SOLK d'essai") << r.corps();
  sys_->nettete.passeAuto();
  EXPECT_EQ(lireFichier(fichier_), avant);
  // Reading the state stays allowed in a trial instance: the two sources to improve are still
  // reported, which also shows that nothing was rewritten.
  r = appeler("GET");
  ASSERT_EQ(r.statut(), 200);
  EXPECT_EQ(Json::parse(r.corps())["aAmeliorer"], 2);
}

TEST_F(RouteNettete, AnnulerCoupeLaVeilleRendreNetLaRemet) {
  test::VariablePosee horsEssai("KYV_DOSSIER", std::nullopt);
  {
    // The fake process list has its own mutex, held while an entry bearing Studio's executable
    // name is added.
    std::lock_guard<std::mutex> g(faux_.processus.muListe);
    faux_.processus.vivants.push_back({exeStudio, {7, 1, "/s/TikTok LIVE Studio.exe"}, {}});
  }
  Reponse r = appeler("POST", R"({"action":"ameliorer"})");
  EXPECT_EQ(r.statut(), 400);
  EXPECT_EQ(Json::parse(r.corps())["erreur"],
            "Ferme d'abord TikTok LIVE Studio : il réécrit ses réglages en quittant");
  faux_.processus.vivants.clear();

  r = appeler("POST", R"({"action":"ameliorer"})");
  ASSERT_EQ(r.statut(), 200) << r.corps();
  Json j = Json::parse(r.corps());
  EXPECT_EQ(j["changees"], 2);
  EXPECT_EQ(j["etat"]["secours"], true);
  // Improving by hand also turns the automatic pass on, and undoing turns it off further down; the
  // user's last action decides.
  EXPECT_EQ(sys_->magasin.reglage("tiktok.netteteAuto"), Json(true));
  r = appeler("POST", R"({"action":"annuler"})");
  ASSERT_EQ(r.statut(), 200) << r.corps();
  // The original file is back, so its two sources need improving again.
  EXPECT_EQ(Json::parse(r.corps())["etat"]["aAmeliorer"], 2);
  EXPECT_EQ(sys_->magasin.reglage("tiktok.netteteAuto"), Json(false));
  // La veille ne refait pas ce que la page vient de défaire.
  const std::string remis = lireFichier(fichier_).value();
  // If the setting had stayed on, this pass would sharpen the file again and cancel the undo.
  sys_->nettete.passeAuto();
  EXPECT_EQ(lireFichier(fichier_), remis);
  // The single copy was used by the first undo, so a second one has nothing to put back.
  r = appeler("POST", R"({"action":"annuler"})");
  EXPECT_EQ(Json::parse(r.corps())["erreur"], "aucune copie de secours");
}

}  // namespace
}  // namespace kyv
