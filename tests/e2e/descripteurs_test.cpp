// Descripteurs du vrai serveur : un flux ne coûte que son socket, et sous une
// petite limite une foule de flux et de connexions muettes ne l'arrête pas.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e.h"

namespace kyv::test {
namespace {

namespace fs = std::filesystem;

// Le moins de quelques relevés : un fichier ouvert un instant (journal,
// sauvegarde) ne compte pas.
size_t descripteursDe(pid_t pid) {
  size_t moins = SIZE_MAX;
  for (int releve = 0; releve < 5; ++releve) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
      ++n;
    moins = std::min(moins, n);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return moins;
}

// Le test tient lui-même plus de 800 connexions.
void leverLimiteDuTest() {
  rlimit l{};
  ::getrlimit(RLIMIT_NOFILE, &l);
  l.rlim_cur = l.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &l);
}

// Un flux SSE dont la réponse n'est pas encore lue.
std::unique_ptr<ConnexionHTTP> demanderSSE(int port, const std::string& cible) {
  auto c = std::make_unique<ConnexionHTTP>(port);
  c->envoyerRequete("GET", cible);
  return c;
}

bool fluxOuvert(ConnexionHTTP& c) {
  return c.lireEntetes().statut == 200 && c.lireEvenementSSE() == "retry: 1500";
}

using E2EDescripteurs = ServeurE2E;

TEST_F(E2EDescripteurs, UnFluxNeCouteQueSonSocket) {
  // Le premier flux met en route les réacteurs partagés.
  auto premier = demanderSSE(port(), "/o/ov1/flux");
  ASSERT_TRUE(fluxOuvert(*premier));
  const size_t avant = descripteursDe(serveur.pid());

  std::vector<std::unique_ptr<ConnexionHTTP>> flux;
  for (int i = 0; i < 20; ++i) {
    flux.push_back(demanderSSE(port(), "/o/ov" + std::to_string(i) + "/flux"));
    ASSERT_TRUE(fluxOuvert(*flux.back()));
    flux.push_back(std::make_unique<ConnexionHTTP>(port()));
    ASSERT_EQ(flux.back()->poigneeWS("/o/ov1/ws").statut, 101);
  }
  EXPECT_EQ(descripteursDe(serveur.pid()), avant + flux.size());
}

class E2EPeuDeDescripteurs : public ServeurE2E {
 protected:
  E2EPeuDeDescripteurs() : ServeurE2E(avecLimite()) {}

  static LancementKYV avecLimite() {
    LancementKYV l = lancement();
    l.enveloppe = {"prlimit", "--nofile=256"};
    return l;
  }
};

TEST_F(E2EPeuDeDescripteurs, UneFouleDeConnexionsNeLArretePas) {
  leverLimiteDuTest();
  // 400 flux et 400 connexions muettes, ouverts d'un coup.
  std::vector<std::unique_ptr<ConnexionHTTP>> flux, muettes;
  for (int i = 0; i < 400; ++i) {
    flux.push_back(demanderSSE(port(), "/o/ov" + std::to_string(i % 20) + "/flux"));
    muettes.push_back(std::make_unique<ConnexionHTTP>(port()));
  }

  // L'API répond pendant que tout est ouvert.
  ReponseHTTP ping = get("/api/ping");
  EXPECT_EQ(ping.statut, 200) << serveur.journal() << serveur.sortie();

  // Chaque flux de trop est refusé ou fermé, aucun ne reste pendu.
  int ouverts = 0, refuses = 0;
  for (auto& c : flux) {
    ReponseHTTP r = c->lireEntetes();
    if (r.statut == 200 && c->lireEvenementSSE() == "retry: 1500")
      ++ouverts;
    else if (r.statut == 503 || (r.statut == 0 && c->attendreFermeture()))
      ++refuses;
  }
  EXPECT_GT(ouverts, 0);
  EXPECT_EQ(ouverts + refuses, 400);
  EXPECT_EQ(get("/api/ping").statut, 200);

  // Tout se ferme : le serveur sert de nouveau 50 flux.
  flux.clear();
  muettes.clear();
  std::vector<std::unique_ptr<ConnexionHTTP>> neufs;
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (neufs.size() < 50 && std::chrono::steady_clock::now() < limite) {
    neufs.push_back(demanderSSE(port(), "/o/ov1/flux"));
    if (fluxOuvert(*neufs.back())) continue;
    // Les fils du serveur n'ont pas encore vu toutes les fermetures.
    neufs.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(neufs.size(), 50u) << serveur.journal();

  // Une ligne par rafale, pas une par connexion fermée ou flux refusé.
  std::string journal = serveur.journal();
  for (const char* quoi : {"la plus ancienne qui attend sa requête est fermée", "flux refusé"}) {
    SCOPED_TRACE(quoi);
    size_t lignes = 0;
    for (size_t i = journal.find(quoi); i != std::string::npos; i = journal.find(quoi, i + 1)) ++lignes;
    EXPECT_GT(lignes, 0u);
    EXPECT_LT(lignes, 10u) << journal;
  }
  EXPECT_NE(journal.find("descripteurs : limite souple 256"), std::string::npos) << journal;
}

}  // namespace
}  // namespace kyv::test
