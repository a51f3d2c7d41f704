#include "core/hub.h"

#include <gtest/gtest.h>

#include <thread>

namespace kyv {
namespace {

std::shared_ptr<Abonne> abonne(Hub& hub, std::string overlay, std::string taille = {}, bool apercu = false) {
  auto a = std::make_shared<Abonne>(std::move(overlay), std::move(taille), apercu);
  hub.inscrire(a);
  return a;
}

size_t vider(Abonne& a) {
  size_t n = 0;
  while (a.prendreMessage()) ++n;
  return n;
}

TEST(Hub, SansAbonneRienNeSePasse) {
  Hub hub;
  hub.versTous("evt", 1);
  hub.versApp("etat", nullptr);
  hub.versOverlay("x", "etat", 1);
  EXPECT_EQ(hub.nbAbonnes(), 0u);
}

// Les copies d'état sous le verrou du magasin se fient à ce compte : une page
// de trop le laisse vrai pour rien, une de moins cache l'état à une page.
TEST(Hub, EcouteSuitLesPagesDeChaqueOverlay) {
  Hub hub;
  auto app = abonne(hub, "");
  auto p1 = abonne(hub, "ov1");
  auto p2 = abonne(hub, "ov1", "", true);
  auto ecran = abonne(hub, "ecran:e1");
  EXPECT_TRUE(hub.ecoute("ov1"));
  EXPECT_TRUE(hub.ecoute("ecran:e1"));
  EXPECT_FALSE(hub.ecoute("ov2"));
  EXPECT_FALSE(hub.ecoute(""));
  hub.inscrire(p1);  // une seconde inscription ne compte pas deux fois
  hub.retirer(p1);
  EXPECT_TRUE(hub.ecoute("ov1"));
  hub.retirer(p2);
  EXPECT_FALSE(hub.ecoute("ov1"));
  hub.retirer(p2);  // un retrait de trop ne va pas sous zéro
  hub.inscrire(p1);
  EXPECT_TRUE(hub.ecoute("ov1"));
  hub.retirer(ecran);
  EXPECT_FALSE(hub.ecoute("ecran:e1"));
}

TEST(Hub, MessageEncodeUneFois) {
  auto m = Hub::message("evt", Json{{"b", 2}, {"a", 1}});
  EXPECT_EQ(*m, R"({"d":{"a":1,"b":2},"t":"evt"})");
  EXPECT_EQ(*Hub::message("recharger", nullptr), R"({"d":null,"t":"recharger"})");
  // Un octet UTF-8 invalide ne casse pas l'encodage.
  EXPECT_FALSE(Hub::message("evt", std::string("a\xff")).get()->empty());
}

TEST(Hub, AudiencesChoisissentLesBonsAbonnes) {
  Hub hub;
  auto app = abonne(hub, "");
  auto ov = abonne(hub, "ov1");
  auto ov2 = abonne(hub, "ov1");
  auto autre = abonne(hub, "ov2");
  auto ecran = abonne(hub, "ecran:ov1");

  hub.versApp("a", 1);
  hub.versOverlays("b", 2);
  hub.versTous("c", 3);
  hub.versOverlay("ov1", "d", 4);
  hub.versOverlay("ecran:ov1", "e", 5);

  EXPECT_EQ(vider(*app), 2u);    // a, c
  EXPECT_EQ(vider(*ov), 3u);     // b, c, d
  EXPECT_EQ(vider(*ov2), 3u);    // deux pages du même overlay
  EXPECT_EQ(vider(*autre), 2u);  // b, c
  EXPECT_EQ(vider(*ecran), 3u);  // b, c, e : pas le « d » de l'overlay
}

TEST(Hub, FilePleinePerdPourCetteSeulePage) {
  struct Cas {
    std::string overlay;
    size_t capacite;
  };
  for (const Cas& c : {Cas{"", 512}, Cas{"ov", 256}}) {
    Hub hub;
    auto lente = abonne(hub, c.overlay);
    auto vive = abonne(hub, c.overlay);
    for (size_t i = 0; i < c.capacite + 50; ++i) {
      hub.versTous("evt", i);
      ASSERT_TRUE(vive->prendreMessage()) << i;  // l'autre page suit toujours
    }
    EXPECT_EQ(lente->enFile(), c.capacite) << c.overlay;
    // Les plus anciens restent, les suivants sont perdus.
    EXPECT_EQ(*lente->prendreMessage(), *Hub::message("evt", 0));
  }
}

TEST(Hub, EtatsFusionnesLeDernierGagne) {
  Hub hub;
  auto ov = abonne(hub, "ov");
  hub.versOverlay("ov", "etat", 1);
  hub.versOverlay("ov", "etat", 2);
  hub.versOverlay("ov", "etat", 3);
  EXPECT_EQ(ov->enFile(), 0u);  // pas dans la file
  EXPECT_EQ(*ov->attendre(0), *Hub::message("etat", 3));
  EXPECT_EQ(ov->attendre(0), nullptr);  // un seul réveil, déjà pris
}

TEST(Hub, EtatNeSEmpileJamaisMemeFilePleine) {
  Hub hub;
  auto ov = abonne(hub, "ov");
  for (int i = 0; i < 300; ++i) hub.versOverlay("ov", "compte", i);
  hub.versOverlay("ov", "etat", 42);
  EXPECT_EQ(*ov->prendreEtat(), *Hub::message("etat", 42));
}

TEST(Hub, CompteursEtTailles) {
  Hub hub;
  abonne(hub, "");
  abonne(hub, "a", "1920x1080");
  abonne(hub, "a", "1920x1080", /*apercu=*/true);
  abonne(hub, "a", "12345x123456");
  abonne(hub, "b");
  abonne(hub, "ecran:e", "800x600");

  auto n = hub.nbOverlaysOuverts();
  EXPECT_EQ(n, (std::map<std::string, int>{{"a", 3}, {"b", 1}, {"ecran:e", 1}}));
  auto t = hub.taillesOverlays();
  EXPECT_EQ(
      t, (std::map<std::string, std::vector<std::string>>{{"a", {"1920x1080"}}, {"ecran:e", {"800x600"}}}));
}

TEST(Hub, TailleValide) {
  struct Cas {
    const char* t;
    bool ok;
  };
  for (auto c : {Cas{"1920x1080", true}, Cas{"1x1", true}, Cas{"99999x99999", true}, Cas{"123456x1", false},
                 Cas{"x1", false}, Cas{"1x", false}, Cas{"19a0x10", false}, Cas{"1920X1080", false},
                 Cas{"", false}, Cas{"1x1x1", false}})
    EXPECT_EQ(tailleValide(c.t), c.ok) << c.t;
}

TEST(Hub, RetirerArreteLaDistribution) {
  Hub hub;
  auto a = abonne(hub, "");
  hub.retirer(a);
  hub.versTous("evt", 1);
  EXPECT_EQ(a->enFile(), 0u);
  EXPECT_EQ(hub.nbAbonnes(), 0u);
}

TEST(Hub, AttendreSeReveilleSurMessageEtSurFermeture) {
  Hub hub;
  auto a = abonne(hub, "");
  std::thread producteur([&] { hub.versTous("evt", 7); });
  EXPECT_EQ(*a->attendre(10'000), *Hub::message("evt", 7));
  producteur.join();

  std::thread fermeur([&] { a->fermer(); });
  EXPECT_EQ(a->attendre(10'000), nullptr);
  fermeur.join();
  EXPECT_TRUE(a->ferme());
}

TEST(Hub, EnvoisConcurrentsSansPerteSousLaCapacite) {
  Hub hub;
  auto a = abonne(hub, "");
  std::vector<std::thread> fils;
  for (int f = 0; f < 4; ++f)
    fils.emplace_back([&] {
      for (int i = 0; i < 100; ++i) hub.versTous("evt", i);
    });
  for (auto& f : fils) f.join();
  EXPECT_EQ(a->enFile(), 400u);
}

}  // namespace
}  // namespace kyv

namespace kyv {
namespace {

// Les réveils d'un message vers beaucoup de flux sont partagés entre les voies ;
// chaque flux est réveillé une fois, avec ses messages déjà en file dans l'ordre.
TEST(Hub, GrandsEnvoisPartagesEntreLesVoies) {
  struct Cas {
    size_t abonnes;
    size_t voies;
    size_t tachesAttendues;
  };
  for (const Cas& c : {Cas{600, 8, 7}, Cas{600, 1, 0}, Cas{127, 8, 0}, Cas{128, 8, 1}, Cas{200, 2, 1}}) {
    SCOPED_TRACE(c.abonnes);
    Hub hub;
    std::vector<std::function<void()>> taches;
    hub.definirRepartiteur([&](std::function<void()> t) { taches.push_back(std::move(t)); }, c.voies);
    std::vector<std::shared_ptr<Abonne>> tous;
    std::vector<int> reveils(c.abonnes, 0);
    for (size_t i = 0; i < c.abonnes; ++i) {
      tous.push_back(abonne(hub, "ov"));
      tous.back()->definirReveil([&reveils, i] { ++reveils[i]; });
    }
    hub.versOverlays("evt", 1);
    hub.versOverlay("ov", "etat", 2);
    EXPECT_EQ(taches.size(), 2 * c.tachesAttendues);  // un message, puis un état
    for (auto& t : taches) t();
    for (size_t i = 0; i < c.abonnes; ++i) {
      EXPECT_EQ(reveils[i], 2) << i;
      auto m = tous[i]->prendreMessage();
      ASSERT_TRUE(m);
      EXPECT_EQ(*m, R"({"d":1,"t":"evt"})");
    }
  }
}

}  // namespace
}  // namespace kyv
