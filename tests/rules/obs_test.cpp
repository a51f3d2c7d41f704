/*
 * Runs the OBS client against a fake server that records connections, identifications and
 * requests. Tests set the port and password, call the client directly, through a rule reaction or
 * through the page route, then compare the returned text with what the fake received. scenes()
 * reports failure by throwing, while action() returns an optional text that is empty on success.
 * Timed behaviour depends on a clock moved by avancer, and the client keeps its connection between
 * calls, so the order of steps within a test matters.
 */
#include "fakes/obs.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aides/requete_page.h"
#include "core/erreur.h"
#include "platform/secrets.h"
#include "rules/banc_regles.h"
#include "rules/execution.h"
#include "rules/obs.h"

namespace kyv::test {
namespace {

// Both texts are compared word for word, whether they come from an exception, a reaction or the
// route.
const std::string injoignable = "OBS ne répond pas (active le serveur WebSocket dans OBS › Outils)";
const std::string refuse = "OBS a refusé le mot de passe";

// Le client OBS du Systeme pointé vers un faux OBS protégé par mot de passe.
class ClientOBS : public BancRegles {
 protected:
  // faux_ is declared lower in the class but is still built before this body runs, so its port is
  // already known. The password given here has to match the fake's own.
  ClientOBS() {
    faux_.scenes({"Jeu", "Pause", "Fin"}, "Jeu");
    pointerVers("obs", faux_.port(), "secret-obs");
  }
  // L'erreur levée par scenes(), ou "" quand elle réussit.
  std::string echecScenes() {
    try {
      sys().obs.scenes();
      return "";
    } catch (const Erreur& e) {
      EXPECT_EQ(e.statut(), 400);
      return e.what();
    }
  }
  // Keeps the order of arrival, so tests can check the sequence of calls as well as their number.
  std::vector<std::string> types() {
    std::vector<std::string> t;
    for (const auto& r : faux_.requetes()) t.push_back(r.type);
    return t;
  }

  FauxOBS faux_{"secret-obs"};
};

TEST(AuthentificationOBS, SchemaPublie) {
  // Calcul du faux, écrit à part : Base64(SHA-256(Base64(SHA-256(mdp + sel)) + défi)).
  EXPECT_EQ(authentificationOBS("supersecretpassword", FauxOBS::sel, FauxOBS::defi),
            FauxOBS::attendue("supersecretpassword"));
  // Salt and challenge are equal on both sides, so only the password can make the results differ.
  EXPECT_NE(authentificationOBS("a", FauxOBS::sel, FauxOBS::defi),
            authentificationOBS("b", FauxOBS::sel, FauxOBS::defi));
  // Base64 turns each group of three bytes into four characters: 32 bytes make 11 groups, the last
  // one padded, so 44 characters.
  EXPECT_EQ(authentificationOBS("x", "s", "c").size(), 44u) << "Base64 de 32 octets, avec remplissage";
}

TEST_F(ClientOBS, SIdentifieEtListeLesScenes) {
  EXPECT_EQ(sys().obs.scenes(), (std::vector<std::string>{"Jeu", "Pause", "Fin"}));
  // This second call has to reuse the connection opened by the first, which the single
  // identification below confirms.
  EXPECT_EQ(sys().obs.scenes().size(), 3u);

  ASSERT_EQ(faux_.identifications().size(), 1u) << "la connexion reste ouverte entre deux requêtes";
  Json d = faux_.identifications()[0];
  EXPECT_EQ(d["authentication"], FauxOBS::attendue("secret-obs"));
  EXPECT_EQ(d["rpcVersion"], 1);
  EXPECT_EQ(d["eventSubscriptions"], 0) << "aucun événement ne doit s'entasser entre deux requêtes";
  EXPECT_EQ(faux_.sousProtocoles(), std::vector<std::string>{"obswebsocket.json"});
  EXPECT_EQ(types(), (std::vector<std::string>{"GetSceneList", "GetSceneList"}));
}

TEST_F(ClientOBS, MotDePasseRefuse) {
  for (const char* essai : {"pas-le-bon", ""}) {
    // Storing another password counts as a change of settings, so the empty one is really tried
    // despite the failure just before it.
    secretEcrire(sys().coffre, "obs", essai);
    EXPECT_EQ(echecScenes(), refuse) << essai;
    EXPECT_EQ(sys().obs.action({{"action", "scene"}, {"scene", "Pause"}}), refuse) << essai;
  }
  EXPECT_TRUE(faux_.requetes().empty()) << "aucune requête sans identification";

  // Une connexion ouverte ne valide pas un mot de passe changé depuis.
  secretEcrire(sys().coffre, "obs", "secret-obs");
  // A successful call leaves an open, identified connection, which the next password change must
  // make unusable.
  EXPECT_EQ(echecScenes(), "");
  secretEcrire(sys().coffre, "obs", "autre");
  EXPECT_EQ(echecScenes(), refuse);
}

TEST_F(ClientOBS, HelloSansDefiSansMotDePasse) {
  // This fake has no password and replaces the fixture's for the test. The client then has to
  // leave the authentication field out, not send an empty one.
  FauxOBS libre;
  libre.scenes({"Seule"}, "Seule");
  pointerVers("obs", libre.port(), "");
  EXPECT_EQ(sys().obs.scenes(), std::vector<std::string>{"Seule"});
  ASSERT_EQ(libre.identifications().size(), 1u);
  EXPECT_FALSE(libre.identifications()[0].contains("authentication"));
}

// Après un échec d'ouverture, les requêtes des 2 s suivantes échouent sans
// rouvrir ; d'autres réglages réessaient tout de suite ; à l'arrêt, rien ne part.
TEST_F(ClientOBS, EchecRecentEtArretNeFontPasAttendre) {
  secretEcrire(sys().coffre, "obs", "pas-le-bon");
  EXPECT_EQ(echecScenes(), refuse);
  // Later counts are compared with this one, so the test does not depend on how many connections
  // the first failure took.
  const int apresEchec = faux_.connexions();
  EXPECT_EQ(echecScenes(), refuse);
  EXPECT_EQ(faux_.connexions(), apresEchec) << "rouvert dans les 2 s";
  // The delay ends at exactly 2000 ms, and the next call opens one more connection.
  avancer(2'000);
  EXPECT_EQ(echecScenes(), refuse);
  EXPECT_EQ(faux_.connexions(), apresEchec + 1);
  // No time passes here: the new password alone lifts the wait left by the previous failure.
  secretEcrire(sys().coffre, "obs", "secret-obs");
  EXPECT_EQ(echecScenes(), "");

  // Stopping comes last because the actions that follow are abandoned, even though the connection
  // was working.
  sys().executeur.arreter();
  EXPECT_EQ(sys().obs.action({{"action", "scene"}, {"scene", "Pause"}}),
            "SOLK s'arrête : action OBS abandonnée");
}

TEST_F(ClientOBS, ObsFerme) {
  int port;
  {
    // The block destroys this fake and keeps only its port number, which leaves a port where OBS
    // no longer answers.
    FauxOBS parti;
    port = parti.port();
  }
  pointerVers("obs", port, "secret-obs");
  EXPECT_EQ(echecScenes(), injoignable);
  EXPECT_EQ(
      executerReaction(sys().contexteRegles, {{"type", "obs"}, {"action", "scene"}, {"scene", "Jeu"}}, evtDe("chat"), 1),
      injoignable);
}

TEST_F(ClientOBS, ChangerDeSceneParLaReaction) {
  struct Cas {
    Json reaction;
    std::optional<std::string> issue;
  };
  // nullopt means success. A refusal from OBS comes back with its own comment behind "OBS : ",
  // while an unknown action and a missing one are both rejected locally with the same text.
  for (const Cas& c : std::vector<Cas>{
           {{{"type", "obs"}, {"action", "scene"}, {"scene", "Pause"}}, std::nullopt},
           {{{"type", "obs"}, {"action", "scene"}, {"scene", "Nulle"}},
            "OBS : No source was found by the name of `Nulle`."},
           {{{"type", "obs"}, {"action", "filtre"}}, "action OBS inconnue"},
           {{{"type", "obs"}}, "action OBS inconnue"},
       }) {
    EXPECT_EQ(executerReaction(sys().contexteRegles, c.reaction, evtDe("chat"), 1), c.issue) << c.reaction.dump();
  }
  auto r = faux_.requetes();
  ASSERT_EQ(r.size(), 2u) << "une action inconnue n'envoie rien";
  EXPECT_EQ(r[0].type, "SetCurrentProgramScene");
  EXPECT_EQ(r[0].donnees, Json({{"sceneName", "Pause"}}));
  EXPECT_EQ(r[1].donnees, Json({{"sceneName", "Nulle"}}));
}

TEST_F(ClientOBS, CacherUneSourcePuisLaRemontrer) {
  faux_.evenementAvantReponse(true);  // les événements reçus entre-temps sont sautés
  // No scene is named, so the client first asks for the current one, then for the item's number in
  // it, and only then hides it. The duration is in seconds.
  Json reaction = {{"action", "source"}, {"source", "Caméra"}, {"visible", false}, {"duree", 5}};
  EXPECT_EQ(sys().obs.action(reaction), std::nullopt);

  auto r = faux_.requetes();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].type, "GetCurrentProgramScene");
  EXPECT_EQ(r[1].type, "GetSceneItemId");
  EXPECT_EQ(r[1].donnees, Json({{"sceneName", "Jeu"}, {"sourceName", "Caméra"}}));
  EXPECT_EQ(r[2].type, "SetSceneItemEnabled");
  EXPECT_EQ(r[2].donnees, Json({{"sceneName", "Jeu"}, {"sceneItemId", 12}, {"sceneItemEnabled", false}}));

  // 4999 ms leaves the source hidden, and one more millisecond reaches the 5 s that trigger the
  // return.
  avancer(4999);
  EXPECT_EQ(faux_.requetes().size(), 3u) << "pas avant 5 s";
  avancer(1);
  // The request may reach the fake after avancer returns, so the test waits for it before reading
  // the list.
  ASSERT_TRUE(faux_.attendreRequetes(4));
  r = faux_.requetes();
  EXPECT_EQ(r[3].type, "SetSceneItemEnabled");
  // The return reuses scene Jeu and item 12 without asking again, so it acts on the item that was
  // hidden even if the current scene has changed meanwhile.
  EXPECT_EQ(r[3].donnees, Json({{"sceneName", "Jeu"}, {"sceneItemId", 12}, {"sceneItemEnabled", true}}));
}

TEST_F(ClientOBS, SourceDUneSceneNommeeVisibleParDefaut) {
  // A named scene makes the question about the current one unnecessary, and a missing "visible"
  // counts as true.
  EXPECT_EQ(sys().obs.action({{"action", "source"}, {"scene", "Fin"}, {"source", "Logo"}}), std::nullopt);
  ASSERT_EQ(types(), (std::vector<std::string>{"GetSceneItemId", "SetSceneItemEnabled"}));
  EXPECT_EQ(faux_.requetes()[1].donnees["sceneItemEnabled"], true);
  EXPECT_EQ(sys().obs.action({{"action", "source"}, {"scene", "Absente"}, {"source", "Logo"}}),
            "OBS : No source was found by the name of `Absente`.");
  // Two requests came from the first action and one from the second: once the item lookup fails,
  // no command to show it is sent.
  EXPECT_EQ(faux_.requetes().size(), 3u) << "l'échec arrête l'action";
}

TEST_F(ClientOBS, ReconnexionApresRedemarrageDObs) {
  EXPECT_EQ(echecScenes(), "");
  // The client still holds the cut connection, so the next call fails on it, reopens and sends
  // again without the 2 s wait.
  faux_.couper();
  EXPECT_EQ(echecScenes(), "") << "le second essai passe sur une connexion neuve";
  EXPECT_EQ(faux_.connexions(), 2);
  EXPECT_EQ(types(), (std::vector<std::string>{"GetSceneList", "GetSceneList"}));
}

// La route de la page : la liste des noms, ou 400 avec le texte du client.
class RouteOBS : public ClientOBS {
 protected:
  Reponse lire() { return routes_.servir("GET", "/api/obs/scenes"); }

  // Built on the same system as the fixture, so the route sees the port and password that the
  // tests set.
  RoutesDePage routes_{sys()};
};

TEST_F(RouteOBS, ListeOuErreur) {
  Reponse r = lire();
  EXPECT_EQ(r.statut(), 200) << r.corps();
  EXPECT_EQ(Json::parse(r.corps()), Json({"Jeu", "Pause", "Fin"}));

  // The changed password makes scenes() throw, and the route turns that error's status and text
  // into its reply.
  secretEcrire(sys().coffre, "obs", "faux");
  r = lire();
  EXPECT_EQ(r.statut(), 400);
  EXPECT_EQ(Json::parse(r.corps()), Json({{"erreur", refuse}}));
}

}  // namespace
}  // namespace kyv::test
