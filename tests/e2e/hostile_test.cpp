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

}  // namespace
}  // namespace kyv::test
