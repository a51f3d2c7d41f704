// Partage par code entre deux systèmes de test et le faux service de comptes :
// ce qui part (sans secrets, médias bornés), l'aperçu, l'import sous de
// nouvelles ids avec ce qui doit être relu éteint, et les pannes du service.
#include "overlays/partage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/systeme.h"
#include "core/accesseurs.h"
#include "core/base64.h"
#include "core/fichiers.h"
#include "core/horloge.h"
#include "fakes/compte_qvn.h"
#include "fakes/plateforme.h"

namespace kyv {
namespace {

// Un PC : son Systeme, ses routes, son moteur des jeux (adresse, clé).
struct PC {
  // Builds a system on its own directory, then replaces its outside links. The engine lambda reads
  // `moteur` at each call, so a test could set it later; left empty, it means no game engine. It
  // captures `this`, so a PC must not be moved once built, which is why the fixture holds it by
  // pointer.
  explicit PC(const std::string& service) {
    sys = std::make_unique<Systeme>(dossier.chemin(), faux.plateforme);
    sys->charger();
    sys->liensEchange.adresseCompte = [service] { return service; };
    sys->liensEchange.moteurJeux = [this] { return moteur; };
    sys->liensEchange.jeuConnu = [](const std::string& id) -> std::optional<Json> {
      if (id == "mon-jeu") return Json{{"id", id}};
      return std::nullopt;
    };
    routes.emplace(*sys);
  }
  // Posts and checks the status, 200 unless told otherwise. A null body is sent as empty text.
  // Parsing runs without exceptions, so an answer that is not JSON gives a discarded value and
  // fails in the caller's checks rather than throwing.
  Json json(const std::string& cible, const Json& corps, int statut = 200) {
    Reponse r = routes->servir("POST", cible, corps.is_null() ? std::string() : corps.dump());
    EXPECT_EQ(r.statut(), statut) << cible << " " << corps << " : " << r.corps();
    return Json::parse(r.corps(), nullptr, false);
  }
  // Returns the reference as a config would cite it, not the disk path. The write reports an error
  // as a true value, hence EXPECT_FALSE.
  std::string media(const std::string& nom, const std::string& octets) {
    creerDossiers(sys->dossierDonnees() + "/medias");
    EXPECT_FALSE(ecrireFichier(sys->dossierDonnees() + "/medias/" + nom, octets));
    return "/medias/" + nom;
  }
  // Inserts straight into the store under the exclusive lock, without going through the routes.
  // The value "v" gives each overlay some live state, which lets the sharing test see that state
  // is emptied on the way out.
  std::string overlay(const std::string& scene, Json config, const std::string& nom = "ov") {
    std::unique_lock g(sys->magasin.mu);
    Overlay o;
    o.id = sys->magasin.nouvelIdCourt();
    o.type = "planche-cadeaux";
    o.nom = nom;
    o.scene = scene;
    o.config = std::move(config);
    o.etat.valeurs["v"] = 2;
    sys->magasin.overlays.push_back(o);
    return o.id;
  }
  // Returns a copy taken under the shared lock, so tests can read it with no lock held. An unknown
  // id gives an empty Scene, which the size checks then catch.
  Scene scene(const std::string& id) {
    std::shared_lock g(sys->magasin.mu);
    for (const Scene& s : sys->magasin.scenes)
      if (s.id == id) return s;
    return {};
  }
  std::optional<Overlay> overlayId(const std::string& id) {
    std::shared_lock g(sys->magasin.mu);
    for (const Overlay& o : sys->magasin.overlays)
      if (o.id == id) return o;
    return std::nullopt;
  }

  // Declaration order matters, since members are destroyed in reverse: the routes go before the
  // system they were built on, and the system before the fake platform and the directory.
  test::DossierTemporaire dossier;
  test::FaussePlateforme faux;
  std::unique_ptr<Systeme> sys;
  std::optional<test::RoutesDePage> routes;
  std::pair<std::string, std::string> moteur;
};

class Partage : public ::testing::Test {
 protected:
  // Members are built before SetUp runs, so both PCs have already loaded when the manual clock is
  // installed.
  void SetUp() override { definirHorloge(horloge_); }
  void TearDown() override {
    // Both systems are destroyed while the manual clock is still installed; removing it first
    // would leave them running on another clock.
    envoyeur_.reset();
    receveur_.reset();
    definirHorloge(nullptr);
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>();
  // Must stay declared above the two PCs, whose initializers ask it for its address.
  test::FauxCompteQVN service_;
  std::unique_ptr<PC> envoyeur_ = std::make_unique<PC>(service_.base());
  std::unique_ptr<PC> receveur_ = std::make_unique<PC>(service_.base());
};

TEST_F(Partage, SceneAllerRetour) {
  PC& e = *envoyeur_;
  std::string s = e.json("/api/scenes", {{"nom", "Soirée"}})["id"];
  // Three overlays cover three cases. The first belongs to the scene, the second belongs to
  // another scene but is listed further down, and the third is neither, so the share must count 2.
  std::string planche = e.overlay(s, {{"scene", s}, {"fond", e.media("fond.png", "png!")}}, "Panneau");
  std::string ailleurs = e.overlay("sautre", {{"x", 1}}, "Ailleurs");
  e.overlay("sautre", Json::object(), "Pas cité");
  // Created before "Hooks" so that its id can be cited there. It is therefore rule 0 and "Hooks"
  // rule 1 in the checks below.
  Json cible =
      e.json("/api/scenes/" + s + "/regles", {{"nom", "Cible"}, {"declencheur", {{"type", "share"}}}});
  // The checks below refer to these reactions by index: 0 calls a local game, 1 an outside address
  // with secrets in query and headers, 2 a rule that is shared, 3 a rule that is not, 4 plays a
  // media file, 5 hides a key in free text.
  Json hooks = e.json(
      "/api/scenes/" + s + "/regles",
      {{"nom", "Hooks"},
       {"declencheur", {{"type", "follow"}}},
       {"reactions",
        {{{"type", "webhook"}, {"url", "http://LOCALHOST:7000/hook/mon-jeu/saut?key=secret1&n=2"}},
         {{"type", "webhook"},
          {"url", "https://exemple.fr/api?token=t0k&api_key=k&page=1"},
          {"entetes",
           {{" Authorization ", "Bearer x"}, {"X-Api-Key", "k"}, {"Cookie", "c"}, {"X-Autre", "garde"}}}},
         {{"type", "regle"}, {"regle", cible["id"]}},
         {{"type", "regle"}, {"regle", "rpasici"}},
         {{"type", "son"}, {"url", e.media("a.mp3", "son")}},
         {{"type", "tts"}, {"texte", "voir http://10.0.0.1:9/hook/x/y?key=secret2"}}}}});
  {
    // Goes through the routes directly because the json() helper can just POST. The prefixes tell
    // the references apart: "o:" an overlay, "j:" a game page, "e:" a screen.
    Reponse r = e.routes->servir(
        "PUT", "/api/scenes/" + s,
        Json{{"overlays", {"o:" + ailleurs, "j:mon-jeu", "e:ecran"}}, {"jeu", "mon-jeu"}}.dump());
    ASSERT_EQ(r.statut(), 200);
  }

  Json cree = e.json("/api/partage/creer", {{"scene", s}});
  EXPECT_EQ(cree["quoi"], "scene");
  EXPECT_EQ(cree["nom"], "Soirée");
  EXPECT_EQ(cree["regles"], 2);
  EXPECT_EQ(cree["overlays"], 2) << "son panneau et l'overlay listé d'une autre scène";
  // One file is cited by the panel's config (fond.png) and one by a rule's sound (a.mp3), so both
  // places are searched.
  EXPECT_EQ(cree["medias"], 2);
  EXPECT_EQ(cree["manque"], 0);
  EXPECT_EQ(cree["expire"], "2027-03-27");
  std::string code = cree["code"];

  // Ce qui est parti : aucun secret.
  auto appels = service_.appels("/api/partage/creer");
  ASSERT_EQ(appels.size(), 1u);
  EXPECT_EQ(appels[0].entetes.valeur("Content-Type"), "application/json");
  // The raw body is searched rather than chosen fields, so a secret is caught wherever it sits,
  // including the key inside the tts text.
  for (const char* secret : {"secret1", "secret2", "Bearer", "t0k", "api_key"})
    EXPECT_EQ(appels[0].corps.find(secret), std::string::npos) << secret;
  Json env = service_.enveloppe(code);
  EXPECT_EQ(env["app"], "kyv");
  EXPECT_EQ(env["quoi"], "scene");
  const Json& paquet = env["donnees"];
  EXPECT_EQ(paquet["kyv"], 1);
  EXPECT_EQ(paquet["type"], "partage");
  EXPECT_FALSE(paquet.contains("manque"));
  const Json& parties = paquet["scene"]["regles"][1]["reactions"];
  // The flag tells the receiver that the address points to a game on the sender's machine. The key
  // is cut from the query, while n=2 and the host's capitals are left as they were.
  EXPECT_EQ(parties[0]["jeuLocal"], true);
  EXPECT_EQ(parties[0]["url"], "http://LOCALHOST:7000/hook/mon-jeu/saut?n=2");
  EXPECT_EQ(parties[1]["url"], "https://exemple.fr/api?page=1");
  // " Authorization " is removed despite its surrounding spaces, so header names are not compared
  // as raw text. A header that is not a known secret survives.
  EXPECT_EQ(parties[1]["entetes"], (Json{{"X-Autre", "garde"}}));
  for (const Json& o : paquet["overlays"]) EXPECT_TRUE(o["etat"]["valeurs"].empty()) << o;

  // Aperçu, puis import chez l'autre.
  PC& r = *receveur_;
  // The blanks around the code imitate a careless paste; the lookup must still find it.
  Json apercu = r.json("/api/partage/voir", {{"code", " " + code + " "}});
  EXPECT_EQ(apercu["quoi"], "scene");
  EXPECT_EQ(apercu["nom"], "Soirée");
  EXPECT_EQ(apercu["regles"], 2);
  EXPECT_EQ(apercu["overlays"], 2);
  EXPECT_EQ(apercu["medias"], 2);
  EXPECT_EQ(apercu["nomsOverlays"], (Json{"Panneau", "Ailleurs"}));
  EXPECT_EQ(apercu["jeu"], "mon-jeu");
  EXPECT_EQ(apercu["jeuIci"], true);
  EXPECT_EQ(apercu["version"], KYV_VERSION);
  EXPECT_EQ(apercu["maVersion"], KYV_VERSION);
  // Placed before the import, with other content than the shared a.mp3, to show further down that
  // a file already present wins.
  r.media("a.mp3", "déjà là");

  Json recu = r.json("/api/partage/recevoir", {{"code", code}});
  EXPECT_EQ(recu["ok"], true);
  EXPECT_EQ(recu["overlays"], 2);
  EXPECT_EQ(recu["aVerifier"], 3) << "deux webhooks sans moteur et l'appel d'une règle non partagée";
  std::string ns = recu["scene"]["id"];
  EXPECT_NE(ns, s);
  EXPECT_EQ(recu["scene"]["regles"], 2);
  Scene sc = r.scene(ns);
  EXPECT_EQ(sc.origine, "partage");
  EXPECT_EQ(sc.nom, "Soirée");
  EXPECT_EQ(sc.jeu, "mon-jeu");
  EXPECT_FALSE(sc.toujours);
  ASSERT_EQ(sc.regles.size(), 2u);
  EXPECT_NE(sc.regles[0]["id"], cible["id"]);
  const Json& ra = sc.regles[1]["reactions"];
  EXPECT_FALSE(ra[0].contains("jeuLocal"));
  // These two webhooks, with the call to the unknown rule at index 3, make the 3 of `aVerifier`.
  // No engine is set on the receiver, so even the local game hook cannot be pointed anywhere.
  for (int i : {0, 1}) {
    EXPECT_EQ(ra[i]["desactive"], true) << ra[i];
    EXPECT_EQ(ra[i]["aVerifier"], true) << ra[i];
  }
  EXPECT_EQ(ra[2]["regle"], sc.regles[0]["id"]) << "l'appel d'une règle partagée suit sa nouvelle id";
  EXPECT_FALSE(ra[2].contains("desactive"));
  EXPECT_EQ(ra[3]["regle"], "rpasici");
  EXPECT_EQ(ra[3]["desactive"], true);
  EXPECT_FALSE(ra[4].contains("desactive"));
  EXPECT_NE(ra[4]["id"], hooks["reactions"][4]["id"]);
  EXPECT_EQ(lireFichier(r.sys->dossierDonnees() + "/medias/a.mp3"), "déjà là") << "un fichier présent reste";
  EXPECT_EQ(lireFichier(r.sys->dossierDonnees() + "/medias/fond.png"), "png!");
  // Références : l'overlay listé suit sa nouvelle id, la page de jeu reste, l'écran part.
  ASSERT_EQ(sc.overlays.size(), 2u);
  EXPECT_EQ(sc.overlays[1], "j:mon-jeu");
  // Skips the two characters of the "o:" prefix to get the bare id.
  auto listee = r.overlayId(sc.overlays[0].substr(2));
  ASSERT_TRUE(listee);
  EXPECT_EQ(listee->nom, "Ailleurs");
  // On the sender this overlay belonged to another scene; the import attaches it to the new one,
  // so it does not point to a scene the receiver lacks.
  EXPECT_EQ(listee->scene, ns);
  (void)planche;
}

TEST_F(Partage, MediasBornes) {
  PC& e = *envoyeur_;
  // Sizes are chosen against a limit on the total: 15 MiB fits alone, 10 MiB more does not, and
  // the one-byte file after it still does. A file that is too big is thus skipped without ending
  // the search.
  std::string gros = e.media("gros.mp4", std::string(15u << 20, 'a'));
  std::string moyen = e.media("moyen.mp4", std::string(10u << 20, 'b'));
  // "?v=1" must not prevent finding the file. The absent file and the path with ".." raise neither
  // count: `manque` is 1 for moyen.mp4 alone.
  std::string p = e.overlay(
      "",
      {{"fonds", {gros + "?v=1", moyen, "/medias/absent.png", "/medias/../x.png", e.media("p.png", "p")}}});
  Json cree = e.json("/api/partage/creer", {{"overlay", p}});
  EXPECT_EQ(cree["quoi"], "overlay");
  EXPECT_EQ(cree["regles"], 0);
  EXPECT_EQ(cree["medias"], 2) << "le gros passe, le moyen non, le petit encore";
  EXPECT_EQ(cree["manque"], 1);
}

TEST_F(Partage, PlancheSeule) {
  PC& e = *envoyeur_;
  // An overlay shared without its scene must lose what ties it to that scene: the scene id, the
  // automatic part, its signature and the rule cited by the case.
  std::string p = e.overlay(
      "sx",
      {{"scene", "sx"}, {"auto", {{"nomAuto", "X"}}}, {"signature", "s"}, {"cases", {{{"regle", "r1"}}}}});
  Json cree = e.json("/api/partage/creer", {{"overlay", p}});
  EXPECT_EQ(cree["overlays"], 1);
  Json recu = receveur_->json("/api/partage/recevoir", {{"code", cree["code"]}});
  EXPECT_EQ(recu["aVerifier"], 0);
  // The answer holds "overlay" or "scene" depending on what was shared, so a caller can tell which
  // one was created.
  EXPECT_FALSE(recu.contains("scene"));
  auto o = receveur_->overlayId(recu["overlay"]["id"]);
  ASSERT_TRUE(o);
  EXPECT_EQ(recu["overlay"]["type"], "planche-cadeaux");
  EXPECT_TRUE(o->scene.empty());
  EXPECT_FALSE(o->config.contains("scene"));
  EXPECT_FALSE(o->config.contains("auto"));
  EXPECT_FALSE(o->config.contains("signature"));
  // The case itself stays, as an empty object, so the layout keeps its number of cases.
  EXPECT_EQ(o->config["cases"], (Json{Json::object()})) << "le lien vers une règle absente est coupé";
}

TEST_F(Partage, NomsDesMediasRecus) {
  // Each name tests one rule: folders are stripped down to image.png; a blank, "..", the extension
  // .exe and text that is not base64 are refused; a capital extension is accepted; an existing
  // file is not overwritten.
  Json medias = {{"dossier/sous/image.png", encoderBase64("a")},
                 {"avec blanc.png", encoderBase64("b")},
                 {"a..b.png", encoderBase64("c")},
                 {"prog.exe", encoderBase64("d")},
                 {"SON.MP3", encoderBase64("e")},
                 {"mauvais.png", "@@@"},
                 {"present.gif", encoderBase64("f")}};
  receveur_->media("present.gif", "ancien");
  Json paquet = {{"kyv", 1},
                 {"type", "partage"},
                 {"quoi", "overlay"},
                 {"medias", medias},
                 {"overlays", {{{"id", "o1"}, {"type", "compteur-likes"}, {"nom", " "}}}}};
  // The envelope is put straight into the fake service, so its names need not match files on a
  // sender's disk.
  service_.poserEnveloppe("NOMS", {{"app", "kyv"}, {"donnees", paquet}});
  Json recu = receveur_->json("/api/partage/recevoir", {{"code", "NOMS"}});
  // A name made of a blank counts as no name and gets the default.
  EXPECT_EQ(recu["overlay"]["nom"], "Overlay partagé");
  std::vector<std::string> ecrits;
  for (auto& f : std::filesystem::directory_iterator(receveur_->sys->dossierDonnees() + "/medias"))
    ecrits.push_back(f.path().filename().string());
  // Directory iteration has no promised order, so the names are sorted before comparing. Capitals
  // sort before small letters, hence SON.MP3 first.
  std::sort(ecrits.begin(), ecrits.end());
  EXPECT_EQ(ecrits, (std::vector<std::string>{"SON.MP3", "image.png", "present.gif"}));
  EXPECT_EQ(lireFichier(receveur_->sys->dossierDonnees() + "/medias/present.gif"), "ancien");
}

TEST_F(Partage, ErreursDuServiceEtDesCodes) {
  PC& r = *receveur_;
  // Un code blanc : aucun appel.
  EXPECT_EQ(r.json("/api/partage/voir", {{"code", "   "}}, 400),
            (Json{{"erreur", "tape le code qu'on t'a donné"}}));
  // The body is valid JSON but a string, not an object; it gets the same answer as a blank code.
  EXPECT_EQ(r.json("/api/partage/recevoir", "pas un objet", 400)["erreur"], "tape le code qu'on t'a donné");
  // Both refusals must come before the network: the service has received nothing so far.
  EXPECT_TRUE(service_.appels().empty());

  struct Cas {
    const char* code;
    Json enveloppe;
    const char* message;
  };
  // A well-formed package with nothing in it. It fails as empty under the right app name, but as
  // foreign under another name or when sent as text, so each case isolates one check.
  Json bon = {{"kyv", 1}, {"type", "partage"}, {"quoi", "overlay"}, {"overlays", Json::array()}};
  const Cas cas[] = {
      {"AUTRE", {{"app", "autre"}, {"donnees", bon}}, "ce code n'est pas un partage de SOLK"},
      {"TEXTE", {{"app", "kyv"}, {"donnees", bon.dump()}}, "ce code n'est pas un partage de SOLK"},
      {"TYPE", {{"app", "kyv"}, {"donnees", {{"type", "scene"}}}}, "ce code n'est pas un partage de SOLK"},
      {"SANS",
       {{"app", "kyv"}, {"donnees", {{"type", "partage"}, {"quoi", "scene"}}}},
       "ce code n'est pas un partage de SOLK"},
      {"VIDE", {{"app", "kyv"}, {"donnees", bon}}, "ce partage est vide"},
  };
  for (const Cas& c : cas) {
    service_.poserEnveloppe(c.code, c.enveloppe);
    EXPECT_EQ(r.json("/api/partage/recevoir", {{"code", c.code}}, 400)["erreur"], c.message) << c.code;
  }
  EXPECT_EQ(r.json("/api/partage/voir", {{"code", "INCONNU"}}, 400)["erreur"], "code inconnu");
  // The scripted body is an array, with no "erreur" to repeat, so the message falls back on the
  // status number.
  service_.scripter("/api/partage/lire", 500, Json::array());
  EXPECT_EQ(r.json("/api/partage/voir", {{"code", "X"}}, 400)["erreur"], "ce code n'a pas marché (500)");

  std::string s = r.json("/api/scenes", {{"nom", "S"}})["id"];
  // When the service explains itself, its text is passed on. Creating answers 502 for a service
  // failure, whereas reading a code answers 400.
  service_.scripter("/api/partage/creer", 403, Json{{"erreur", "compte suspendu"}});
  EXPECT_EQ(r.json("/api/partage/creer", {{"scene", s}}, 502)["erreur"], "compte suspendu");
  // A 200 without a code is still a failure: success depends on the code, not on the status alone.
  service_.scripter("/api/partage/creer", 200, Json{{"expire", "x"}});
  EXPECT_EQ(r.json("/api/partage/creer", {{"scene", s}}, 502)["erreur"], "le partage n'a pas marché (200)");
  EXPECT_EQ(r.json("/api/partage/creer", {{"scene", "sinconnue"}}, 404)["erreur"], "scène introuvable");
  // Without "scene" the request is taken as one for an overlay, hence this message for an empty
  // object.
  EXPECT_EQ(r.json("/api/partage/creer", Json::object(), 404)["erreur"], "overlay introuvable");
  // Sent through the routes directly, because json() dumps its argument and so cannot send broken
  // JSON.
  Reponse illisible = r.routes->servir("POST", "/api/partage/creer", "{");
  EXPECT_EQ(illisible.statut(), 400);
  EXPECT_EQ(Json::parse(illisible.corps()), (Json{{"erreur", "demande illisible"}}));

  // Service éteint.
  const std::string eteint = test::FauxCompteQVN::adresseEteinte();
  // The address is asked for again at request time, so replacing the function is enough to cut the
  // service off without rebuilding the PC.
  r.sys->liensEchange.adresseCompte = [eteint] { return eteint; };
  EXPECT_EQ(r.json("/api/partage/creer", {{"scene", s}}, 502)["erreur"],
            "Pas de connexion à internet (le partage passe par qvn-studio.com)");
  for (const char* route : {"/api/partage/voir", "/api/partage/recevoir"})
    EXPECT_EQ(r.json(route, {{"code", "X"}}, 400)["erreur"],
              "pas de connexion à internet (le partage passe par qvn-studio.com)");

  // Méthodes et actions.
  Reponse get = r.routes->servir("GET", "/api/partage/creer");
  // A known action with the wrong method gives 405 and names the method allowed, while an unknown
  // action or an extra path segment gives 404.
  EXPECT_EQ(get.statut(), 405);
  EXPECT_EQ(get.entetes().valeur("Allow"), "POST");
  EXPECT_EQ(r.json("/api/partage/autre", Json::object(), 404)["erreur"], "inconnu");
  EXPECT_EQ(r.json("/api/partage/voir/x", Json::object(), 404)["erreur"], "inconnu");
}

TEST(PartageReaction, PreparerReactionRecue) {
  // The type is matched whatever its capitals. The address moves from port 1 to the local engine
  // on 3000, key=vieille becomes key=cle-ici, n=2 stays, and the marker jeuLocal is consumed.
  Json hook = {{"type", "Webhook"},
               {"url", "http://127.0.0.1:1/hook/mon-jeu/saut?key=vieille&n=2"},
               {"jeuLocal", true}};
  EXPECT_FALSE(preparerReactionRecue(hook, "http://127.0.0.1:3000", "cle-ici"));
  EXPECT_EQ(hook["url"], "http://127.0.0.1:3000/hook/mon-jeu/saut?key=cle-ici&n=2");
  EXPECT_FALSE(hook.contains("jeuLocal"));
  EXPECT_FALSE(hook.contains("desactive"));
  // Éteint, il le reste : rien de neuf à vérifier.
  Json eteint = hook;
  // The return value means "newly switched off". A reaction that arrives switched off is still not
  // turned on, even when its address can be repaired.
  eteint["desactive"] = true;
  EXPECT_FALSE(preparerReactionRecue(eteint, "http://127.0.0.1:3000", "k"));
  EXPECT_EQ(eteint["desactive"], true);
  // Sans moteur, ou avec des en-têtes : éteint et signalé.
  Json sansMoteur = {{"type", "webhook"}, {"url", "http://127.0.0.1:1/hook/a/b"}};
  EXPECT_TRUE(preparerReactionRecue(sansMoteur, "", ""));
  EXPECT_EQ(sansMoteur["aVerifier"], true);
  // Headers alone are enough to require a check: the same address with an engine available would
  // otherwise be repaired and left on.
  Json entetes = {{"type", "webhook"}, {"url", "http://127.0.0.1:1/hook/a/b"}, {"entetes", {{"X", "1"}}}};
  EXPECT_TRUE(preparerReactionRecue(entetes, "http://127.0.0.1:3000", "k"));
  // A sound from a full address must be checked, whereas one under /medias/ is left on.
  Json son = {{"type", "son"}, {"url", "https://127.0.0.1/a.mp3"}};
  EXPECT_TRUE(preparerReactionRecue(son, "", ""));
  Json sonSur = {{"type", "son"}, {"url", "/medias/a.mp3"}};
  EXPECT_FALSE(preparerReactionRecue(sonSur, "", ""));
  EXPECT_FALSE(sonSur.contains("desactive"));
  Json deja = {{"type", "programme"}, {"desactive", true}};
  EXPECT_FALSE(preparerReactionRecue(deja, "", ""));
  // The flag and the return value differ here: the reaction was already off, so the result is
  // false, but it is still marked as needing a check.
  EXPECT_EQ(deja["aVerifier"], true);
}

TEST(PartageReaction, AdressesEtMedias) {
  EXPECT_TRUE(localJeu("http://LocalHost:9/hook/a/b"));
  EXPECT_TRUE(localJeu("http://127.0.0.1/hook/"));
  EXPECT_FALSE(localJeu("http://127.0.0.2/hook/a"));
  EXPECT_FALSE(localJeu("http://localhost/api/hook/a"));
  EXPECT_FALSE(localJeu("pas une adresse"));
  EXPECT_EQ(sansCle("http://h/x?key=1&a=2"), "http://h/x?a=2");
  // When the key was the last parameter, the question mark goes too. Text that does not parse as
  // an address comes back unchanged, even if it contains "?key=".
  EXPECT_EQ(sansCle("http://h/x?key=1"), "http://h/x");
  EXPECT_EQ(sansCle("pas une adresse ?key=1"), "pas une adresse ?key=1");
  std::set<std::string> noms;
  // Walks nested values and keeps the last path segment without its query, so /medias/d/y.mp3
  // gives y.mp3. An empty name, "." and ".." are dropped, and "/medias/" must start the string,
  // which rules out the /img address.
  mediasCites(Json{{"a", "/medias/x.png?v=2"},
                   {"b", {"/medias/d/y.mp3", "/medias/", "/medias/.", "/medias/..", "/img?u=/medias/z"}}},
              noms);
  EXPECT_EQ(noms, (std::set<std::string>{"x.png", "y.mp3"}));
}

}  // namespace
}  // namespace kyv
