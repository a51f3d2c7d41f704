/*
 * Exercises the viewer routes on a complete Systeme: paged list, single card, point adjustment,
 * deletion and home counters. Requests go through routes_, while viewers are usually fed straight
 * into the spectateurs store with events dated by a manual clock. The last test takes the other
 * path and sends events through traiter, then reads what the hub publishes and what shutdown
 * writes to disk. Setup order matters, because the clock must be in place before the Systeme is
 * built and the routes keep working on that same Systeme.
 */
#include "lives/api_spectateurs.h"

#include <gtest/gtest.h>

#include <optional>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/systeme.h"
#include "app/traiter.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "fakes/plateforme.h"
#include "lives/spectateurs_aides.h"

namespace kyv {
namespace {

using test::cadeau;
using test::evt;
using test::qui;

// Le Systeme entier et ses routes, appelées sans réseau comme depuis la page.
class ApiSpectateurs : public ::testing::Test {
 protected:
  void SetUp() override {
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
    sys_->charger();
    routes_.emplace(*sys_);
  }
  // The Systeme is destroyed first, while the manual clock is still installed and before dossier_
  // goes away as a member.
  void TearDown() override {
    sys_.reset();
    definirHorloge(nullptr);
  }

  Reponse appeler(const std::string& methode, const std::string& cible, const std::string& corps = {}) {
    return routes_->servir(methode, cible, corps);
  }
  // Uses EXPECT because ASSERT macros cannot be used in a function that returns a value. A body
  // that is not JSON makes parse throw, which also fails the test.
  Json json(const std::string& methode, const std::string& cible, const std::string& corps = {},
            int statut = 200) {
    Reponse r = appeler(methode, cible, corps);
    EXPECT_EQ(r.statut(), statut) << methode << " " << cible << " : " << r.corps();
    return Json::parse(r.corps());
  }
  // The clock moves after each gift, so successive donors never share a timestamp.
  void donner(const std::string& id, int64_t coins) {
    sys_->spectateurs.enregistrer(cadeau(qui(id), coins, 1, horloge_->maintenant()));
    horloge_->avancer(10);
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(test::utc(2024, 5, 15, 10));
  test::DossierTemporaire dossier_;
  test::FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  std::optional<test::RoutesDePage> routes_;
};

TEST_F(ApiSpectateurs, ListeEtParametresDePage) {
  // v0 gets 1000 points, v1 999, down to v500 with 500, so rank is simply i + 1. "bavard" only
  // chats: he counts among the 502 viewers but not among the 501 donors, nor in the total of the
  // default list.
  for (int i = 0; i < 501; ++i) donner("v" + std::to_string(i), 1000 - i);
  sys_->spectateurs.enregistrer(evt("chat", qui("bavard"), horloge_->maintenant()));
  struct Cas {
    const char* cible;
    size_t lignes;
    int64_t premierRang;
  };
  // An n outside 1..500, or unreadable, falls back to 100 instead of being clamped. "debut" is a
  // zero-based offset: 10 starts at rank 11, and 499 leaves 501 - 499 = 2 rows. A negative or
  // unreadable offset counts as 0, and one past the end gives an empty page.
  for (const Cas& c : std::vector<Cas>{
           {"/api/spectateurs", 100, 1},
           {"/api/spectateurs/", 100, 1},
           {"/api/spectateurs?n=0", 100, 1},
           {"/api/spectateurs?n=501", 100, 1},
           {"/api/spectateurs?n=abc", 100, 1},
           {"/api/spectateurs?n=-3", 100, 1},
           {"/api/spectateurs?n=500", 500, 1},
           {"/api/spectateurs?n=7&debut=10", 7, 11},
           {"/api/spectateurs?debut=-5&n=3", 3, 1},
           {"/api/spectateurs?debut=x&n=2", 2, 1},
           {"/api/spectateurs?debut=499&n=5", 2, 500},
           {"/api/spectateurs?debut=600", 0, 0},
       }) {
    Json r = json("GET", c.cible);
    ASSERT_TRUE(r["lignes"].is_array()) << c.cible;  // une page vide est [] et non null
    EXPECT_EQ(r["lignes"].size(), c.lignes) << c.cible;
    if (c.lignes) EXPECT_EQ(r["lignes"][0]["rang"], c.premierRang) << c.cible;
    EXPECT_EQ(r["total"], 501) << c.cible;
    EXPECT_EQ(r["spectateurs"], 502) << c.cible;
    EXPECT_EQ(r["donateurs"], 501) << c.cible;
  }
  // %40BAV decodes to @BAV, which must find "bavard" despite the @ and the capitals. Sorting by
  // messages lets a viewer without points appear in the list, at rank 1.
  Json r = json("GET", "/api/spectateurs?periode=live&tri=messages&q=%40BAV&n=5");
  ASSERT_EQ(r["lignes"].size(), 1u);
  EXPECT_EQ(r["lignes"][0]["id"], "bavard");
  EXPECT_EQ(r["lignes"][0]["rang"], 1);
  EXPECT_EQ(r["lignes"][0]["p"], "");  // écrit même vide
  EXPECT_FALSE(r["lignes"][0].contains("fol"));
  // DELETE sans id : la liste.
  EXPECT_EQ(json("DELETE", "/api/spectateurs")["total"], 501);
}

TEST_F(ApiSpectateurs, CarteAjustementEtOubli) {
  donner("v", 10);
  // POST is sent to /points, the route that adjusts, so that all three methods hit an unknown
  // viewer and none may create it.
  for (const char* m : {"GET", "DELETE", "POST"}) {
    std::string cible = std::string("/api/spectateurs/inconnu") + (std::string(m) == "POST" ? "/points" : "");
    EXPECT_EQ(json(m, cible, R"({"delta":1})", 404), (Json{{"erreur", "spectateur introuvable"}})) << m;
  }
  Json f = json("GET", "/api/spectateurs/v");
  EXPECT_EQ(f["points"], 10);
  EXPECT_EQ(f["rang"], 1);
  EXPECT_EQ(f["spectateur"]["id"], "v");

  struct Cas {
    const char* corps;
    int64_t points;
    Json note;  // null : pas de note
  };
  // The rows run in order on the same viewer, so each total builds on the previous one: 10 + 5 =
  // 15, 15 - 2 = 13, then 13 - 20 = -7. An unreadable body still answers 200 and changes nothing.
  for (const Cas& c : std::vector<Cas>{
           {R"({"DELTA":5,"Note":"fidèle"})", 15, "fidèle"},  // clés sans la casse
           {R"({"delta":-2})", 13, "fidèle"},                 // sans note : gardée
           {R"({"note":""})", 13, nullptr},                   // note vide : effacée
           {"", 13, nullptr},
           {"pas du json", 13, nullptr},
           {R"({"delta":1.5,"note":"x"})", 13, nullptr},  // illisible : delta 0, sans note
           {R"({"delta":"4"})", 13, nullptr},
           {R"([3])", 13, nullptr},
           {R"({"delta":-20})", -7, nullptr},
       }) {
    Json r = json("POST", "/api/spectateurs/v/points", c.corps);
    EXPECT_EQ(r["points"], c.points) << c.corps;
    if (c.note.is_null())
      EXPECT_FALSE(r["spectateur"].contains("note")) << c.corps;
    else
      EXPECT_EQ(r["spectateur"]["note"], c.note) << c.corps;
  }
  EXPECT_EQ(json("GET", "/api/spectateurs/v")["rang"], 0);  // sous zéro : plus donateur
  // Les autres méthodes et chemins donnent la carte sans rien changer.
  EXPECT_EQ(json("GET", "/api/spectateurs/v/points", R"({"delta":100})")["points"], -7);
  EXPECT_EQ(json("DELETE", "/api/spectateurs/v/points")["points"], -7);

  // Only DELETE on the bare id forgets the viewer; afterwards the card answers 404 and the home
  // count drops to 0.
  EXPECT_EQ(json("DELETE", "/api/spectateurs/v"), (Json{{"ok", true}}));
  json("GET", "/api/spectateurs/v", "", 404);
  EXPECT_EQ(json("GET", "/api/accueil")["spectateurs"], 0);
}

TEST_F(ApiSpectateurs, AccueilEtInstantane) {
  donner("a", 5);
  sys_->spectateurs.enregistrer(evt("chat", qui("b"), horloge_->maintenant()));
  Json accueil = json("GET", "/api/accueil");
  EXPECT_EQ(accueil["spectateurs"], 2);
  EXPECT_EQ(accueil["donateurs"], 1);

  // Rankings without entries must still be arrays: nobody sent likes here, yet "likes" is [] and
  // not null.
  Json c = sys_->donnees.construireDonnees()["classements"];
  for (const char* cle : {"points", "likes", "live", "liveLikes", "semaine", "mois", "jour"}) {
    ASSERT_TRUE(c[cle].is_array()) << cle;
  }
  EXPECT_EQ(c["points"][0]["user"]["id"], "a");
  EXPECT_EQ(c["live"][0]["valeur"], 5);
  EXPECT_EQ(c["jour"][0]["cadeaux"], 1);
  EXPECT_TRUE(c["likes"].empty());
  // Exact equality holds because bornesPeriode and the snapshot read the same manual clock, which
  // does not move between the two calls.
  EXPECT_EQ(c["finSemaine"], bornesPeriode("semaine").second);
  EXPECT_EQ(c["finMois"], bornesPeriode("mois").second);
}

// traiter compte les vrais événements et joint les statistiques à tous ceux
// qui portent un spectateur ; un événement de test ne change rien.
TEST_F(ApiSpectateurs, TraiterNourritLeStore) {
  // The subscriber joins before the first event, so it receives every publication. publie takes
  // one message per call, so each traiter must be followed by exactly one publie, or later checks
  // would read an older event.
  auto page = std::make_shared<Abonne>("");
  sys_->hub.inscrire(page);
  auto publie = [&] {
    Octets m = page->prendreMessage();
    EXPECT_TRUE(m);
    return m ? Json::parse(*m)["d"] : Json();
  };

  // 3 coins times 2 gifts gives the 6 points expected below.
  Evt e = cadeau(qui("v"), 3, 2, 0);
  traiter(*sys_, e);
  ASSERT_TRUE(e.user->stats);
  EXPECT_EQ(e.user->stats->points, 6);
  EXPECT_EQ(e.user->stats->rang, 1);
  EXPECT_EQ(publie()["user"]["stats"]["points"], 6);

  // Counting this gift would bring the total to 106; it must stay at 6 both in the published event
  // and in the store.
  Evt essai = cadeau(qui("v"), 100, 1, 0);
  essai.test = true;
  traiter(*sys_, essai);
  EXPECT_EQ(essai.user->stats->points, 6);  // ses statistiques, mais rien de compté
  EXPECT_EQ(publie()["user"]["stats"]["points"], 6);
  EXPECT_EQ(sys_->spectateurs.stats("v")->points, 6);

  // A test event from an unknown viewer gets no stats and must not create an entry, hence the
  // count still at 1.
  Evt inconnu = evt("chat", qui("nouveau"), 0);
  inconnu.test = true;
  traiter(*sys_, inconnu);
  EXPECT_FALSE(inconnu.user->stats);
  EXPECT_FALSE(publie()["user"].contains("stats"));
  EXPECT_FALSE(sys_->spectateurs.stats("nouveau"));
  EXPECT_EQ(sys_->spectateurs.nombres().spectateurs, 1);

  // L'arrêt écrit la liste sans attendre la minute.
  sys_->arreter();
  // A single entry with 6 points shows that neither the test gift nor "nouveau" reached the disk.
  Json liste;
  ASSERT_FALSE(lireJSON(dossier_ / "donnees/spectateurs.json", liste));
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0]["pts"], 6);
}

}  // namespace
}  // namespace kyv
