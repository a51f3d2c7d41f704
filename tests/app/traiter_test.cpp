/*
 * Sends events through traiter on a complete Systeme and checks both the event, which is completed
 * in place, and the JSON that reaches a page and an overlay subscribed to the hub. A manual clock
 * makes times exact. One test replaces the launcher of the rule engine to observe the scores at
 * the moment a rule fires. The last tests leave traiter aside and cover the JSON form of Evt: what
 * is omitted, how loosely typed input is read, and that the direct encoder gives the same text as
 * the one going through a Json tree.
 */
#include "app/traiter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <shared_mutex>

#include "app/systeme.h"
#include "core/activite.h"
#include "core/horloge.h"
#include "core/hub.h"

namespace kyv {
namespace {

class Traiter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is set before Systeme is built, so nothing in it starts on real time.
    definirHorloge(horloge_);
    // Process number and test name keep parallel runs apart. The remove_all below clears what an
    // interrupted run under the same number may have left.
    dossier_ = std::filesystem::temp_directory_path() /
               ("kyv-traiter-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dossier_);
    sys_ = std::make_unique<Systeme>(dossier_.string());
    page_ = std::make_shared<Abonne>("");
    overlay_ = std::make_shared<Abonne>("ov");
    sys_->hub.inscrire(page_);
    sys_->hub.inscrire(overlay_);
  }
  void TearDown() override {
    // The system goes first: its folder and the clock must still be there while it shuts down.
    sys_.reset();
    std::filesystem::remove_all(dossier_);
    definirHorloge(nullptr);
  }

  // Le message "evt" reçu par une page, décodé.
  Json recu(Abonne& a) {
    // Takes one message off the queue. An empty queue gives a null Json, so a missing publication
    // fails the caller's comparison instead of dereferencing nothing.
    Octets m = a.prendreMessage();
    if (!m) return nullptr;
    Json j = Json::parse(*m);
    EXPECT_EQ(j["t"], "evt");
    return j["d"];
  }

  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  std::filesystem::path dossier_;
  std::unique_ptr<Systeme> sys_;
  std::shared_ptr<Abonne> page_, overlay_;
};

TEST_F(Traiter, CompleteIdentifiantEtHeureAvantDePublier) {
  // Activity is put back to 0 so that the later equality proves traiter itself recorded it.
  marquerActivite(0);
  Evt e;
  e.type = "chat";
  e.comment = "salut";
  traiter(*sys_, e);

  EXPECT_TRUE(std::regex_match(e.id, std::regex("e[0-9]{6}-[0-9]+"))) << e.id;
  EXPECT_EQ(e.ts, horloge_->maintenant());
  EXPECT_EQ(derniereActivite(), horloge_->maintenant());

  // Les pages voient l'événement complété : la publication vient après.
  Json j = recu(*page_);
  EXPECT_EQ(j["id"], e.id);
  EXPECT_EQ(j["ts"], e.ts);
  EXPECT_EQ(recu(*overlay_)["id"], e.id);
}

TEST_F(Traiter, GardeIdentifiantEtHeureDonnes) {
  Evt e;
  e.id = "source-1";
  e.ts = 1234;
  e.type = "like";
  traiter(*sys_, e);
  EXPECT_EQ(e.id, "source-1");
  EXPECT_EQ(e.ts, 1234);
  EXPECT_EQ(recu(*page_)["id"], "source-1");
}

TEST_F(Traiter, CompteurDIdentifiantsCroissant) {
  Evt a, b;
  traiter(*sys_, a);
  traiter(*sys_, b);
  // Reads the number after the dash: "e123456-7" gives 7. The comparison asks for growth and not
  // for fixed values, since earlier tests in the process may have drawn numbers too.
  auto n = [](const std::string& id) { return std::stoll(id.substr(id.find('-') + 1)); };
  EXPECT_GT(n(b.id), n(a.id));
}

TEST_F(Traiter, EvenementDeTestPublieEtActiviteNotee) {
  marquerActivite(0);
  Evt e;
  e.type = "gift";
  e.test = true;
  e.user = Utilisateur{.id = "42", .unique = "bob", .nick = "Bob"};
  e.gift = CadeauEvt{.id = 5655, .name = "Rose", .coins = 1, .count = 1, .total = 1, .end = true};
  traiter(*sys_, e);
  EXPECT_EQ(derniereActivite(), horloge_->maintenant());
  Json j = recu(*page_);
  EXPECT_EQ(j["test"], true);
  EXPECT_EQ(j["gift"]["id"], 5655);
}

// Le texte d'un chat arrive rogné aux pages et aux consommateurs, quelle que soit la source.
TEST_F(Traiter, TexteDuChatRogne) {
  // Non-breaking and ideographic spaces are trimmed like ordinary ones, at both ends. Runs of
  // spaces between words are left alone.
  const std::pair<std::string, std::string> cas[] = {
      {"  salut  ", "salut"},
      {"\u00a0\tça va ?\u3000\n", "ça va ?"},
      {"mot  à  mot", "mot  à  mot"},
      {" \u00a0 ", ""},
  };
  for (const auto& [brut, rogne] : cas) {
    SCOPED_TRACE(brut);
    Evt e;
    e.type = "chat";
    e.comment = brut;
    traiter(*sys_, e);
    EXPECT_EQ(e.comment, rogne);
    Json j = recu(*page_);
    EXPECT_EQ(j.value("comment", ""), rogne);
    // The line above cannot tell an empty comment from an absent one, because its default is "".
    // This one requires the key to disappear when nothing is left after trimming.
    EXPECT_EQ(j.contains("comment"), !rogne.empty());
    recu(*overlay_);
  }
}

TEST_F(Traiter, SpectateursSansUtilisateur) {
  Evt e;
  e.type = "viewers";
  e.viewers = 120;
  traiter(*sys_, e);
  Json j = recu(*page_);
  EXPECT_FALSE(j.contains("user"));
  EXPECT_FALSE(j.contains("vip"));
  EXPECT_EQ(j["viewers"], 120);
}

// Les jeux voient l'événement avant les règles : quand la règle du cadeau part,
// la battle, le casse et le nexus ont déjà compté ce même cadeau.
TEST_F(Traiter, JeuxAvantLesRegles) {
  {
    // The lock lives only as long as this block. The launcher installed below takes the same mutex
    // in shared mode, and would block if it were still held when traiter runs.
    std::unique_lock g(sys_->magasin.mu);
    sys_->magasin.reglages["battle"] = Json{{"equipes", {{{"id", "bleu"}, {"motCle", "bleu"}}}}};
    Scene s;
    s.id = "s1";
    // Empty reactions are enough: the rule only has to match the gift for the launcher to be
    // called.
    s.regles = {Json{{"id", "r"},
                     {"actif", true},
                     {"declencheur", {{"type", "gift"}, {"quantite", "envoi"}}},
                     {"reactions", Json::array()}}};
    sys_->magasin.scenes = {s};
    sys_->magasin.reglages["sceneActive"] = "s1";
    Overlay casse, nexus;
    casse.id = "c";
    casse.type = "casse-structure";
    nexus.id = "n";
    nexus.type = "nexus-lol";
    // Ties gift 5655 to the red team, so its value ends up in degatsRouge.
    nexus.config = {{"champions", {{{"cadeau", {{"id", 5655}}}, {"equipe", "rouge"}}}}};
    sys_->magasin.overlays = {casse, nexus};
  }
  struct Vu {
    int64_t battle;
    double casse, nexus;
  };
  std::vector<Vu> vus;
  // Copies the three scores at the very moment the rule fires. Reading them after traiter would
  // not prove the order, as the games would have counted by then in either case.
  sys_->moteur.definirLanceur([&](const Json&, const Evt&, int64_t) {
    std::shared_lock g(sys_->magasin.mu);
    vus.push_back({sys_->battle.publique()["equipes"][0]["points"].get<int64_t>(),
                   sys_->magasin.overlays[0].etat.valeurs["degats"],
                   sys_->magasin.overlays[1].etat.valeurs["degatsRouge"]});
  });
  Utilisateur u{.id = "42", .unique = "bob"};
  // The chat comes before the battle starts: the word "bleu" puts bob in that team, so his gift
  // has a side to score for.
  Evt chat;
  chat.type = "chat";
  chat.user = u;
  chat.comment = "bleu";
  traiter(*sys_, chat);
  sys_->battle.lancer(60);
  Evt e;
  e.type = "gift";
  e.user = u;
  e.gift = CadeauEvt{.id = 5655, .name = "Rose", .coins = 3, .count = 2, .total = 2, .end = true};
  traiter(*sys_, e);
  ASSERT_EQ(vus.size(), 1u);
  // 3 coins times a total of 2 gives 6 in all three games. A rule launched too early would have
  // recorded 0.
  EXPECT_EQ(vus[0].battle, 6);
  EXPECT_EQ(vus[0].casse, 6);
  EXPECT_EQ(vus[0].nexus, 6);
}

TEST(Evt, FormeJsonOmetLesPartiesVides) {
  Evt e;
  e.id = "e1";
  e.type = "chat";
  e.ts = 5;
  Json j = e;
  // Equality with the whole object also proves that no other key is written; "test" stays even
  // when false.
  EXPECT_EQ(j, (Json{{"id", "e1"}, {"type", "chat"}, {"ts", 5}, {"test", false}}));

  e.user = Utilisateur{.id = "1", .unique = "u", .plusAbonne = true};
  e.emote = Json::object();  // objet vide : omis
  e.battle = Json{{"etat", "debut"}};
  j = e;
  // The field was set to true above, yet it is missing from the output under either spelling: it
  // is internal to the program.
  EXPECT_FALSE(j["user"].contains("plusAbonne"));
  EXPECT_FALSE(j["user"].contains("PlusAbonne"));
  EXPECT_FALSE(j["user"].contains("stats"));
  EXPECT_EQ(j["user"]["follower"], false);  // drapeaux toujours écrits
  EXPECT_FALSE(j.contains("emote"));
  EXPECT_EQ(j["battle"]["etat"], "debut");

  CadeauEvt c;
  EXPECT_FALSE(Json(c).contains("groupe"));
  c.groupe = "g";
  EXPECT_EQ(Json(c)["groupe"], "g");
  EXPECT_EQ(Json(StatsUtil{}).size(), 8u);  // toutes les clés des statistiques
}

TEST(Evt, LectureGardeLesIdsExactsEtToleteLesTypes) {
  Json j = Json::parse(R"({"id":"x","type":"gift","ts":"12","test":1,
    "user":{"id":7234567890123456789,"nick":"N","follower":"true","niveau":"3"},
    "gift":{"id":9007199254740993,"name":"Rose","count":2.0},
    "likes":"pas un objet","viewers":true,"emote":[]})");
  Evt e = evtDepuis(j);
  EXPECT_EQ(e.ts, 12);
  EXPECT_TRUE(e.test);
  ASSERT_TRUE(e.user);
  EXPECT_EQ(e.user->id, "7234567890123456789");
  EXPECT_TRUE(e.user->follower);
  EXPECT_EQ(e.user->niveau, 3);
  ASSERT_TRUE(e.gift);
  // This is 2^53 + 1, which a double cannot hold: a detour through floating point would give
  // 9007199254740992.
  EXPECT_EQ(e.gift->id, 9007199254740993LL);
  EXPECT_EQ(e.gift->count, 2);
  // A part of the wrong type is treated as absent and does not reject the event around it.
  EXPECT_FALSE(e.likes);
  EXPECT_TRUE(e.emote.is_null());
  EXPECT_EQ(Json(e)["gift"]["id"], 9007199254740993LL);
}

}  // namespace
}  // namespace kyv

namespace kyv {
namespace {

TEST(Evt, EncodageDirectIdentiqueALArbre) {
  std::vector<Evt> cas;
  Evt vide;
  cas.push_back(vide);
  Evt complet;
  complet.id = "e1";
  complet.type = "gift";
  complet.ts = 1'750'000'000'123;
  complet.test = true;
  // Quotes, backslashes, control characters and text beyond ASCII each go through escaping, where
  // two encoders are most likely to differ.
  complet.user = Utilisateur{.id = "7234567890123456789", .unique = "a\"b\\c", .nick = "Émile ✨\n\t\x01\x1f\x7f",
                             .pic = "https://x/y.png", .follower = true, .mod = true, .sub = true, .gifter = true,
                             .ami = true, .niveau = -3, .fan = 7, .stats = StatsUtil{1, 2, 3, 4, 5, 6, 7, 8}};
  complet.gift = CadeauEvt{.id = 9007199254740993LL, .name = "Rose", .img = "", .coins = 1, .count = 2,
                           .total = 3, .streak = true, .end = false, .groupe = "g"};
  complet.likes = LikesEvt{10, 1000};
  complet.comment = "salut \"toi\"";
  complet.emote = Json{{"id", "x"}, {"img", "y"}};
  complet.viewers = -5;
  complet.battle = Json{{"etat", "debut"}, {"equipes", Json::array({1, 2})}};
  complet.levelup = Json{{"avant", 1}, {"apres", 2}};
  complet.live = Json{{"etat", "fin"}};
  complet.vip = Json{{"nom", "V"}};
  cas.push_back(complet);
  Evt invalide;
  // Invalid UTF-8: a lone byte, a sequence cut short and, below, an encoded surrogate. Both
  // encoders must repair them in the same way and neither may throw.
  invalide.comment = std::string("octet \xff seul et \xc3 coupé");
  invalide.user = Utilisateur{.nick = std::string("\xed\xa0\x80 demi-codet")};
  cas.push_back(invalide);
  for (const Evt& e : cas) EXPECT_EQ(encoderEvt(e), encoder(Json(e)));
  // The same equality for the full message, envelope included, so the hub can send already encoded
  // text without pages seeing a difference.
  EXPECT_EQ(*Hub::messageEncode("evt", encoderEvt(complet)), *Hub::message("evt", Json(complet)));
}

}  // namespace
}  // namespace kyv
