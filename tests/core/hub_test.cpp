#include "core/hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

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

// Un magasin réduit à un nombre par overlay, lu par la fabrique des marques
// comme le vrai (verrou partagé) ; compte les lectures.
struct MagasinDEssai {
  std::shared_mutex mu;
  std::map<std::string, int> valeurs;
  std::atomic<int> lectures{0};

  void brancher(Hub& hub) {
    hub.definirEtats([this](const std::string& id) -> std::optional<Json> {
      std::shared_lock g(mu);
      ++lectures;
      auto it = valeurs.find(id);
      if (it == valeurs.end()) return std::nullopt;
      return Json{{"v", it->second}};
    });
  }
  void changer(Hub& hub, const std::string& id, int v) {
    {
      std::unique_lock g(mu);
      valeurs[id] = v;
    }
    hub.versOverlayEtat(id);
  }
};

std::string etat(int v) {
  return *Hub::message("etat", Json{{"v", v}});
}

// Mille changements avant que la page ne prenne : une seule lecture, la
// dernière valeur, un seul réveil ; le changement suivant repart.
TEST(Hub, MarqueLueQuandLaPageLaPrend) {
  Hub hub;
  MagasinDEssai m;
  m.brancher(hub);
  auto ov = abonne(hub, "ov");
  int reveils = 0;
  ov->definirReveil([&] { ++reveils; });
  for (int i = 1; i <= 1000; ++i) m.changer(hub, "ov", i);
  EXPECT_EQ(m.lectures, 0);
  EXPECT_EQ(reveils, 1);
  EXPECT_EQ(ov->enFile(), 0u);
  auto e = ov->prendreSuivant();
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, etat(1000));
  EXPECT_EQ(m.lectures, 1);
  EXPECT_EQ(ov->prendreSuivant(), nullptr);

  m.changer(hub, "ov", 1001);
  EXPECT_EQ(reveils, 2);
  EXPECT_EQ(*ov->prendreSuivant(), etat(1001));
  // Un overlay supprimé : la marque ne donne rien, et le signal est consommé.
  {
    std::unique_lock g(m.mu);
    m.valeurs.clear();
  }
  hub.versOverlayEtat("ov");
  EXPECT_EQ(ov->prendreSuivant(), nullptr);
  EXPECT_EQ(ov->prendreSuivant(), nullptr);
  // Sans fabrique, rien ne part ; sans page, rien n'est lu.
  Hub nu;
  auto p = abonne(nu, "ov");
  nu.versOverlayEtat("ov");
  EXPECT_EQ(p->prendreSuivant(), nullptr);
  const int avant = m.lectures;
  m.changer(hub, "autre", 1);
  EXPECT_EQ(m.lectures, avant);
}

// Comme l'état tout prêt : après les messages de la file, le dernier posté
// gagne, qu'il soit prêt ou marqué.
TEST(Hub, MarqueEtAutresMessages) {
  Hub hub;
  MagasinDEssai m;
  m.brancher(hub);
  auto ov = abonne(hub, "ov");
  hub.versOverlay("ov", "a", 1);
  m.changer(hub, "ov", 7);
  hub.versOverlay("ov", "b", 2);
  EXPECT_EQ(*ov->prendreSuivant(), *Hub::message("a", 1));
  EXPECT_EQ(*ov->prendreSuivant(), *Hub::message("b", 2));
  EXPECT_EQ(*ov->prendreSuivant(), etat(7));
  EXPECT_EQ(ov->prendreSuivant(), nullptr);

  m.changer(hub, "ov", 8);
  hub.versOverlay("ov", "etat", Json{{"pret", true}});
  EXPECT_EQ(*ov->prendreSuivant(), *Hub::message("etat", Json{{"pret", true}}));
  EXPECT_EQ(ov->prendreSuivant(), nullptr);
  hub.versOverlay("ov", "etat", Json{{"pret", true}});
  m.changer(hub, "ov", 9);
  EXPECT_EQ(*ov->prendreSuivant(), etat(9));
}

// Une page qui arrive en pleine rafale reçoit la marque suivante sans
// réveiller celles qui l'ont déjà ; toutes partagent un seul encodage. Une
// page qui a lu ne fige pas les autres sur ce qu'elle a lu.
TEST(Hub, PageOuverteEnPleineRafale) {
  Hub hub;
  MagasinDEssai m;
  m.brancher(hub);
  auto p1 = abonne(hub, "ov");
  int reveils1 = 0, reveils2 = 0;
  p1->definirReveil([&] { ++reveils1; });
  for (int i = 1; i <= 10; ++i) m.changer(hub, "ov", i);
  auto p2 = abonne(hub, "ov");
  p2->definirReveil([&] { ++reveils2; });
  for (int i = 11; i <= 20; ++i) m.changer(hub, "ov", i);
  EXPECT_EQ(reveils1, 1);
  EXPECT_EQ(reveils2, 1);
  auto e1 = p1->prendreSuivant();
  auto e2 = p2->prendreSuivant();
  ASSERT_TRUE(e1 && e2);
  EXPECT_EQ(e1, e2);  // le même encodage
  EXPECT_EQ(*e1, etat(20));
  EXPECT_EQ(m.lectures, 1);

  m.changer(hub, "ov", 21);
  EXPECT_EQ(*p1->prendreSuivant(), etat(21));
  m.changer(hub, "ov", 22);  // la marque lue par p1 ne sert plus : p2 en reçoit une neuve
  EXPECT_EQ(*p2->prendreSuivant(), etat(22));
  EXPECT_EQ(*p1->prendreSuivant(), etat(22));
}

// Le fil d'un envoyeur ne bâtit pas : la marque reste posée pour le fil du
// flux ; un état tout prêt, lui, se prend.
TEST(Hub, PriseSansBatir) {
  Hub hub;
  MagasinDEssai m;
  m.brancher(hub);
  auto ov = abonne(hub, "ov");
  hub.versOverlay("ov", "a", 1);
  m.changer(hub, "ov", 5);
  bool aBatir = false;
  EXPECT_EQ(*ov->prendreSuivant(false, &aBatir), *Hub::message("a", 1));
  EXPECT_FALSE(aBatir);
  EXPECT_EQ(ov->prendreSuivant(false, &aBatir), nullptr);
  EXPECT_TRUE(aBatir);
  EXPECT_EQ(m.lectures, 0);
  EXPECT_EQ(*ov->prendreSuivant(), etat(5));

  hub.versOverlay("ov", "etat", 3);
  aBatir = false;
  EXPECT_EQ(*ov->prendreSuivant(false, &aBatir), *Hub::message("etat", 3));
  EXPECT_FALSE(aBatir);
}

// Des envoyeurs qui changent le magasin et marquent, verrou tenu ou non, une
// page qui prend sans cesse : la dernière valeur finit toujours par arriver.
// La fabrique interroge le hub : elle ne tourne donc jamais sous son verrou
// (à lancer aussi sous ThreadSanitizer).
TEST(Hub, RafalesConcurrentesLaDerniereValeurArrive) {
  Hub hub;
  MagasinDEssai m;
  hub.definirEtats([&](const std::string& id) -> std::optional<Json> {
    EXPECT_TRUE(hub.ecoute(id));
    std::shared_lock g(m.mu);
    ++m.lectures;
    return Json{{"v", m.valeurs[id]}};
  });
  auto ov = abonne(hub, "ov");
  constexpr int parFil = 2000;
  std::atomic<int> compteur{0};
  std::atomic<bool> fini{false};
  std::vector<std::thread> envoyeurs;
  for (int f = 0; f < 3; ++f)
    envoyeurs.emplace_back([&, f] {
      for (int i = 0; i < parFil; ++i) {
        std::unique_lock g(m.mu);
        m.valeurs["ov"] = ++compteur;
        // Envoyer sous le verrou du magasin est permis : le hub ne bâtit rien.
        if (f == 0) hub.versOverlayEtat("ov");
        g.unlock();
        if (f != 0) hub.versOverlayEtat("ov");
      }
    });
  int vu = 0;
  std::thread page([&] {
    while (!fini) {
      if (auto e = ov->prendreSuivant()) vu = (*decoder(*e))["d"]["v"].get<int>();
    }
    while (auto e = ov->prendreSuivant()) vu = (*decoder(*e))["d"]["v"].get<int>();
  });
  for (auto& t : envoyeurs) t.join();
  fini = true;
  page.join();
  EXPECT_EQ(vu, 3 * parFil);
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
