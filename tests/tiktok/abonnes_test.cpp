// Compteur d'abonnés : total et écart, fichier et reprise, annonces, boucle de
// rafraîchissement sous horloge manuelle, lecture de la page contre un faux
// serveur sur 127.0.0.1, et branchement depuis le store des lives.
#include "tiktok/abonnes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "aides/messages_hub.h"
#include "aides/serveur_factice.h"
#include "app/systeme.h"
#include "app/traiter.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "core/journal.h"
#include "fakes/plateforme.h"
#include "platform/environnement.h"
#include "server/ecouteur.h"

namespace kyv {
namespace {

TEST(FollowersDansPage, FormesDuNombre) {
  struct Cas {
    const char* page;
    std::optional<int64_t> nombre;
    const char* erreur;
  } cas[] = {
      {R"(..."stats":{"followerCount":1234,"heart":5})", 1234, ""},
      {R"("followerCount": "5678")", 5678, ""},
      {"\"followerCount\":\n\t42", 42, ""},
      {R"("followerCount":"x" puis "followerCount":77)", 77, ""},
      {R"("followerCount" : 5)", std::nullopt, "pas de followerCount dans la page"},
      {R"(followerCount:5)", std::nullopt, "pas de followerCount dans la page"},
      {"", std::nullopt, "pas de followerCount dans la page"},
      {R"("followerCount":0)", std::nullopt, "followerCount illisible"},
      {R"("followerCount":99999999999999999999)", std::nullopt, "followerCount illisible"},
  };
  for (const Cas& c : cas) {
    std::string erreur;
    EXPECT_EQ(followersDansPage(c.page, &erreur), c.nombre) << c.page;
    EXPECT_EQ(erreur, c.erreur) << c.page;
  }
}

class Abonnes : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(racine_.chemin(), faux_.plateforme);
    sys_->charger();
    page_ = std::make_shared<Abonne>("");
    sys_->hub.inscrire(page_);
  }
  void TearDown() override {
    compte_.reset();
    sys_.reset();
    definirHorloge(nullptr);
  }

  // Un compteur à part, avec un lecteur de page qui répond `lu`.
  CompteAbonnes& compte() {
    if (!compte_)
      compte_ = std::make_unique<CompteAbonnes>(
          sys_->dossierDonnees(), sys_->hub, [this] { return pseudo_; }, [this] { return enDirect_.load(); },
          [this](const std::string& pseudo, std::string* erreur) -> std::optional<int64_t> {
            ++lectures_;
            lus_.push_back(pseudo);
            if (!lu_ && erreur) *erreur = "réponse 403";
            return lu_;
          });
    return *compte_;
  }
  // La vue de la dernière annonce partie, ou null quand aucune n'attend.
  Json annonce() {
    if (!compte().annonce().passerSiEchue()) return nullptr;
    return test::dernierRecu(*page_, "monlive-abonnes");
  }
  Json fichier() {
    Json j;
    EXPECT_FALSE(lireJSON(sys_->dossierDonnees() + "/abonnes.json", j));
    return j;
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  test::DossierTemporaire racine_;
  test::FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  std::shared_ptr<Abonne> page_;
  std::unique_ptr<CompteAbonnes> compte_;
  std::string pseudo_ = "streamer";
  std::atomic<bool> enDirect_{false};
  std::optional<int64_t> lu_ = 1000;
  int lectures_ = 0;
  std::vector<std::string> lus_;
};

TEST_F(Abonnes, SansBaseRienNeBouge) {
  compte().bouger(+1);
  compte().bouger(-1);
  compte().poser(0, "streamer", "page");
  EXPECT_EQ(compte().total(), 0);
  EXPECT_EQ(compte().publique()["delta"], 0);
  EXPECT_TRUE(annonce().is_null());
}

TEST_F(Abonnes, EcartEntreDeuxLectures) {
  compte().poser(1000, "streamer", "live");
  EXPECT_EQ(annonce()["total"], 1000);
  for (int pas : {+1, +1, +1, -1}) compte().bouger(pas);
  EXPECT_EQ(compte().total(), 1002);
  Json v = annonce();
  EXPECT_EQ(v["total"], 1002);
  EXPECT_EQ(v["delta"], 2);
  EXPECT_EQ(v["source"], "live");

  // Une lecture qui tombe sur le total connu écrit le fichier sans annonce.
  horloge_->avancer(1000);
  compte().poser(1002, "streamer", "page");
  EXPECT_TRUE(annonce().is_null());
  Json f = fichier();
  EXPECT_EQ(f, (Json{{"base", 1002},
                     {"delta", 0},
                     {"quand", horloge_->maintenant()},
                     {"pseudo", "streamer"},
                     {"source", "page"}}));

  compte().bouger(+1);
  ASSERT_FALSE(annonce().is_null());
  compte().poser(1005, "streamer", "page");
  v = annonce();
  EXPECT_EQ(v["total"], 1005);
  EXPECT_EQ(v["delta"], 0);
  EXPECT_EQ(fichier()["delta"], 0);
}

TEST_F(Abonnes, LeTotalNeDescendPasSousZero) {
  compte().poser(1, "streamer", "live");
  compte().bouger(-1);
  compte().bouger(-1);
  EXPECT_EQ(compte().total(), 0);
  EXPECT_EQ(compte().publique()["delta"], -2);
}

TEST_F(Abonnes, RepriseDepuisLeFichier) {
  compte().poser(800, "streamer", "page");
  compte().bouger(+1);
  compte_.reset();

  // L'écart est perdu au redémarrage ; la base revient du fichier.
  compte().charger();
  Json v = compte().publique();
  EXPECT_EQ(v["total"], 800);
  EXPECT_EQ(v["source"], "fichier");
  EXPECT_EQ(v["pseudo"], "streamer");

  // Une lecture du live arrivée avant le chargement n'est pas écrasée par le fichier.
  compte_.reset();
  compte().poser(900, "streamer", "live");
  compte().charger();
  EXPECT_EQ(compte().publique()["source"], "live");
}

// Un écart aberrant relu du fichier sature au lieu de déborder au follow suivant.
TEST_F(Abonnes, EcartAberrantDuFichierBorne) {
  constexpr int64_t max = std::numeric_limits<int64_t>::max();
  ASSERT_FALSE(ecrireJSON(sys_->dossierDonnees() + "/abonnes.json", Json{{"base", 10}, {"delta", max}}));
  compte().charger();
  compte().bouger(+1);
  EXPECT_EQ(compte().publique()["delta"], max);
  EXPECT_EQ(compte().total(), max);
}

TEST_F(Abonnes, FichierIllisibleOuSansBase) {
  for (const char* contenu : {"{pas du json", R"({"base": 0, "pseudo": "x"})", "[]"}) {
    ASSERT_FALSE(ecrireFichier(sys_->dossierDonnees() + "/abonnes.json", contenu));
    std::filesystem::remove(sys_->dossierDonnees() + "/abonnes.json.bak");
    compte_.reset();
    compte().charger();
    EXPECT_EQ(compte().total(), 0) << contenu;
    EXPECT_EQ(compte().publique()["source"], "") << contenu;
  }
}

TEST_F(Abonnes, BoucleDeRafraichissement) {
  // Première lecture 30 s après le départ.
  EXPECT_FALSE(compte().tache().passerSiEchue());
  horloge_->avancer(CompteAbonnes::premierDelaiMs);
  ASSERT_TRUE(compte().tache().passerSiEchue());
  EXPECT_EQ(lectures_, 1);
  EXPECT_EQ(compte().publique()["source"], "page");

  // Hors live, la suivante 30 min plus tard ; en live, 5 min.
  EXPECT_EQ(compte().tache().echeance(), horloge_->maintenant() + CompteAbonnes::periodeHorsDirectMs);
  enDirect_ = true;
  horloge_->avancer(CompteAbonnes::periodeHorsDirectMs);
  ASSERT_TRUE(compte().tache().passerSiEchue());
  EXPECT_EQ(compte().tache().echeance(), horloge_->maintenant() + CompteAbonnes::periodeDirectMs);

  // Un réveil attend encore 2 s ; un second réveil pendant ce temps est perdu.
  compte().reveiller();
  ASSERT_TRUE(compte().tache().passerSiEchue());
  EXPECT_EQ(lectures_, 2);
  compte().reveiller();
  EXPECT_FALSE(compte().tache().passerSiEchue());
  horloge_->avancer(CompteAbonnes::apresReveilMs);
  ASSERT_TRUE(compte().tache().passerSiEchue());
  EXPECT_EQ(lectures_, 3);
  EXPECT_FALSE(compte().tache().passerSiEchue());

  // Un échec laisse le compteur tel quel ; sans pseudo, aucune lecture.
  lu_.reset();
  compte().lire();
  EXPECT_EQ(compte().total(), 1000);
  pseudo_.clear();
  compte().lire();
  EXPECT_EQ(lectures_, 4);
  EXPECT_EQ(lus_.front(), "streamer");
}

TEST_F(Abonnes, LignesDuJournal) {
  definirDossierJournal(racine_.chemin());
  compte().lire();
  compte().lire();  // le même nombre : rien de plus au journal
  lu_.reset();
  compte().lire();
  definirDossierJournal("");
  const std::string j = lireFichier(racine_ / "kyv.log").value_or("");
  EXPECT_NE(j.find("followers : 1000 sur www.tiktok.com/@streamer (avant : 0)\n"), std::string::npos) << j;
  EXPECT_EQ(j.find("followers : 1000", j.find("followers : 1000") + 1), std::string::npos) << j;
  EXPECT_NE(j.find("followers : lecture de www.tiktok.com/@streamer impossible (réponse 403)\n"),
            std::string::npos)
      << j;
}

TEST_F(Abonnes, SansTikTokLaBoucleNeDemarrePas) {
  test::VariablePosee sans("KYV_SANS_TIKTOK", "1");
  test::VariablePosee url("KYV_ABONNES_URL", std::nullopt);
  compte().poser(50, "streamer", "page");
  compte_.reset();
  compte().demarrer();
  // Le fichier est tout de même chargé.
  EXPECT_EQ(compte().total(), 50);
  horloge_->avancer(CompteAbonnes::premierDelaiMs);
  // Aucun fil ne lit : la passe, toujours due, n'a pas été prise.
  EXPECT_TRUE(compte().tache().passerSiEchue());
  compte().arreter();
}

TEST_F(Abonnes, FollowsDuLiveBranches) {
  sys_->abonnes.poser(1000, "streamer", "live");
  sys_->lives.commencer("salle", "streamer");
  Evt e;
  e.type = "follow";
  e.ts = horloge_->maintenant();
  e.user.emplace();
  e.user->id = "42";
  e.user->unique = "fan";
  traiter(*sys_, e);
  traiter(*sys_, e);  // un second follow du même spectateur ne compte pas
  EXPECT_EQ(sys_->abonnes.total(), 1001);

  // Un désabonnement détecté plus de 30 s après le follow retire un abonné.
  Evt c;
  c.type = "chat";
  c.ts = e.ts + StoreLives::delaiDesabonnementMs + 1;
  c.user = e.user;
  c.user->plusAbonne = true;
  horloge_->regler(c.ts);
  traiter(*sys_, c);
  EXPECT_EQ(sys_->abonnes.total(), 1000);
  Json unfollow = test::dernierRecu(*page_, "monlive-unfollow");
  EXPECT_EQ(unfollow["abonnesTotal"], 1000);
}

// L'écouteur du serveur local sert de fausse page de profil.
using PageFactice = test::ServeurFactice;

TEST(LireFollowersTikTok, PageDeProfilFactice) {
  test::VariablePosee dossier("KYV_DOSSIER", "/tmp/kyv-test-abonnes");
  std::mutex mu;
  Requete recue;
  PageFactice page([&](Reponse& rep, const Requete& req) {
    {
      std::lock_guard<std::mutex> g(mu);
      recue = req;
    }
    if (req.chemin == "/@interdit") return rep.ecrire(403, "non");
    rep.ecrire(200, R"(<script>{"user":{"stats":{"followerCount":"31337"}}}</script>)");
  });

  test::VariablePosee url("KYV_ABONNES_URL", page.url("/@streamer"));
  EXPECT_EQ(adresseAbonnes("autre"), page.url("/@streamer"));
  std::string erreur;
  EXPECT_EQ(lireFollowersTikTok("autre", &erreur), 31337) << erreur;
  {
    std::lock_guard<std::mutex> g(mu);
    EXPECT_EQ(recue.entetes.valeur("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/131.0.0.0 Safari/537.36");
    EXPECT_EQ(recue.entetes.valeur("Accept-Language"), "fr-FR,fr;q=0.9,en;q=0.5");
    EXPECT_EQ(recue.entetes.valeur("Accept"), "text/html,application/xhtml+xml");
  }

  test::VariablePosee interdit("KYV_ABONNES_URL", page.url("/@interdit"));
  EXPECT_EQ(lireFollowersTikTok("streamer", &erreur), std::nullopt);
  EXPECT_EQ(erreur, "réponse 403");
}

TEST(LireFollowersTikTok, HorsInstanceDeTestSeulesLesAdressesPubliques) {
  test::VariablePosee dossier("KYV_DOSSIER", std::nullopt);
  test::VariablePosee url("KYV_ABONNES_URL", "http://127.0.0.1:9/@streamer");
  std::string erreur;
  EXPECT_EQ(lireFollowersTikTok("streamer", &erreur), std::nullopt);
  EXPECT_FALSE(erreur.empty());
}

TEST(AdresseAbonnes, PageDeTikTokParDefaut) {
  test::VariablePosee url("KYV_ABONNES_URL", std::nullopt);
  EXPECT_EQ(adresseAbonnes("lina.live"), "https://www.tiktok.com/@lina.live");
  EXPECT_EQ(adresseAbonnes("a b/c"), "https://www.tiktok.com/@a%20b%2Fc");
}

}  // namespace
}  // namespace kyv
