// Choix du port au démarrage du vrai serveur.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "aides/client_http.h"
#include "aides/serveur_kyv.h"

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

}  // namespace
}  // namespace kyv::test
