// Choix du port au démarrage du vrai serveur, et l'inscription au démarrage de
// la session au premier lancement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "aides/client_http.h"
#include "aides/serveur_kyv.h"
#include "core/fichiers.h"
#include "core/json.h"

namespace kyv::test {
namespace {

LancementKYV surLePort(int port) {
  LancementKYV l;
  l.port = port;
  return l;
}

TEST(E2EDemarrage, PortSuivantQuandLePremierEstPris) {
  PortPris premier(8850);
  if (!premier.pris()) GTEST_SKIP() << "8850 est déjà pris sur cette machine";
  int attendu = 0;
  for (int p = 8851; p <= 8859 && !attendu; ++p)
    if (PortPris(p).pris()) attendu = p;
  if (!attendu) GTEST_SKIP() << "8851 à 8859 sont tous pris sur cette machine";

  // Sans KYV_PORT ; KYV_DOSSIER (posé par le lanceur) laisse le port historique fermé.
  ServeurKYV serveur(surLePort(-1));
  ASSERT_TRUE(serveur.attendrePret()) << serveur.journal();

  EXPECT_EQ(serveur.port(), attendu);
  EXPECT_EQ(serveur.fichier("port.txt"), std::to_string(attendu));
  struct stat st {};
  ASSERT_EQ(::stat((serveur.donnees() + "/port.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(requeteHTTP(attendu, "GET", "/api/ping").statut, 200);
}

// Les pages gardent leurs flux ouverts (OBS, toujours) : à l'arrêt, le port du
// serveur reste en TIME-WAIT de son côté, et la relance doit pourtant le reprendre.
TEST(E2EDemarrage, RelanceAussitotSurLeMemePortMalgreDesFluxOuverts) {
  const int port = portLibre();
  std::optional<ConnexionHTTP> sse, ws;  // survivent au premier serveur
  {
    ServeurKYV premier(surLePort(port));
    ASSERT_TRUE(premier.attendrePret()) << premier.journal();
    sse.emplace(port);
    ASSERT_TRUE(sse->envoyerRequete("GET", "/o/ov1/flux"));
    ASSERT_EQ(sse->lireEntetes().statut, 200);
    ASSERT_EQ(sse->lireEvenementSSE(), "retry: 1500");
    ws.emplace(port);
    ASSERT_EQ(ws->poigneeWS("/o/ov1/ws").statut, 101);
  }  // arrêté (SIGTERM) pendant que les deux flux sont ouverts

  // Relancé aussitôt, bien avant la fin du TIME-WAIT (une minute).
  ServeurKYV second(surLePort(port));
  ASSERT_TRUE(second.attendrePret()) << second.journal();
  EXPECT_EQ(second.port(), port);
  EXPECT_EQ(requeteHTTP(port, "GET", "/api/ping").statut, 200);
}

// Un autre serveur vivant sur le port le garde : la seconde instance ne démarre pas.
TEST(E2EDemarrage, UnServeurVivantGardeSonPort) {
  ServeurKYV premier;
  ASSERT_TRUE(premier.attendrePret()) << premier.journal();

  ServeurKYV second(surLePort(premier.port()));
  auto code = second.attendreFin();

  ASSERT_TRUE(code.has_value()) << "le second serveur tourne encore";
  EXPECT_NE(*code, 0);
  EXPECT_NE(second.journal().find("aucun port libre : listen tcp 127.0.0.1:" +
                                  std::to_string(premier.port()) + ": Address already in use"),
            std::string::npos)
      << second.journal();
  EXPECT_EQ(requeteHTTP(premier.port(), "GET", "/api/ping").statut, 200);
}

TEST(E2EDemarrage, KyvPortPrisNeDemarrePas) {
  PortPris pris(portLibre());
  ASSERT_TRUE(pris.pris());

  ServeurKYV serveur(surLePort(pris.port()));
  auto code = serveur.attendreFin();

  ASSERT_TRUE(code.has_value()) << "le serveur tourne encore";
  EXPECT_NE(*code, 0);
  EXPECT_NE(serveur.journal().find("aucun port libre"), std::string::npos) << serveur.journal();
  EXPECT_FALSE(serveur.fichier("port.txt").has_value());
}

EntetesHTTP pageDe(const ServeurKYV& s) {
  return {{"Host", s.hote()}, {"X-KYV-Jeton", s.jeton()}};
}

Json lireAPI(const ServeurKYV& s, const std::string& cible) {
  return Json::parse(requeteHTTP(s.port(), "GET", cible, pageDe(s)).corps);
}

// La tâche d'ouverture de session tourne en fond : on attend son témoin, au plus quelques secondes.
bool attendreTemoin(const ServeurKYV& s, bool present) {
  for (int i = 0; i < 250; ++i) {
    if (s.fichier("tache-demarrage.txt").has_value() == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(E2EDemarrage, LePremierLancementNormalSInscritUneFois) {
  LancementKYV l;
  l.normale = true;
  // Gardé jusqu'à la fin : son dossier sert au second lancement.
  ServeurKYV premierServeur(l);
  ServeurKYV* premier = &premierServeur;
  ASSERT_TRUE(premier->attendrePret()) << premier->sortie();
  const std::string base = premier->base();
  const std::string entree = base + "/maison/config/autostart/kyv.desktop";
  EXPECT_EQ(premier->donnees(), base + "/KYV/donnees");

  auto fichier = lireFichier(entree);
  ASSERT_TRUE(fichier) << premier->journal();
  EXPECT_NE(
      fichier->find("\nExec=\"" + std::filesystem::canonical(KYV_BINAIRE).string() + "\" --demarrage\n"),
      std::string::npos)
      << *fichier;
  EXPECT_EQ(lireAPI(*premier, "/api/demarrage"), (Json{{"actif", true}}));
  EXPECT_EQ(lireAPI(*premier, "/api/reglages")["premierLancement"], false);
  EXPECT_TRUE(attendreTemoin(*premier, true)) << premier->journal();

  // L'utilisateur l'éteint ; le lancement suivant ne la rallume pas, et retire la tâche.
  ReponseHTTP r =
      requeteHTTP(premier->port(), "POST", "/api/demarrage", pageDe(*premier), R"({"actif":false})");
  EXPECT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(Json::parse(r.corps), (Json{{"actif", false}}));
  EXPECT_FALSE(lireFichier(entree));
  EXPECT_TRUE(attendreTemoin(*premier, false));
  requeteHTTP(premier->port(), "POST", "/api/quitter", pageDe(*premier));
  ASSERT_EQ(premier->attendreFin(), 0);

  l.base = base;
  ServeurKYV second(l);
  ASSERT_TRUE(second.attendrePret()) << second.sortie();
  EXPECT_EQ(lireAPI(second, "/api/demarrage"), (Json{{"actif", false}}));
  EXPECT_FALSE(lireFichier(entree));
}

TEST(E2EDemarrage, UneInstanceDeTestNEffaceQueLePremierLancement) {
  ServeurKYV serveur;
  ASSERT_TRUE(serveur.attendrePret()) << serveur.sortie();
  EXPECT_EQ(lireAPI(serveur, "/api/reglages")["premierLancement"], false);
  EXPECT_EQ(lireAPI(serveur, "/api/demarrage"), (Json{{"actif", false}}));
  EXPECT_FALSE(std::filesystem::exists(serveur.base() + "/maison/config/autostart"));
  EXPECT_FALSE(serveur.fichier("tache-demarrage.txt"));
}

}  // namespace
}  // namespace kyv::test
