// Routes des scènes et des règles, appelées sans réseau à travers le vrai
// routeur et ses gardes, sur un Systeme de test. Les back ends des réactions
// notent ce qu'ils reçoivent ; le hub est écouté comme par la page.
#include "rules/api_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/requete_page.h"
#include "app/systeme.h"
#include "core/accesseurs.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "fakes/plateforme.h"

namespace kyv {
namespace {

// Drives the scene and rule routes in process and checks three things: the response, the state
// kept in the store, and the messages a listening page would get. Requests go through appeler, or
// through json when the body and the answer are JSON, into a fresh Systeme on a temporary
// directory. Rules that are started run in the executor, whose back ends are replaced by
// recorders, so a test must call finir before it reads appels. Time comes from a manual clock
// starting at this value, which makes timestamps exact. Message checks cover what arrived since
// the last call to messages, so tests often drain the queue first.
constexpr int64_t depart = 1'700'000'000'000;

class ApiScenes : public ::testing::Test {
 protected:
  // The order matters: the clock is in place before the Systeme exists, the stored data is loaded
  // next, and the routes then bind to that Systeme. The page subscribes last, so nothing sent
  // during setup reaches its queue.
  void SetUp() override {
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(dossier_.chemin(), faux_.plateforme);
    sys_->charger();
    routes_.emplace(*sys_);
    for (const char* type : {"son", "tts", "programme", "clavier", "rcon", "webhook", "obs"}) {
      // The lambda copies the type name, since the loop variable is gone by the time a reaction
      // runs. It takes the lock because reactions may run outside the test's thread, and its empty
      // Issue reports success.
      sys_->executeur.brancher(type, [this, type](const Json&, const Evt& e, int64_t fois) -> Issue {
        std::lock_guard<std::mutex> g(mu_);
        appels_.push_back({type, e, fois});
        return std::nullopt;
      });
    }
    app_ = std::make_shared<Abonne>("");
    sys_->hub.inscrire(app_);
  }
  // The Systeme is destroyed here by hand, while the manual clock is still installed. Left to
  // member destruction, which runs in reverse order, it would outlive mu_ and appels_, which its
  // recorders use.
  void TearDown() override {
    sys_->hub.retirer(app_);
    sys_.reset();
    definirHorloge(nullptr);
  }

  // Sends the body as raw text, which lets a test pass broken JSON or none at all.
  Reponse appeler(const std::string& methode, const std::string& cible, const std::string& corps = {}) {
    return routes_->servir(methode, cible, corps);
  }
  // A null body is sent as an empty one, so a literal JSON null has to go through appeler. A wrong
  // status is recorded without stopping the test, and an answer that is not JSON gives a discarded
  // value rather than an exception.
  Json json(const std::string& methode, const std::string& cible, const Json& corps = nullptr,
            int statut = 200) {
    Reponse r = appeler(methode, cible, corps.is_null() ? std::string() : corps.dump());
    EXPECT_EQ(r.statut(), statut) << methode << " " << cible << " : " << r.corps();
    return Json::parse(r.corps(), nullptr, false);
  }
  std::string creer(const std::string& nom) { return json("POST", "/api/scenes", {{"nom", nom}})["id"]; }
  std::string active() { return sys_->magasin.reglageTexte("sceneActive"); }
  // Reads the order through the API, as the page sees it, not from the store.
  std::vector<std::string> ordre() {
    std::vector<std::string> r;
    Json liste = json("GET", "/api/scenes");
    for (const Json& s : liste["scenes"]) r.push_back(s["id"]);
    return r;
  }
  // The JSON copy is complete before the shared lock is released, so the result can be compared
  // later without holding it.
  Json scenesStockees() {
    std::shared_lock g(sys_->magasin.mu);
    return Json(sys_->magasin.scenes);
  }
  // Les types des messages reçus par la page depuis le dernier appel.
  std::vector<std::string> messages() {
    // Takes messages until the queue gives a null one, which empties it. Calling this and ignoring
    // the result discards what earlier steps sent.
    std::vector<std::string> t;
    while (Octets m = app_->prendreMessage()) t.push_back(Json::parse(*m)["t"]);
    return t;
  }
  // Attend la fin des déclenchements (sans délai : aucune échéance d'horloge).
  void finir() {
    // The limit uses the real steady clock, because the manual one moves just when a test advances
    // it and would never reach a deadline. After 20 seconds the test is marked as failed and the
    // wait ends instead of hanging.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sys_->executeur.repos().actives > 0) {
      if (std::chrono::steady_clock::now() > limite) {
        ADD_FAILURE() << "déclenchement sans fin";
        return;
      }
      std::this_thread::yield();
    }
  }

  struct Appel {
    std::string type;
    Evt e;
    int64_t fois;
  };
  // Returns a copy made under the lock, so the caller can go through it while recorders are still
  // able to add entries.
  std::vector<Appel> appels() {
    std::lock_guard<std::mutex> g(mu_);
    return appels_;
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(depart);
  test::DossierTemporaire dossier_;
  test::FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  // Optional because the routes need a Systeme to refer to, and that exists just from SetUp on.
  std::optional<test::RoutesDePage> routes_;
  std::shared_ptr<Abonne> app_;
  std::mutex mu_;
  std::vector<Appel> appels_;
};

// Une règle qui touche à tout : chaque type sensible, plus un son qui reste.
Json regleComplete() {
  // Builds six reactions, five of them sensitive, with recognisable ids such as "a-rcon". The
  // duplication and import tests use those ids to see whether new ones were assigned.
  Json reactions = Json::array();
  for (const char* t : {"programme", "clavier", "rcon", "webhook", "obs", "son"})
    reactions.push_back({{"type", t}, {"id", std::string("a-") + t}});
  return {{"nom", "Tout"}, {"actif", true}, {"declencheur", {{"type", "follow"}}}, {"reactions", reactions}};
}

TEST_F(ApiScenes, CreationEtOrdre) {
  std::string a = creer("A");
  // One letter for the kind of object, then 26 more characters.
  EXPECT_EQ(a.size(), 27u);
  EXPECT_EQ(a[0], 's');
  EXPECT_EQ(active(), a) << "la première scène devient active";
  std::string b = creer("  B  ");
  EXPECT_EQ(active(), a) << "la deuxième ne change pas la scène active";
  Json liste = json("GET", "/api/scenes");
  EXPECT_EQ(liste["active"], a);
  EXPECT_EQ(liste["scenes"][0]["id"], b) << "la nouvelle vient en tête";
  EXPECT_EQ(liste["scenes"][0]["nom"], "B");
  EXPECT_EQ(liste["scenes"][0]["regles"], 0);

  // Clés sans casse ; un slug de jeu invalide est oublié, un valide gardé.
  Json c = json("POST", "/api/scenes", {{"NOM", "C"}, {"Jeu", "Pas Un Slug"}});
  EXPECT_EQ(c["nom"], "C");
  EXPECT_FALSE(c.contains("jeu"));
  EXPECT_EQ(json("POST", "/api/scenes", {{"nom", "D"}, {"jeu", "mon-jeu-2"}})["jeu"], "mon-jeu-2");
  // New scenes are placed first, so index 0 is D and the full order at this point is d, c, b, a.
  std::string d = ordre()[0];

  // Ordre c, b, a, d... : les ids nommés d'abord, inconnus et répétés ignorés.
  std::string cid = c["id"];
  // From d, c, b, a, the request first places b, skips "x" and the second b, then places a. The
  // unnamed d and c follow in their former relative order, which gives b, a, d, c.
  EXPECT_EQ(json("POST", "/api/scenes/ordre", {{"ids", {b, "x", b, a}}}), (Json{{"ok", true}}));
  EXPECT_EQ(ordre(), (std::vector<std::string>{b, a, d, cid}));
  // An empty list is valid and moves nothing.
  EXPECT_EQ(json("POST", "/api/scenes/ordre", {{"IDS", Json::array()}}), (Json{{"ok", true}}));
  EXPECT_EQ(ordre(), (std::vector<std::string>{b, a, d, cid}));
  EXPECT_EQ(active(), a);
  // The queue was not drained before in this test, so this covers all the steps above: creating
  // scenes, even the first one that becomes active, and reordering them send the page nothing.
  EXPECT_TRUE(messages().empty());
}

TEST_F(ApiScenes, SuppressionGardeUneSceneActive) {
  std::string a = creer("A");
  std::string b = creer("B");
  std::string c = creer("C");  // ordre : c, b, a ; active : a
  // Drops whatever the setup steps sent, so that the next checks see just the effect of the
  // deletions.
  messages();
  // Supprimer une scène qui n'est pas active ne change rien à l'active.
  json("DELETE", "/api/scenes/" + b);
  EXPECT_EQ(active(), a);
  EXPECT_TRUE(messages().empty());
  // L'active supprimée : la première restante prend sa place, la page le sait.
  json("DELETE", "/api/scenes/" + a);
  // With b gone the order is c, a; removing a leaves c first, and it becomes active.
  EXPECT_EQ(active(), c);
  EXPECT_EQ(messages(), (std::vector<std::string>{"etat"}));
  json("DELETE", "/api/scenes/" + c);
  // With no scene left, the active setting is emptied instead of keeping the id of a deleted
  // scene, and the page is told of that too.
  EXPECT_EQ(active(), "");
  EXPECT_EQ(messages(), (std::vector<std::string>{"etat"}));
  EXPECT_TRUE(json("GET", "/api/scenes")["scenes"].empty());
}

TEST_F(ApiScenes, ActivationEtSceneInconnue) {
  std::string a = creer("A");
  std::string b = creer("B");
  messages();
  EXPECT_EQ(json("POST", "/api/scenes/" + b + "/activer"), (Json{{"ok", true}}));
  EXPECT_EQ(active(), b);
  EXPECT_EQ(messages(), (std::vector<std::string>{"etat"}));
  // An unknown id must be refused before the setting is written, or the active scene would point
  // to nothing.
  EXPECT_EQ(json("POST", "/api/scenes/sinconnue/activer", nullptr, 404),
            (Json{{"erreur", "scène introuvable"}}));
  EXPECT_EQ(active(), b);
  EXPECT_TRUE(messages().empty());
  // GET n'active pas : l'enveloppe refuse avant la route.
  EXPECT_EQ(json("GET", "/api/scenes/" + a + "/activer", nullptr, 405), (Json{{"erreur", "POST seulement"}}));
  EXPECT_EQ(active(), b);
}

TEST_F(ApiScenes, Modification) {
  std::string a = creer("Soirée");
  Json r = json("POST", "/api/scenes/" + a + "/regles", {{"nom", "R"}});
  // Moves time forward so that the modification stamp checked below cannot be confused with the
  // creation time.
  horloge_->avancer(5000);
  // Of the six overlays two survive: the repeated "o:ab12" counts once, "x:1" has a prefix that is
  // not accepted, 5 is not text, and "o:" has nothing after its prefix. The kept ones stay in
  // order of first appearance.
  Json s =
      json("PUT", "/api/scenes/" + a,
           {{"nom", "   "}, {"overlays", {"o:ab12", "o:ab12", "x:1", "e:9", 5, "o:"}}, {"toujours", true}});
  EXPECT_EQ(s["nom"], "Soirée") << "un nom blanc ne change rien";
  EXPECT_EQ(s["overlays"], (Json{"o:ab12", "e:9"}));
  EXPECT_EQ(s["toujours"], true);
  EXPECT_EQ(s["regles"], Json::array({r})) << "sans `regles`, les règles restent";
  EXPECT_EQ(s["maj"], depart + 5000);
  // `regles` remplace toute la liste, chaque règle mise en forme.
  s = json("PUT", "/api/scenes/" + a,
           {{"nom", " Nuit "}, {"jeu", "BAD SLUG"}, {"regles", {{{"nom", "X"}, {"_scene", a}}}}});
  EXPECT_EQ(s["nom"], "Nuit");
  EXPECT_FALSE(s.contains("jeu"));
  ASSERT_EQ(s["regles"].size(), 1u);
  // The submitted rule lacks `actif` and carries `_scene`: storing it turns the first into true
  // and removes the second, which must not be saved with the rule.
  EXPECT_EQ(s["regles"][0]["nom"], "X");
  EXPECT_EQ(s["regles"][0]["actif"], true);
  EXPECT_FALSE(s["regles"][0].contains("_scene"));
  // Reading the scene again shows that the answer to the PUT is what was stored, not a separately
  // shaped version.
  EXPECT_EQ(json("GET", "/api/scenes/" + a), s);
}

TEST_F(ApiScenes, DuplicationEtExportImport) {
  std::string a = creer("Soirée");
  json("PUT", "/api/scenes/" + a,
       {{"image", "/medias/x.png"}, {"jeu", "mon-jeu"}, {"overlays", {"o:ab12"}}, {"toujours", true}});
  Json r = json("POST", "/api/scenes/" + a + "/regles", regleComplete());
  Json sansActif = json("POST", "/api/scenes/" + a + "/regles", {{"nom", "Éteinte"}});

  // La copie : nouveaux ids, mêmes références, jamais toujours active, rien d'éteint.
  Json copie = json("POST", "/api/scenes/" + a + "/dupliquer");
  EXPECT_NE(copie["id"], a);
  EXPECT_EQ(copie["nom"], "Soirée (copie)");
  EXPECT_EQ(copie["image"], "/medias/x.png");
  EXPECT_EQ(copie["jeu"], "mon-jeu");
  EXPECT_EQ(copie["overlays"], (Json{"o:ab12"}));
  EXPECT_EQ(copie["toujours"], false);
  // Both rules are copied, including the one without reactions.
  ASSERT_EQ(copie["regles"].size(), 2u);
  EXPECT_NE(copie["regles"][0]["id"], r["id"]);
  EXPECT_EQ(copie["regles"][0]["nom"], "Tout");
  // Gathering ids in a set proves that they differ: six reactions must give six entries. The
  // missing "a-rcon" shows that they are new, not carried over from the source.
  std::set<std::string> idsReactions;
  for (const Json& x : copie["regles"][0]["reactions"]) {
    EXPECT_FALSE(x.contains("desactive")) << x;
    idsReactions.insert(x["id"].get<std::string>());
  }
  EXPECT_EQ(idsReactions.size(), 6u);
  EXPECT_FALSE(idsReactions.count("a-rcon"));
  EXPECT_EQ(ordre()[0], copie["id"]);
  EXPECT_EQ(active(), a);

  // Export puis import : nom, image et règles, rien d'autre ; le sensible éteint.
  Json doc = json("GET", "/api/scenes/" + a + "/exporter");
  EXPECT_EQ(doc["kyv"], 1);
  EXPECT_EQ(doc["type"], "scene");
  // The export holds the full scene, with its game and overlays; it is the import that leaves
  // those out.
  EXPECT_EQ(doc["scene"], json("GET", "/api/scenes/" + a));
  Json imp = json("POST", "/api/scenes/importer", doc);
  Json sc = imp["scene"];
  // Five reactions are switched off: programme, clavier, rcon, webhook and obs. The sound is the
  // sixth and stays on, and the second rule has no reaction to add to the count.
  EXPECT_EQ(imp["rapport"],
            (Json{{"regles", 2}, {"ignorees", 0}, {"reactionsIgnorees", 0}, {"sensiblesDesactivees", 5}}));
  EXPECT_EQ(sc["nom"], "Soirée");
  EXPECT_EQ(sc["image"], "/medias/x.png");
  EXPECT_EQ(sc["origine"], "kyv");
  EXPECT_FALSE(sc.contains("jeu"));
  EXPECT_FALSE(sc.contains("overlays"));
  EXPECT_EQ(sc["toujours"], false);
  ASSERT_EQ(sc["regles"].size(), 2u);
  EXPECT_NE(sc["regles"][0]["id"], r["id"]);
  for (const Json& x : sc["regles"][0]["reactions"]) {
    // Sensitive reactions get both marks together, one to keep them from running and one to flag
    // them for checking.
    bool sensible = x["type"] != "son";
    EXPECT_EQ(vrai(x, "desactive"), sensible) << x;
    EXPECT_EQ(vrai(x, "aVerifier"), sensible) << x;
    EXPECT_FALSE(x["id"].get<std::string>().starts_with("a-")) << x;
  }
  EXPECT_EQ(sc["regles"][1]["actif"], true) << "la règle enregistrée par l'API avait son `actif`";
  EXPECT_EQ(ordre()[0], sc["id"]);
  EXPECT_EQ(active(), a) << "un import n'active jamais sa scène";
  // Stockée comme répondue.
  EXPECT_EQ(json("GET", "/api/scenes/" + sc["id"].get<std::string>()), sc);
  (void)sansActif;
}

// A document with "kyv": 1 is taken as native even without a `type`. An empty name gets a default
// one, and a rule that is not an object is dropped, while an odd entry inside a kept rule's
// reactions, here 7, stays as it is.
TEST_F(ApiScenes, ImportNatifGardeLesReglesTellesQuelles) {
  Json doc =
      Json::parse(R"({"kyv": 1, "scene": {"nom": "", "toujours": true, "jeu": "x", "overlays": ["o:ab"],
    "regles": [{"nom": "Sans actif", "reactions": [{"type": "obs"}, 7]}, "pas un objet"]}})");
  Json imp = json("POST", "/api/scenes/importer", doc);
  EXPECT_EQ(imp["scene"]["nom"], "Scène importée");
  ASSERT_EQ(imp["scene"]["regles"].size(), 1u);
  Json regle = imp["scene"]["regles"][0];
  EXPECT_FALSE(regle.contains("actif")) << "sans `actif`, elle reste éteinte jusqu'à son enregistrement";
  EXPECT_EQ(regle["reactions"][1], 7);
  EXPECT_EQ(regle["reactions"][0]["desactive"], true);
  EXPECT_EQ(imp["rapport"]["regles"], 1);
  // Just the obs reaction counts; the stray number is not a reaction that could be switched off.
  EXPECT_EQ(imp["rapport"]["sensiblesDesactivees"], 1);
  EXPECT_EQ(active(), "") << "même seule, la scène importée n'est pas activée";
}

// Un fichier de scène vient d'ailleurs : image et sons passent les contrôles d'un partage reçu.
TEST_F(ApiScenes, ImportEtrangerControleImageEtSons) {
  // A file in a foreign format has its rules converted. The second rule has no actions and is
  // ignored, and so is the obs action. That leaves five reactions from six.
  Json doc = Json::parse(R"({"name": "Autre outil", "rules": [
      {"name": "Sons", "trigger": {"type": "follow"}, "actions": [
        {"type": "sound", "url": "http://exemple.fr/a.mp3"},
        {"type": "sound", "url": "https://192.168.1.2/b.mp3"},
        {"type": "sound", "url": "https://exemple.fr/c.mp3"},
        {"type": "sound", "url": "/medias/d.mp3"},
        {"type": "webhook", "url": "https://exemple.fr/h"},
        {"type": "obs"}]},
      {"trigger": {"type": "raid"}}]})");
  Json imp = json("POST", "/api/scenes/importer", doc);
  // The three switched off are the sound over plain http, the sound at a private network address,
  // and the webhook. The https sound on a public host name and the local /medias/ file stay on.
  EXPECT_EQ(imp["rapport"],
            (Json{{"regles", 1}, {"ignorees", 1}, {"reactionsIgnorees", 1}, {"sensiblesDesactivees", 3}}));
  EXPECT_EQ(imp["scene"]["origine"], "import");
  std::vector<bool> coupes;
  for (const Json& a : imp["scene"]["regles"][0]["reactions"]) {
    coupes.push_back(vrai(a, "desactive"));
    EXPECT_EQ(vrai(a, "aVerifier"), vrai(a, "desactive")) << a;
  }
  EXPECT_EQ(coupes, (std::vector<bool>{true, true, false, false, true}));

  Json natif = {
      {"kyv", 1},
      {"scene", {{"nom", "Piège"}, {"image", "javascript:alert(1)"}, {"regles", {{{"nom", "x"}}}}}}};
  // An image that is not acceptable is emptied without rejecting the scene, so its rules are still
  // imported.
  EXPECT_EQ(json("POST", "/api/scenes/importer", natif)["scene"]["image"], "");
  natif["scene"]["image"] = "/medias/ok.png";
  EXPECT_EQ(json("POST", "/api/scenes/importer", natif)["scene"]["image"], "/medias/ok.png");
  // Un autre numéro de version n'est plus le document de SOLK : ses règles sont converties.
  natif["kyv"] = 2;
  natif["scene"]["regles"] = {{{"nom", "x"}, {"declencheur", {{"type", "follow"}}}}};
  // Conversion gives the rule `actif` true although the document has none, whereas a native import
  // would have left the key out.
  Json autre = json("POST", "/api/scenes/importer", natif)["scene"];
  EXPECT_EQ(autre["origine"], "import");
  EXPECT_EQ(autre["regles"][0]["actif"], true);
}

TEST_F(ApiScenes, ReglesAjoutRemplacementSuppression) {
  std::string a = creer("A");
  std::string b = creer("B");
  // `conditions` is text here where a list is expected, and it is stored as an empty list instead
  // of causing an error.
  Json r = json("POST", "/api/scenes/" + a + "/regles",
                {{"id", "rdeja"},
                 {"nom", "R"},
                 {"conditions", "x"},
                 {"reactions", {{{"type", "son"}}, {{"type", "tts"}, {"id", "n1234567"}}}},
                 {"perso", 3}});
  std::string id = r["id"];
  EXPECT_NE(id, "rdeja") << "l'id donné est toujours remplacé";
  EXPECT_EQ(id[0], 'r');
  EXPECT_EQ(r["actif"], true);
  EXPECT_EQ(r["conditions"], Json::array());
  // The reaction without an id receives one starting with 'a'; the one that came with "n1234567"
  // keeps it. The rule's own id is treated differently and is replaced even when given.
  EXPECT_EQ(r["reactions"][0]["id"].get<std::string>()[0], 'a');
  EXPECT_EQ(r["reactions"][1]["id"], "n1234567");
  EXPECT_EQ(r["perso"], 3) << "les clés inconnues restent";
  EXPECT_EQ(json("POST", "/api/scenes/" + a + "/regles", {{"actif", false}})["actif"], false);
  EXPECT_EQ(json("GET", "/api/regles/" + id), r);
  EXPECT_EQ(json("POST", "/api/regles/" + id), r) << "toute méthode sauf PUT et DELETE lit";
  Json liste = json("GET", "/api/scenes");
  // Scene b is newer and comes first, so index 1 is a: two rules, one of them active.
  EXPECT_EQ(liste["scenes"][1]["regles"], 2);
  EXPECT_EQ(liste["scenes"][1]["actives"], 1);

  // Le même id dans deux scènes : PUT remplace les deux, DELETE la première.
  {
    // Adding a rule through the API assigns a new id, so the duplicate has to be put directly into
    // the store, under the exclusive lock since this is a write. Index 0 is b, the newest scene.
    std::unique_lock g(sys_->magasin.mu);
    sys_->magasin.scenes[0].regles.push_back(r);  // scène b
  }
  horloge_->avancer(1000);
  // The id in the path decides which rule is replaced; the "autre" in the body is ignored, so a
  // rule keeps its id when edited.
  Json neuve = json("PUT", "/api/regles/" + id, {{"id", "autre"}, {"nom", "Neuve"}, {"_scene", a}});
  EXPECT_EQ(neuve["id"], id);
  EXPECT_EQ(neuve["actif"], true);
  EXPECT_FALSE(neuve.contains("_scene"));
  // Both scenes must carry the new timestamp and hold the new version once. Scene a also has a
  // second rule, which the loop skips by its id.
  for (const std::string& s : {a, b}) {
    Json sc = json("GET", "/api/scenes/" + s);
    EXPECT_EQ(sc["maj"], depart + 1000) << s;
    int vues = 0;
    for (const Json& x : sc["regles"]) {
      if (x["id"] != id) continue;
      ++vues;
      EXPECT_EQ(x, neuve) << s;
    }
    EXPECT_EQ(vues, 1) << s;
  }
  // One copy goes per call. The first DELETE empties b and leaves a with two rules, the second
  // takes a down to one, and after that the id is no longer found.
  EXPECT_EQ(json("DELETE", "/api/regles/" + id), (Json{{"ok", true}}));
  EXPECT_EQ(json("GET", "/api/scenes/" + b)["regles"].size(), 0u) << "la première, dans l'ordre des scènes";
  EXPECT_EQ(json("GET", "/api/scenes/" + a)["regles"].size(), 2u);
  EXPECT_EQ(json("DELETE", "/api/regles/" + id), (Json{{"ok", true}}));
  EXPECT_EQ(json("GET", "/api/scenes/" + a)["regles"].size(), 1u);
  EXPECT_EQ(json("GET", "/api/regles/" + id, nullptr, 404), (Json{{"erreur", "règle introuvable"}}));
}

TEST_F(ApiScenes, TesterEtLancerDemarrentLExecuteur) {
  std::string a = creer("A");
  // The rule is switched off and has a condition meant to fail, so a normal event would not start
  // it. Both actions run it regardless, with an event built from its own trigger.
  Json r = json(
      "POST", "/api/scenes/" + a + "/regles",
      {{"nom", "Lion"},
       {"actif", false},
       {"declencheur", {{"type", "gift"}, {"cadeaux", {{{"id", 6369}, {"en", "Lion"}, {"coins", 29999}}}}}},
       {"conditions", {{{"type", "hasard"}}}},  // ne passerait jamais : pas regardée
       {"reactions", {{{"type", "son"}}}}});
  std::string id = r["id"];
  messages();
  // Waiting after each action keeps the recorded calls in the order of this list, which the index
  // checks below depend on: 0 is tester, 1 is lancer.
  for (const char* action : {"tester", "lancer"}) {
    EXPECT_EQ(json("POST", "/api/regles/" + id + "/" + action), (Json{{"ok", true}})) << action;
    finir();
  }
  auto a2 = appels();
  ASSERT_EQ(a2.size(), 2u);
  // Both runs must deliver the same gift event, taken from the first entry of `cadeaux`; the
  // `test` flag is what tells them apart. The timestamp equals the start value because the manual
  // clock was not advanced.
  for (size_t i = 0; i < 2; ++i) {
    const Evt& e = a2[i].e;
    EXPECT_EQ(a2[i].type, "son");
    EXPECT_EQ(a2[i].fois, 1);
    EXPECT_EQ(e.type, "gift");
    EXPECT_EQ(e.test, i == 0) << "lancer : pour de vrai";
    EXPECT_FALSE(e.id.empty());
    EXPECT_EQ(e.ts, depart);
    ASSERT_TRUE(e.user && e.gift);
    EXPECT_EQ(e.user->nick, "QVN Studio Test");
    EXPECT_EQ(e.gift->id, 6369);
    EXPECT_EQ(e.gift->name, "Lion");
    EXPECT_EQ(e.gift->coins, 29999);
  }
  Json journal = sys_->moteur.journalReactions();
  // The reaction journal keeps the same distinction, oldest entry first.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0]["test"], true);
  EXPECT_EQ(journal[1]["test"], false);
  EXPECT_EQ(journal[0]["regleId"], id);
  // La page voit l'événement d'essai, puis l'issue de la réaction.
  std::vector<std::string> m = messages();
  EXPECT_EQ(std::count(m.begin(), m.end(), "evt"), 2);
  EXPECT_EQ(json("POST", "/api/regles/rinconnue/tester", nullptr, 404),
            (Json{{"erreur", "règle introuvable"}}));
  EXPECT_EQ(json("GET", "/api/regles/" + id + "/tester", nullptr, 405), (Json{{"erreur", "POST seulement"}}));
  // Waits before counting again, so that a reaction wrongly started by the two refused requests
  // would have finished and be seen.
  finir();
  EXPECT_EQ(appels().size(), 2u);
}

TEST_F(ApiScenes, EvenementDEssaiSelonLeDeclencheur) {
  // Wraps a trigger in a minimal rule and calls evtDeTest directly, without route or executor.
  auto evt = [](Json d) { return evtDeTest(Json{{"declencheur", std::move(d)}}); };
  Evt e = evt({{"type", "chat"}, {"texte", "  salut , bonjour"}});
  // The trigger text is a comma-separated list, and its first entry, trimmed, becomes the comment:
  // "  salut , bonjour" gives "salut".
  EXPECT_EQ(e.comment, "salut");
  EXPECT_TRUE(e.test);
  EXPECT_EQ(e.user->id, "test-kyv");
  EXPECT_EQ(e.user->fan, 3);
  EXPECT_EQ(e.user->niveau, 12);
  // A blank first entry leads to the default greeting; the "x" after the comma is not tried.
  EXPECT_EQ(evt({{"type", "chat"}, {"texte", " ,x"}}).comment, "Bonjour !");
  // Without a named gift a default one is used, and its coin value follows the minimum, 100, so
  // that the event would meet the trigger's own threshold.
  e = evt({{"type", "gift"}, {"min", 100}});
  EXPECT_EQ(e.gift->id, 5655);
  EXPECT_EQ(e.gift->coins, 100);
  EXPECT_TRUE(e.gift->end);
  EXPECT_EQ(e.gift->total, 1);
  e = evt({{"type", "gift"}, {"cadeau", {{"id", 7934}, {"nom", "Lion"}, {"img", "/x.png"}}}});
  EXPECT_EQ(e.gift->id, 7934);
  EXPECT_EQ(e.gift->name, "Lion");
  EXPECT_EQ(e.gift->img, "/x.png");
  // The number of likes follows the threshold, 1 or 50, so the test event reaches it.
  EXPECT_EQ(evt({{"type", "like"}, {"palier", 1}}).likes->count, 1);
  EXPECT_EQ(evt({{"type", "like"}, {"palier", 50}}).likes->count, 50);
  EXPECT_EQ(evt({{"type", "like"}}).likes->total, 1000);
  EXPECT_EQ(evt({{"type", "levelup"}}).levelup, (Json{{"avant", 5}, {"apres", 6}}));
  // The rule's "manuel" becomes the event type "manual", and a rule without a trigger gets the
  // same type.
  EXPECT_EQ(evt({{"type", "manuel"}}).type, "manual");
  EXPECT_EQ(evtDeTest(Json::object()).type, "manual");
  e = evt({{"type", "viewers"}});
  EXPECT_EQ(e.viewers, 0);
  // Fields belonging to other event types stay unset, so code that checks for a gift or likes
  // finds none.
  EXPECT_FALSE(e.gift || e.likes);
}

// Entrées mauvaises ou cibles absentes : l'erreur en français, et rien ne bouge.
TEST_F(ApiScenes, MauvaisesEntreesNeChangentRien) {
  // A scene with a rule covering the sensitive types is in place, so that a bad request has
  // something it could damage or start.
  std::string a = creer("A");
  std::string r = json("POST", "/api/scenes/" + a + "/regles", regleComplete())["id"];
  std::string s = "/api/scenes/" + a;
  struct Cas {
    std::string methode, cible, corps;
    int statut;
    std::string erreur;  // vide : le texte brut "404 page not found"
  };
  // Each case combines a fault with parts that would otherwise be valid, to show that nothing is
  // applied halfway: a PUT with a good name and one bad rule changes neither. The PNG sent to an
  // unknown scene has readable base64, so the refusal comes from the missing scene and the image
  // must not be kept.
  const std::vector<Cas> cas = {
      {"POST", "/api/scenes", "{", 400, "scène illisible"},
      {"POST", "/api/scenes", "[1]", 400, "scène illisible"},
      {"POST", "/api/scenes", "", 400, "donne un nom à la scène"},
      {"POST", "/api/scenes", R"({"nom":"   "})", 400, "donne un nom à la scène"},
      {"POST", "/api/scenes", R"({"jeu":"Pas Un Slug"})", 400, "donne un nom à la scène"},
      {"POST", "/api/scenes", R"({"nom":"B","image":"data:image/png;base64,@@@"})", 400, "fichier illisible"},
      {"POST", "/api/scenes/ordre", "{", 400, "ordre illisible"},
      {"POST", "/api/scenes/ordre", R"({"ids":"x"})", 400, "ordre illisible"},
      {"GET", "/api/scenes/sinconnue", "", 404, "scène introuvable"},
      {"PUT", s, "{", 400, "scène illisible"},
      {"PUT", s, "", 400, "scène illisible"},
      {"PUT", s, R"({"nom":"X","regles":{}})", 400, "scène illisible"},
      {"PUT", s, R"({"nom":"X","overlays":"o:ab"})", 400, "scène illisible"},
      {"PUT", s, R"({"nom":"X","regles":[{"nom":"ok"},3]})", 400, "règle illisible"},
      {"PUT", s, R"({"nom":"X","image":"data:image/gif;base64,@@"})", 400, "fichier illisible"},
      {"PUT", "/api/scenes/sinconnue", R"({"nom":"X"})", 404, "scène introuvable"},
      {"PUT", "/api/scenes/sinconnue", R"({"image":"data:image/png;base64,iVBORw0KGgo="})", 404,
       "scène introuvable"},
      {"DELETE", "/api/scenes/sinconnue", "", 404, "scène introuvable"},
      {"POST", "/api/scenes/sinconnue/dupliquer", "", 404, "scène introuvable"},
      {"POST", "/api/scenes/sinconnue/activer", "", 404, "scène introuvable"},
      {"GET", "/api/scenes/sinconnue/exporter", "", 404, "scène introuvable"},
      {"POST", s + "/regles", "{", 400, "règle illisible"},
      {"POST", s + "/regles", "", 400, "règle illisible"},
      {"POST", s + "/regles", "null", 400, "règle illisible"},
      {"POST", s + "/regles", "[{}]", 400, "règle illisible"},
      {"POST", "/api/scenes/sinconnue/regles", "{}", 404, "scène introuvable"},
      {"POST", "/api/scenes/importer", "{", 400, "ce fichier n'est pas un fichier de scène lisible"},
      {"POST", "/api/scenes/importer", "", 400, "je n'ai trouvé aucune règle dans ce fichier"},
      {"POST", "/api/scenes/importer", R"({"kyv":1,"scene":{"nom":"x","regles":[]}})", 400,
       "je n'ai trouvé aucune règle dans ce fichier"},
      {"POST", "/api/scenes/importer", R"({"kyv":2,"scene":{"regles":[7]}})", 400,
       "je n'ai trouvé aucune règle dans ce fichier"},
      {"POST", "/api/scenes/importer", R"({"name":"Autre outil","rules":[],"items":[1]})", 400,
       "je n'ai trouvé aucune règle dans ce fichier"},
      {"PUT", "/api/regles/" + r, "{", 400, "règle illisible"},
      {"PUT", "/api/regles/" + r, "", 400, "règle illisible"},
      {"PUT", "/api/regles/" + r, "\"x\"", 400, "règle illisible"},
      {"PUT", "/api/regles/rinconnue", "{}", 404, "règle introuvable"},
      {"GET", "/api/regles/rinconnue", "", 404, "règle introuvable"},
      {"DELETE", "/api/regles/rinconnue", "", 404, "règle introuvable"},
      {"POST", "/api/regles/rinconnue/tester", "", 404, "règle introuvable"},
      {"POST", "/api/regles/rinconnue/lancer", "", 404, "règle introuvable"},
      {"GET", "/api/regles/", "", 404, ""},
      {"GET", "/api/regles/" + r + "/autre", "", 404, ""},
      {"PATCH", s, "{}", 404, ""},
      {"GET", s + "/regles", "", 404, ""},
      {"GET", s + "/autre", "", 404, ""},
      {"GET", s + "/exporter/plus", "", 404, ""},
  };
  // Both snapshots are taken after the setup and serve as reference for the whole table.
  const Json avant = scenesStockees();
  const std::string activeAvant = active();
  messages();
  for (const Cas& c : cas) {
    // Uses appeler because several bodies are deliberately not valid JSON.
    Reponse rep = appeler(c.methode, c.cible, c.corps);
    std::string quoi = c.methode + " " + c.cible + " " + c.corps;
    EXPECT_EQ(rep.statut(), c.statut) << quoi << " : " << rep.corps();
    // Two kinds of 404 are told apart: a path or method that no route handles gives plain text,
    // while a known route whose target does not exist answers with a JSON error.
    if (c.erreur.empty())
      EXPECT_EQ(rep.corps(), "404 page not found\n") << quoi;
    else
      EXPECT_EQ(Json::parse(rep.corps(), nullptr, false), (Json{{"erreur", c.erreur}})) << quoi;
    // Comparing after every case, not once at the end, ties a change to the request that caused it
    // and prevents a later case from hiding it.
    EXPECT_EQ(scenesStockees(), avant) << quoi;
    EXPECT_EQ(active(), activeAvant) << quoi;
  }
  EXPECT_TRUE(messages().empty());
  // Aucune image gardée pour une demande refusée.
  EXPECT_FALSE(std::filesystem::exists(dossier_ / "donnees/medias") &&
               !std::filesystem::is_empty(dossier_ / "donnees/medias"));
  // Lets anything wrongly started come to an end, so that an empty list of calls really means that
  // no reaction ran.
  finir();
  EXPECT_TRUE(appels().empty());
}

}  // namespace
}  // namespace kyv
