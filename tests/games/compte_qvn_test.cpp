// Liaison au compte QVN Studio contre le faux service : début de liaison,
// attente du jeton (horloge manuelle, un fil par liaison), rapports du live
// passe par passe, jeton perdu, routes.
#include "games/compte_qvn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/systeme.h"
#include "core/accesseurs.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "fakes/compte_qvn.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"
#include "platform/secrets.h"

namespace kyv {
namespace {

using namespace std::chrono_literals;

// Attend qu'une condition tenue par un autre fil devienne vraie (borné à 20 s).
template <typename F>
bool attendreQue(F f) {
  // The bound runs on the real clock: the manual clock moves when a test advances it, so a limit
  // measured on that one would not be reached while the test sits waiting here.
  auto limite = std::chrono::steady_clock::now() + 20s;
  while (!f()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Bench for one linked account. The links installed in compte() replace the application: they read
// publique_ and live_, and record what the account asks for in ordres_, ouvertes_ and annonces_.
// mu_ guards these because the account's waiting threads can run the links while the test thread
// works. Set-up order matters: files and environment first, then the first compte(), then the
// clock steps.
class Compte : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    magasin_.charger();
  }
  // The account goes first, while the manual clock is still installed, since its waiting threads
  // may be asleep on that clock. Left to the member's own destruction, it would end after
  // definirHorloge(nullptr).
  void TearDown() override {
    compte_.reset();
    definirHorloge(nullptr);
  }

  // Le compte, construit après que le test a posé ses fichiers.
  CompteQVN& compte() {
    // Built on first use and reused afterwards, so a test can call relier() before anything reads
    // the vault or the identity file. A test that wrote them after its first compte() call would
    // act on an account that already exists.
    if (compte_) return *compte_;
    compte_ = std::make_unique<CompteQVN>(magasin_, coffre_);
    CompteQVN::Liens& l = compte_->liens;
    // Returns a copy made under the lock, so the account works on a stable value even if the test
    // changes publique_ just after.
    l.connexionPublique = [this] {
      std::lock_guard g(mu_);
      return publique_;
    };
    l.liveEnCours = [this] {
      std::lock_guard g(mu_);
      return live_;
    };
    // One known identifier, everything else nullopt. Rapports uses both sides: "mon-jeu" is
    // reported by its name "Mon Jeu", while "jeu-inconnu" goes out as the raw identifier.
    l.jeuConnu = [](const std::string& id) -> std::optional<Json> {
      if (id == "mon-jeu") return Json{{"id", id}, {"name", "Mon Jeu"}};
      return std::nullopt;
    };
    l.arreterConnexion = [this] {
      std::lock_guard g(mu_);
      ordres_.push_back("arreter");
    };
    // Unlike the other recorded orders, this one also changes publique_, so the next
    // connexionPublique call sees the new state. The report that follows a cut depends on it to
    // say "hors".
    l.changerEtat = [this](const std::string& etat, const std::string& message) {
      std::lock_guard g(mu_);
      publique_["etat"] = etat;
      ordres_.push_back("etat " + etat + " : " + message);
    };
    l.demarrerConnexion = [this] {
      std::lock_guard g(mu_);
      ordres_.push_back("demarrer");
    };
    l.ouvrir = [this](const std::string& a) {
      std::lock_guard g(mu_);
      ouvertes_.push_back(a);
      return true;
    };
    l.nomHote = [] { return std::string("poste"); };
    l.annoncer = [this](const Json& v) {
      std::lock_guard g(mu_);
      annonces_.push_back(v);
    };
    return *compte_;
  }
  // Un compte déjà relié avec ce jeton.
  void relier(const std::string& jeton = "jeton-1") {
    // The write helpers give back something true on failure, hence ASSERT_FALSE. The token goes
    // into the vault and the identity into a plain JSON file, the same two places a successful
    // link fills.
    ASSERT_FALSE(secretEcrire(coffre_, "compte-qvn", jeton));
    ASSERT_FALSE(
        ecrireJSON(dossier_.chemin() + "/compte-qvn.json", Json{{"nom", "Zoé"}, {"email", "z@x.fr"}}));
  }
  // The address is added here because the account refuses one that does not sit under the
  // service's base, and that base is known at run time. The default reply carries no "duree".
  void debut(Json reponse = {{"code", "ABCD-1234"}, {"etat", "e1"}, {"secret", "s1"}}) {
    if (!reponse.contains("adresse")) reponse["adresse"] = service_.base() + "/lier?c=ABCD";
    service_.scripter("/api/appareil/debut", 200, reponse);
  }
  std::vector<Json> corps(const std::string& chemin) {
    std::vector<Json> r;
    // Parsing without exceptions: an unreadable body becomes a discarded value, which then fails
    // the comparison in the test instead of throwing out of it.
    for (const auto& a : service_.appels(chemin)) r.push_back(Json::parse(a.corps, nullptr, false));
    return r;
  }
  // Un pas de 2 s pour le fil d'attente, une fois qu'il dort, puis son appel.
  void pasAttente(size_t appelsAvant, int64_t ms = 2000) {
    // The thread must be asleep before the clock moves. An advance made earlier would be over
    // before the sleep began, and the thread would then wait for a step that nobody makes.
    ASSERT_TRUE(attendreQue([&] { return horloge_->attentes() > 0; }));
    horloge_->avancer(ms);
    // This shows that the request reached the service, not that the account has dealt with the
    // answer. Callers therefore wait again, for attentesEnCours() to reach 0 or for the thread to
    // go back to sleep, before they read the view.
    ASSERT_TRUE(attendreQue([&] { return service_.appels("/api/appareil/etat").size() > appelsAvant; }));
  }
  std::vector<std::string> ordres() {
    std::lock_guard g(mu_);
    return ordres_;
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  test::DossierTemporaire dossier_;
  test::FausseProtection protection_;
  // Members are built in declaration order: the vault needs protection_ and the folder, so it
  // stays below both. In the same way base_ must stay below service_, whose address it reads.
  Coffre coffre_{protection_, dossier_.chemin()};
  Magasin magasin_{dossier_.chemin()};
  test::FauxCompteQVN service_;
  test::VariablePosee dossierTest_{"KYV_DOSSIER", dossier_.chemin()};
  // Spaces around the address and a final slash: the account has to strip them, since the tests
  // compare its addresses with the bare service_.base().
  test::VariablePosee base_{"KYV_COMPTE_QVN", " " + service_.base() + "/ "};
  // KYV_DOSSIER makes this a test instance, which opens the browser only on request. Without this
  // variable ouvertes_ would stay empty and the count of two openings in AttenteDuJeton would
  // fail.
  test::VariablePosee navigateur_{"KYV_OUVRIR_NAVIGATEUR", "1"};
  std::mutex mu_;
  Json publique_ = {
      {"etat", "hors"}, {"pseudo", "moi"}, {"spectateurs", 0}, {"depuis", 0}, {"cleSource", ""}};
  Json live_;
  std::vector<std::string> ordres_;
  std::vector<std::string> ouvertes_;
  std::vector<Json> annonces_;
  // Declared last, so destroyed first if it is still there: it was built on magasin_ and coffre_,
  // and its links capture this bench.
  std::unique_ptr<CompteQVN> compte_;
};

// Runs a series of unusable replies through a single account, so it also shows that a refused
// start does not block the next. A bad address has one fixed message; the other refusals quote the
// service's error text, or the HTTP status when there is none.
TEST_F(Compte, DebutDeLiaisonRefuse) {
  const std::string base = service_.base();
  struct Cas {
    const char* nom;
    int statut;
    Json reponse;
    std::string message;
  };
  // "base sans /" starts with the same characters as the base but is not under it, so the
  // comparison has to include the slash. For the length, base + "/" + (1999 - base.size()) letters
  // makes exactly 2000 bytes, which is refused. "sans secret" shows that a 200 missing a required
  // field is a refusal too, quoted with its 200.
  const Cas cas[] = {
      {"autre hôte",
       200,
       {{"etat", "e"}, {"secret", "s"}, {"adresse", "https://ailleurs.fr/lier"}},
       "Adresse de connexion inattendue."},
      {"base sans /",
       200,
       {{"etat", "e"}, {"secret", "s"}, {"adresse", base + "x/lier"}},
       "Adresse de connexion inattendue."},
      {"blanc",
       200,
       {{"etat", "e"}, {"secret", "s"}, {"adresse", base + "/lier ici"}},
       "Adresse de connexion inattendue."},
      {"guillemet",
       200,
       {{"etat", "e"}, {"secret", "s"}, {"adresse", base + "/l'x"}},
       "Adresse de connexion inattendue."},
      {"2000 octets",
       200,
       {{"etat", "e"}, {"secret", "s"}, {"adresse", base + "/" + std::string(1999 - base.size(), 'a')}},
       "Adresse de connexion inattendue."},
      {"403 sans erreur", 403, Json::object(), "Le compte QVN Studio refuse la liaison (403)."},
      {"403 avec erreur",
       403,
       {{"erreur", "compte bloqué"}},
       "Le compte QVN Studio refuse la liaison : compte bloqué"},
      {"sans secret",
       200,
       {{"etat", "e"}, {"adresse", base + "/lier"}},
       "Le compte QVN Studio refuse la liaison (200)."},
  };
  for (const Cas& c : cas) {
    service_.scripter("/api/appareil/debut", c.statut, c.reponse);
    auto r = compte().commencer();
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.nom;
    EXPECT_EQ(std::get<std::string>(r), c.message) << c.nom;
  }
  // A refused address must never reach the browser, and no pending link may stay in the view.
  EXPECT_TRUE(ouvertes_.empty());
  EXPECT_FALSE(compte().vue().contains("attente"));
  // Juste sous la borne : acceptée.
  service_.scripter(
      "/api/appareil/debut", 200,
      Json{{"etat", "e"}, {"secret", "s"}, {"adresse", base + "/" + std::string(1998 - base.size(), 'a')}});
  // One letter fewer than in the table: base + 1 + (1998 - base.size()) gives 1999 bytes, the
  // longest address accepted.
  EXPECT_TRUE(std::holds_alternative<Json>(compte().commencer()));
  compte().annuler();

  auto appels = service_.appels("/api/appareil/debut");
  // appels[0] is the request from the first case of the table. No token exists at this stage, so
  // the x-jeton header reads as empty.
  EXPECT_EQ(Json::parse(appels[0].corps), (Json{{"app", "kyv"}, {"nomAppareil", "SOLK sur poste"}}));
  EXPECT_EQ(appels[0].entetes.valeur("User-Agent"), std::string("KYV/") + KYV_VERSION);
  EXPECT_EQ(appels[0].entetes.valeur("x-jeton"), "");

  // The account already exists, so this passes only if the address is read again at each start
  // rather than kept from construction. With no HTTP answer there is no status to quote, hence a
  // message of its own.
  test::VariablePosee eteint{"KYV_COMPTE_QVN", test::FauxCompteQVN::adresseEteinte()};
  EXPECT_EQ(std::get<std::string>(compte().commencer()),
            "Le compte QVN Studio ne répond pas. Vérifie ta connexion à internet.");
}

// `duree` 0 ou absente : 900 s. Encore en cours à 899 s, expirée à 901 s.
TEST_F(Compte, DureeParDefautPuisExpiration) {
  service_.scripter("/api/appareil/etat", 200, Json::object());  // pas encore acceptée
  // Json(0) sends the field with a zero; the null Json() leaves the key out of the reply. Both
  // must lead to the same 900 s.
  for (Json duree : {Json(0), Json()}) {
    Json rep = {{"code", "C"}, {"etat", "e1"}, {"secret", "s1"}};
    if (!duree.is_null()) rep["duree"] = duree;
    debut(rep);
    // The service keeps its calls from one turn of the loop to the next, so the count is taken
    // afresh before each start.
    size_t avant = service_.appels("/api/appareil/etat").size();
    ASSERT_TRUE(std::holds_alternative<Json>(compte().commencer()));
    // A single jump of 899 s wakes the sleeping thread once, so it makes one request and not one
    // for every 2 s that went by.
    pasAttente(avant, 899'000);
    // Back to sleep means the answer received at 899 s has been handled; the view read next is
    // then settled, and still pending with one second left.
    ASSERT_TRUE(attendreQue([&] { return horloge_->attentes() > 0; }));
    EXPECT_TRUE(compte().vue().contains("attente")) << duree;
    // 899 + 2 = 901 s, past the limit. The thread still makes its second request at that point,
    // which is why avant + 1 calls are expected to be exceeded.
    pasAttente(avant + 1);
    ASSERT_TRUE(attendreQue([&] { return compte().attentesEnCours() == 0; }));
    Json v = compte().vue();
    EXPECT_FALSE(v.contains("attente"));
    EXPECT_EQ(v["erreur"], "Le délai est passé. Recommence la connexion.");
  }
}

// Four starts on one account, told apart by the state number the service hands out: e1 is
// abandoned, e2 gets an error, e3 gets a 410 and e4 gets the token. The failures come first, so
// the test also shows that they leave nothing behind to spoil the final link.
TEST_F(Compte, AttenteDuJeton) {
  // Une seconde liaison abandonne la première, même acceptée par le service.
  std::atomic<int> debuts{0};
  service_.scripter("/api/appareil/debut", [&](Reponse& r, const Requete&) {
    int n = ++debuts;
    repondre(r, Json{{"code", "C" + std::to_string(n)},
                     {"adresse", service_.base() + "/lier"},
                     {"etat", "e" + std::to_string(n)},
                     {"secret", "s"}});
  });
  service_.scripter("/api/appareil/etat", [](Reponse& r, const Requete& q) {
    Json c = Json::parse(q.corps);
    // The abandoned link would get a token if it asked, so a thread that went on polling would be
    // caught by the check on "e1" further down.
    if (c["etat"] == "e1") return repondre(r, Json{{"jeton", "jeton-abandonne"}});
    if (c["etat"] == "e2") return repondre(r, Json{{"erreur", "refusé"}, {"jeton", "jeton-x"}});
    if (c["etat"] == "e3") return erreur(r, 410, "fini");
    repondre(r,
             Json{{"jeton", "jeton-bon"}, {"compte", {{"id", "u7"}, {"nom", "Zoé"}, {"email", "z@x.fr"}}}});
  });
  // The name here differs from the one sent with the token ("Zoé"), so "Zoé L." in the view proves
  // that the identity was read again after linking.
  service_.scripter(
      "/api/moi", 200,
      Json{{"compte", {{"id", "u7"}, {"nom", "Zoé L."}, {"email", "z@x.fr"}, {"photo", "https://p/z.png"}}}});
  service_.scripter("/api/appareil/version", 200, Json{{"via", "google"}, {"forcerMaj", true}});

  ASSERT_TRUE(std::holds_alternative<Json>(compte().commencer()));
  Json deux = std::get<Json>(compte().commencer());
  // The page receives the code and the address; the state and the secret from the reply stay
  // inside the account.
  EXPECT_EQ(deux, (Json{{"code", "C2"}, {"adresse", service_.base() + "/lier"}}));
  EXPECT_EQ(compte().vue()["attente"]["code"], "C2");
  // The abandoned thread is still asleep and leaves when it wakes. Both must be sleeping before
  // the advance, so that one step of 2 s releases the two of them.
  ASSERT_TRUE(attendreQue([&] { return horloge_->attentes() == 2; }));
  horloge_->avancer(2000);
  // La seconde : erreur et jeton ensemble, c'est une erreur.
  ASSERT_TRUE(attendreQue([&] { return compte().attentesEnCours() == 0; }));
  for (const Json& c : corps("/api/appareil/etat"))
    EXPECT_NE(c["etat"], "e1") << "la première ne demande plus rien";
  Json v = compte().vue();
  EXPECT_EQ(v["connecte"], false);
  EXPECT_EQ(v["erreur"], "refusé");
  // Both starts opened the browser, including the one abandoned at once.
  EXPECT_EQ(ouvertes_.size(), 2u);

  // 410 : délai passé.
  ASSERT_TRUE(std::holds_alternative<Json>(compte().commencer()));
  pasAttente(service_.appels("/api/appareil/etat").size());
  ASSERT_TRUE(attendreQue([&] { return compte().attentesEnCours() == 0; }));
  // The service's own text, "fini", is dropped: a 410 gives the same message as a delay that runs
  // out locally.
  EXPECT_EQ(compte().vue()["erreur"], "Le délai est passé. Recommence la connexion.");

  // Le jeton : relié, fichiers écrits, la page prévenue, la connexion lancée.
  magasin_.changerReglages(Json{{"connexion", {{"pseudo", "moi"}}}});
  size_t annonces = annonces_.size();
  ASSERT_TRUE(std::holds_alternative<Json>(compte().commencer()));
  pasAttente(service_.appels("/api/appareil/etat").size());
  // The checks below count on the identity and version calls being finished by the time the number
  // of waits falls to 0.
  ASSERT_TRUE(attendreQue([&] { return compte().attentesEnCours() == 0; }));
  v = compte().vue();
  EXPECT_EQ(v["connecte"], true);
  EXPECT_EQ(v["erreur"], "");
  EXPECT_EQ(v["nom"], "Zoé L.");
  EXPECT_EQ(v["via"], "google");
  EXPECT_EQ(v["photo"], "https://p/z.png");
  EXPECT_FALSE(v.contains("attente"));
  EXPECT_EQ(secretLire(coffre_, "compte-qvn"), "jeton-bon");
  Json fichier;
  ASSERT_FALSE(lireJSON(dossier_.chemin() + "/compte-qvn.json", fichier));
  EXPECT_EQ(fichier["sub"], "u7");
  EXPECT_EQ(fichier["adresse"], "z@x.fr");
  // The date comes from the manual clock, which has not moved since the last step, so strict
  // equality holds.
  EXPECT_EQ(fichier["relie"], horloge_->maintenant());
  EXPECT_GT(annonces_.size(), annonces);
  EXPECT_EQ(annonces_.back()["connecte"], true);
  // One order for the whole test: the link that got an error and the one that got a 410 did not
  // start a connection.
  EXPECT_EQ(ordres(), (std::vector<std::string>{"demarrer"}));
  for (const char* chemin : {"/api/moi", "/api/appareil/version"}) {
    auto a = service_.appels(chemin);
    ASSERT_EQ(a.size(), 1u) << chemin;
    EXPECT_EQ(a[0].entetes.valeur("x-jeton"), "jeton-bon") << chemin;
  }
  EXPECT_EQ(corps("/api/appareil/version")[0], (Json{{"app", "kyv"}, {"version", KYV_VERSION}}));
  EXPECT_LE(compte().veille().echeance(), horloge_->maintenant() + 1500) << "la veille est réveillée";
}

// Follows the reports from the first send to the loss of the token, on one account whose state
// carries over from step to step. envoyer() is called directly and the clock moved by hand, so
// every send or silence comes from the account's own rules.
TEST_F(Compte, Rapports) {
  relier();
  // Eleven characters, one short of the length from which the end of the key is reported. The
  // exact comparison of the first report therefore also proves that "cleFin" is absent.
  ASSERT_FALSE(ecrireCleApi(coffre_, "cle-de-11ch"));
  {
    std::lock_guard g(mu_);
    // publique_ and live_ disagree on the start on purpose of the comparison: 5 here, 1000 in
    // "debut". The report must carry 1000 as "depuis". The live's "points" go out as "cadeaux".
    publique_ = {
        {"etat", "direct"}, {"pseudo", "moi"}, {"spectateurs", 12}, {"depuis", 5}, {"cleSource", "propre"}};
    live_ = {{"debut", 1000}, {"likes", 40}, {"points", 7}};
  }
  std::string s = "smajeu";
  {
    std::unique_lock g(magasin_.mu);
    Scene sc;
    sc.id = s;
    sc.nom = "Ma scène";
    sc.jeu = "jeu-inconnu";
    magasin_.scenes.push_back(sc);
  }
  magasin_.changerReglages(Json{{"sceneActive", s}});
  service_.scripter("/api/appareil/direct", 200, Json::object());

  compte().envoyer();
  auto envois = [&] { return corps("/api/appareil/direct"); };
  ASSERT_EQ(envois().size(), 1u);
  EXPECT_EQ(envois()[0], (Json{{"app", "kyv"},
                               {"version", KYV_VERSION},
                               {"etat", "direct"},
                               {"pseudo", "moi"},
                               {"spectateurs", 12},
                               {"depuis", 1000},
                               {"likes", 40},
                               {"cadeaux", 7},
                               {"cle", "propre"},
                               {"scene", "Ma scène"},
                               {"jeu", "jeu-inconnu"}}));
  EXPECT_EQ(service_.appels("/api/appareil/direct")[0].entetes.valeur("x-jeton"), "jeton-1");
  // Inchangé : pas avant 25 s.
  horloge_->avancer(24'000);
  compte().envoyer();
  EXPECT_EQ(envois().size(), 1u);
  // 24 + 1 = 25 s: the limit itself counts, and the same content is sent again.
  horloge_->avancer(1'000);
  compte().envoyer();
  EXPECT_EQ(envois().size(), 2u);
  // Changé : tout de suite ; la clé de 12 caractères donne ses 4 derniers.
  ASSERT_FALSE(ecrireCleApi(coffre_, "cle-de-12-ch"));
  {
    std::lock_guard g(mu_);
    // The clock has not moved since the last send, so it is the change of content that lets this
    // report through.
    publique_["spectateurs"] = 13;
  }
  compte().envoyer();
  ASSERT_EQ(envois().size(), 3u);
  EXPECT_EQ(envois()[2]["spectateurs"], 13);
  EXPECT_EQ(envois()[2]["cleFin"], "2-ch");
  EXPECT_EQ(compte().vue()["envoye"], horloge_->maintenant());
  {
    std::unique_lock g(magasin_.mu);
    // The scene's game is part of the compared content: changing it is enough to send, with no
    // change in the live.
    magasin_.scenes[0].jeu = "mon-jeu";
  }
  compte().envoyer();
  EXPECT_EQ(envois().back()["jeu"], "Mon Jeu");

  // 404 : pas prêt ; rien avant 10 minutes.
  service_.scripter("/api/appareil/direct", 404, Json::object());
  {
    std::lock_guard g(mu_);
    publique_["spectateurs"] = 14;
  }
  compte().envoyer();
  EXPECT_EQ(compte().vue()["partage"], false);
  // The report answered with 404 is already in this count. The next change, to 15, would normally
  // leave at once, so the silence after 9 minutes comes from the pause.
  size_t n = envois().size();
  {
    std::lock_guard g(mu_);
    publique_["spectateurs"] = 15;
  }
  horloge_->avancer(9 * 60'000);
  compte().envoyer();
  EXPECT_EQ(envois().size(), n);
  // 9 + 1 = 10 minutes, limit included. The 200 that follows lifts the pause and sets "partage"
  // back to true, even though the same reply asks for a cut.
  horloge_->avancer(60'000);
  service_.scripter("/api/appareil/direct", 200, Json{{"couper", true}});
  compte().envoyer();
  EXPECT_EQ(envois().size(), n + 1);
  EXPECT_EQ(compte().vue()["partage"], true);
  // L'ordre de couper : la connexion arrêtée, "hors" avec son message, au rapport suivant.
  EXPECT_EQ(ordres(), (std::vector<std::string>{
                          "arreter", "etat hors : L’écoute du live a été arrêtée par QVN Studio."}));
  // The cut is taken out of the reply so that it is not ordered twice. The state is now "hors",
  // which is a change, so the report leaves without any clock step.
  service_.scripter("/api/appareil/direct", 200, Json::object());
  compte().envoyer();
  EXPECT_EQ(envois().back()["etat"], "hors");

  // 401 : le jeton, l'identité et le fichier s'en vont.
  service_.scripter("/api/appareil/direct", 401, Json::object());
  {
    std::lock_guard g(mu_);
    publique_["spectateurs"] = 16;
  }
  compte().envoyer();
  Json v = compte().vue();
  EXPECT_EQ(v["connecte"], false);
  EXPECT_EQ(v["nom"], "");
  EXPECT_EQ(v["erreur"], "SOLK n’est plus relié à ton compte QVN Studio. Relie-le de nouveau si tu veux.");
  EXPECT_EQ(secretLire(coffre_, "compte-qvn"), "");
  EXPECT_FALSE(fichierExiste(dossier_.chemin() + "/compte-qvn.json"));
  // The backup copy has to go as well, or the identity would remain on disk after the link is
  // lost.
  EXPECT_FALSE(fichierExiste(dossier_.chemin() + "/compte-qvn.json.bak"));
  n = envois().size();
  compte().envoyer();
  EXPECT_EQ(envois().size(), n) << "plus relié : plus rien";
}

// Runs the two loops one pass at a time on the test thread, so their deadlines can be compared
// exactly with the manual clock.
TEST_F(Compte, VeilleRafraichitLIdentiteEtDeconnexion) {
  relier();
  service_.scripter("/api/moi", 200, Json{{"compte", {{"id", "u1"}, {"nom", "Zoé 2"}, {"email", "z@x.fr"}}}});
  service_.scripter("/api/appareil/version", 200, Json::object());
  service_.scripter("/api/appareil/direct", 200, Json::object());
  compte().veille().executerPasse();
  EXPECT_EQ(compte().vue()["nom"], "Zoé 2");
  EXPECT_EQ(service_.appels("/api/appareil/direct").size(), 1u);
  compte().veille().executerPasse();
  EXPECT_EQ(service_.appels("/api/moi").size(), 1u) << "une fois par 6 heures";
  // La surveillance réveille la veille au premier relevé et à chaque changement seulement.
  compte().surveillance().executerPasse();
  EXPECT_EQ(compte().veille().echeance(), horloge_->maintenant() + 1500);
  // Moves the deadline away from the 1500 ms set by the first reading. If the second pass woke the
  // loop without a change, the value would no longer be 30 s.
  compte().veille().programmer(30'000);
  compte().surveillance().executerPasse();
  EXPECT_EQ(compte().veille().echeance(), horloge_->maintenant() + 30'000);

  compte().deconnecter();
  compte().arreter();  // attend l'envoi de la déconnexion
  auto d = service_.appels("/api/deconnexion");
  ASSERT_EQ(d.size(), 1u);
  // The token is forgotten locally, yet the request must still carry it: the service needs it to
  // know which link to end.
  EXPECT_EQ(d[0].entetes.valeur("x-jeton"), "jeton-1");
  EXPECT_EQ(compte().vue()["connecte"], false);
  EXPECT_FALSE(fichierExiste(dossier_.chemin() + "/compte-qvn.json"));
}

// Les routes sur un Systeme de test : le compte du système et sa page.
TEST(CompteRoutes, RoutesEtVues) {
  auto horloge = std::make_shared<HorlogeManuelle>();
  // Installed before the Systeme is built and removed after the inner block has destroyed it, so
  // the system lives entirely on this clock.
  definirHorloge(horloge);
  test::FauxCompteQVN service;
  test::DossierTemporaire dossier;
  test::VariablePosee dossierTest{"KYV_DOSSIER", dossier.chemin()};
  test::VariablePosee base{"KYV_COMPTE_QVN", service.base()};
  test::VariablePosee navigateur{"KYV_OUVRIR_NAVIGATEUR", std::nullopt};
  test::FaussePlateforme faux;
  {
    Systeme sys(dossier.chemin(), faux.plateforme);
    sys.charger();
    test::RoutesDePage routes(sys);
    // Registered before the requests, so that the announcements they cause are waiting in its
    // queue.
    auto app = std::make_shared<Abonne>("");
    sys.hub.inscrire(app);
    auto json = [&](const std::string& m, const std::string& c, int statut) {
      Reponse r = routes.servir(m, c);
      EXPECT_EQ(r.statut(), statut) << m << " " << c << " : " << r.corps();
      return Json::parse(r.corps(), nullptr, false);
    };
    EXPECT_EQ(json("GET", "/api/compte-qvn", 200)["connecte"], false);
    EXPECT_EQ(json("POST", "/api/compte-qvn/rouvrir", 404), (Json{{"erreur", "aucune liaison en cours"}}));
    // The path exists for POST alone; another method gets the same 404 as an unknown address, as
    // does an extra segment after a known route.
    EXPECT_EQ(json("GET", "/api/compte-qvn/connexion", 404), (Json{{"erreur", "adresse inconnue"}}));
    EXPECT_EQ(json("POST", "/api/compte-qvn/autre", 404)["erreur"], "adresse inconnue");
    EXPECT_EQ(json("POST", "/api/compte-qvn/deconnexion/x", 404)["erreur"], "adresse inconnue");
    // Sans liaison : rien n'est envoyé, la vue part quand même.
    EXPECT_EQ(json("POST", "/api/compte-qvn/deconnexion", 200), (Json{{"ok", true}}));
    bool vue = false;
    // Empties the queue completely, since other kinds of message may come before or after the
    // account's view.
    while (Octets m = app->prendreMessage())
      if (Json::parse(*m)["t"] == "compte-qvn") vue = true;
    EXPECT_TRUE(vue);

    service.scripter(
        "/api/appareil/debut", 200,
        Json{{"code", "K-1"}, {"adresse", service.base() + "/lier"}, {"etat", "e"}, {"secret", "s"}});
    EXPECT_EQ(json("POST", "/api/compte-qvn/connexion", 200)["code"], "K-1");
    EXPECT_TRUE(faux.ouvreur.ouvertes.empty())
        << "une instance de test n'ouvre le navigateur que sur demande";
    EXPECT_EQ(json("GET", "/api/compte-qvn", 200)["attente"],
              (Json{{"code", "K-1"}, {"adresse", service.base() + "/lier"}}));
    EXPECT_EQ(json("POST", "/api/compte-qvn/rouvrir", 200), (Json{{"ok", true}}));
    EXPECT_EQ(json("POST", "/api/compte-qvn/annuler", 200), (Json{{"ok", true}}));
    EXPECT_FALSE(json("GET", "/api/compte-qvn", 200).contains("attente"));
    service.scripter("/api/appareil/debut", 500, Json::object());
    // The service's 500 reaches the page as a 502, with the original status kept in the message.
    EXPECT_EQ(json("POST", "/api/compte-qvn/connexion", 502)["erreur"],
              "Le compte QVN Studio refuse la liaison (500).");
    EXPECT_TRUE(service.appels("/api/deconnexion").empty());
    sys.hub.retirer(app);
    sys.arreter();
  }
  definirHorloge(nullptr);
}

}  // namespace
}  // namespace kyv
