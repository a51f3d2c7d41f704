// Routes /api/jeux servies par le routeur sans réseau, devant un faux moteur
// sur 127.0.0.1 : relais au moteur, refus, visibilité, vue utilisateur.
#include "games/api_jeux.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/systeme.h"
#include "core/fichiers.h"
#include "fakes/plateforme.h"
#include "fakes/webhook.h"

namespace kyv::test {
namespace {

// Each test calls the page routes directly through routes_, while the catalogue behind them speaks
// real HTTP to moteur_. A test sends a request with post() or servir(), checks the status and the
// text of the Reponse, then reads moteur_.recus() to see what reached the engine. Members are
// built in order, so sys_ finds its folder and its platform ready, and routes_ finds sys_.
class BancRoutesJeux : public ::testing::Test {
 protected:
  BancRoutesJeux() {
    // Set in the constructor body because the port is known only once moteur_ exists. With no
    // address set, the catalogue would try local ports 8098 and 8099, where a real engine may be
    // running.
    sys_.magasin.changerReglages(Json{{"plugins", {{"qvn", {{"adresse", moteur_.base()}}}}}});
    // Les nouvelles des jeux sur un port fermé : jamais le vrai site.
    sys_.evenements.liens.baseActus = [] { return std::string("http://127.0.0.1:1"); };
    sys_.evenements.liens.base = sys_.evenements.liens.baseActus;
    moteur_.repondre([](Reponse& r, const Requete& q) {
      if (q.chemin == "/api/state")
        return r.ecrire(200, encoder(Json{{"games", Json::array({{{"id", "cloudfort"},
                                                                  {"famille", "qvn"},
                                                                  {"name", "Cloudfort"},
                                                                  {"image", "/jeux/c.png"}},
                                                                 {{"id", "melonbay"}, {"famille", "qvn"}}})},
                                          {"server", {{"webhookKey", "k"}}}}));
      if (q.chemin == "/jeux/c.png") {
        r.entetes().definir("Content-Type", "image/png");
        // 8 signature bytes plus 100 make 108, above the 64 bytes a game image needs to be stored.
        return r.ecrire(200, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'p'));
      }
      r.ecrire(200, R"({"ok":true})");
    });
  }
  Reponse post(const std::string& cible, const std::string& corps = "{}") {
    return routes_.servir("POST", cible, corps);
  }
  // Falls back to the raw body when it is not a JSON object, so the plain "404 page not found"
  // fits in the same table as the JSON errors.
  std::string erreurDe(const Reponse& r) {
    auto d = decoder(r.corps());
    return d && d->is_object() ? d->value("erreur", "") : r.corps();
  }

  DossierTemporaire dossier_;
  FaussePlateforme faux_;
  Systeme sys_{dossier_.chemin(), faux_.plateforme};
  RoutesDePage routes_{sys_};
  FauxWebhook moteur_;
};

TEST_F(BancRoutesJeux, CheminRelaieJusquAQuatreCentsOctets) {
  // The limit bears on the value, not on the whole body: 400 characters already make 413 bytes of
  // JSON and still pass.
  Reponse r = post("/api/jeux/cloudfort/chemin", encoder(Json{{"chemin", std::string(400, 'c')}}));
  EXPECT_EQ(r.statut(), 200) << r.corps();
  // recus() returns a temporary, so its last element is copied; a reference would dangle. The
  // relay comes last, even if the catalogue read /api/state just before it.
  auto recu = moteur_.recus().back();
  EXPECT_EQ(recu.cible, "/api/jeux/cloudfort/chemin");
  EXPECT_EQ(recu.corps, encoder(Json{{"chemin", std::string(400, 'c')}}));
  r = post("/api/jeux/cloudfort/chemin", encoder(Json{{"chemin", std::string(401, 'c')}}));
  EXPECT_EQ(r.statut(), 400);
  EXPECT_EQ(erreurDe(r), "ce chemin est beaucoup trop long");
}

// Without admin mode, melonbay is in the engine's list yet gets the same 404 and text as a game
// that does not exist.
TEST_F(BancRoutesJeux, RefusDesRoutesDUnJeu) {
  struct Cas {
    std::string cible, corps;
    int statut;
    std::string texte;
  } cas[] = {
      {"/api/jeux/cloudfort/actions", "{}", 404, "action inconnue"},
      {"/api/jeux/cloudfort/actions/Mauvais", R"({"params":{}})", 404, "action inconnue"},
      {"/api/jeux/cloudfort/actions/tir", R"({"x":1})", 400, "réglages illisibles"},
      {"/api/jeux/cloudfort/inconnue", "{}", 404, "404 page not found"},
      {"/api/jeux/melonbay/plugin", "{}", 404, "jeu inconnu"},
      {"/api/jeux/Cloud/plugin", "{}", 404, "jeu inconnu"},
      {"/api/jeux/cloudfort/fenetre", "{}", 400, "ce jeu se lance avec « Lancer le jeu »"},
      {"/api/jeux/cloudfort/declencher", R"({"action":"a b"})", 400, "action inconnue"},
      {"/api/jeux/vue-utilisateur", R"({"actif":true})", 403, "réservé à l'administrateur"},
  };
  for (const auto& c : cas) {
    Reponse r = post(c.cible, c.corps);
    EXPECT_EQ(r.statut(), c.statut) << c.cible;
    EXPECT_EQ(erreurDe(r), c.texte) << c.cible;
  }
  EXPECT_EQ(routes_.servir("GET", "/api/jeux/cloudfort/plugin").statut(), 405);

  // En mode administrateur, le jeu du studio non publié est servi.
  ecrireFichier(dossier_.chemin() + "/mode-administrateur.txt", "");
  // The refusals above have already made the catalogue retain "no access"; without this call the
  // new file would go unseen until that answer expires.
  sys_.jeux.oublierAccesOska();
  EXPECT_EQ(post("/api/jeux/melonbay/plugin").statut(), 200);
  // The page sent "{}": the route builds the engine's body itself from the id in the path.
  EXPECT_EQ(moteur_.recus().back().corps, R"({"jeu":"melonbay"})");
  Reponse v = post("/api/jeux/vue-utilisateur", R"({"actif":true})");
  EXPECT_EQ(decoder(v.corps())->at("vueUtilisateur"), true);
  // User view hides melonbay again although the admin file is still there.
  EXPECT_EQ(post("/api/jeux/melonbay/plugin").statut(), 404);
  // An empty body counts as "actif" false and leaves user view.
  v = post("/api/jeux/vue-utilisateur", "");
  EXPECT_EQ(decoder(v.corps())->at("vueUtilisateur"), false);
}

TEST_F(BancRoutesJeux, UneSceneDeJeuPrendSonNomEtSonImage) {
  // A name made of spaces counts as empty, so the engine's name is used and its image is copied
  // into the media.
  Reponse r = post("/api/scenes", R"({"nom":"  ","jeu":"cloudfort"})");
  ASSERT_EQ(r.statut(), 200) << r.corps();
  auto s = decoder(r.corps());
  EXPECT_EQ((*s)["nom"], "Cloudfort");
  EXPECT_TRUE((*s)["image"].get<std::string>().ends_with("-jeu-cloudfort.png")) << (*s)["image"];
  // An unknown game has no name to lend, so the error is the one for a missing name.
  r = post("/api/scenes", R"({"nom":"","jeu":"absent"})");
  EXPECT_EQ(erreurDe(r), "donne un nom à la scène");
}

TEST_F(BancRoutesJeux, VueDesJeuxEtActusHorsLigne) {
  Reponse r = routes_.servir("GET", "/api/jeux");
  auto d = decoder(r.corps());
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)["connecte"], true);
  // Of the engine's two games only cloudfort is shown here; /api/qvn below gives both, without
  // this filter.
  EXPECT_EQ((*d)["jeux"].size(), 1u);
  EXPECT_EQ((*d)["oska"], false);
  EXPECT_TRUE((*d)["moteur"].contains("parKYV"));
  EXPECT_EQ(r.entetes().valeur("Cache-Control"), "no-store");
  auto a = decoder(routes_.servir("GET", "/api/jeux/actus").corps());
  // The closed port gives an empty but well-formed answer marked "horsLigne", not an error.
  EXPECT_EQ(*a, (Json{{"format", 1}, {"jeux", Json::object()}, {"horsLigne", true}}));
  auto q = decoder(routes_.servir("GET", "/api/qvn").corps());
  EXPECT_EQ((*q)["connecte"], true);
  EXPECT_EQ((*q)["jeux"].size(), 2u);
}

}  // namespace
}  // namespace kyv::test

namespace kyv::test {
namespace {

TEST_F(BancRoutesJeux, SteamEtEvenementsDerriereLaGarde) {
  // Hors mode administrateur : la forme vide, quelle que soit la méthode.
  for (const char* m : {"GET", "POST"}) {
    // The "tous" in the body changes nothing without admin mode.
    Reponse r = routes_.servir(m, "/api/steam-maj", R"({"tous":true})");
    EXPECT_EQ(decoder(r.corps()), (Json{{"oska", false}, {"attente", Json::array()}})) << m;
  }
  EXPECT_EQ(routes_.servir("GET", "/api/evenements/vu").statut(), 405);
  // No event could be loaded, so even a well-formed id is unknown.
  EXPECT_EQ(erreurDe(post("/api/evenements/vu", R"({"id":"noel","etape":"fin"})")), "événement inconnu");
  EXPECT_EQ(post("/api/evenements/vu", R"({"id":"noel","etape":"fin"})").statut(), 400);
  EXPECT_EQ(erreurDe(post("/api/evenements/autre")), "introuvable");
  // Site injoignable au démarrage, sans cache : aucun événement.
  auto e = decoder(routes_.servir("GET", "/api/evenements").corps());
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["evenements"], Json::array());
  EXPECT_EQ((*e)["direct"], false);
}

}  // namespace
}  // namespace kyv::test
