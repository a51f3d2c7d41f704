// L'écouteur lui-même, avec un gestionnaire du test : ce qui tourne mal sur
// une connexion ne touche qu'elle.
#include "server/ecouteur.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "aides/client_http.h"
#include "aides/serveur_factice.h"
#include "server/serveur.h"

namespace kyv {
namespace {

using test::ConnexionHTTP;
using test::ServeurFactice;

// L'écouteur nu (ServeurFactice lit les corps d'avance), servi sur un fil.
class Service {
 public:
  Service(Gestionnaire g, const ReglagesEcouteur& reglages) {
    std::string erreur;
    ecouteur_ = Ecouteur::ouvrir(0, &erreur, reglages);
    if (!ecouteur_) throw std::runtime_error(erreur);
    fil_ = std::thread([this, g = std::move(g)] { ecouteur_->servir(g); });
  }
  ~Service() {
    ecouteur_->arreter();
    fil_.join();
  }
  int port() const { return ecouteur_->port(); }

 private:
  std::unique_ptr<Ecouteur> ecouteur_;
  std::thread fil_;
};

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

// Un corps qui cesse d'arriver libère sa connexion après le délai d'inactivité ;
// le gestionnaire reçoit l'erreur de lecture.
TEST(Ecouteur, UnCorpsQuiNArrivePlusEstCoupe) {
  ReglagesEcouteur reglages;
  reglages.inactiviteMs = 200;
  Service s(
      [](Reponse& rep, const Requete& req) {
        Json cible;
        rep.ecrire(400, lireCorps(req, cible).value_or("lu"));
      },
      reglages);
  ConnexionHTTP c(s.port());
  ASSERT_TRUE(c.envoyerOctets("POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nabc"));
  auto r = c.lireReponse();
  EXPECT_EQ(r.statut, 400);
  EXPECT_EQ(r.corps, "envoi interrompu : plus rien reçu");
  EXPECT_TRUE(c.attendreFermeture());
}

}  // namespace
}  // namespace kyv
