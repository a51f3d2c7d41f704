// Flux SSE et WebSocket sur un vrai écouteur, avec un hub tenu par le test :
// une page qui ne lit pas ne retient ni le hub ni les autres pages, et un
// abonné quitte le hub quand sa page s'en va.
#include "server/flux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "aides/client_http.h"
#include "core/hub.h"
#include "server/ecouteur.h"
#include "server/routeur.h"
#include "server/serveur.h"

namespace kyv {
namespace {

using test::ConnexionHTTP;
using test::donneesSSE;
using test::TrameWS;

using Horloge = std::chrono::steady_clock;

// Filet de sécurité seulement : ce qu'on attend arrive bien avant.
constexpr auto filet = std::chrono::seconds(5);

// Rien à quoi s'abonner côté hub : on l'interroge à petits pas.
bool attendreQue(const std::function<bool()>& condition) {
  auto limite = Horloge::now() + filet;
  while (!condition()) {
    if (Horloge::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Octets que le noyau peut garder en envoi pour une connexion (maximum de tcp_wmem).
size_t tamponEnvoiMax() {
  std::ifstream f("/proc/sys/net/ipv4/tcp_wmem");
  size_t minimum = 0, defaut = 0, maximum = 4u << 20;
  f >> minimum >> defaut >> maximum;
  return maximum;
}

// Les abonnés créés par la route, pour que le test regarde leur file.
struct Registre {
  std::mutex mu;
  std::vector<std::shared_ptr<Abonne>> abonnes;

  std::shared_ptr<Abonne> cle(const std::string& overlay) {
    std::lock_guard<std::mutex> g(mu);
    for (const auto& a : abonnes)
      if (a->overlay() == overlay) return a;
    return nullptr;
  }
};

class FluxHub : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ecouteur = Ecouteur::ouvrir(0, &err);
    ASSERT_TRUE(ecouteur) << err;
    // Les fils des connexions survivent au test : ils gardent hub et routeur.
    auto routeur = std::make_shared<Routeur>();
    routeur->ajouter("/o/", [h = hub, r = registre](Reponse& rep, const Requete& req) {
      auto p = parties(req.chemin);
      if (p.size() != 3) return introuvable(rep);
      auto abonne = std::make_shared<Abonne>(p[1]);
      {
        std::lock_guard<std::mutex> g(r->mu);
        r->abonnes.push_back(abonne);
      }
      if (p[2] == "ws")
        fluxWS(rep, req, *h, abonne, {}, [](const std::string&) { return true; });
      else
        fluxSSE(rep, req, *h, abonne, {});
    });
    fil = std::thread([e = ecouteur.get(), routeur] {
      e->servir([routeur](Reponse& rep, const Requete& req) { routeur->servir(rep, req); });
    });
  }

  void TearDown() override {
    if (!ecouteur) return;
    ecouteur->arreter();
    fil.join();
  }

  int port() const { return ecouteur->port(); }

  void ouvrirSSE(ConnexionHTTP& c, const std::string& cle) {
    ASSERT_TRUE(c.envoyerRequete("GET", "/o/" + cle + "/flux"));
    ASSERT_EQ(c.lireEntetes().statut, 200);
    ASSERT_EQ(c.lireEvenementSSE(), "retry: 1500");
  }

  void ouvrirWS(ConnexionHTTP& c, const std::string& cle) {
    ASSERT_EQ(c.poigneeWS("/o/" + cle + "/ws").statut, 101);
  }

  std::shared_ptr<Hub> hub = std::make_shared<Hub>();
  std::shared_ptr<Registre> registre = std::make_shared<Registre>();
  std::unique_ptr<Ecouteur> ecouteur;
  std::thread fil;
};

TEST_F(FluxHub, UnePageQuiNeLitPasNeRetientPasLesAutres) {
  // Petit tampon de réception, jamais lu : la connexion se bouche vite.
  ConnexionHTTP lent(port(), 5000, 1024);
  ASSERT_TRUE(lent.envoyerRequete("GET", "/o/lent/flux"));
  ConnexionHTTP vif(port());
  ouvrirSSE(vif, "vif");
  ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 2; }));

  // Deux fois ce que le noyau peut garder en envoi : la page lente se bouche.
  constexpr int total = 5000;
  const std::string bourre(std::max<size_t>(512, 2 * tamponEnvoiMax() / total), 'x');
  std::mutex mu;
  std::condition_variable cv;
  int recus = 0;
  std::string ecart;
  std::thread lecteur([&] {
    for (int i = 0; i < total; ++i) {
      auto e = vif.lireEvenementSSE();
      // Un entretien (": .") peut passer entre deux messages quand la machine est chargée.
      while (e && e->starts_with(":")) e = vif.lireEvenementSSE();
      std::lock_guard<std::mutex> g(mu);
      // Clés triées : "i" suit le bourrage ; pas de décodage JSON de mégaoctets.
      if (!e || !e->starts_with("data: {\"d\":{\"bourre\":") ||
          !e->ends_with(",\"i\":" + std::to_string(i) + "},\"t\":\"n\"}")) {
        ecart = "message " + std::to_string(i) + " : " + (e ? e->substr(0, 60) : "rien");
        cv.notify_all();
        return;
      }
      recus = i + 1;
      cv.notify_all();
    }
  });

  for (int i = 0; i < total; ++i) {
    hub->versOverlays("n", Json{{"i", i}, {"bourre", bourre}});
    // Au rythme de la page vive : sa file de 256 ne déborde jamais.
    if (i % 64 == 63 || i == total - 1) {
      std::unique_lock<std::mutex> l(mu);
      if (!cv.wait_for(l, filet, [&] { return recus == i + 1 || !ecart.empty(); })) break;
      if (!ecart.empty()) break;
    }
  }
  lecteur.join();

  EXPECT_EQ(ecart, "");
  EXPECT_EQ(recus, total);
  // La page lente reste inscrite, sa file pleine : le surplus a été perdu pour elle seule.
  auto a = registre->cle("lent");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->enFile(), Abonne::capaciteOverlay);
  EXPECT_EQ(hub->nbAbonnes(), 2u);

  lent.fermer();
  vif.fermer();
  EXPECT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 0; }));
}

TEST_F(FluxHub, LAbonneQuitteLeHubQuandLaPageSEnVa) {
  struct Cas {
    const char* nom;
    bool ws;
    bool trameDeFin;
  } table[] = {
      {"WebSocket fermé proprement", true, true},
      {"WebSocket coupé", true, false},
      {"SSE coupé", false, false},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    ConnexionHTTP c(port());
    if (cas.ws)
      ouvrirWS(c, "x");
    else
      ouvrirSSE(c, "x");
    ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 1; }));
    if (cas.trameDeFin) {
      ASSERT_TRUE(c.envoyerTrameWS(test::wsFermeture, std::string("\x03\xe8", 2)));
      EXPECT_EQ(c.lireTrameWS().code, test::wsFermeture);
    }
    c.fermer();
    EXPECT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 0; }));
  }
}

TEST_F(FluxHub, LesMessagesDuHubArriventDansLOrdre) {
  struct Cas {
    const char* nom;
    bool ws;
  } table[] = {{"SSE", false}, {"WebSocket", true}};
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    ConnexionHTTP c(port());
    if (cas.ws)
      ouvrirWS(c, "x");
    else
      ouvrirSSE(c, "x");
    ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 1; }));
    auto lire = [&]() -> std::optional<Json> {
      if (!cas.ws) return donneesSSE(c.lireEvenementSSE());
      TrameWS t = c.lireTrameWS();
      if (t.code != test::wsTexte) return std::nullopt;
      return decoder(t.donnees);
    };
    // Ce que la page envoie est lu et jeté ; le flux continue.
    if (cas.ws) {
      ASSERT_TRUE(c.envoyerTrameWS(test::wsTexte, "bonjour"));
    }

    // Un message de la file, puis un état par la case fusionnée.
    hub->versOverlay("x", "msg", Json{{"n", 1}});
    hub->versOverlay("x", "etat", Json{{"valeurs", {{"a", 2}}}});
    EXPECT_EQ(lire(), (Json{{"t", "msg"}, {"d", {{"n", 1}}}}));
    EXPECT_EQ(lire(), (Json{{"t", "etat"}, {"d", {{"valeurs", {{"a", 2}}}}}}));

    if (cas.ws) {
      ASSERT_TRUE(c.envoyerTrameWS(test::wsTexte, "encore"));
    }
    hub->versOverlays("tous", Json{{"n", 3}});
    EXPECT_EQ(lire(), (Json{{"t", "tous"}, {"d", {{"n", 3}}}}));

    c.fermer();
    ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 0; }));
  }
}

// Écriture directe : le fil qui publie écrit lui-même sur un flux au repos.
// Les réveils du fil du flux sont comptés par l'abonné, pas devinés au temps.
class FluxDirect : public FluxHub {
 protected:
  struct Cas {
    const char* nom;
    bool ws;
  };
  static constexpr Cas table[] = {{"SSE", false}, {"WebSocket", true}};

  void ouvrir(ConnexionHTTP& c, const Cas& cas, const std::string& cle) {
    if (cas.ws)
      ouvrirWS(c, cle);
    else
      ouvrirSSE(c, cle);
  }

  // Données brutes du prochain message (sans décodage JSON : ils sont gros).
  static std::string lire(ConnexionHTTP& c, const Cas& cas) {
    if (!cas.ws) return c.lireEvenementSSE().value_or("").substr(std::string("data: ").size());
    TrameWS t = c.lireTrameWS();
    return t.code == test::wsTexte ? t.donnees : "";
  }

  // Le message i : le bourrage d'abord (clés triées), le rang à la fin.
  static Json message(int i, const std::string& bourre) { return Json{{"bourre", bourre}, {"i", i}}; }
  static bool estLeMessage(const std::string& d, int i) {
    return d.starts_with("{\"d\":{\"bourre\":") &&
           d.ends_with(",\"i\":" + std::to_string(i) + "},\"t\":\"n\"}");
  }
};

TEST_F(FluxDirect, UnFluxAuReposRecoitSansReveilDeSonFil) {
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    ConnexionHTTP c(port());
    ouvrir(c, cas, "repos");
    ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 1; }));
    auto a = registre->cle("repos");
    ASSERT_TRUE(a);
    for (int i = 0; i < 50; ++i) {
      hub->versOverlays("n", message(i, "x"));
      ASSERT_TRUE(estLeMessage(lire(c, cas), i)) << i;
    }
    // L'état fusionné prend le même chemin.
    hub->versOverlay("repos", "etat", Json{{"a", 1}});
    EXPECT_EQ(lire(c, cas), R"({"d":{"a":1},"t":"etat"})");
    EXPECT_EQ(a->reveilsFil(), 0u);
    c.fermer();
    ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 0; }));
    std::lock_guard<std::mutex> g(registre->mu);
    registre->abonnes.clear();
  }
}

// Un socket plein : ce qui reste attend dans la file, le fil du flux le finit
// quand la page lit, dans l'ordre ; puis les envois redeviennent directs.
// Une autre page, qui lit, reçoit tout directement pendant ce temps.
TEST_F(FluxDirect, UnSocketPleinMetEnFileEtFinitDansLOrdre) {
  const std::string bourre(1024, 'x');
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    ConnexionHTTP lent(port(), 5000, 1024);
    ouvrir(lent, cas, "lent");
    ConnexionHTTP vif(port());
    ouvrir(vif, cas, "vif");
    ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 2; }));
    auto a = registre->cle("lent");
    auto v = registre->cle("vif");
    ASSERT_TRUE(a && v);

    // Jusqu'à ce que le socket du flux lent refuse une écriture (borné par ce
    // que le noyau garde en envoi) ; la page vive lit au fur et à mesure.
    const int borne = static_cast<int>(4 * tamponEnvoiMax() / bourre.size());
    int n = 0;
    for (; n < borne && a->reveilsFil() == 0; ++n) {
      hub->versOverlays("n", message(n, bourre));
      ASSERT_TRUE(estLeMessage(lire(vif, cas), n)) << n;
    }
    ASSERT_EQ(a->reveilsFil(), 1u) << "le socket ne s'est jamais rempli";
    // Le fil du flux tient l'écriture : les suivants attendent en file, sans autre réveil.
    const int enAttente = 100;
    for (int k = 0; k < enAttente; ++k, ++n) {
      hub->versOverlays("n", message(n, bourre));
      ASSERT_TRUE(estLeMessage(lire(vif, cas), n)) << n;
    }
    EXPECT_GT(a->enFile(), 0u);
    EXPECT_EQ(a->reveilsFil(), 1u);

    for (int i = 0; i < n; ++i) ASSERT_TRUE(estLeMessage(lire(lent, cas), i)) << i;
    EXPECT_TRUE(attendreQue([&] { return a->enFile() == 0; }));
    // Tout est parti : l'écriture redevient directe, mêlée aux messages d'avant sans écart.
    for (int k = 0; k < 20; ++k, ++n) {
      hub->versOverlays("n", message(n, "y"));
      ASSERT_TRUE(estLeMessage(lire(lent, cas), n)) << n;
      ASSERT_TRUE(estLeMessage(lire(vif, cas), n)) << n;
    }
    EXPECT_EQ(a->reveilsFil(), 1u);
    EXPECT_EQ(v->reveilsFil(), 0u);

    lent.fermer();
    vif.fermer();
    ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 0; }));
    std::lock_guard<std::mutex> g(registre->mu);
    registre->abonnes.clear();
  }
}

// Un état lu dans le magasin quand la page le prend, marqué par un envoyeur qui
// tient le verrou du magasin (c'est permis) : l'envoyeur ne le bâtit pas (il se
// bloquerait sur son propre verrou), le fil du flux le fait une fois le verrou
// rendu, avec la valeur du moment.
TEST_F(FluxDirect, EtatDuMagasinBatiParLeFilDuFlux) {
  std::shared_mutex magasin;
  int valeur = 0;
  hub->definirEtats([&](const std::string&) -> std::optional<Json> {
    std::shared_lock g(magasin);
    return Json{{"v", valeur}};
  });
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    ConnexionHTTP c(port());
    ouvrir(c, cas, "jeu");
    ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 1; }));
    auto a = registre->cle("jeu");
    ASSERT_TRUE(a);
    const uint64_t reveils = a->reveilsFil();
    {
      std::unique_lock g(magasin);
      hub->versOverlay("jeu", "msg", 1);
      valeur = 1;
      hub->versOverlayEtat("jeu");
      valeur = 2;  // lu après : la page voit 2
    }
    EXPECT_EQ(lire(c, cas), R"({"d":1,"t":"msg"})");
    EXPECT_EQ(lire(c, cas), R"({"d":{"v":2},"t":"etat"})");
    // Un réveil au plus pour les deux ; aucun si le fil écrivait encore l'ouverture
    // du flux (machine chargée) : il prend alors la suite lui-même.
    EXPECT_LE(a->reveilsFil(), reveils + 1);
    // Sans verrou tenu, même chemin, l'état d'après.
    {
      std::unique_lock g(magasin);
      valeur = 3;
    }
    hub->versOverlayEtat("jeu");
    EXPECT_EQ(lire(c, cas), R"({"d":{"v":3},"t":"etat"})");
    c.fermer();
    ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 0; }));
    std::lock_guard<std::mutex> g(registre->mu);
    registre->abonnes.clear();
  }
  hub->definirEtats(nullptr);  // la fabrique tient des variables de ce test
}

// Des envoyeurs concurrents sur les mêmes flux : chaque flux reçoit tout, et
// les messages d'un même envoyeur dans leur ordre.
TEST_F(FluxDirect, EnvoyeursConcurrentsGardentLOrdreDeChacun) {
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    // Sous la capacité de la file : rien ne peut être perdu, même tout en attente.
    constexpr int nbFlux = 4, envoyeurs = 4, parEnvoyeur = 60;
    std::vector<std::unique_ptr<ConnexionHTTP>> pages;
    for (int f = 0; f < nbFlux; ++f) {
      pages.push_back(std::make_unique<ConnexionHTTP>(port()));
      ouvrir(*pages.back(), cas, "c" + std::to_string(f));
    }
    ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == nbFlux; }));
    std::vector<std::thread> lecteurs;
    std::vector<std::string> ecarts(nbFlux);
    for (int f = 0; f < nbFlux; ++f)
      lecteurs.emplace_back([&, f] {
        std::vector<int> suivant(envoyeurs, 0);
        for (int k = 0; k < envoyeurs * parEnvoyeur; ++k) {
          auto d = decoder(lire(*pages[f], cas));
          if (!d) {
            ecarts[f] = "message " + std::to_string(k) + " illisible";
            return;
          }
          int e = (*d)["d"]["e"], i = (*d)["d"]["i"];
          if (i != suivant[e]++) {
            ecarts[f] = "envoyeur " + std::to_string(e) + " : " + std::to_string(i);
            return;
          }
        }
      });
    std::vector<std::thread> envois;
    for (int e = 0; e < envoyeurs; ++e)
      envois.emplace_back([&, e] {
        for (int i = 0; i < parEnvoyeur; ++i) hub->versOverlays("n", Json{{"e", e}, {"i", i}});
      });
    for (auto& t : envois) t.join();
    for (auto& t : lecteurs) t.join();
    for (const auto& e : ecarts) EXPECT_EQ(e, "");
    for (auto& p : pages) p->fermer();
    ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 0; }));
  }
}

}  // namespace
}  // namespace kyv

namespace kyv {
namespace {

// Assez de pages pour que les écritures d'un message se partagent entre les
// réacteurs : chacune reçoit tout, dans l'ordre, SSE comme WebSocket.
TEST_F(FluxDirect, DesCentainesDePagesRecoiventToutDansLOrdre) {
  constexpr int pages = 3 * static_cast<int>(Hub::parVoie);
  std::vector<std::unique_ptr<ConnexionHTTP>> cs;
  for (int i = 0; i < pages; ++i) {
    cs.push_back(std::make_unique<ConnexionHTTP>(port()));
    ouvrir(*cs.back(), table[i % 2], "p" + std::to_string(i));
  }
  ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == static_cast<size_t>(pages); }));
  for (int n = 0; n < 20; ++n) hub->versOverlays("n", message(n, "x"));
  for (int i = 0; i < pages; ++i)
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(estLeMessage(lire(*cs[i], table[i % 2]), n)) << i << " " << n;
  for (auto& c : cs) c->fermer();
  ASSERT_TRUE(attendreQue([&] { return hub->nbAbonnes() == 0; }));
}

}  // namespace
}  // namespace kyv
