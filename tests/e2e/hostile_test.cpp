// Le vrai serveur face à des requêtes hostiles ou mal formées : aucune ne
// l'arrête, et chacune ne coûte que ce que ses gardes lui permettent.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e/e2e.h"

namespace kyv::test {
namespace {

std::string hexa(size_t n) {
  char t[32];
  std::snprintf(t, sizeof t, "%zx", n);
  return t;
}

std::string repeter(const std::string& s, int fois) {
  std::string r;
  for (int i = 0; i < fois; ++i) r += s;
  return r;
}

class E2EHostile : public ServeurE2E {
 protected:
  // Début d'une requête de la page de l'application (jeton compris).
  std::string entete(const std::string& ligne, const std::string& autres = {}) {
    return ligne + " HTTP/1.1\r\nHost: 127.0.0.1:" + p() + "\r\nX-KYV-Jeton: " + serveur.jeton() + "\r\n" +
           autres + "\r\n";
  }

  // POST /api/simuler en morceaux, suivi des en-têtes de fin donnés.
  std::string simulerEnMorceaux(const std::string& fin) {
    const std::string corps = R"({"type":"like"})";
    return entete("POST /api/simuler", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n") +
           hexa(corps.size()) + "\r\n" + corps + "\r\n0\r\n" + fin + "\r\n";
  }

  bool serveurRepond() { return get("/api/ping").statut == 200; }
};

TEST_F(E2EHostile, EnTetesDeFinBornes) {
  const std::string kio(1024, 'a');
  struct Cas {
    const char* nom;
    std::string fin;
    bool servi;
  } table[] = {
      {"quelques champs", "X-A: 1\r\nX-B: 2\r\n", true},
      {"un champ de 64 Kio", "X-T: " + repeter(kio, 64) + "\r\n", false},
      {"2 000 champs de 1 Kio", repeter("X-T: " + kio + "\r\n", 2000), false},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    ConnexionHTTP c(port());
    c.envoyerOctets(simulerEnMorceaux(cas.fin));  // coupé en route quand le serveur refuse
    ReponseHTTP r = c.lireReponse();
    if (cas.servi) {
      EXPECT_EQ(r.statut, 200) << r.corps;
    } else {
      EXPECT_NE(r.statut, 200);
      EXPECT_TRUE(c.attendreFermeture());
    }
    ASSERT_TRUE(serveurRepond()) << serveur.journal();
  }
}

// Une requête refusée répond dès son en-tête : aucun octet du corps n'est
// attendu ni lu (le test n'en envoie aucun).
TEST_F(E2EHostile, LesGardesPassentAvantLeCorps) {
  const std::string hote = "Host: 127.0.0.1:" + p() + "\r\n";
  const std::string jeton = "X-KYV-Jeton: " + serveur.jeton() + "\r\n";
  const std::string cent = "Content-Length: 104857600\r\n";
  struct Cas {
    const char* nom;
    std::string requete;
    int statut;
  } table[] = {
      {"page d'un autre site",
       "POST /api/reglages HTTP/1.1\r\n" + hote + jeton + "Origin: http://evil.example\r\n" + cent, 403},
      {"contexte d'un autre site",
       "POST /api/simuler HTTP/1.1\r\n" + hote + jeton + "Sec-Fetch-Site: cross-site\r\n" + cent, 403},
      {"hôte étranger", "POST /api/reglages HTTP/1.1\r\nHost: evil.example\r\n" + jeton + cent, 403},
      {"sans jeton", "POST /api/reglages HTTP/1.1\r\n" + hote + cent, 401},
      {"envoi brut en morceaux, sans jeton, d'un autre site",
       "POST /api/medias/brut?nom=a.mp4 HTTP/1.1\r\n" + hote + "Origin: http://evil.example\r\n" +
           "Transfer-Encoding: chunked\r\n",
       403},
      {"page sans corps", "POST /o/ov1 HTTP/1.1\r\n" + hote + cent, 403},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    ConnexionHTTP c(port());
    ASSERT_TRUE(c.envoyerOctets(cas.requete + "\r\n"));
    EXPECT_EQ(c.lireReponse().statut, cas.statut);
    // Le corps n'est pas attendu : la connexion se ferme.
    EXPECT_TRUE(c.attendreFermeture());
  }
  EXPECT_TRUE(serveurRepond());
}

// Ce que la page envoie sur son WebSocket est jeté ; un message de plus de
// 64 Kio met fin au flux au lieu d'être gardé.
TEST_F(E2EHostile, UnGrosMessageWebSocketFermeLeFlux) {
  ConnexionHTTP ws(port());
  ASSERT_EQ(ws.poigneeWS("/o/ov1/ws").statut, 101);
  ASSERT_EQ(ws.lireTrameWS().code, wsTexte);  // l'état de ov1
  ASSERT_TRUE(ws.envoyerTrameWS(wsTexte, std::string(60 * 1024, 'a')));
  // Le lecteur lit toujours : il répond au ping qui suit (les messages du hub passent).
  ASSERT_TRUE(ws.envoyerTrameWS(wsPing, "p1"));
  TrameWS t = ws.lireTrameWS();
  while (t.code == wsTexte) t = ws.lireTrameWS();
  EXPECT_EQ(t.code, wsPong);
  ws.envoyerTrameWS(wsTexte, std::string(65 * 1024, 'a'));
  EXPECT_TRUE(ws.attendreFermeture());
  EXPECT_TRUE(serveurRepond());
}

TEST_F(E2EHostile, DeuxHotesSontRefuses) {
  ConnexionHTTP c(port());
  ASSERT_TRUE(
      c.envoyerOctets("GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + p() + "\r\nHost: evil.example\r\n\r\n"));
  EXPECT_EQ(c.lireReponse().statut, 400);
  EXPECT_TRUE(c.attendreFermeture());
}

// HEAD sur un flux : ses en-têtes seuls, et la connexion sert la suite.
TEST_F(E2EHostile, HEADSurUnFluxNOuvreRien) {
  for (const char* cible : {"/o/ov1/flux", "/api/flux"}) {
    SCOPED_TRACE(cible);
    ConnexionHTTP c(port());
    ASSERT_TRUE(c.envoyerRequete("HEAD", cible, {{"X-KYV-Jeton", serveur.jeton()}}));
    ReponseHTTP r = c.lireReponse(true);
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(r.entete("Content-Type"), "text/event-stream");
    ASSERT_TRUE(c.envoyerRequete("GET", "/api/ping"));
    r = c.lireReponse();
    EXPECT_EQ(r.statut, 200);
    EXPECT_TRUE(decoder(r.corps).has_value()) << r.corps;
  }
}

}  // namespace
}  // namespace kyv::test
