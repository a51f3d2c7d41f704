// L'écouteur lui-même, avec un gestionnaire du test : ce qui tourne mal sur
// une connexion ne touche qu'elle.
#include "server/ecouteur.h"

#include <gtest/gtest.h>

#include "aides/client_http.h"
#include "aides/serveur_factice.h"

namespace kyv {
namespace {

using test::ConnexionHTTP;
using test::ServeurFactice;

TEST(Ecouteur, UneExceptionQuelconqueNeCoupeQueSaRequete) {
  ServeurFactice s([](Reponse& rep, const Requete& req) {
    if (req.chemin == "/jette") throw 42;
    rep.ecrire(200, "ok");
  });
  ConnexionHTTP c(s.port());
  ASSERT_TRUE(c.envoyerRequete("GET", "/jette"));
  EXPECT_EQ(c.lireReponse().statut, 500);
  // La même connexion sert encore.
  ASSERT_TRUE(c.envoyerRequete("GET", "/"));
  auto r = c.lireReponse();
  EXPECT_EQ(r.statut, 200);
  EXPECT_EQ(r.corps, "ok");
}

}  // namespace
}  // namespace kyv
