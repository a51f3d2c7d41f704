// Gardes d'accès vues d'une page : règles d'hôte et d'origine, jeton du
// démarrage en en-tête ou en cookie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e.h"

namespace kyv::test {
namespace {

// Sends real requests to a running server and checks which ones get past the host, origin and
// token rules. Most tests hand verifier a table of GET requests, and demander fetches each reply
// without hanging on a stream that never ends. The tables are built inside the tests because the
// port and the token are known only once the server runs. Refusals are told apart by status and
// exact body: plain text for pages and files, JSON under /api.
const std::string refuseTexte = "refusé\n";
const std::string refuseJSON = "{\"erreur\":\"refusé\"}\n";
const std::string introuvableTexte = "404 page not found\n";
// One same answer for a token that is absent, wrong, empty or filed under another port.
const std::string jetonManquant = "{\"erreur\":\"jeton manquant : rouvre SOLK\"}\n";

// The tables fill these fields by position, so their order matters.
struct Cas {
  std::string nom;
  std::string cible;
  EntetesHTTP entetes;
  int statut;
  std::string corps;  // vide : non vérifié
};

class E2EGardes : public ServeurE2E {
 protected:
  // Un flux accepté ne finit pas : seuls ses en-têtes sont lus.
  ReponseHTTP demander(const std::string& cible, const EntetesHTTP& entetes) {
    // One connection per request; leaving the function drops it, which is how an accepted stream
    // is abandoned.
    ConnexionHTTP c(port());
    if (!c.envoyerRequete("GET", cible, entetes)) return {};
    ReponseHTTP r = c.lireEntetes();
    // The order of the conditions matters: the body is read only once headers have arrived and
    // only if the reply is not a stream. A body cut short sets the status to 0, so a truncated 200
    // cannot pass for a good one.
    if (r.statut != 0 && r.entete("Content-Type") != "text/event-stream" && !c.lireCorps(r)) r.statut = 0;
    return r;
  }

  void verifier(const std::vector<Cas>& table) {
    for (const auto& cas : table) {
      SCOPED_TRACE(cas.nom);
      ReponseHTTP r = demander(cas.cible, cas.entetes);
      EXPECT_EQ(r.statut, cas.statut);
      // Accepted streams need this way out, since their body is never read.
      if (!cas.corps.empty()) {
        EXPECT_EQ(r.corps, cas.corps);
      }
    }
  }
};

TEST_F(E2EGardes, HoteEtOrigine) {
  const std::string j = serveur.jeton();
  // With an empty token, the 403 cases below would no longer show that a good token does not make
  // up for a bad origin.
  ASSERT_FALSE(j.empty());
  const std::string autre = std::to_string(autrePort());
  // The rules differ by path: [::1] and same-site are checked both ways, [::1] refused for pages
  // but accepted for ping, same-site the reverse. Capitals pass in Host but not in Origin. Every
  // /api/flux case carries the good token, so its 403 comes from another rule than the token.
  verifier({
      {"racine sous LOCALHOST en capitales", "/", {{"Host", "LOCALHOST:" + p()}}, 404, introuvableTexte},
      {"fichier sous LOCALHOST en capitales", "/css/commun.css", {{"Host", "LOCALHOST:" + p()}}, 200, ""},
      {"page d'overlay sous [::1]", "/o/ov1", {{"Host", "[::1]:" + p()}}, 403, refuseTexte},
      {"fichier sous [::1]", "/css/commun.css", {{"Host", "[::1]:" + p()}}, 403, refuseTexte},
      {"page d'overlay sous un hôte sans port", "/o/ov1", {{"Host", "127.0.0.1"}}, 403, refuseTexte},
      {"page d'overlay d'un site voisin", "/o/ov1", {{"Sec-Fetch-Site", "same-site"}}, 200, ""},
      {"API, bon jeton, origine d'un autre port",
       "/api/flux",
       {{"X-KYV-Jeton", j}, {"Origin", "http://localhost:" + autre}},
       403,
       refuseJSON},
      {"API, origine en capitales",
       "/api/flux",
       {{"X-KYV-Jeton", j}, {"Origin", "HTTP://LOCALHOST:" + p()}},
       403,
       refuseJSON},
      {"API, hôte en capitales et origine en minuscules",
       "/api/flux",
       {{"Host", "LOCALHOST:" + p()}, {"X-KYV-Jeton", j}, {"Origin", "http://localhost:" + p()}},
       200,
       ""},
      {"API depuis un aperçu de page",
       "/api/flux",
       {{"X-KYV-Jeton", j}, {"X-Zuno-Apercu", "1"}},
       403,
       refuseJSON},
      {"ping d'un autre site", "/api/ping", {{"Sec-Fetch-Site", "cross-site"}}, 403, refuseJSON},
      {"ping d'un site voisin", "/api/ping", {{"Sec-Fetch-Site", "same-site"}}, 403, refuseJSON},
      {"ping de la même origine", "/api/ping", {{"Sec-Fetch-Site", "same-origin"}}, 200, ""},
      {"ping sous l'hôte joker", "/api/ping", {{"Host", "127.0.0.1.nip.io:" + p()}}, 403, refuseJSON},
      {"ping sous [::1]", "/api/ping", {{"Host", "[::1]:" + p()}}, 200, ""},
  });
}

TEST_F(E2EGardes, PingSansJeton) {
  ReponseHTTP r = get("/api/ping");
  ASSERT_EQ(r.statut, 200);
  EXPECT_EQ(r.entete("Content-Type"), "application/json; charset=utf-8");
  auto v = decoder(r.corps);
  ASSERT_TRUE(v.has_value()) << r.corps;
  EXPECT_EQ((*v)["app"], "kyv");
  // Only the type is checked, so the test survives a change of version.
  EXPECT_TRUE((*v)["version"].is_string());
}

TEST_F(E2EGardes, JetonEnTeteOuCookie) {
  const std::string j = serveur.jeton();
  // The wrong token below is this one plus a letter, so comparing only the first 43 characters
  // would let it through.
  ASSERT_EQ(j.size(), 43u);
  // Browsers do not separate cookies by port, so the name carries it: port 8850 gives
  // kyv_jeton_8850.
  const std::string nomCookie = "kyv_jeton_" + p();
  verifier({
      {"sans jeton", "/api/flux", {}, 401, jetonManquant},
      {"mauvais jeton", "/api/flux", {{"X-KYV-Jeton", j + "x"}}, 401, jetonManquant},
      {"cookie d'un autre port",
       "/api/flux",
       {{"Cookie", "kyv_jeton_" + std::to_string(autrePort()) + "=" + j}},
       401,
       jetonManquant},
      {"cookie vide", "/api/flux", {{"Cookie", nomCookie + "="}}, 401, jetonManquant},
      {"jeton en en-tête", "/api/flux", {{"X-KYV-Jeton", j}}, 200, ""},
      {"cookie parmi d'autres", "/api/flux", {{"Cookie", "a=b; " + nomCookie + "=" + j}}, 200, ""},
  });
}

TEST_F(E2EGardes, CookiePoseParLaRacine) {
  ReponseHTTP racine = get("/", {{"Host", serveur.hote()}});
  ASSERT_EQ(racine.statut, 200);
  // The whole list is compared: exactly one cookie, with HttpOnly to hide it from page scripts and
  // SameSite=Strict to keep it out of requests coming from other sites.
  ASSERT_EQ(racine.valeurs("Set-Cookie"),
            std::vector<std::string>{"kyv_jeton_" + p() + "=" + serveur.jeton() +
                                     "; Path=/; HttpOnly; SameSite=Strict"});

  // Le navigateur renvoie nom=valeur seulement.
  const std::string cookie = racine.entete("Set-Cookie").substr(0, racine.entete("Set-Cookie").find(';'));
  ConnexionHTTP flux(port());
  // No X-KYV-Jeton here: the cookie has to be enough by itself.
  ASSERT_TRUE(flux.envoyerRequete("GET", "/api/flux", {{"Cookie", cookie}}));
  ReponseHTTP r = flux.lireEntetes();
  EXPECT_EQ(r.statut, 200);
  EXPECT_EQ(r.entete("Content-Type"), "text/event-stream");
}

// This name is admitted as a WebSocket origin, yet the root must not hand it the token: it gets
// the same 404 as LOCALHOST in capitals, and no cookie.
TEST_F(E2EGardes, AucunCookieSousLHoteJoker) {
  ReponseHTTP r = get("/", {{"Host", "127.0.0.1.nip.io:" + p()}});
  EXPECT_EQ(r.statut, 404);
  EXPECT_EQ(r.corps, introuvableTexte);
  EXPECT_FALSE(r.contient("Set-Cookie"));
}

}  // namespace
}  // namespace kyv::test
