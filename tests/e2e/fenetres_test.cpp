// Les vraies fenêtres sur un écran virtuel de 1920 × 1080 : la fenêtre
// principale et la fenêtre épinglée du vrai exécutable, devant un serveur de
// test dont l'arbre web est une page d'essai qui rapporte ce qu'elle voit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aides/client_http.h"
#include "aides/ecran_virtuel.h"
#include "aides/serveur_kyv.h"
#include "core/fichiers.h"
#include "core/json.h"

namespace kyv::test {
namespace {

namespace fs = std::filesystem;
using Fenetre = EcranVirtuel::Fenetre;

// Starts the real executable on a virtual screen and checks its windows from outside. The fixture
// runs a server whose web tree is a test page, and lancer starts window processes on that server's
// own folder, so both sides meet in one instance. Results come back by two paths: the screen gives
// titles, places and window states, while the page's own findings are polled from the server's
// settings by rapport. SetUp has to fill serveur and racine before lancer or rapport is called.
bool aEtat(const Fenetre& f, const std::string& etat) {
  return std::find(f.etats.begin(), f.etats.end(), etat) != f.etats.end();
}

class E2EFenetres : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test touches the still null
    // serveur.
    if (!ecran.pret()) GTEST_SKIP() << "Xvfb indisponible";
    LancementKYV l;
    l.variables = {"DISPLAY=" + ecran.affichage(), "KYV_WEB=" KYV_SOURCES "/tests/fixtures/web-fenetre"};
    serveur = std::make_unique<ServeurKYV>(l);
    ASSERT_TRUE(serveur->attendrePret()) << serveur->sortie();
    // Two levels are peeled off the data folder by text: from base/KYV/donnees, racine is
    // base/KYV, and the parent taken again in lancer and ouvertures is base.
    racine = fs::path(serveur->donnees()).parent_path().string();
  }

  // Le vrai exécutable sur l'écran du test, dans l'instance du serveur.
  std::unique_ptr<ProcessusLance> lancer(std::vector<std::string> arguments,
                                         std::vector<std::string> plus = {}) {
    // The program's path goes in front as its own first argument. The vector is taken by value, so
    // the caller's list stays as it was.
    arguments.insert(arguments.begin(), KYV_BINAIRE);
    const std::string base = fs::path(racine).parent_path().string();
    // KYV_DOSSIER ties the window to the running server, and the home and XDG folders under base
    // keep its files out of the real user's folders.
    std::vector<std::string> vars = {"DISPLAY=" + ecran.affichage(),
                                     "KYV_DOSSIER=" + racine,
                                     "KYV_SANS_ICONE=1",
                                     "KYV_SANS_TIKTOK=1",
                                     "HOME=" + base + "/maison",
                                     "XDG_CONFIG_HOME=" + base + "/maison/config",
                                     "XDG_DATA_HOME=" + base + "/maison/partage",
                                     "XDG_RUNTIME_DIR=" + base + "/run",
                                     "KYV_OUVERTURES=" + ouvertures()};
    vars.insert(vars.end(), plus.begin(), plus.end());
    return std::make_unique<ProcessusLance>(arguments, vars, base + "/fenetres-sortie.txt");
  }
  // The same path is handed to the process in KYV_OUVERTURES and read back by the test, so both
  // must come from here.
  std::string ouvertures() const { return fs::path(racine).parent_path() / "ouvertures.txt"; }

  // La valeur que la page a rapportée sous `cle`, attendue au plus `delaiMs`.
  Json rapport(const std::string& cle, int delaiMs = 30'000) {
    // The deadline is only looked at before each request, so the wait can exceed delaiMs by one
    // request and one pause.
    auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(delaiMs);
    while (std::chrono::steady_clock::now() < limite) {
      ReponseHTTP r = requeteHTTP(serveur->port(), "GET", "/api/reglages",
                                  {{"Host", serveur->hote()}, {"X-KYV-Jeton", serveur->jeton()}});
      // A body that does not decode, or lacks the key, is no error here: the loop simply asks
      // again.
      if (auto j = decoder(r.corps); j && j->is_object() && j->contains(cle)) return (*j)[cle];
      // ADD_FAILURE marks the test as failed without leaving the loop, which goes on until the key
      // shows up or time runs out. The key is looked for first, so a report that is already there
      // wins over an error.
      if (auto j = decoder(r.corps); j && j->is_object() && j->contains("essaiErreur"))
        ADD_FAILURE() << (*j)["essaiErreur"];
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Becomes a JSON null, which fails is_object() and the comparisons in the callers.
    return nullptr;
  }
  std::vector<Fenetre> deTitre(const std::string& titre) const {
    std::vector<Fenetre> r;
    for (const auto& f : ecran.fenetres())
      if (f.titre == titre) r.push_back(f);
    return r;
  }

  // Declared before serveur, so destroyed after it: the server, which was given this display, goes
  // away first.
  EcranVirtuel ecran{1920, 1080};
  std::unique_ptr<ServeurKYV> serveur;
  std::string racine;
};

TEST_F(E2EFenetres, FenetrePrincipale) {
  auto debut = std::chrono::steady_clock::now();
  auto fenetre = lancer({});
  auto f = ecran.attendreFenetre("SOLK");
  ASSERT_TRUE(f) << fenetre->sortie();
  Json r = rapport("essaiFenetre");
  std::printf("fenêtre principale : page rapportée %lld ms après le lancement\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - debut)
                                         .count()));
  ASSERT_TRUE(r.is_object()) << fenetre->sortie();

  EXPECT_EQ(deTitre("SOLK").size(), 1u);
  // Centred on the screen: (1920 - 1480) / 2 = 220 and (1080 - 920) / 2 = 80.
  EXPECT_EQ(f->x, 220);
  EXPECT_EQ(f->y, 80);
  EXPECT_EQ(f->largeur, 1480);
  EXPECT_EQ(f->hauteur, 920);
  EXPECT_EQ(r["pc"], true);
  EXPECT_EQ(r["version"], KYV_VERSION);
  EXPECT_EQ(r["edition"], "");
  // Equal tokens show that the window joined the test's server rather than starting one of its
  // own.
  EXPECT_EQ(r["jeton"], serveur->jeton());
  EXPECT_EQ(r["fonctions"], Json::parse(R"(["function","function"])"));
  EXPECT_EQ(r["cadre"], Json::parse(R"({"jeton":null,"pc":true})"));
  EXPECT_EQ(r["ouvrirPermis"], true);
  EXPECT_EQ(r["ouvrirJs"], false);
  // The whole file is compared, so a second recorded opening would fail the test as well.
  EXPECT_EQ(lireFichier(ouvertures()), "https://qvn-studio.com/aide\n");

  // Un second lancement ramène la fenêtre ouverte et s'arrête.
  auto second = lancer({});
  EXPECT_EQ(second->attendreFin(20'000), 0) << second->sortie();
  EXPECT_EQ(deTitre("SOLK").size(), 1u);
  EXPECT_TRUE(fenetre->vivant());

  // L'arrêt du serveur ferme la fenêtre, qui finit son processus.
  ReponseHTTP q = requeteHTTP(serveur->port(), "POST", "/api/quitter",
                              {{"Host", serveur->hote()}, {"X-KYV-Jeton", serveur->jeton()}});
  EXPECT_EQ(q.statut, 200);
  // The process is awaited before the titles are counted, so the last check needs no wait of its
  // own.
  EXPECT_EQ(fenetre->attendreFin(20'000), 0) << fenetre->sortie();
  EXPECT_EQ(serveur->attendreFin(20'000), 0);
  EXPECT_TRUE(deTitre("SOLK").empty());
}

TEST_F(E2EFenetres, EpingleesUneParVue) {
  // ecrireFichier returns something true on failure, hence ASSERT_FALSE. The file has to exist
  // before the casse window starts, since its place is read from there.
  ASSERT_FALSE(ecrireFichier(serveur->donnees() + "/epingle-casse.json",
                             R"({"X":300,"Y":200,"L":300,"H":170,"Dessus":false})"));
  // "autre" is not a known view and falls back to "Mon live", as "rien" does further down.
  auto monLive = lancer({"--epingle", "--vue=autre"});
  auto casse = lancer({"--epingle", "--vue=casse"});
  // Given twice, --vue takes its last value: this one opens Nexus, not a second casse.
  auto nexus = lancer({"--epingle", "--vue=casse", "--vue=nexus"});
  auto m = ecran.attendreFenetre("SOLK · Mon live");
  auto c = ecran.attendreFenetre("SOLK · La casse");
  auto n = ecran.attendreFenetre("SOLK · Nexus contre Nexus");
  // All three are dereferenced below, so a single missing window must stop the test here.
  ASSERT_TRUE(m && c && n) << monLive->sortie();

  // Première ouverture : 40 pixels du bord droit pour "Mon live", un tableau à sa gauche.
  EXPECT_EQ(std::vector<int>({m->x, m->y, m->largeur, m->hauteur}), std::vector<int>({1500, 120, 380, 640}));
  // 1500 - 380 = 1120 would touch "Mon live"; 1100 leaves 20 pixels between the two.
  EXPECT_EQ(std::vector<int>({n->x, n->y, n->largeur, n->hauteur}), std::vector<int>({1100, 120, 380, 640}));
  // La place gardée, 170 pixels de haut compris.
  EXPECT_EQ(std::vector<int>({c->x, c->y, c->largeur, c->hauteur}), std::vector<int>({300, 200, 300, 170}));
  EXPECT_TRUE(aEtat(*m, "_NET_WM_STATE_ABOVE"));
  EXPECT_FALSE(aEtat(*c, "_NET_WM_STATE_ABOVE"));
  for (const auto* f : {&*m, &*c, &*n}) EXPECT_TRUE(aEtat(*f, "_NET_WM_STATE_SKIP_TASKBAR")) << f->titre;

  // The view name is part of the key, so the nexus page, under essaiVuenexus, does not overwrite
  // this report.
  Json r = rapport("essaiVue");
  EXPECT_EQ(r["epingle"], true);
  EXPECT_EQ(r["jeton"], serveur->jeton());
  EXPECT_EQ(r["vue"], "?epingle=1");
  EXPECT_EQ(rapport("essaiVuenexus")["vue"], "?epingle=1&vue=nexus");

  // Une seconde casse ramène la première ; un second "Mon live" aussi.
  for (const char* vue : {"--vue=casse", "--vue=rien"}) {
    auto encore = lancer({"--epingle", vue});
    EXPECT_EQ(encore->attendreFin(20'000), 0) << encore->sortie();
  }
  EXPECT_EQ(deTitre("SOLK · La casse").size(), 1u);
  EXPECT_EQ(deTitre("SOLK · Mon live").size(), 1u);
  EXPECT_TRUE(casse->vivant() && monLive->vivant() && nexus->vivant());
}

TEST_F(E2EFenetres, FonctionsDeLaPageEtCapture) {
  // Stored before the launch, so the setting is already there when the pinned page loads.
  ReponseHTTP p = requeteHTTP(serveur->port(), "POST", "/api/reglages",
                              {{"Host", serveur->hote()}, {"X-KYV-Jeton", serveur->jeton()}},
                              R"({"essaiEpingle":"fonctions"})");
  ASSERT_EQ(p.statut, 200) << p.corps;
  const std::string photo = fs::path(racine).parent_path() / "photo.png";
  auto epingle = lancer({"--epingle"}, {"KYV_EPINGLE_PHOTO=" + photo, "KYV_EPINGLE_PHOTO_S=3"});
  // La capture d'abord (trois secondes après le départ), puis les fonctions.
  for (int i = 0; i < 600 && !fichierExiste(photo + ".txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Releases the page's calls only now: they move and resize the window, and the capture must
  // still show it at 380x640. The wait above gives up after 600 × 50 ms = 30 s without failing; a
  // capture that never came is caught when its text file is read.
  p = requeteHTTP(serveur->port(), "POST", "/api/reglages",
                  {{"Host", serveur->hote()}, {"X-KYV-Jeton", serveur->jeton()}}, R"({"essaiDepart":true})");
  ASSERT_EQ(p.statut, 200) << p.corps;

  EXPECT_EQ(epingle->attendreFin(40'000), 0) << epingle->sortie();
  // The process has already ended, so the report must be there by now and one second is enough.
  Json r = rapport("essaiFonctions", 1'000);
  EXPECT_EQ(r, Json::parse(R"({"dessus":false,"estDessus":false,"verrou":true,"estVerrou":true,"epingle":true,
                                "vue":"?epingle=1","jeton":")" +
                           serveur->jeton() + R"(",
                                "mauvais":"json: cannot unmarshal string into Go value of type int"})"));
  // Déplacée, réduite au plancher de largeur, gardée ; verrouillée ensuite, rien n'a bougé.
  auto place = lireFichier(serveur->donnees() + "/epingle-fenetre.json");
  // Without --vue the place is kept in epingle-fenetre.json, where the casse view has
  // epingle-casse.json.
  ASSERT_TRUE(place);
  EXPECT_EQ(*decoder(*place),
            Json::parse(R"({"X":1400,"Y":170,"L":240,"H":670,"Dessus":false,"Verrou":true})"));

  // La capture : les coins transparents, le milieu de la page.
  auto ligne = lireFichier(photo + ".txt");
  ASSERT_TRUE(ligne) << epingle->sortie();
  // Alpha 0 in the corners and 255 in the middle tell a transparent edge from a painted page; the
  // size shows that the capture came before the resize to 240x670.
  EXPECT_EQ(*ligne,
            "fond=controller2 ok, erreur=<nil> relu A=0 R=0 G=0 B=0 printwindow=1 taille=380x640 "
            "coinHG=(0,0,0,a0) coinBG=(0,0,0,a0) milieu=(51,102,255,a255)\n");
  auto png = lireFichier(photo);
  ASSERT_TRUE(png);
  // Only the eight signature bytes are checked, the image itself is not decoded.
  EXPECT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
}

}  // namespace
}  // namespace kyv::test
