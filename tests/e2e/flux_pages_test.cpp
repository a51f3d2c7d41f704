// Flux des pages du vrai serveur : SSE des overlays et de l'application,
// WebSocket des overlays (règle d'origine, messages de la page, fermeture).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/e2e.h"

namespace kyv::test {
namespace {

// Acceptation de la clé fixe du client (exemple de la RFC 6455).
const char* const accepteAttendu = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

class E2EFlux : public ServeurE2E {
 protected:
  // Ouvre le flux SSE et lit ses en-têtes.
  void ouvrirSSE(ConnexionHTTP& c, const std::string& cible, const EntetesHTTP& entetes = {}) {
    ASSERT_TRUE(c.envoyerRequete("GET", cible, entetes));
    ReponseHTTP r = c.lireEntetes();
    ASSERT_EQ(r.statut, 200);
    EXPECT_EQ(r.entete("Content-Type"), "text/event-stream");
    EXPECT_EQ(r.entete("Cache-Control"), "no-store");
    EXPECT_EQ(r.entete("X-Accel-Buffering"), "no");
  }

  // Poignée de main acceptée, puis le premier message : l'état de ov1.
  void ouvrirWS(ConnexionHTTP& c, const EntetesHTTP& entetes = {}) {
    ReponseHTTP r = c.poigneeWS("/o/ov1/ws", entetes);
    ASSERT_EQ(r.statut, 101);
    EXPECT_EQ(r.entete("Sec-WebSocket-Accept"), accepteAttendu);
    TrameWS t = c.lireTrameWS();
    ASSERT_EQ(t.code, wsTexte);
    EXPECT_EQ(decoder(t.donnees), (Json{{"t", "etat"}, {"d", etatConnu()}}));
  }

  // Le serveur sert encore les flux : un nouveau WebSocket reçoit son état.
  void serveurToujoursLa() {
    ConnexionHTTP c(port());
    ouvrirWS(c);
  }
};

TEST_F(E2EFlux, SSEDUnOverlayExistant) {
  ConnexionHTTP c(port());
  ouvrirSSE(c, "/o/ov1/flux");
  EXPECT_EQ(c.lireEvenementSSE(), "retry: 1500");
  EXPECT_EQ(donneesSSE(c.lireEvenementSSE()), (Json{{"t", "etat"}, {"d", etatConnu()}}));
}

TEST_F(E2EFlux, SSEDUnOverlayInconnuNEnvoieQueLeDelai) {
  ConnexionHTTP c(port());
  ouvrirSSE(c, "/o/inconnu/flux");
  EXPECT_EQ(c.lireEvenementSSE(), "retry: 1500");
  // Aucun message ne peut arriver pour cette clé : le flux reste muet.
  EXPECT_TRUE(c.muettePendant(300));
}

TEST_F(E2EFlux, SSEDeLApplication) {
  ConnexionHTTP c(port());
  ouvrirSSE(c, "/api/flux", {{"X-KYV-Jeton", serveur.jeton()}});
  EXPECT_EQ(c.lireEvenementSSE(), "retry: 1500");
  auto m = donneesSSE(c.lireEvenementSSE());
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ((*m)["t"], "etat");
  EXPECT_TRUE((*m)["d"].contains("version")) << m->dump();
}

TEST_F(E2EFlux, OrigineDuWebSocket) {
  const std::string autre = std::to_string(autrePort());
  struct Cas {
    std::string nom;
    std::optional<std::string> origine;
    bool admise;
  } table[] = {
      {"sans Origin", std::nullopt, true},
      {"localhost et le port", "http://localhost:" + p(), true},
      {"LOCALHOST en capitales", "http://LOCALHOST:" + p(), true},
      {"l'hôte joker", "http://127.0.0.1.nip.io:" + p(), true},
      {"un autre schéma", "https://127.0.0.1:" + p(), true},
      {"localhost sans port", "http://localhost", false},
      {"localhost et un autre port", "http://localhost:" + autre, false},
      {"null", "null", false},
      {"[::1]", "http://[::1]:" + p(), false},
      {"un autre nom", "http://exemple.test:" + p(), false},
      {"sans schéma", "://localhost:" + p(), false},
      {"sans //", "localhost:" + p(), false},
      {"un utilisateur", "http://a@localhost:" + p(), false},
  };
  for (const auto& cas : table) {
    SCOPED_TRACE(cas.nom);
    EntetesHTTP e;
    if (cas.origine) e.emplace_back("Origin", *cas.origine);
    ConnexionHTTP c(port());
    if (cas.admise) {
      ouvrirWS(c, e);
    } else {
      EXPECT_EQ(c.poigneeWS("/o/ov1/ws", e).statut, 403);
    }
  }
}

TEST_F(E2EFlux, CeQueLaPageEnvoieEstIgnore) {
  ConnexionHTTP ws(port());
  ouvrirWS(ws);
  ASSERT_TRUE(ws.envoyerTrameWS(wsTexte, "bonjour"));
  ASSERT_TRUE(ws.envoyerTrameWS(wsBinaire, std::string("\x01\x02", 2)));
  // Le lecteur du serveur lit toujours : il répond au ping qui suit.
  ASSERT_TRUE(ws.envoyerTrameWS(wsPing, "p1"));
  TrameWS t = ws.lireTrameWS();
  EXPECT_EQ(t.code, wsPong);
  EXPECT_EQ(t.donnees, "p1");

  // Une autre page est servie, et ce WebSocket reste ouvert et muet.
  ConnexionHTTP sse(port());
  ouvrirSSE(sse, "/o/ov1/flux");
  EXPECT_EQ(sse.lireEvenementSSE(), "retry: 1500");
  EXPECT_TRUE(donneesSSE(sse.lireEvenementSSE()).has_value());
  // Rien ne répond à ce que la page a envoyé ; l'instantané du live, diffusé à
  // toutes les pages, peut passer (un serveur chargé le fait tard).
  bool muette = false;
  for (int i = 0; i < 5 && !muette; ++i) {
    muette = ws.muettePendant(300);
    if (muette) break;
    TrameWS t = ws.lireTrameWS();
    ASSERT_EQ(t.code, wsTexte);
    EXPECT_EQ(decoder(t.donnees).value_or(Json())["t"], "donnees");
  }
  EXPECT_TRUE(muette);
}

TEST_F(E2EFlux, FermetureParLaPage) {
  {
    ConnexionHTTP ws(port());
    ouvrirWS(ws);
    // Fermeture propre (code 1000) : le serveur répond puis coupe la connexion.
    ASSERT_TRUE(ws.envoyerTrameWS(wsFermeture, std::string("\x03\xe8", 2)));
    EXPECT_EQ(ws.lireTrameWS().code, wsFermeture);
    EXPECT_TRUE(ws.attendreFermeture());
  }
  {
    ConnexionHTTP ws(port());
    ouvrirWS(ws);
    ws.fermer();  // coupure brutale
  }
  serveurToujoursLa();
}

}  // namespace
}  // namespace kyv::test
