/*
 * Checks the gates a request meets before the local API or a page answers: where it comes from,
 * whether it carries the start-up token, which paths demand POST, and what the handler wrapper
 * does with refusals and exceptions. Requests are built valid and then have a header, peer
 * address, path or method changed, so a failing row points at one rule. Port, old-port list and
 * token are process-wide, so the fixture puts them back before each test. The wrapper test joins
 * the rules, checking status, headers, handler calls and recorded activity.
 */
#include "server/gardes.h"

#include <gtest/gtest.h>

#include "core/activite.h"
#include "core/erreur.h"
#include "core/horloge.h"

namespace kyv {
namespace {

class Gardes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same 8850 appears in the Host header built below and in the cookie name kyv_jeton_8850;
    // changing it alone turns accepted cases into refusals.
    definirPortCourant(8850);
    viderPortsAnciens();
    definirJetonLocal("jeton-du-demarrage");
  }
  void TearDown() override { viderPortsAnciens(); }

  static Requete requete(std::string methode, std::string chemin) {
    Requete r;
    r.methode = std::move(methode);
    // Assignment runs right to left: cible takes the moved string and the other two copy it. The
    // three forms are equal here, so percent-decoding and query splitting are not exercised.
    r.chemin = r.cheminBrut = r.cible = std::move(chemin);
    r.adressePair = "127.0.0.1:50000";
    r.entetes.ajouter("Host", "127.0.0.1:8850");
    r.entetes.ajouter("X-KYV-Jeton", "jeton-du-demarrage");
    return r;
  }
  static Json corps(const Reponse& rep) { return Json::parse(rep.corps()); }
};

TEST_F(Gardes, ActionsPOST) {
  struct Cas {
    const char* chemin;
    bool post;
  };
  // The position of a word matters, not just its presence: scenes/ordre is an action but
  // scenes/ordre/x is not, and vip/v1/tester has the identifier that vip/tester lacks. Empty
  // segments are dropped, so /api//simuler/ counts as /api/simuler.
  for (auto c : {Cas{"/api/maj", false}, Cas{"/api/maj/verifier", true}, Cas{"/api/qvn/tester", true},
                 Cas{"/api/qvn", false}, Cas{"/api/vip/v1/tester", true}, Cas{"/api/vip/tester", false},
                 Cas{"/api/jeux/a/b", true}, Cas{"/api/jeux/studio", true}, Cas{"/api/jeux/moteur", false},
                 Cas{"/api/regles/r1/tester", true}, Cas{"/api/regles/r1/lancer", true},
                 Cas{"/api/regles/r1", false}, Cas{"/api/scenes/ordre", true}, Cas{"/api/scenes/importer", true},
                 Cas{"/api/scenes/s1/dupliquer", true}, Cas{"/api/scenes/s1/activer", true},
                 Cas{"/api/scenes/s1/regles", false}, Cas{"/api/scenes/ordre/x", false}, Cas{"/api/medias", true},
                 Cas{"/api/medias/x", true}, Cas{"/api/ouvrir", true}, Cas{"/api/quitter", true},
                 Cas{"/api/simuler", true}, Cas{"/api/overlays/o1/commande", true},
                 Cas{"/api/overlays/o1/etat", true}, Cas{"/api/overlays/o1", false}, Cas{"/api/sons", false},
                 Cas{"/api/sons/jouer", true}, Cas{"/api/myinstants/prendre", true},
                 Cas{"/api/myinstants/chercher", false}, Cas{"/api/clavier/tester", true},
                 Cas{"/api/evenements/vu", true}, Cas{"/api/ping", false}, Cas{"/api//simuler/", true}})
    EXPECT_EQ(actionPOST(c.chemin), c.post) << c.chemin;
}

TEST_F(Gardes, DepuisLePC) {
  struct Cas {
    const char* nom;
    const char* entete;
    const char* valeur;
    bool ok;
  };
  for (auto c : {Cas{"hôte en capitales", "Host", "LOCALHOST:8850", true},
                 Cas{"[::1]", "Host", "[::1]:8850", true}, Cas{"autre port", "Host", "127.0.0.1:8851", false},
                 Cas{"joker DNS", "Host", "127.0.0.1.nip.io:8850", false},
                 Cas{"origine exacte", "Origin", "http://localhost:8850", true},
                 Cas{"origine en capitales", "Origin", "HTTP://LOCALHOST:8850", false},
                 Cas{"origine autre port", "Origin", "http://localhost:8851", false},
                 Cas{"origine null", "Origin", "null", false},
                 Cas{"aperçu", "X-Zuno-Apercu", "1", false}, Cas{"même origine", "Sec-Fetch-Site", "same-origin", true},
                 Cas{"none", "Sec-Fetch-Site", "none", true}, Cas{"même site", "Sec-Fetch-Site", "same-site", false},
                 Cas{"autre site", "Sec-Fetch-Site", "cross-site", false}}) {
    Requete r = requete("GET", "/api/etat");
    r.entetes.definir(c.entete, c.valeur);
    EXPECT_EQ(depuisLePC(r), c.ok) << c.nom;
  }
  // The Host header stays valid here, so the refusal comes from the peer address alone. An IPv4
  // address mapped into IPv6 does not pass for local, and neither does unparsable text.
  for (auto pair : {"10.0.0.2:5000", "[::ffff:192.168.1.2]:5000", "n'importe quoi"}) {
    Requete r = requete("GET", "/api/etat");
    r.adressePair = pair;
    EXPECT_FALSE(depuisLePC(r)) << pair;
  }
  // Loopback has several spellings: another address of the 127 block, the IPv6 form and the mapped
  // IPv4 form.
  for (auto pair : {"127.0.0.2:5000", "[::1]:5000", "[::ffff:127.0.0.1]:5000"}) {
    Requete r = requete("GET", "/api/etat");
    r.adressePair = pair;
    EXPECT_TRUE(connexionLocale(r)) << pair;
  }
}

TEST_F(Gardes, JetonParEnteteOuCookieDuPort) {
  Requete r = requete("GET", "/api/etat");
  EXPECT_TRUE(jetonPresente(r));
  r.entetes.retirer("X-KYV-Jeton");
  EXPECT_FALSE(jetonPresente(r));
  // Browsers share cookies between the ports of one host, so the port is part of the cookie's
  // name: a token stored under 8851 must not open 8850, even with the right value.
  r.entetes.definir("Cookie", "kyv_jeton_8851=jeton-du-demarrage");
  EXPECT_FALSE(jetonPresente(r));  // cookie d'un autre port
  r.entetes.definir("Cookie", "autre=1; kyv_jeton_8850=jeton-du-demarrage");
  EXPECT_TRUE(jetonPresente(r));
  // Only the last character differs, which a comparison that stopped early would let through.
  r.entetes.definir("Cookie", "kyv_jeton_8850=jeton-du-demarragf");
  EXPECT_FALSE(jetonPresente(r));
  definirJetonLocal("");
  r.entetes.definir("X-KYV-Jeton", "");
  EXPECT_FALSE(jetonPresente(r));  // aucun jeton : rien ne passe
}

TEST_F(Gardes, EgauxTempsConstant) {
  EXPECT_TRUE(egauxTempsConstant("abc", "abc"));
  EXPECT_FALSE(egauxTempsConstant("abc", "abd"));
  // A matching prefix is not enough: lengths 3 and 4 differ. Only results are checked here, not
  // timing.
  EXPECT_FALSE(egauxTempsConstant("abc", "abcd"));
  EXPECT_TRUE(egauxTempsConstant("", ""));
}

TEST_F(Gardes, EnveloppeDansSonOrdre) {
  int appels = 0;
  std::vector<std::string> vues;
  auto g = enveloppeAPI([&](Reponse& rep, const Requete&, const std::vector<std::string>& p) {
    ++appels;
    vues = p;
    repondre(rep, Json{{"ok", true}});
  });

  struct Cas {
    const char* nom;
    std::string methode, chemin;
    bool avecJeton;
    std::string origine;
    int statut;
    std::string erreur;
    bool appele;
    bool activite;
  };
  // The ping rows show that it needs no token but still has to pass the origin check (403). In the
  // last three rows a POST records activity, except maj/verifier, which reaches the handler
  // without doing so.
  for (const Cas& c : std::vector<Cas>{
           {"GET simple", "GET", "/api/etat", true, "", 200, "", true, false},
           {"ping sans jeton", "GET", "/api/ping", false, "", 200, "", true, false},
           {"sans jeton", "GET", "/api/etat", false, "", 401, "jeton manquant : rouvre SOLK", false, false},
           {"mauvaise origine", "GET", "/api/ping", true, "http://localhost:8851", 403, "refusé", false, false},
           {"GET d'une action", "GET", "/api/simuler", true, "", 405, "POST seulement", false, false},
           {"POST d'une action", "POST", "/api/simuler", true, "", 200, "", true, true},
           {"POST sur maj", "POST", "/api/maj/verifier", true, "", 200, "", true, false},
           {"POST réglages", "POST", "/api/reglages", true, "", 200, "", true, true},
       }) {
    appels = 0;
    // 1 serves as a marker: if derniereActivite() still returns it after the call, the wrapper
    // recorded nothing.
    marquerActivite(1);
    Requete r = requete(c.methode, c.chemin);
    if (!c.avecJeton) r.entetes.retirer("X-KYV-Jeton");
    if (!c.origine.empty()) r.entetes.definir("Origin", c.origine);
    Reponse rep;
    g(rep, r);
    EXPECT_EQ(rep.statut(), c.statut) << c.nom;
    // Expected on refusals as well as successes, so the wrapper has to set both headers whatever
    // the outcome.
    EXPECT_EQ(rep.entetes().valeur("X-Frame-Options"), "DENY") << c.nom;
    EXPECT_EQ(rep.entetes().valeur("Content-Security-Policy"), "frame-ancestors 'none'") << c.nom;
    if (!c.erreur.empty()) {
      EXPECT_EQ(corps(rep)["erreur"], c.erreur) << c.nom;
    }
    if (c.statut == 405) {
      EXPECT_EQ(rep.entetes().valeur("Allow"), "POST") << c.nom;
    }
    EXPECT_EQ(appels, c.appele ? 1 : 0) << c.nom;
    EXPECT_EQ(derniereActivite() != 1, c.activite) << c.nom;
  }

  // The handler receives the segments after /api; the doubled and trailing slashes leave no empty
  // entries that would shift positions.
  Requete r = requete("GET", "/api/scenes/s1//regles/");
  Reponse rep;
  g(rep, r);
  EXPECT_EQ(vues, (std::vector<std::string>{"scenes", "s1", "regles"}));
}

// An Erreur carries a status and a text meant for the reply, so both come through (409). A plain
// std::runtime_error becomes a 500 with a fixed text, and "boum" does not reach the client.
TEST_F(Gardes, ExceptionsDuGestionnaire) {
  auto interne = enveloppeAPI([](Reponse&, const Requete&, const std::vector<std::string>&) {
    throw std::runtime_error("boum");
  });
  Reponse rep;
  interne(rep, requete("GET", "/api/etat"));
  EXPECT_EQ(rep.statut(), 500);
  EXPECT_EQ(corps(rep)["erreur"], "erreur interne");

  auto metier = enveloppeAPI([](Reponse&, const Requete&, const std::vector<std::string>&) {
    throw Erreur(409, "déjà en cours");
  });
  Reponse rep2;
  metier(rep2, requete("GET", "/api/etat"));
  EXPECT_EQ(rep2.statut(), 409);
  EXPECT_EQ(corps(rep2)["erreur"], "déjà en cours");
}

TEST_F(Gardes, CookieSeulementPourLaPageDuPC) {
  Reponse rep;
  poserCookieJeton(rep, requete("GET", "/"));
  EXPECT_EQ(rep.entetes().valeur("Set-Cookie"),
            "kyv_jeton_8850=jeton-du-demarrage; Path=/; HttpOnly; SameSite=Strict");
  Reponse refus;
  Requete r = requete("GET", "/");
  // Such a name can resolve to loopback through wildcard DNS, so the peer address still looks
  // local. The Host header tells it apart, and the token must not be handed to it.
  r.entetes.definir("Host", "127.0.0.1.nip.io:8850");
  poserCookieJeton(refus, r);
  EXPECT_FALSE(refus.entetes().contient("Set-Cookie"));
}

TEST_F(Gardes, HotesDesPages) {
  ajouterPortAncien("8840");
  struct Cas {
    const char* hote;
    bool overlay;
    bool silencieux;
  };
  // hoteOverlay ignores case and also takes wildcard names and old ports, while gardeAppSilencieux
  // passes just the two lowercase names on the current port. A missing port fails both, and so
  // does the bracketed IPv6 form that depuisLePC accepts.
  for (auto c : {Cas{"127.0.0.1:8850", true, true}, Cas{"localhost:8850", true, true},
                 Cas{"LOCALHOST:8850", true, false}, Cas{"127.0.0.1.NIP.IO:8850", true, false},
                 Cas{"127.0.0.1:8840", true, false}, Cas{"[::1]:8850", false, false},
                 Cas{"127.0.0.1", false, false}, Cas{"127.0.0.1:8851", false, false},
                 Cas{"exemple.fr:8850", false, false}}) {
    Requete r = requete("GET", "/");
    r.entetes.definir("Host", c.hote);
    EXPECT_EQ(hoteOverlay(c.hote), c.overlay) << c.hote;
    EXPECT_EQ(gardeAppSilencieux(r), c.silencieux) << c.hote;
    Reponse rep;
    // On false the refusal has already been written to rep, so a caller must return without adding
    // to it.
    EXPECT_EQ(gardeLecture(rep, r), c.overlay) << c.hote;
    if (!c.overlay) {
      EXPECT_EQ(rep.corps(), "refusé\n");
    }
  }
  Requete post = requete("POST", "/o/x");
  Reponse rep;
  EXPECT_FALSE(gardeLecture(rep, post));
  EXPECT_EQ(rep.statut(), 403);
}

TEST_F(Gardes, Base64URLSansRemplissage) {
  // Bits are regrouped by six: fb ff fe gives 62, 63, 63, 62, hence "-__-". A fourth byte 01
  // splits into 000000 and 01 padded to 010000, hence "AQ" with no "=" after it. 32 bytes are 256
  // bits, so 43 characters.
  const unsigned char o[] = {0xfb, 0xff, 0xfe, 0x01};
  EXPECT_EQ(base64URL(o, 3), "-__-");
  EXPECT_EQ(base64URL(o, 4), "-__-AQ");
  EXPECT_EQ(base64URL(o, 2), "-_8");
  unsigned char trente[32] = {};
  EXPECT_EQ(base64URL(trente, 32).size(), 43u);
}

}  // namespace
}  // namespace kyv
