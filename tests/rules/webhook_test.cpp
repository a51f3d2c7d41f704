// Réaction webhook contre un faux récepteur sur 127.0.0.1 : corps, type du
// corps, adresse et en-têtes remplis, refus avant envoi, réponses.
#include "rules/webhook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "app/systeme.h"
#include "fakes/plateforme.h"
#include "fakes/webhook.h"
#include "rules/banc_regles.h"
#include "rules/modeles.h"

namespace kyv::test {
namespace {

// Builds a gift event whose only variable parts are the nickname and the quantity. The same number
// goes into both count and total, so a test can tell the gift's own quantity from the multiplicity
// it passes separately.
Evt cadeauDe(const std::string& pseudo, int64_t count) {
  Evt e;
  e.type = "gift";
  Utilisateur u;
  u.id = "7001";
  u.unique = "zoe.lune";
  u.nick = pseudo;
  u.pic = "https://p.example/zoe.png";
  u.follower = true;
  e.user = u;
  e.gift = CadeauEvt{};
  e.gift->id = 5655;
  e.gift->name = "Rose";
  e.gift->img = "https://p.example/rose.png";
  e.gift->coins = 1;
  e.gift->count = count;
  e.gift->total = count;
  return e;
}

class BancWebhook : public ::testing::Test {
 protected:
  // Systeme is built from the temporary folder and the fake platform. Both are declared above
  // sys_, so they are constructed before it and destroyed after it; moving sys_ up would hand it
  // members that do not exist yet.
  BancWebhook() : sys_(std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme)) {}

  // Takes the reaction by value so that the type can be forced without touching the caller's JSON.
  // The result is nullopt on success and otherwise the error text that the tests compare word for
  // word.
  Issue appeler(Json reaction, const Evt& e, int64_t fois = 1) {
    reaction["type"] = "webhook";
    return reactionWebhook(sys_->contexteRegles, reaction, e, fois);
  }
  FauxWebhook::Recu seul() {
    auto r = recepteur_.recus();
    // EXPECT is needed here because ASSERT only compiles in functions returning void. Since the
    // test goes on after a failure, the next line must cope with an empty list instead of calling
    // back() on it.
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? FauxWebhook::Recu{} : r.back();
  }

  DossierTemporaire dossier_;
  FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  FauxWebhook recepteur_;
};

TEST_F(BancWebhook, CorpsParDefautEnvoyeAuRecepteurPourLaMultiplicite) {
  Evt e = cadeauDe("Zoé", 5);
  // The gift carries 5 but the reaction is applied 3 times, so the two numbers cannot be confused
  // in the checks below.
  ASSERT_EQ(appeler({{"url", recepteur_.url("/evenement")}}, e, 3), std::nullopt);
  auto r = seul();
  EXPECT_EQ(r.methode, "POST");
  EXPECT_EQ(r.chemin, "/evenement");
  EXPECT_EQ(r.entetes.valeur("Content-Type"), "application/json");
  EXPECT_EQ(r.entetes.valeur("User-Agent"), std::string("KYV/") + KYV_VERSION);
  Json corps = Json::parse(r.corps);
  // The default body follows the multiplicity, not the event: count and repeatCount are both 3
  // although the gift says 5.
  EXPECT_EQ(corps, corpsTik360(&e, 3));
  EXPECT_EQ(corps["count"], 3);
  EXPECT_EQ(corps["repeatCount"], 3);
  EXPECT_EQ(corps["nickname"], "Zoé");
  EXPECT_EQ(corps["source"], "kyv");
}

TEST_F(BancWebhook, BrancheSurLExecuteurDuSysteme) {
  // The type is written out because this call goes straight to executerReaction, which has to
  // choose the webhook from it, instead of through appeler.
  Json reaction = {{"type", "webhook"}, {"url", recepteur_.url("/par-le-runner")}};
  EXPECT_EQ(executerReaction(sys_->contexteRegles, reaction, chatDe("a", "b"), 1), std::nullopt);
  EXPECT_EQ(seul().chemin, "/par-le-runner");
}

// Un déclenchement réel : 1 200 roses vers un crochet de jeu local partent en trois appels de 400.
TEST_F(BancWebhook, DeclenchementVersUnCrochetDeJeuRegroupeLesCadeaux) {
  Json regle = {
      {"id", "r1"},
      {"nom", "Roses"},
      {"reactions", {{{"type", "webhook"}, {"url", recepteur_.url("/hook/jeu-test/pluie?key=k")}}}}};
  // The test does not assume that the calls are finished when lancer returns, hence the polling
  // loop. It leaves as soon as three requests are in, and after 30 seconds at the latest, so a
  // lost call gives a failed assertion and not a hang.
  sys_->executeur.lancer(regle, cadeauDe("Zoé", 1200), 1200);
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (recepteur_.recus().size() < 3 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto recus = recepteur_.recus();
  // Exactly three: 1200 roses at 400 per call. A fourth request already received at this point
  // would fail too.
  ASSERT_EQ(recus.size(), 3u);
  for (const auto& r : recus) {
    EXPECT_EQ(r.chemin, "/hook/jeu-test/pluie");
    EXPECT_EQ(Json::parse(r.corps)["count"], 400);
  }
}

// Aucun texte de spectateur ne change la forme du JSON ni l'adresse appelée.
TEST_F(BancWebhook, TexteHostileNeChangeNiLeJSONNiLAdresse) {
  // The strings try to close a JSON string, add a key, break a line, forge an escape, climb the
  // path, open a query or fragment, or change the host. "{message}{nombre}" checks that inserted
  // text is not itself filled in a second time.
  const std::string hostiles[] = {
      "Zo\"é",       "}{\"pirate\":1}{",  "\",\"pirate\":true,\"x\":\"", "ligne\nsuivante\r\n\ttab",
      "\\\"\\u0000", "{message}{nombre}", "a/../../admin?key=1&x=#frag", "@evil.example:80/",
  };
  // The nickname appears both inside quotes and bare. Inside quotes it must only be escaped; bare,
  // it must become a complete JSON string with its own quotes, and {nombre} must stay a number.
  const std::string modele = R"({"nom":"{pseudo}","brut":{pseudo},"n":{nombre},"msg":"dit {message}"})";
  for (const auto& h : hostiles) {
    SCOPED_TRACE(h);
    Evt e = chatDe(h, h);
    // The receiver keeps the requests of earlier iterations, so each turn checks for one more than
    // before and looks at the last one.
    size_t avant = recepteur_.recus().size();
    ASSERT_EQ(appeler({{"url", recepteur_.url("/w/{pseudo}/fin?u={pseudo}&k=1")}, {"corps", modele}}, e),
              std::nullopt);
    auto tous = recepteur_.recus();
    ASSERT_EQ(tous.size(), avant + 1);
    const auto& r = tous.back();
    EXPECT_EQ(r.entetes.valeur("Content-Type"), "application/json");
    Json corps = Json::parse(r.corps);
    ASSERT_TRUE(corps.is_object());
    // A nickname that managed to add its "pirate" key would make five members or break the parsing
    // above.
    EXPECT_EQ(corps.size(), 4u);
    EXPECT_EQ(corps["nom"], h);
    EXPECT_EQ(corps["brut"], h);
    EXPECT_EQ(corps["n"], 1);
    EXPECT_EQ(corps["msg"], "dit " + h);
    // The raw path shows what travelled on the wire, and the decoded one on the next line shows
    // that nothing was lost. A slash in the nickname is encoded, so "a/../../admin" stays a single
    // segment between /w/ and /fin.
    EXPECT_EQ(r.cheminBrut, "/w/" + encoderComposant(h) + "/fin");
    EXPECT_EQ(r.chemin, "/w/" + h + "/fin");
    // An ampersand or equals sign in the nickname is encoded as well, so k=1 remains a parameter
    // of its own and cannot be overridden by "key=1&x=".
    EXPECT_EQ(r.requete, "u=" + encoderComposant(h) + "&k=1");
    EXPECT_EQ(r.parametre("u"), h);
  }
  // À la place de l'hôte, un pseudo ne mène nulle part ailleurs.
  std::string port = recepteur_.base().substr(recepteur_.base().rfind(':'));
  // This nickname is the receiver's real host and port, so substituting it unchanged would give an
  // address that answers. It must be refused instead.
  Evt e = chatDe("127.0.0.1" + port, "");
  EXPECT_EQ(appeler({{"url", "http://{pseudo}/x"}}, e), "adresse invalide");
}

TEST_F(BancWebhook, AdresseRempliePourcentEncodeeEtSchemaVerifie) {
  // The spaces around the address are trimmed before use, while the one inside the nickname is
  // encoded as %20 and not as a plus sign.
  ASSERT_EQ(appeler({{"url", "  " + recepteur_.url("/q?u={pseudo}") + " "}}, chatDe("Zoé Lune", "")),
            std::nullopt);
  EXPECT_EQ(seul().requete, "u=Zo%C3%A9%20Lune");
  for (const char* url : {"ftp://127.0.0.1/x", "HTTP://127.0.0.1/x", "", "127.0.0.1/x", "{pseudo}"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(appeler({{"url", url}}, chatDe("http://127.0.0.1/", "")), "adresse du webhook invalide");
  }
  EXPECT_EQ(recepteur_.recus().size(), 1u);
}

TEST_F(BancWebhook, MethodeEtTypeDuCorps) {
  struct Cas {
    const char* methode;
    const char* corps;
    const char* methodeEnvoyee;
    const char* type;  // "" : ni corps ni Content-Type
    std::string corpsEnvoye;
  };
  // An empty method means POST, and lower-case ones are sent in capitals. The type depends on
  // whether the body is valid JSON: "{fois}" becomes 1 and counts as JSON, while a template that
  // is itself a quoted placeholder goes out as text with the nickname unescaped.
  const Cas cas[] = {
      {"get", R"({"a":1})", "GET", "", ""},
      {"", R"({"nom":"{pseudo}"})", "POST", "application/json", R"({"nom":"Zo\"é"})"},
      {"put", "Bravo {pseudo} !", "PUT", "text/plain; charset=utf-8", "Bravo Zo\"é !"},
      {"", "42", "POST", "application/json", "42"},
      {"", "{fois}", "POST", "application/json", "1"},
      // Mal formé et porteur d'un texte de spectateur : jamais annoncé comme JSON.
      {"", R"([{pseudo})", "POST", "text/plain; charset=utf-8", R"([Zo"é)"},
      {"", R"("{pseudo}")", "POST", "text/plain; charset=utf-8", "\"Zo\"é\""},
      {"delete", "  ", "DELETE", "application/json", ""},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(std::string(c.methode) + " " + c.corps);
    size_t avant = recepteur_.recus().size();
    ASSERT_EQ(appeler({{"url", recepteur_.url("/m")}, {"methode", c.methode}, {"corps", c.corps}},
                      chatDe("Zo\"é", "")),
              std::nullopt);
    auto tous = recepteur_.recus();
    ASSERT_EQ(tous.size(), avant + 1);
    const auto& r = tous.back();
    EXPECT_EQ(r.methode, c.methodeEnvoyee);
    EXPECT_EQ(r.entetes.valeur("Content-Type"), c.type);
    // A template made only of spaces falls back to the default body, so the table's empty string
    // is not compared for the delete row. GET takes the first branch because it sends no body,
    // even when a template is given.
    if (std::string(c.corps).find_first_not_of(' ') != std::string::npos ||
        c.methodeEnvoyee == std::string("GET"))
      EXPECT_EQ(r.corps, c.corpsEnvoye);
    else
      EXPECT_EQ(Json::parse(r.corps)["eventtype"], "chat");  // corps par défaut
  }
}

TEST_F(BancWebhook, EntetesRemplisRemplacentEtIgnorentLesNonTextes) {
  // Names are given in mixed case to check that they match the defaults regardless of case. The
  // number 5 is not text, so x-nombre must be dropped without failing the call.
  Json entetes = {{"content-type", "application/x-perso"},
                  {"x-qui", "{pseudo} ({fois})"},
                  {"x-nombre", 5},
                  {"User-Agent", "Perso/1"},
                  {"x-tab", "a\tb"}};
  ASSERT_EQ(appeler({{"url", recepteur_.url("/h")}, {"entetes", entetes}}, chatDe("Zoé", ""), 2),
            std::nullopt);
  auto r = seul();
  EXPECT_EQ(r.entetes.valeur("Content-Type"), "application/x-perso");
  EXPECT_EQ(r.entetes.valeur("User-Agent"), "Perso/1");
  EXPECT_EQ(r.entetes.valeur("X-Qui"), "Zoé (2)");
  EXPECT_EQ(r.entetes.valeur("X-Tab"), "a\tb");
  EXPECT_FALSE(r.entetes.contient("X-Nombre"));
  int typesContenu = 0;
  // Counts the lines whatever their case, since a custom type added beside the default one would
  // give 2 while valeur could still return the expected text.
  for (const auto& en : r.entetes.liste()) typesContenu += egalSansCasse(en.nom, "Content-Type");
  EXPECT_EQ(typesContenu, 1);
}

TEST(NomsEntetes, FormeCanoniqueEtValidite) {
  EXPECT_EQ(nomEnteteCanonique("content-type"), "Content-Type");
  EXPECT_EQ(nomEnteteCanonique("x-FOO-bar"), "X-Foo-Bar");
  // A name containing a space is not a valid header name, so it comes back unchanged instead of
  // being half corrected.
  EXPECT_EQ(nomEnteteCanonique("mauvais nom"), "mauvais nom");
  EXPECT_FALSE(nomEnteteValide(""));
  EXPECT_FALSE(nomEnteteValide("a:b"));
  EXPECT_TRUE(nomEnteteValide("X-Jeton_1"));
  EXPECT_TRUE(valeurEnteteValide("a\tb é"));
  EXPECT_FALSE(valeurEnteteValide("a\x7f"));
}

// Un texte de spectateur qui porte un saut de ligne ou un contrôle n'ajoute aucun
// en-tête : la requête est refusée et rien ne part.
TEST_F(BancWebhook, ControleDansUnEnteteRefuseAvantEnvoi) {
  // The explicit length 6 keeps the zero byte and the x after it; built from the literal alone,
  // the string would stop at "zero" and contain no control character.
  const std::string messages[] = {"salut\nX-Injecte: 1",
                                  "salut\r\nX-Injecte: 1",
                                  "fin\r",
                                  "nul\x01",
                                  std::string("zero\0x", 6),
                                  "del\x7f"};
  for (const auto& m : messages) {
    SCOPED_TRACE(m);
    EXPECT_EQ(
        appeler({{"url", recepteur_.url("/h")}, {"entetes", {{"X-Message", "{message}"}}}}, chatDe("a", m)),
        "le webhook ne répond pas");
  }
  EXPECT_EQ(appeler({{"url", recepteur_.url("/h")}, {"entetes", {{"mauvais nom", "x"}}}}, chatDe("a", "")),
            "le webhook ne répond pas");
  // The refusal uses the same message as an unreachable receiver, so this empty list is what shows
  // that nothing was sent.
  EXPECT_TRUE(recepteur_.recus().empty());
}

TEST_F(BancWebhook, ReponsesDuRecepteur) {
  // 200,000 bytes is well above the 65,536 that the webhook reads, so the last call of this test
  // exercises the cut.
  const std::string grand(200'000, 'x');
  recepteur_.repondre([this, grand](Reponse& rep, const Requete& q) {
    if (q.chemin == "/absent") {
      rep.ecrire(404, "non");
    } else if (q.chemin == "/deplace") {
      rep.entetes().definir("Location", recepteur_.url("/ok"));
      rep.ecrire(301, "");
    } else if (q.chemin == "/boucle") {
      // This address redirects to itself, so the call can only end through the limit on
      // redirections, and it is then reported as no response.
      rep.entetes().definir("Location", "/boucle");
      rep.ecrire(302, "");
    } else if (q.chemin == "/grand") {
      rep.ecrire(200, grand);
    } else {
      rep.ecrire(200, "ok");
    }
  });
  Evt e = chatDe("a", "");
  EXPECT_EQ(appeler({{"url", recepteur_.url("/absent")}}, e), "le webhook a répondu 404");
  EXPECT_EQ(appeler({{"url", recepteur_.url("/deplace")}}, e), std::nullopt);
  EXPECT_EQ(recepteur_.recus().back().chemin, "/ok");
  EXPECT_EQ(appeler({{"url", recepteur_.url("/boucle")}}, e), "le webhook ne répond pas");
  // Le corps au-delà de 64 Kio n'est pas lu, l'appel réussit.
  EXPECT_EQ(appeler({{"url", recepteur_.url("/grand")}}, e), std::nullopt);
}

TEST_F(BancWebhook, RecepteurInjoignable) {
  // Declared outside the block so that the address outlives the server. Once the block ends the
  // server is destroyed, and the call aims at a port it has given up.
  std::string url;
  {
    ServeurFactice ferme([](Reponse& r, const Requete&) { r.ecrire(200, "ok"); });
    url = ferme.url("/x");
  }
  EXPECT_EQ(appeler({{"url", url}}, chatDe("a", "")), "le webhook ne répond pas");
}

TEST_F(BancWebhook, PreparationLimiteLaReponseEtLeTemps) {
  auto w = preparerWebhook(sys_->contexteRegles, {{"url", "https://exemple.test/x"}}, chatDe("a", ""), 1);
  ASSERT_TRUE(w.echec.empty());
  EXPECT_EQ(w.requete.delaiTotalMs, 10'000);
  EXPECT_EQ(w.requete.tailleMax, 65'536u);
  // The body is cut at the limit rather than refused, which is why a receiver that answers at
  // length still counts as a success.
  EXPECT_TRUE(w.requete.couperCorps);
  EXPECT_GT(w.requete.redirectionsMax, 0);
  EXPECT_FALSE(w.requete.publiquesSeulement);  // les crochets de jeu sont en local
  // The space would split the request line in two, so the method is rejected while preparing,
  // before any connection.
  EXPECT_EQ(preparerWebhook(sys_->contexteRegles, {{"url", "http://x/"}, {"methode", "G ET"}}, chatDe("a", ""), 1).echec,
            "méthode invalide");
}

}  // namespace
}  // namespace kyv::test
