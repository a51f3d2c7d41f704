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

}  // namespace
}  // namespace kyv
