// Liaison au compte QVN de bout en bout : le vrai serveur, le faux service ;
// le jeton, `etat` et `secret` n'apparaissent ni au journal ni dans la sortie.
#include "fakes/compte_qvn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "aides/client_http.h"
#include "aides/dossier_temporaire.h"
#include "aides/serveur_kyv.h"
#include "core/fichiers.h"
#include "core/json.h"

namespace kyv::test {
namespace {

// Links the server to a fake account service, then unlinks it and shuts it down. The service's
// answers are scripted before the server starts, since its address is passed in the launch
// variables. The test starts the link, waits for the log to announce it, reads the account view,
// disconnects and quits. Traces are examined last: log, output, opened addresses, calls received
// and files.
TEST(E2ECompteQVN, LiaisonSansSecretAuJournal) {
  const std::string jeton = "JETON-TRES-PRIVE-8841", etat = "ETAT-OPAQUE-5521", secret = "SECRET-OPAQUE-7730";
  FauxCompteQVN service;
  service.scripter("/api/appareil/debut", 200,
                   Json{{"code", "QV-42"},
                        {"adresse", service.base() + "/lier?c=QV-42"},
                        {"etat", etat},
                        {"secret", secret}});
  // The answer already carries the token, so the link can complete at the first poll.
  service.scripter("/api/appareil/etat", 200,
                   Json{{"jeton", jeton}, {"compte", {{"id", "u1"}, {"nom", "Zoé"}}}});
  service.scripter("/api/moi", 200, Json{{"compte", {{"id", "u1"}, {"nom", "Zoé"}, {"email", "z@x.fr"}}}});
  service.scripter("/api/appareil/version", 200, Json::object());
  service.scripter("/api/appareil/direct", 200, Json::object());
  DossierTemporaire ici;
  const std::string ouvertures = ici.chemin() + "/ouvertures.txt";
  LancementKYV l;
  l.variables = {"KYV_COMPTE_QVN=" + service.base(), "KYV_OUVRIR_NAVIGATEUR=1",
                 "KYV_OUVERTURES=" + ouvertures};
  ServeurKYV serveur(l);
  ASSERT_TRUE(serveur.attendrePret()) << serveur.sortie();
  auto post = [&](const std::string& cible) {
    EntetesHTTP e{{"Host", serveur.hote()}, {"X-KYV-Jeton", serveur.jeton()}};
    return requeteHTTP(serveur.port(), "POST", cible, e, "{}");
  };
  ReponseHTTP r = post("/api/compte-qvn/connexion");
  ASSERT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(Json::parse(r.corps)["code"], "QV-42");
  // Le fil d'attente demande toutes les 2 s.
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Running out the 30 s does not fail here; the connecte check below does.
  while (serveur.journal().find("KYV relié au compte QVN Studio") == std::string::npos &&
         std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ReponseHTTP vue = requeteHTTP(serveur.port(), "GET", "/api/compte-qvn",
                                {{"Host", serveur.hote()}, {"X-KYV-Jeton", serveur.jeton()}});
  EXPECT_EQ(Json::parse(vue.corps)["connecte"], true) << vue.corps;
  EXPECT_EQ(vue.corps.find(jeton), std::string::npos);
  EXPECT_EQ(post("/api/compte-qvn/deconnexion").statut, 200);
  EXPECT_EQ(post("/api/quitter").statut, 200);
  ASSERT_TRUE(serveur.attendreFin());

  // Read after the process has ended, so lines written during disconnection and shutdown are
  // searched too.
  const std::string journal = serveur.journal(), sortie = serveur.sortie();
  // The short code may be logged, unlike the three secrets. Finding these lines also proves that
  // the absence checks below do not run on an empty log.
  EXPECT_NE(journal.find("compte QVN : liaison commencée (code QV-42)"), std::string::npos) << journal;
  EXPECT_NE(journal.find("KYV déconnecté du compte QVN Studio"), std::string::npos) << journal;
  for (const std::string& s : {jeton, etat, secret}) {
    EXPECT_EQ(journal.find(s), std::string::npos) << s;
    EXPECT_EQ(sortie.find(s), std::string::npos) << s;
  }
  // Exact equality: the scripted address was opened once and nothing else was. A missing file
  // reads as empty and fails.
  EXPECT_EQ(lireFichier(ouvertures).value_or(""), service.base() + "/lier?c=QV-42\n");
  auto d = service.appels("/api/deconnexion");
  ASSERT_EQ(d.size(), 1u);
  // Disconnecting must also reach the service, in a single call that carries the token in its
  // header.
  EXPECT_EQ(d[0].entetes.valeur("x-jeton"), jeton);
  EXPECT_FALSE(serveur.fichier("compte-qvn.json"));
}

}  // namespace
}  // namespace kyv::test
