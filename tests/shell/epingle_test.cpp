// La fenêtre épinglée sur de fausses fenêtres : vue, place lue, les neuf
// fonctions appelées par la page, et le processus jusqu'à sa fin.
#include "shell/epingle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"

namespace kyv {
namespace {

using plateforme::Rectangle;

// A view counts wherever its argument stands, even without --epingle. The last recognised value
// wins, and an unrecognised one is skipped instead of clearing what came before: casse then nexus
// gives nexus, casse then autre still gives casse. Matching is exact, so a capital or a single
// dash yields the empty view.
TEST(Epingle, VueDesArguments) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cas = {
      {{}, ""},
      {{"--epingle"}, ""},
      {{"--epingle", "--vue=casse"}, "casse"},
      {{"--vue=nexus", "--epingle"}, "nexus"},
      {{"--epingle", "--vue=autre"}, ""},
      {{"--vue=casse", "--vue=nexus"}, "nexus"},
      {{"--vue=casse", "--vue=autre"}, "casse"},
      {{"--vue="}, ""},
      {{"--vue=Casse"}, ""},
      {{"-vue=casse"}, ""},
  };
  for (const auto& [args, vue] : cas) {
    EXPECT_EQ(vueEpingle(args), vue) << testing::PrintToString(args);
    // at() throws on a missing key, so titresEpingle must also hold an entry under the empty
    // string, the default view.
    EXPECT_EQ(titresEpingle.at(vueEpingle(args)), vue.empty()      ? "SOLK · Mon live"
                                                  : vue == "casse" ? "SOLK · La casse"
                                                                   : "SOLK · Nexus contre Nexus");
  }
}

// Default x leaves 40 px at the right edge: 1920 - 40 - 380 = 1500. The casse and nexus views sit
// one width and 20 px further left: 1500 - 380 - 20 = 1100. A stored width enters the same sum, so
// L 300 gives 1580, or 1260 for casse. Missing keys take their defaults one by one, while a wrong
// type or a size below the floor discards the whole file, Dessus and Verrou included.
TEST(Epingle, PlaceLue) {
  test::DossierTemporaire d;
  // Static because the default value of Cas::ecrans below names it, and a local struct cannot use
  // an automatic variable of the enclosing function.
  static constexpr Rectangle ecran{0, 0, 1920, 1080};
  static constexpr Rectangle second{1920, 0, 3840, 1080};
  struct Cas {
    const char* nom;
    std::optional<std::string> fichier;
    std::string vue;
    placeEpingle attendue;
    std::vector<Rectangle> ecrans = {ecran};
  };
  // The two limits are probed from both sides. H 170 passes and H 159 fails around the floor of
  // 160. A stored position needs 40 × 40 px on some screen: X 1880 leaves 1920 - 1880 = 40 and is
  // kept, X 1881 leaves 39 and is recomputed. In that last case size and flags survive; just the
  // position changes.
  const std::vector<Cas> cas = {
      {"aucun fichier", std::nullopt, "", {1500, 120, 380, 640, true, false}},
      {"aucun fichier, tableau", std::nullopt, "casse", {1100, 120, 380, 640, true, false}},
      {"lue telle quelle",
       R"({"X":10,"Y":20,"L":300,"H":400,"Dessus":false,"Verrou":true})",
       "",
       {10, 20, 300, 400, false, true}},
      {"clés manquantes", R"({"X":10,"Y":20})", "", {10, 20, 380, 640, true, false}},
      {"L 200 : tout aux défauts",
       R"({"X":10,"Y":20,"L":200,"H":400,"Dessus":false,"Verrou":true})",
       "",
       {1500, 120, 380, 640, true, false}},
      {"H 170 gardée",
       R"({"X":10,"Y":20,"L":240,"H":170,"Dessus":false,"Verrou":true})",
       "",
       {10, 20, 240, 170, false, true}},
      {"H 159 : défauts", R"({"X":10,"Y":20,"L":240,"H":159})", "nexus", {1100, 120, 380, 640, true, false}},
      {"type faux", R"({"X":"10","Y":20})", "", {1500, 120, 380, 640, true, false}},
      {"nombre non entier", R"({"X":10.5})", "", {1500, 120, 380, 640, true, false}},
      {"pas un objet", R"([1,2])", "", {1500, 120, 380, 640, true, false}},
      {"illisible", "{", "", {1500, 120, 380, 640, true, false}},
      {"hors écran : position calculée, le reste gardé",
       R"({"X":5000,"Y":20,"L":300,"H":400,"Dessus":false,"Verrou":true})",
       "",
       {1580, 120, 300, 400, false, true}},
      {"hors écran, tableau",
       R"({"X":-400,"Y":20,"L":300,"H":400})",
       "casse",
       {1260, 120, 300, 400, true, false}},
      {"40 × 40 visibles", R"({"X":1880,"Y":1040,"L":300,"H":400})", "", {1880, 1040, 300, 400, true, false}},
      {"39 de large", R"({"X":1881,"Y":1040,"L":300,"H":400})", "", {1580, 120, 300, 400, true, false}},
      {"sur le second écran",
       R"({"X":3000,"Y":20,"L":300,"H":400})",
       "",
       {3000, 20, 300, 400, true, false},
       {ecran, second}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    std::string chemin = fichierPlace(d.chemin(), c.vue);
    // Cases with the same view share one path, so whatever an earlier case left there, or in the
    // .bak beside it, would be read by the next one and spoil the cases that expect no file.
    // Removing an absent file is not an error.
    std::filesystem::remove(chemin);
    std::filesystem::remove(chemin + ".bak");
    // ecrireFichier returns something true on failure, hence ASSERT_FALSE. A failed write stops
    // the whole test, since the cases after it would prove nothing.
    if (c.fichier) ASSERT_FALSE(ecrireFichier(chemin, *c.fichier));
    EXPECT_EQ(chargerPlace(chemin, c.vue, ecran, c.ecrans), c.attendue);
  }
  // One file per view, so the places of two views do not overwrite each other; the empty view uses
  // the word "fenetre" in its name.
  EXPECT_EQ(fichierPlace("/d", ""), "/d/epingle-fenetre.json");
  EXPECT_EQ(fichierPlace("/d", "nexus"), "/d/epingle-nexus.json");
}

// Drives the functions as the page does, by RPC message to the fake window, then looks at three
// traces: the window's rectangle, the calls it received and the saved JSON file.
class FonctionsEpingle : public ::testing::Test {
 protected:
  FonctionsEpingle() {
    // Must come before the window is requested: with the fake's default value, creation fails.
    fenetres.creationReussie = true;
    w = NewWithOptions(fenetres, HostOptions{});
    f = fenetres.derniere;
    // Edges, not sizes: left, top, right, bottom. This gives 480 - 100 = 380 by 840 - 200 = 640,
    // the default size, placed away from the default position so that a saved 100, 200 can only
    // come from the window.
    f->rect = {100, 200, 480, 840};
    fenetre = std::make_unique<FenetreEpingle>(*w, placeEpingle{}, fichier, [this] { ++ouvertures; });
    fenetre->lier();
    // Drops the calls made while creating and binding, so that the tests can compare the full list
    // of what their own messages caused.
    f->appels.clear();
  }

  // Appelle la fonction de la page ; le script de la réponse.
  std::string appeler(const std::string& methode, const std::string& params = "[]") {
    // The script count tells a new reply from an older one: without it, a call that answers
    // nothing would return the previous call's script.
    size_t avant = f->scripts.size();
    f->recevoir(R"({"id":1,"method":")" + methode + R"(","params":)" + params + "}");
    f->tourner();
    return f->scripts.size() > avant ? f->scripts.back() : "";
  }
  // An unreadable or absent file gives nullopt, which lets a test show that nothing has been saved
  // yet.
  std::optional<Json> lu() {
    auto t = lireFichier(fichier);
    if (!t) return std::nullopt;
    return decoder(*t);
  }
  // The exact script that settles a call. The id 1 matches the one appeler sends every time, and
  // json is pasted as is, so a string value would need its own quotes.
  static std::string rendu(const std::string& json) {
    return "window._rpc[1].resolve(" + json + "); window._rpc[1] = undefined";
  }

  test::DossierTemporaire d;
  std::string fichier = d / "epingle-fenetre.json";
  test::FaussesFenetres fenetres;
  // Members are destroyed in reverse order: fenetre goes before w, the view it was built on, and w
  // before fenetres, which made it. f is a plain pointer and owns nothing.
  std::unique_ptr<WebView> w;
  test::FausseFenetreWeb* f = nullptr;
  std::unique_ptr<FenetreEpingle> fenetre;
  int ouvertures = 0;
};

// Parameters are offsets, not targets. Moving by 10, -20 shifts all four edges and keeps 380 ×
// 640; sizing by 20, 30 gives 400 × 670 with the top left corner fixed. After the clamp to 240 ×
// 160, the right edge is 110 + 240 = 350 and the bottom 180 + 160 = 340.
TEST_F(FonctionsEpingle, BougerTailleEtRetenir) {
  appeler("kyvBouger", "[10,-20]");
  EXPECT_EQ(f->rect, (Rectangle{110, 180, 490, 820}));
  appeler("kyvTaille", "[20,30]");
  EXPECT_EQ(f->rect, (Rectangle{110, 180, 510, 850}));
  // Planchers de 240 × 160.
  appeler("kyvTaille", "[-1000,-1000]");
  EXPECT_EQ(f->rect, (Rectangle{110, 180, 350, 340}));
  EXPECT_FALSE(lu());  // rien n'est gardé sans kyvRetenir
  EXPECT_EQ(appeler("kyvRetenir"), rendu("null"));
  // The file stores position and size, whereas the window gives edges: 350 - 110 = 240 and 340 -
  // 180 = 160.
  EXPECT_EQ(*lu(), versJson({110, 180, 240, 160, true, false}));
  EXPECT_EQ(f->appels, (std::vector<std::string>{"deplacer 110 180", "redimensionner 400 670",
                                                 "redimensionner 240 160"}));
}

TEST_F(FonctionsEpingle, VerrouilleeRienNeBouge) {
  EXPECT_EQ(appeler("kyvVerrou", "[true]"), rendu("true"));
  // Le rectangle du moment est gardé.
  EXPECT_EQ(*lu(), versJson({100, 200, 380, 640, true, true}));
  f->appels.clear();
  // An empty object serves as a marker: if one of the three calls below saved despite the lock, it
  // would be replaced by a full place.
  ASSERT_FALSE(ecrireFichier(fichier, "{}"));
  appeler("kyvBouger", "[10,10]");
  appeler("kyvTaille", "[10,10]");
  appeler("kyvRetenir");
  EXPECT_TRUE(f->appels.empty());
  EXPECT_EQ(*lu(), Json::object());
  EXPECT_EQ(appeler("kyvEstVerrou"), rendu("true"));

  // kyvDessus garde le rectangle même verrouillée, et l'applique.
  f->rect = {50, 60, 350, 460};
  EXPECT_EQ(appeler("kyvDessus", "[false]"), rendu("false"));
  EXPECT_EQ(*lu(), versJson({50, 60, 300, 400, false, true}));
  // The topmost flag is applied first, then position and size, taken from the window's own
  // rectangle: 350 - 50 = 300 and 460 - 60 = 400.
  EXPECT_EQ(f->appels, (std::vector<std::string>{"dessus non", "deplacer 50 60", "redimensionner 300 400"}));
  EXPECT_EQ(appeler("kyvEstDessus"), rendu("false"));

  // Déverrouiller ne relit pas le rectangle.
  f->rect = {0, 0, 999, 999};
  // The 999 × 999 rectangle must not reach the file. Locking reads the window, unlocking writes
  // back the place already held with just the flag changed.
  EXPECT_EQ(appeler("kyvVerrou", "[false]"), rendu("false"));
  EXPECT_EQ(*lu(), versJson({50, 60, 300, 400, false, false}));
}

TEST_F(FonctionsEpingle, FermerGardeLaPlacePuisFerme) {
  f->rect = {7, 8, 307, 408};
  EXPECT_EQ(appeler("kyvVerrou", "[true]"), rendu("true"));
  // The window moves after being locked, and closing still records the new spot, unlike
  // kyvRetenir, which saves nothing while locked. Sizes stay 300 × 400 because both edges moved by
  // 2.
  f->rect = {9, 10, 309, 410};
  appeler("kyvFermer");
  EXPECT_EQ(*lu(), versJson({9, 10, 300, 400, true, true}));
  EXPECT_TRUE(f->fermee);
  appeler("kyvOuvrirSOLK");
  EXPECT_EQ(ouvertures, 1);
}

// On a 4 × 4 image the three samples fall on (1,1), (1,2) and (2,2), one pixel in from the border
// for the corners. The other pixels stay zero, so sampling a wrong point shows up in the text.
TEST(Epingle, LigneDeCapture) {
  ImageRGBA img{4, 4, std::vector<uint8_t>(64)};
  auto poser = [&](int x, int y, std::array<uint8_t, 4> p) {
    // Rows follow one another, four bytes per pixel: (1,2) starts at byte (2 * 4 + 1) * 4 = 36 of
    // 64.
    std::copy(p.begin(), p.end(), img.octets.begin() + (y * 4 + x) * 4);
  };
  poser(1, 1, {1, 2, 3, 0});
  poser(1, 2, {4, 5, 6, 7});
  poser(2, 2, {255, 128, 0, 255});
  EXPECT_EQ(ligneCapture("controller2 ok, erreur=<nil>", true, 4, 4, img),
            "fond=controller2 ok, erreur=<nil> printwindow=1 taille=4x4 coinHG=(1,2,3,a0) coinBG=(4,5,6,a7) "
            "milieu=(255,128,0,a255)");
  // With no pixels the samples print as zeros instead of being read out of bounds, while the size
  // still comes from the arguments.
  EXPECT_EQ(ligneCapture("x", false, 4, 4, ImageRGBA{}),
            "fond=x printwindow=0 taille=4x4 coinHG=(0,0,0,a0) coinBG=(0,0,0,a0) milieu=(0,0,0,a0)");
}

class ProcessusEpingle : public ::testing::Test {
 protected:
  ProcessusEpingle() {
    creerDossiers(d / "donnees");
    // The trailing newline is deliberate: the start script is later expected to carry "jeton-7"
    // without it.
    ecrireFichier(d / "donnees/jeton-local.txt", "jeton-7\n");
  }
  ContexteEpingle ctx() {
    // The lambdas capture this and read port when called, so a test can change it between two
    // runs. The added suffix keeps test locks apart from the plain names and reappears in the
    // expected lock name.
    return ContexteEpingle{faux.plateforme, d.chemin(),
                           [this](const std::string& nom) { return faux.verrous.prendre(nom + ".essai"); },
                           [this] { return port; }, [this](const std::string& t) { messages.push_back(t); }};
  }

  test::DossierTemporaire d;
  // Declared after d, whose path it needs at construction.
  test::VariablePosee dossier{"KYV_DOSSIER", d.chemin()};
  test::VariablePosee profil{"WEBVIEW2_USER_DATA_FOLDER", std::nullopt};
  test::FaussePlateforme faux;
  std::optional<int> port = 9100;
  std::vector<std::string> messages;
};

TEST_F(ProcessusEpingle, OuvreLaVueEtSeFermeAvecSaFenetre) {
  faux.fenetres.creationReussie = true;
  // The window closes itself from this hook, which gives modeEpingle a reason to return; the exit
  // code 0 is that of a normal close.
  faux.fenetres.avantRetour = [](test::FausseFenetreWeb& f) { f.fermer(); };
  EXPECT_EQ(modeEpingle(ctx(), {"--epingle", "--vue=casse"}), 0);

  EXPECT_EQ(faux.verrous.essais, std::vector<std::string>{"Kyv.Epingle.casse.essai"});
  ASSERT_EQ(faux.fenetres.creations.size(), 1u);
  const auto& o = faux.fenetres.creations[0];
  EXPECT_EQ(o.titre, "SOLK · La casse");
  EXPECT_EQ(o.largeur, 380);
  EXPECT_EQ(o.hauteur, 640);
  EXPECT_FALSE(o.centree);
  EXPECT_TRUE(o.transparente);
  EXPECT_EQ(o.profil, d / "WebView2-epingle");
  EXPECT_EQ(o.portPressePapier, 9100);
  EXPECT_EQ(std::string(std::getenv("WEBVIEW2_DEFAULT_BACKGROUND_COLOR")), "00000000");

  ASSERT_EQ(faux.fenetres.traces.size(), 1u);
  const auto* f = &faux.fenetres.traces[0];
  EXPECT_EQ(f->couleur, (plateforme::COREWEBVIEW2_COLOR{0, 0, 0, 0}));
  // The order is part of the check: frame and bars are settled before the place is applied. No
  // place was saved in d, so casse opens at its default 1100, 120.
  EXPECT_EQ(f->appels, (std::vector<std::string>{"debogage non", "sansCadre", "sansBarre oui", "dessus oui",
                                                 "deplacer 1100 120", "redimensionner 380 640"}));
  // Le script de démarrage, puis les neuf liaisons, avant la navigation.
  ASSERT_EQ(f->demarrage.size(), 10u);
  EXPECT_EQ(f->demarrage[0], scriptEpingle(9100, "jeton-7"));
  const char* noms[] = {"kyvBouger", "kyvTaille",    "kyvRetenir", "kyvDessus",    "kyvEstDessus",
                        "kyvVerrou", "kyvEstVerrou", "kyvFermer",  "kyvOuvrirSOLK"};
  // The index runs from 1 because slot 0 holds the start script; the loop therefore checks the
  // binding order as well as the names.
  for (int i = 0; i < 9; ++i)
    EXPECT_NE(f->demarrage[1 + i].find("var name = \"" + std::string(noms[i]) + "\";"), std::string::npos)
        << i;
  EXPECT_EQ(f->navigations, std::vector<std::string>{"http://127.0.0.1:9100/?epingle=1&vue=casse"});
  EXPECT_TRUE(messages.empty());
}

TEST_F(ProcessusEpingle, EchecsEtSecondLancement) {
  // La vue déjà ouverte : sa fenêtre revient devant, rien d'autre.
  faux.verrous.occupes["Kyv.Epingle.essai"] = -1;
  // The existing window is found by class and title, so the title must match the one titresEpingle
  // gives this view. A second launch counts as success: exit code 0, no message.
  faux.fenetres.ouvertes["webview|SOLK · Mon live"] = 41;
  EXPECT_EQ(modeEpingle(ctx(), {"--epingle"}), 0);
  EXPECT_EQ(faux.fenetres.ramenees, std::vector<uint64_t>{41});
  EXPECT_TRUE(faux.fenetres.creations.empty());

  // Serveur introuvable, puis aucune fenêtre possible.
  port = std::nullopt;
  EXPECT_EQ(modeEpingle(ctx(), {"--epingle", "--vue=nexus"}), 1);
  // The port is back, but creationReussie was never set here, so the run passes the server step
  // and fails on the window. Both failures return 1 and differ by their message.
  port = 9100;
  EXPECT_EQ(modeEpingle(ctx(), {"--epingle", "--vue=casse"}), 1);
  EXPECT_EQ(messages, (std::vector<std::string>{"SOLK n’a pas réussi à démarrer.",
                                                "La fenêtre ne s’ouvre pas (WebView2)."}));
}

TEST(Epingle, ScriptDeDemarrage) {
  std::string s = scriptEpingle(8850, "a\"b");
  EXPECT_NE(s.find("window.KYV_EPINGLE = true;"), std::string::npos);
  EXPECT_NE(s.find("window.KYV_VERSION = \"" KYV_VERSION "\";"), std::string::npos);
  // The token is set behind a test on location.port, compared as a string. A quote inside it must
  // come out escaped, or it would end the JavaScript string early.
  EXPECT_NE(s.find("location.port === \"8850\") window.KYV_JETON = \"a\\\"b\";"), std::string::npos);
}

}  // namespace
}  // namespace kyv
