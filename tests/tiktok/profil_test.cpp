// Profil TikTok du streamer : lecture de la réponse de recherche, règles du
// cache (même compte, autre compte, échecs), requête contre un faux serveur sur
// 127.0.0.1 et route GET /api/profil-tiktok.
#include "tiktok/profil.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "aides/serveur_factice.h"
#include "app/systeme.h"
#include "core/horloge.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"
#include "server/arbre_web.h"
#include "server/ecouteur.h"

namespace kyv {
namespace {

// Checks the profile lookup layer by layer: reading the JSON answer, caching it, fetching it over
// HTTP, then serving it through the page route. A pseudo becomes an address, the answer to that
// address becomes a name and a photo, and the cache decides when to ask again. The cache tests
// replace address and fetch with plain functions, while the last tests go through a real local
// server. Expiry follows a manual clock, so the limits are checked to the millisecond.
TEST(LireProfilTikTok, NomEtPhoto) {
  struct Cas {
    const char* reponse;
    const char* nom;
    // A medium photo wins over the thumbnail; when it is empty the larger one is taken, and a
    // thumbnail alone is enough. With no photo at all, the name is still kept.
    const char* photo;
  } cas[] = {
      {R"({"data": {"user": {"nickname": "Lina", "avatarMedium": "https://p/m.jpg", "avatarThumb": "https://p/t.jpg"}}})",
       "Lina", "https://p/m.jpg"},
      {R"({"data": {"user": {"nickname": "Lina", "avatarMedium": "", "avatarLarger": "https://p/l.jpg"}}})",
       "Lina", "https://p/l.jpg"},
      {R"({"data": {"user": {"nickname": "Lina", "avatarThumb": "https://p/t.jpg"}}})", "Lina",
       "https://p/t.jpg"},
      {R"({"data": {"user": {"nickname": "Lina"}}})", "Lina", ""},
      {R"({"data": {}, "message": "user_not_found"})", "", ""},
      {R"({"data": {"user": "x"}})", "", ""},
      {"pas du json", "", ""},
      {"", "", ""},
  };
  for (const Cas& c : cas) {
    // Unusable answers (no user, a user that is a string, broken JSON, an empty body) give empty
    // fields, not an exception.
    ProfilTikTok p = lireProfilTikTok(c.reponse);
    EXPECT_EQ(p.nom, c.nom) << c.reponse;
    EXPECT_EQ(p.photo, c.photo) << c.reponse;
  }
}

class Cache : public ::testing::Test {
 protected:
  void SetUp() override { definirHorloge(horloge_); }
  void TearDown() override { definirHorloge(nullptr); }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  // Read at the moment of each fetch, so a test changes the next answer by assigning this field.
  ProfilTikTok reponse_{"Lina", ""};
  // Has no lock: the test with several threads counts on the cache letting a single search
  // through, and reads the list after the joins.
  std::vector<std::string> demandes_;
  CacheProfil cache_{[](const std::string& p) { return "adresse:" + p; },
                     [this](const std::string& adresse) {
                       demandes_.push_back(adresse);
                       return reponse_;
                     }};
};

TEST_F(Cache, SansPhotoOnReessaieApresDeuxMinutes) {
  EXPECT_EQ(cache_.pour("lina"), (Json{{"pseudo", "lina"}, {"nom", "Lina"}, {"photo", ""}}));
  // The limit is inclusive: at exactly this age the answer without photo still serves, and one
  // millisecond more triggers a new search.
  horloge_->avancer(CacheProfil::reessaiSansPhotoMs);
  cache_.pour("lina");
  EXPECT_EQ(demandes_.size(), 1u);
  horloge_->avancer(1);
  reponse_ = {"Lina B", "https://p/a.jpg"};
  // The new answer replaces the one without photo at once.
  EXPECT_EQ(cache_.pour("lina")["photo"], "https://p/a.jpg");
  EXPECT_EQ(demandes_, (std::vector<std::string>{"adresse:lina", "adresse:lina"}));
}

TEST_F(Cache, AvecPhotoUneHeureEtLesEchecsGardentLeConnu) {
  reponse_ = {"Lina", "https://p/a.jpg"};
  cache_.pour("lina");
  // With a photo the longer duration applies, inclusive as well: still one search at exactly
  // dureeMs.
  horloge_->avancer(CacheProfil::dureeMs);
  cache_.pour("lina");
  EXPECT_EQ(demandes_.size(), 1u);

  // Un échec pour le même compte garde le nom et la photo.
  horloge_->avancer(1);
  // An empty profile is how a failed search looks to the cache.
  reponse_ = {};
  EXPECT_EQ(cache_.pour("lina"), (Json{{"pseudo", "lina"}, {"nom", "Lina"}, {"photo", "https://p/a.jpg"}}));
  // The search did take place; its failure was covered by the known profile.
  EXPECT_EQ(demandes_.size(), 2u);

  // Un autre compte est cherché tout de suite ; son échec ne garde rien de l'ancien.
  EXPECT_EQ(cache_.pour("autre"), (Json{{"pseudo", "autre"}, {"nom", ""}, {"photo", ""}}));
  EXPECT_EQ(demandes_.back(), "adresse:autre");
}

TEST_F(Cache, RequetesSimultaneesUneSeuleRecherche) {
  std::vector<std::thread> fils;
  // The clock stands still, so whichever thread comes first searches and the seven others must get
  // its result, even if they arrive while it is running.
  for (int i = 0; i < 8; ++i) fils.emplace_back([this] { cache_.pour("lina"); });
  for (auto& f : fils) f.join();
  EXPECT_EQ(demandes_.size(), 1u);
}

using test::ServeurFactice;

TEST(ChercherProfilTikTok, EnTetesEtStatut) {
  test::VariablePosee dossier("KYV_DOSSIER", "/tmp/kyv-test-profil");
  std::mutex mu;
  std::vector<Requete> recues;
  ServeurFactice serveur([&](Reponse& rep, const Requete& req) {
    {
      // The handler runs on the server's side, the checks on the test's thread.
      std::lock_guard<std::mutex> g(mu);
      recues.push_back(req);
    }
    // The error carries a perfectly readable profile: an empty name below proves that the status
    // counts, not just the body.
    if (req.chemin == "/panne") return rep.ecrire(500, R"({"data": {"user": {"nickname": "X"}}})");
    rep.ecrire(200, R"({"data": {"user": {"nickname": "Lina", "avatarLarger": "https://p/l.jpg"}}})");
  });
  ProfilTikTok p = chercherProfilTikTok(serveur.url("/api-live/user/room/?uniqueId=lina"));
  EXPECT_EQ(p.nom, "Lina");
  EXPECT_EQ(p.photo, "https://p/l.jpg");
  EXPECT_EQ(chercherProfilTikTok(serveur.url("/panne")).nom, "");
  // Taken after both calls: held earlier, it would block the handler, and the client would wait
  // for an answer that cannot come.
  std::lock_guard<std::mutex> g(mu);
  // Stops the test here if a request is missing, because the next lines index into the list.
  ASSERT_EQ(recues.size(), 2u);
  EXPECT_EQ(recues[0].entete("User-Agent"), std::string("SOLK/") + KYV_VERSION + " (QVN Studio)");
  EXPECT_EQ(recues[0].entete("Accept"), "application/json");
}

class RouteProfil : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    // Built after the manual clock is in place, so the system starts on test time.
    sys_ = std::make_unique<Systeme>(racine_.chemin(), faux_.plateforme);
    sys_->charger();
    routes_.emplace(*sys_, arbreDossier(web_.chemin()));
  }
  void TearDown() override {
    // The system goes first, while the manual clock is still installed.
    sys_.reset();
    definirHorloge(nullptr);
  }
  Json get() {
    Reponse rep = routes_->servir("GET", "/api/profil-tiktok");
    EXPECT_EQ(rep.statut(), 200) << rep.corps();
    return Json::parse(rep.corps());
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  test::DossierTemporaire racine_, web_;
  test::FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  // Optional because the routes need a system, which does not exist until SetUp.
  std::optional<test::RoutesDePage> routes_;
};

TEST_F(RouteProfil, SansPseudoPuisChangementDeCompte) {
  // Without an account the answer holds the pseudo alone, with no name or photo keys.
  EXPECT_EQ(get(), (Json{{"pseudo", ""}}));

  std::mutex mu;
  std::vector<std::string> demandes;
  ServeurFactice tiktok([&](Reponse& rep, const Requete& req) {
    // The name sent back is built from the account asked for, so an answer kept from the previous
    // account would show.
    const std::string qui = req.parametre("uniqueId");
    {
      std::lock_guard<std::mutex> g(mu);
      demandes.push_back(qui);
    }
    rep.ecrire(
        200, Json{{"data", {{"user", {{"nickname", "Nom de " + qui}, {"avatarThumb", "https://p/" + qui}}}}}}
                 .dump());
  });
  test::VariablePosee dossier("KYV_DOSSIER", racine_.chemin());
  // Points the search at the local server; the uniqueId parameter is added by the code under test.
  test::VariablePosee url("KYV_TIKTOK_URL", tiktok.url("/api-live/user/room/"));

  // Spaces and the @ are removed, the capital is kept: " @Lina " is searched as "Lina".
  sys_->magasin.changerReglages(Json{{"connexion", {{"pseudo", " @Lina "}}}});
  EXPECT_EQ(get(), (Json{{"pseudo", "Lina"}, {"nom", "Nom de Lina"}, {"photo", "https://p/Lina"}}));
  get();
  // Un autre pseudo est cherché à la requête suivante, sans attendre l'heure.
  sys_->magasin.changerReglages(Json{{"connexion", {{"pseudo", "Autre"}}}});
  EXPECT_EQ(get()["nom"], "Nom de Autre");
  std::lock_guard<std::mutex> g(mu);
  // Three reads with an account, two searches: the second read of Lina came from the cache.
  EXPECT_EQ(demandes, (std::vector<std::string>{"Lina", "Autre"}));
}

}  // namespace
}  // namespace kyv
