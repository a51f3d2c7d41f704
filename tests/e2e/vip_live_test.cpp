// Les VIP pendant le live, sur le vrai serveur et un faux moteur des jeux :
// la carte d'un chat, les clés VIP d'un webhook vers un crochet de jeu, un like
// qui suit les règles de la scène, et le banc d'essai des VIP.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/fichiers.h"
#include "e2e/e2e.h"
#include "fakes/webhook.h"

namespace kyv::test {
namespace {

const Json jeuxMoteur{
    {"games",
     {{{"id", "j1"},
       {"name", "Jeu Un"},
       {"actions",
        {{{"id", "vip"},
          {"name", "VIP"},
          {"fields", {{"win", {{"options", Json::array({Json::array({"c1", "Cinéma Un"})})}}}}}},
         {{"id", "boom"}, {"name", "Boum"}}}}}}},
    {"server", {{"webhookKey", "k"}}}};

Json vips() {
  return Json{
      {"vips",
       {{{"id", "v1"},
         {"jeu", "j1"},
         {"pseudo", "zoe"},
         {"nom", "Zoé"},
         {"actif", true},
         {"cree", 1},
         {"win", "c1"},
         {"lose", ""},
         {"choix", false},
         {"regles",
          {{{"id", "sans"}, {"actif", true}, {"cadeau", {{"id", 6369}, {"name", "Lion"}}}, {"action", ""}},
           {{"id", "boum"},
            {"actif", false},
            {"cadeau", {{"id", 6369}, {"name", "Lion"}}},
            {"action", "boom"},
            {"son", "/medias/absent.mp3"}}}}},
        {{"id", "v2"}, {"jeu", "j1"}, {"pseudo", "eteint"}, {"actif", false}, {"cree", 2}},
        {{"id", "v3"},
         {"jeu", "j2"},
         {"pseudo", "zed"},
         {"nom", "Zed"},
         {"actif", true},
         {"cree", 3},
         {"photo", "/medias/zed.png"}}}},
      {"eteints", Json::array({"j2"})}};
}

class E2EVipLive : public ::testing::Test {
 protected:
  E2EVipLive() : serveur_(lancement(moteur_)) {
    moteur_.repondre([this](Reponse& r, const Requete& q) {
      if (q.chemin == "/api/state") return r.ecrire(200, encoder(jeuxMoteur));
      r.ecrire(statutHook(), R"({"error":"le jeu est fermé"})");
    });
  }
  void SetUp() override { ASSERT_TRUE(serveur_.attendrePret()) << serveur_.journal(); }

  static LancementKYV lancement(const FauxWebhook& moteur) {
    const std::string hook = moteur.url("/hook/j1/boom");
    Json scenes = Json::array(
        {{{"id", "s1"},
          {"nom", "Scène"},
          {"jeu", "j1"},
          {"regles",
           {{{"id", "rl"},
             {"nom", "Like"},
             {"actif", true},
             {"declencheur", {{"type", "like"}}},
             {"reactions",
              {{{"type", "webhook"}, {"url", hook}, {"corps", ""}},
               {{"type", "webhook"}, {"url", moteur.url("/autre/j1/boom")}, {"corps", ""}}}}}}}}});
    LancementKYV l;
    l.fichiers = {{"vip.json", encoder(vips())},
                  {"scenes.json", encoder(scenes)},
                  {"reglages.json", encoder(Json{{"sceneActive", "s1"},
                                                 {"plugins", {{"qvn", {{"adresse", moteur.base()}}}}}})}};
    return l;
  }
  EntetesHTTP page() const {
    return {
        {"Host", serveur_.hote()}, {"X-KYV-Jeton", serveur_.jeton()}, {"Content-Type", "application/json"}};
  }
  ReponseHTTP api(const std::string& methode, const std::string& cible, const std::string& corps = {}) {
    return requeteHTTP(serveur_.port(), methode, cible, page(), corps);
  }
  void ouvrirFluxApp(ConnexionHTTP& c) {
    ASSERT_TRUE(c.envoyerRequete("GET", "/api/flux", page()));
    ASSERT_EQ(c.lireEntetes().statut, 200);
    EXPECT_EQ(c.lireEvenementSSE(), "retry: 1500");
    ASSERT_TRUE(donneesSSE(c.lireEvenementSSE()).has_value());
  }
  // Le prochain "evt" de ce type sur le flux.
  static std::optional<Json> evt(ConnexionHTTP& c, const std::string& type) {
    for (int i = 0; i < 100; ++i) {
      auto m = donneesSSE(c.lireEvenementSSE());
      if (!m) return std::nullopt;
      if ((*m)["t"] == "evt" && (*m)["d"]["type"] == type) return (*m)["d"];
    }
    return std::nullopt;
  }
  // Les corps reçus sur ce chemin du faux moteur, attendus jusqu'à `n`.
  std::vector<Json> hooks(const std::string& chemin, size_t n) {
    std::vector<Json> r;
    for (int i = 0; i < 100; ++i) {
      r.clear();
      for (const auto& q : moteur_.recus())
        if (q.chemin == chemin) r.push_back(Json::parse(q.corps));
      if (r.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return r;
  }
  // Les entrées "vip-son" du journal des réactions, attendues jusqu'à `n`.
  size_t sonsNotes(size_t n) {
    size_t k = 0;
    for (int i = 0; i < 60; ++i) {
      k = 0;
      Json j = Json::parse(api("GET", "/api/journal").corps);
      for (const Json& e : j) k += e.value("regleId", "") == "vip-son";
      if (k >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return k;
  }
  int statutHook() {
    std::lock_guard g(mu_);
    return statut_;
  }
  void echouer() {
    std::lock_guard g(mu_);
    statut_ = 500;
  }

  FauxWebhook moteur_;
  ServeurKYV serveur_;
  std::mutex mu_;
  int statut_ = 200;
};

TEST_F(E2EVipLive, CarteDuChatEtClesDuCrochet) {
  ASSERT_EQ(api("GET", "/api/jeux").statut, 200);  // une lecture du catalogue : les noms de la carte
  ConnexionHTTP app(serveur_.port());
  ouvrirFluxApp(app);
  ASSERT_EQ(
      api("POST", "/api/simuler", R"({"type":"chat","comment":"coucou","user":{"id":"9","unique":"Zoe"}})")
          .statut,
      200);
  auto chat = evt(app, "chat");
  ASSERT_TRUE(chat);
  EXPECT_EQ((*chat)["vip"]["pseudo"], "zoe");
  EXPECT_EQ((*chat)["vip"]["jeuNom"], "Jeu Un");
  EXPECT_EQ((*chat)["vip"]["win"], "Cinéma Un");
  EXPECT_EQ((*chat)["vip"]["regles"], Json::array());  // la ligne sans action n'est pas montrée

  // Un like du VIP : pas de carte ; la règle like de la scène part comme pour tout spectateur.
  ASSERT_EQ(api("POST", "/api/simuler", R"({"type":"like","user":{"id":"9","unique":"zoe"}})").statut, 200);
  auto like = evt(app, "like");
  ASSERT_TRUE(like);
  EXPECT_FALSE(like->contains("vip"));
  auto corps = hooks("/hook/j1/boom", 1);
  ASSERT_EQ(corps.size(), 1u);
  EXPECT_EQ(corps[0]["vip"], true);
  EXPECT_EQ(corps[0]["vipWin"], "c1");
  auto autre = hooks("/autre/j1/boom", 1);
  ASSERT_EQ(autre.size(), 1u);
  EXPECT_FALSE(autre[0].contains("vip"));
}

TEST_F(E2EVipLive, BancDEssai) {
  auto essai = [&](const std::string& id, const std::string& corps) {
    ReponseHTTP r = api("POST", "/api/vip/" + id + "/tester", corps);
    return std::pair{r.statut, Json::parse(r.corps)};
  };
  EXPECT_EQ(essai("v2", "{}"), (std::pair{400, Json{{"erreur", "@eteint est éteint : allume-le d'abord"}}}));
  EXPECT_EQ(essai("v9", "{}").first, 404);
  // Sans cœur enregistré ni cadeau WIN : le cœur donne une WIN, la ligne WIN attend son cadeau.
  auto [s, r] = essai("v1", R"({"regle":"vipwl-coeur"})");
  EXPECT_EQ(s, 200);
  EXPECT_EQ(r["message"], "« Cœur » comme si @zoe l'envoyait");
  auto wins = hooks("/hook/j1/wins-plus", 1);
  ASSERT_EQ(wins.size(), 1u);
  EXPECT_EQ(wins[0]["quantite"], 1);
  EXPECT_EQ(wins[0]["vip"], true);
  EXPECT_EQ(essai("v1", R"({"Regle":"vipwl-win"})"),
            (std::pair{400, Json{{"erreur", "choisis d'abord le cadeau de cette ligne (ou allume-la)"}}}));
  EXPECT_EQ(essai("v1", R"({"regle":"vip-sans"})"),
            (std::pair{404, Json{{"erreur", "cette règle n'existe plus"}}}));
  EXPECT_EQ(essai("v1", "pas du json"), (std::pair{400, Json{{"erreur", "rien à essayer"}}}));

  // "!overlay" écrit au tchat par le VIP, avec sa carte.
  ConnexionHTTP app(serveur_.port());
  ouvrirFluxApp(app);
  std::tie(s, r) = essai("v1", R"({"quoi":"overlay"})");
  EXPECT_EQ(s, 200);
  auto chat = evt(app, "chat");
  ASSERT_TRUE(chat);
  EXPECT_EQ((*chat)["comment"], "!overlay");
  EXPECT_EQ((*chat)["test"], true);
  EXPECT_EQ((*chat)["vip"]["pseudo"], "zoe");

  // Une ligne éteinte s'essaie quand même ; son son part après l'action du jeu, au journal des réactions.
  std::tie(s, r) = essai("v1", R"({"regle":"vip-boum"})");
  EXPECT_EQ(s, 200) << r;
  EXPECT_EQ(r["message"], "son cadeau « Lion » envoyé : Boum");
  EXPECT_EQ(hooks("/hook/j1/boom", 1).size(), 1u);
  EXPECT_EQ(sonsNotes(1), 1u);

  // Un moteur qui échoue : la WIN directe et la ligne répondent 400 avec son message (et la
  // ligne ne joue pas son son) ; la ligne du cœur réussit d'emblée.
  echouer();
  std::tie(s, r) = essai("v1", R"({"regle":"vip-boum"})");
  EXPECT_EQ(s, 400);
  EXPECT_EQ(r["erreur"], "le moteur des jeux a répondu 500");
  std::tie(s, r) = essai("v1", R"({"quoi":"win"})");
  EXPECT_EQ(s, 400);
  EXPECT_EQ(r["erreur"], "le moteur des jeux a répondu 500");
  EXPECT_EQ(essai("v1", R"({"regle":"vipwl-coeur"})").first, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sonsNotes(1), 1u);
}

// L'entrée d'un VIP d'un jeu aux VIP éteints part quand même, sur le hub seul,
// avec une carte réduite au pseudo, au nom, à la photo, au jeu et à l'entrée.
TEST_F(E2EVipLive, EntreeDUnJeuEteint) {
  ConnexionHTTP app(serveur_.port());
  ouvrirFluxApp(app);
  ReponseHTTP r = api("POST", "/api/vip/v3/tester", R"({"quoi":"entree"})");
  ASSERT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(Json::parse(r.corps)["message"], "entrée de @zed envoyée à l'overlay « Entrée des VIP »");
  auto join = evt(app, "join");
  ASSERT_TRUE(join);
  EXPECT_EQ((*join)["test"], true);
  EXPECT_EQ((*join)["vip"],
            (Json{{"pseudo", "zed"},
                  {"nom", "Zed"},
                  {"photo", "/medias/zed.png"},
                  {"jeu", "j2"},
                  {"entree", {{"mode", "cinema"}, {"media", ""}, {"son", ""}, {"volume", 0}}}}));
}

}  // namespace
}  // namespace kyv::test
