// Décodage des trames d'Euler Stream : chaque type de message vers ses événements.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "aides/dossier_temporaire.h"
#include "aides/messages_hub.h"
#include "app/systeme.h"
#include "core/horloge.h"
#include "core/hub.h"
#include "fakes/plateforme.h"
#include "tiktok/connexion.h"

namespace kyv {
namespace {

// Feeds raw frames, as JSON text, into the connection of a complete Systeme built on a temporary
// folder, a fake platform and a manual clock, then compares the events the hub delivers to a
// subscribed page with the expected ones. A frame goes in through recevoir and comes back out
// through evts, which empties what has been received so far, so a test must read the events of one
// step before sending the next. Rankings and follower counts leave by the connection's links
// instead, and the fixture records them in vectors. The last tests call the JSON reading helpers
// directly, without a system.
class Decodage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock goes in before the system is built, so that whatever construction and loading read
    // is already manual time.
    definirHorloge(horloge_);
    sys_ = std::make_unique<Systeme>(racine_.chemin(), faux_.plateforme);
    sys_->charger();
    // The links are replaced by recorders: this one keeps the message type and drops its data,
    // since the tests count rankings and do not look inside them.
    c().liens.classement = [this](const std::string& type, const Json& d) { classes_.push_back(type); };
    c().liens.poserAbonnes = [this](int64_t n, const std::string&, const std::string& src) {
      abonnesPoses_.push_back(n);
      // Checked on every call, so a test that triggers a follower count also proves its source
      // without saying so.
      EXPECT_EQ(src, "live");
    };
    c().liens.reveillerAbonnes = [] {};
    page_ = std::make_shared<Abonne>("");
    sys_->hub.inscrire(page_);
  }
  void TearDown() override {
    // The system goes first, so its destructor still runs on the manual clock; the clock is
    // withdrawn once nothing built on it is left.
    sys_.reset();
    definirHorloge(nullptr);
  }
  ConnexionTikTok& c() { return sys_->connexion; }

  // Les événements publiés depuis le dernier appel ("etat" et début ou fin de live écartés).
  std::vector<Json> evts() {
    std::vector<Json> r;
    // Events of type "live" are dropped because a message carrying a room can also open a live,
    // which would upset the counts expected here.
    for (Json& d : test::recus(*page_, "evt"))
      if (d["type"] != "live") r.push_back(d);
    return r;
  }
  void recevoir(const std::string& type, const Json& data) {
    // Uses the bare form of a frame, one object with type and data; the envelope and array forms
    // are covered by the first test.
    c().recevoir(Json{{"type", type}, {"data", data}}.dump());
  }
  // Sends one message and expects exactly one event. The check is an EXPECT because the ASSERT
  // macros need a void function; on failure an empty Json comes back instead of an index into an
  // empty vector.
  Json seul(const std::string& type, const Json& data) {
    recevoir(type, data);
    auto e = evts();
    EXPECT_EQ(e.size(), 1u) << type << " " << data.dump();
    return e.empty() ? Json() : e[0];
  }

  // Milliseconds since 1970, a whole number of seconds, so dividing by 1000 in the delay test
  // loses nothing.
  std::shared_ptr<HorlogeManuelle> horloge_ = std::make_shared<HorlogeManuelle>(1'750'000'000'000);
  test::DossierTemporaire racine_;
  test::FaussePlateforme faux_;
  std::unique_ptr<Systeme> sys_;
  std::shared_ptr<Abonne> page_;
  std::vector<std::string> classes_;
  std::vector<int64_t> abonnesPoses_;
};

// The default id "11" reappears in the expected values, for instance as the head of the gift group
// "11:5655:g1".
Json user(const std::string& id = "11", const std::string& unique = "ana") {
  return {{"userId", id}, {"uniqueId", unique}, {"nickname", "Ana"}};
}

TEST_F(Decodage, LesTroisFormesDeTrameEtUneTrameIllisible) {
  Json chat = {{"type", "WebcastChatMessage"}, {"data", {{"user", user()}, {"comment", " salut "}}}};
  // First form: an envelope whose "messages" array holds the messages.
  c().recevoir(Json{{"messages", {chat, chat}}}.dump());
  EXPECT_EQ(evts().size(), 2u);  // sans msgId : les deux passent
  c().recevoir(chat.dump());
  EXPECT_EQ(evts().size(), 1u);
  c().recevoir(Json::array({chat, 42, chat}).dump());  // un élément qui n'est pas un objet est sauté
  EXPECT_EQ(evts().size(), 2u);
  c().recevoir("pas du json {");
  // Valid JSON, but a text and not an object or an array: it is ignored just like the unreadable
  // frame above.
  c().recevoir("\"texte\"");
  EXPECT_TRUE(evts().empty());
}

TEST_F(Decodage, UnMessageCasseNArretePasLesSuivants) {
  Json bon = {{"type", "WebcastChatMessage"}, {"data", {{"user", user()}, {"comment", "a"}}}};
  Json casse = {{"type", "WebcastChatMessage"}, {"data", "pas un objet"}};
  Json sansUser = {{"type", "WebcastChatMessage"}, {"data", {{"user", 5}}}};
  // The two broken messages come first on purpose: if an error escaped the handling of one
  // message, "bon" would never be reached and the list of events would be empty.
  c().recevoir(Json{{"messages", {casse, sansUser, bon}}}.dump());
  auto e = evts();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["comment"], "a");
}

TEST_F(Decodage, ImbricationHostileSansPlantage) {
  // 200,000 opening brackets, never closed: a reader that recursed without a bound would exhaust
  // the stack before it saw the error.
  std::string profond(200'000, '[');
  c().recevoir(profond);
  // Builds "niveaux" nested objects around the number 1. The message's own object adds one level,
  // so superFan(n) is n + 1 levels deep.
  auto superFan = [](int niveaux) {
    std::string objet;
    for (int i = 0; i < niveaux; ++i) objet += "{\"a\":";
    return R"({"type":"superFan","data":)" + objet + "1" + std::string(static_cast<size_t>(niveaux), '}') +
           "}";
  };
  // Au-delà de la borne du lecteur, la trame est illisible comme tout texte qui
  // n'est pas du JSON ; à la borne, son message compte.
  c().recevoir(superFan(50'000));
  EXPECT_TRUE(evts().empty());
  // With the enclosing object the depth is exactly profondeurJsonMax, the deepest text still
  // accepted.
  c().recevoir(superFan(profondeurJsonMax - 1));
  auto e = evts();
  ASSERT_EQ(e.size(), 1u);  // un superfan sans spectateur trouvé
  // The nested data holds no user, so the event goes out without the "user" key rather than with
  // an empty one.
  EXPECT_FALSE(e[0].contains("user"));
}

TEST_F(Decodage, DoublonsParMsgId) {
  Json d = {{"user", user()}, {"comment", "x"}, {"common", {{"msgId", "77"}}}};
  recevoir("WebcastChatMessage", d);
  recevoir("WebcastChatMessage", d);
  // The second copy has the msgId "77" already seen and is dropped.
  EXPECT_EQ(evts().size(), 1u);
  // "0" and the empty text count as no identifier. If they were remembered like real ones, the
  // first such message would silence those after it.
  for (const char* id : {"0", ""}) {
    d["common"]["msgId"] = id;
    recevoir("WebcastChatMessage", d);
    recevoir("WebcastChatMessage", d);
    EXPECT_EQ(evts().size(), 2u) << id;
  }
}

TEST_F(Decodage, ChatEtSpectateur) {
  // Each odd value here exercises one reading rule: an id of "0", a level written as text, a badge
  // to skip and picture addresses of unequal worth.
  Json u = user("0", "bob");
  u["followInfo"] = {{"followStatus", 2}};
  // The fans badge comes first with the higher level, 12, so neither taking the first level found
  // nor taking the largest would give the expected 7.
  u["badges"] = Json::array({{{"logExtra", {{"level", 12}}}, {"badgeScene", "BADGE_SCENE_TYPE_FANS"}},
                             {{"privilegeLogExtra", {{"level", "7"}}}}});
  // The ftp address is passed over, and the .jpg is preferred to the .webp that precedes it.
  u["profilePicture"] = {{"urlList", {"ftp://x", "https://a/p.webp", "https://a/p.jpg"}}};
  Json e = seul("WebcastChatMessage",
                {{"user", u},
                 {"userIdentity", {{"isModeratorOfAnchor", true}, {"isSubscriberOfAnchor", 1}}},
                 {"comment", "  bonjour\n"}});
  EXPECT_EQ(e["type"], "chat");
  // Spaces and line breaks at both ends are trimmed.
  EXPECT_EQ(e["comment"], "bonjour");
  EXPECT_EQ(e["user"]["id"], "bob");  // userId "0" : le pseudo unique sert d'id
  EXPECT_EQ(e["user"]["niveau"], 7);  // le badge des fans ne compte pas
  EXPECT_EQ(e["user"]["pic"], "https://a/p.jpg");
  EXPECT_EQ(e["user"]["follower"], true);
  EXPECT_EQ(e["user"]["mod"], true);
  // The subscriber flag arrives as the number 1 and the moderator flag as a boolean; both are read
  // as true.
  EXPECT_EQ(e["user"]["sub"], true);
}

TEST_F(Decodage, SerieDeCadeaux) {
  Json d = {{"user", user()},
            {"giftId", 5655},
            {"groupId", "g1"},
            {"giftDetails", {{"giftName", "Rose"}, {"diamondCount", 1}, {"giftType", 1}}}};
  // repeatCount is the running total of a series, while the event's count is the rise since the
  // previous message. From 1, 3, 3, 5 the counts are 1, 2, nothing, 2. Closing at 5 still gives an
  // event, with count 0, which is why "evenement" is kept apart from "count". The next message
  // says 2 in the same group and counts 2: closing forgot the old total, otherwise 2 after 5 would
  // not be a rise.
  struct Cas {
    int repeat;
    bool fin;
    int count;  // 0 : aucun événement
    bool evenement;
  } cas[] = {{1, false, 1, true}, {3, false, 2, true}, {3, false, 0, false}, {5, false, 2, true},
             {5, true, 0, true},  {2, false, 2, true}, {2, true, 0, true}};
  for (const auto& k : cas) {
    d["repeatCount"] = k.repeat;
    d["repeatEnd"] = k.fin;
    recevoir("WebcastGiftMessage", d);
    auto e = evts();
    if (!k.evenement) {
      EXPECT_TRUE(e.empty()) << k.repeat;  // sans hausse ni clôture, aucun événement
      continue;
    }
    ASSERT_EQ(e.size(), 1u) << k.repeat;
    EXPECT_EQ(e[0]["gift"]["count"], k.count) << k.repeat;
    // The total repeats the message's running count, whatever the rise was.
    EXPECT_EQ(e[0]["gift"]["total"], k.repeat);
    // La clôture sans hausse : fin de série, hors série.
    EXPECT_EQ(e[0]["gift"].value("streak", false), !k.fin) << k.repeat;
    EXPECT_EQ(e[0]["gift"].value("end", false), k.fin) << k.repeat;
    // The group joins the viewer id, the gift id and the message's groupId, so two viewers or two
    // gifts sharing a groupId stay separate series.
    EXPECT_EQ(e[0]["gift"]["groupe"], "11:5655:g1");
  }
  // La clôture d'une série jamais vue compte ses cadeaux, comme un premier message.
  d["groupId"] = "g9";
  d["repeatCount"] = 4;
  d["repeatEnd"] = true;
  Json e = seul("WebcastGiftMessage", d);
  EXPECT_EQ(e["gift"]["count"], 4);
  EXPECT_EQ(e["gift"]["groupe"], "11:5655:g9");
}

// Une série close par un message qui répète son compte : l'événement de fin
// sans cadeau n'est compté par personne, mais les combos et la voix le voient.
TEST_F(Decodage, SerieCloseSansHausseCompteeUneFois) {
  // A live must be running for its gift counter to be read through idEnCours further down.
  sys_->lives.commencer("salle", "moi");
  auto regle = [](const std::string& id, Json declencheur) {
    return Json{{"id", id}, {"actif", true}, {"declencheur", std::move(declencheur)}, {"reactions", Json::array()}};
  };
  {
    // The lock covers the direct writes to the scenes and settings, and is released with the block
    // before changerReglages is called.
    std::unique_lock g(sys_->magasin.mu);
    Scene s;
    s.id = "s1";
    // Both rules fire per send and not per gift. The first also waits for a combo of at least 3,
    // which a series reaching 3 and then 5 must trigger once.
    s.regles = {regle("combo", {{"type", "gift"}, {"comboMin", 3}, {"quantite", "envoi"}}),
                regle("envoi", {{"type", "gift"}, {"quantite", "envoi"}})};
    sys_->magasin.scenes = {s};
    sys_->magasin.reglages["sceneActive"] = "s1";
  }
  sys_->magasin.changerReglages({{"tts", {{"actif", true}, {"cadeaux", true}}}});
  std::map<std::string, int64_t> tirs;
  // The launcher is replaced by a tally: it adds up the number of shots under each rule's id and
  // plays no reaction.
  sys_->moteur.definirLanceur([&tirs](const Json& r, const Evt&, int64_t n) { tirs[r["id"]] += n; });

  auto serie = [this](const std::string& groupe) {
    Json d = {{"user", user()},
              {"giftId", 5655},
              {"groupId", groupe},
              {"giftDetails", {{"giftName", "Rose"}, {"diamondCount", 1}, {"giftType", 1}}}};
    // The first element spells out std::pair so that the list's type can be deduced; the others
    // are then built from their braces.
    for (auto [r, fin] : {std::pair{1, false}, {3, false}, {5, false}, {5, true}}) {
      d["repeatCount"] = r;
      d["repeatEnd"] = fin;
      recevoir("WebcastGiftMessage", d);
    }
    std::vector<int64_t> counts;
    for (const Json& e : evts()) counts.push_back(e["gift"]["count"]);
    return counts;
  };
  // The counts add up to 5, the real number of gifts: the closing message repeats 5 but adds 0.
  EXPECT_EQ(serie("g1"), (std::vector<int64_t>{1, 2, 2, 0}));
  EXPECT_EQ(tirs["combo"], 1);
  // Three messages brought gifts, at totals 1, 3 and 5. The closing one, with count 0, does not
  // fire the rule.
  EXPECT_EQ(tirs["envoi"], 3);
  EXPECT_EQ(sys_->spectateurs.fiche("11").value_or(Json())["spectateur"]["cad"], 5);
  // The viewer's record and the live's counter both add up the rises. Adding the totals instead
  // would give 1 + 3 + 5 + 5 = 14.
  EXPECT_EQ(sys_->lives.detail(sys_->lives.idEnCours())->cadeaux, 5);

  // La série suivante du même cadeau refait son combo.
  EXPECT_EQ(serie("g2"), (std::vector<int64_t>{1, 2, 2, 0}));
  EXPECT_EQ(tirs["combo"], 2);
  EXPECT_EQ(tirs["envoi"], 6);
  EXPECT_EQ(sys_->spectateurs.fiche("11").value_or(Json())["spectateur"]["cad"], 10);
  EXPECT_EQ(sys_->lives.detail(sys_->lives.idEnCours())->cadeaux, 10);

  // Runs the voice until it has nothing left to do, once both series are over.
  while (sys_->voix.passe()) {
  }
  // One sentence per series with its final total: neither one per message nor a single one for 10
  // roses.
  EXPECT_EQ(faux_.parole.textes(), (std::vector<std::string>{"Merci Ana pour 5 Rose !", "Merci Ana pour 5 Rose !"}));
}

TEST_F(Decodage, CadeauHorsSerie) {
  // This message has no groupId and uses the other field names: "gift" for the details, "id",
  // "name" and "diamond_count".
  Json e = seul("WebcastGiftMessage", {{"user", user()},
                                       {"repeatCount", 0},
                                       {"gift", {{"id", 42}, {"name", "Lion"}, {"diamond_count", 29999}}}});
  EXPECT_EQ(e["gift"]["id"], 42);
  EXPECT_EQ(e["gift"]["name"], "Lion");
  EXPECT_EQ(e["gift"]["coins"], 29999);
  // A repeatCount of 0 still means that one gift was sent, so count and total are both raised to
  // 1.
  EXPECT_EQ(e["gift"]["count"], 1);
  EXPECT_EQ(e["gift"]["total"], 1);
  EXPECT_EQ(e["gift"]["end"], true);
  EXPECT_FALSE(e["gift"].value("streak", false));
  // With no series to follow there is no group, and the event is already marked as ended.
  EXPECT_FALSE(e["gift"].contains("groupe"));
}

TEST_F(Decodage, Likes) {
  recevoir("WebcastLikeMessage", {{"user", user()}, {"likeCount", 0}});
  EXPECT_TRUE(evts().empty());
  // Likes without a user still count; the event simply has no "user" key. A message with zero
  // likes, as above, publishes nothing.
  Json e = seul("WebcastLikeMessage", {{"likeCount", 5}, {"totalLikeCount", 90}});
  EXPECT_EQ(e["likes"], (Json{{"count", 5}, {"total", 90}}));
  EXPECT_FALSE(e.contains("user"));
}

TEST_F(Decodage, ArriveesEtAbonnementsParNombreOuNom) {
  struct Cas {
    Json action;
    const char* type;
  } cas[] = {{3, "subscribe"}, {"SUBSCRIBED", "subscribe"}, {1, "join"}, {nullptr, "join"}};
  // A null action in the table means that the field is left out of the message; its absence reads
  // as a plain arrival, like action 1.
  for (const auto& k : cas) {
    Json d = {{"user", user()}};
    if (!k.action.is_null()) d["action"] = k.action;
    EXPECT_EQ(seul("WebcastMemberMessage", d)["type"], k.type) << k.action.dump();
  }
  // Sans spectateur utilisable, le nombre de spectateurs n'est pas lu.
  recevoir("WebcastMemberMessage", {{"user", {{"nickname", "x"}}}, {"memberCount", 40}});
  EXPECT_TRUE(evts().empty());
  EXPECT_EQ(c().spectateursActuels(), 0);
  recevoir("WebcastMemberMessage", {{"user", user()}, {"memberCount", 40}});
  auto e = evts();
  // The arrival is published first and the viewer count after it, as a second event.
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1]["type"], "viewers");
  EXPECT_EQ(e[1]["viewers"], 40);
}

TEST_F(Decodage, FollowEtPartage) {
  struct Cas {
    Json data;
    const char* type;  // nullptr : rien
  } cas[] = {
      {{{"common", {{"displayText", {{"displayType", "pm_mt_msg_viewer_follow"}}}}}}, "follow"},
      {{{"action", 1}}, "follow"},
      {{{"common", {{"displayText", {{"key", "pm_mt_guidance_share"}}}}}}, "share"},
      {{{"action", "3"}}, "share"},
      {{{"action", 7}}, nullptr},
  };
  // Each case is copied, because the user is added to its data before sending.
  for (auto k : cas) {
    k.data["user"] = user();
    recevoir("WebcastSocialMessage", k.data);
    auto e = evts();
    if (!k.type) {
      EXPECT_TRUE(e.empty());
      continue;
    }
    ASSERT_EQ(e.size(), 1u) << k.data.dump();
    EXPECT_EQ(e[0]["type"], k.type);
    // The message has no followInfo, so the follower mark comes from the follow itself.
    if (std::string(k.type) == "follow") EXPECT_EQ(e[0]["user"]["follower"], true);
  }
}

TEST_F(Decodage, BattleAvecEgaliteEtScore) {
  Json e = seul(
      "WebcastLinkMicBattle",
      {{"action", 6},
       {"battleId", "b1"},
       {"battleResult",
        {{"111", {{"score", 50}, {"result", "RESULT_DRAW"}}}, {"222", {{"score", 50}, {"result", "2"}}}}}});
  // Action 6 as a number and BATTLE_ACTION_OPEN as a name are both understood; an unknown action
  // such as 9, below, publishes nothing.
  EXPECT_EQ(e["battle"]["etat"], "fin");
  EXPECT_EQ(e["battle"]["id"], "b1");
  ASSERT_EQ(e["battle"]["equipes"].size(), 2u);
  // One team states the draw by name and the other as the text "2". Both must end up as a draw
  // with no winner, each keeping its 50 points.
  for (const auto& t : e["battle"]["equipes"]) {
    EXPECT_EQ(t["nul"], true);
    EXPECT_EQ(t["gagnant"], false);
    EXPECT_EQ(t["points"], 50);
  }
  EXPECT_EQ(seul("WebcastLinkMicBattle", {{"action", "BATTLE_ACTION_OPEN"}})["battle"]["etat"], "debut");
  recevoir("WebcastLinkMicBattle", {{"action", 9}});
  EXPECT_TRUE(evts().empty());
  // The scores arrive keyed by team and become a list with the key as "id". The numeric battleId 3
  // is turned into text, like the ids of the other battle events.
  Json s = seul("WebcastLinkMicArmies", {{"battleId", 3}, {"battleItems", {{"111", {{"hostScore", 12}}}}}});
  EXPECT_EQ(s["battle"],
            (Json{{"etat", "score"}, {"id", "3"}, {"equipes", {{{"id", "111"}, {"points", 12}}}}}));
}

TEST_F(Decodage, MonteeDeNiveauEtEmote) {
  recevoir("WebcastBarrageMessage", {{"msgType", 3}});
  EXPECT_TRUE(evts().empty());
  Json e = seul("WebcastBarrageMessage", {{"msgType", "BARRAGE_TYPE_USER_UPGRADE"},
                                          {"userGradeParam", {{"currentGrade", 20}, {"user", user()}}}});
  // The message gives just the new grade; the previous one is deduced as 20 - 1 = 19. The user is
  // found inside userGradeParam, not at the top of the data.
  EXPECT_EQ(e["levelup"], (Json{{"avant", 19}, {"apres", 20}}));
  EXPECT_EQ(e["user"]["id"], "11");
  Json m = seul(
      "WebcastEmoteChatMessage",
      {{"user", user()}, {"emoteList", {{{"emoteId", 9}, {"image", {{"imageUrl", "https://e/i.png"}}}}}}});
  // The numeric emoteId 9 is published as the text "9".
  EXPECT_EQ(m["emote"], (Json{{"id", "9"}, {"img", "https://e/i.png"}}));
}

TEST_F(Decodage, FinDuLiveParControleEtStatut) {
  recevoir("WebcastChatMessage", {{"user", user()}, {"common", {{"roomId", "R1"}}}});
  // A plain chat message is enough: the room id in its "common" part puts the connection in direct
  // and opens the live.
  EXPECT_EQ(c().etat(), "direct");
  EXPECT_TRUE(sys_->lives.enCours());
  recevoir("WebcastControlMessage", {{"action", "CONTROL_ACTION_STREAM_ENDED"}});
  EXPECT_FALSE(sys_->lives.enCours());
  EXPECT_EQ(c().etat(), "attente");
  EXPECT_EQ(c().message(), "Le live est terminé. SOLK attend le prochain.");
  struct Cas {
    const char* state;
    const char* etat;
    const char* message;
  } cas[] = {{"reconnecting", "connexion", "TikTok se reconnecte…"},
             {"offline", "attente", "En attente du live…"},
             {"connected", "direct", "En direct"},
             {"ended", "attente", "Le live est terminé. SOLK attend le prochain."}};
  // The order matters: "connected" precedes "ended", so the end is tested from a running direct
  // and not from a state that was already waiting.
  for (const auto& k : cas) {
    recevoir("room.status", {{"state", k.state}, {"roomId", "R2"}});
    EXPECT_EQ(c().etat(), k.etat) << k.state;
    EXPECT_EQ(c().message(), k.message) << k.state;
  }
}

TEST_F(Decodage, SpectateursEtInfoDeSalle) {
  recevoir("roomInfo", {{"id_str", "R9"},
                        {"status", 4},
                        {"user_count", 33},
                        {"owner",
                         {{"nickname", "Hôte"},
                          {"display_id", "hote"},
                          {"follow_info", {{"follower_count", 500}}},
                          {"avatar_thumb", {{"url_list", {"https://a/h.png"}}}}}}});
  // Status 4 keeps the connection out of direct, yet the host, the viewers and the follower count
  // of the same message are still taken.
  Json p = c().publique();
  EXPECT_EQ(p["hote"], (Json{{"nom", "Hôte"}, {"unique", "hote"}, {"photo", "https://a/h.png"}}));
  EXPECT_EQ(p["spectateurs"], 33);
  EXPECT_NE(p["etat"], "direct");  // statut 4 : pas de direct
  EXPECT_EQ(abonnesPoses_, std::vector<int64_t>{500});
  recevoir("roomInfo", {{"roomId", "R9"}, {"status", 2}});
  EXPECT_EQ(c().etat(), "direct");
  EXPECT_EQ(c().publique()["salle"], "R9");
  // Discards what the two room messages published, so that the count below covers the viewer
  // messages alone.
  evts();
  recevoir("WebcastRoomUserSeqMessage", {{"totalUser", 12}});
  recevoir("WebcastRoomUserSeqMessage", {{"viewerCount", 12}});  // inchangé : aucun événement
  auto e = evts();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["viewers"], 12);
  // The viewer messages carry no room: they must neither end the direct nor erase the known room.
  EXPECT_EQ(c().etat(), "direct");
  EXPECT_EQ(c().publique()["salle"], "R9");
}

TEST_F(Decodage, LInstantaneMontreLesSpectateursDeLaConnexion) {
  c().liens.totalAbonnes = [] { return int64_t{1234}; };
  EXPECT_EQ(sys_->donnees.construireDonnees()["live"]["spectateurs"], 0);
  // The snapshot follows the connection's current viewer count: 0 before this message and 87 after
  // it, with no other step in between.
  recevoir("WebcastRoomUserSeqMessage", {{"viewerCount", 87}});
  Json live = sys_->donnees.construireDonnees()["live"];
  EXPECT_EQ(live["spectateurs"], 87);
  EXPECT_EQ(live["abonnesTotal"], 1234);
}

TEST_F(Decodage, ClassementsEtAutresTypes) {
  for (const char* t : {"WebcastRankTextMessage", "WebcastHourlyRankMessage", "WebcastRankUpdateMessage"})
    recevoir(t, Json::object());
  recevoir("WebcastInconnuMessage", Json::object());
  recevoir("workerInfo", Json::object());
  // The three ranking types each reach the link once; the unknown type and workerInfo are ignored,
  // and none of the five publishes an event.
  EXPECT_EQ(classes_.size(), 3u);
  EXPECT_TRUE(evts().empty());
}

TEST_F(Decodage, RetardsDesCadeaux) {
  int64_t now = horloge_->maintenant();
  // With no msgId and no groupId, none of the four gifts can be dropped as a duplicate or merged
  // into a series.
  Json d = {{"user", user()}, {"giftId", 1}};
  // The delays are 2000 and 2000 ms, then 130,000 which is left out, then -1000 which is brought
  // up to 0. That makes (2000 + 2000 + 0) / 3 = 1333 on average, over 3 gifts.
  struct Cas {
    int64_t createTime;
  } cas[] = {{(now - 2000) / 1000}, {now - 2000}, {now - 130'000}, {now + 1000}};
  for (const auto& k : cas) {
    d["common"] = {{"createTime", k.createTime}};
    recevoir("WebcastGiftMessage", d);
  }
  // Secondes et millisecondes donnent le même retard ; 130 s est écarté ; une avance compte 0.
  EXPECT_EQ(c().publique()["retard"], (Json{{"moyenMs", 1333}, {"pireMs", 2000}, {"cadeaux", 3}}));
}

// The keys are tried in the order given. Within one, a "uri" that is a web address wins over the
// list; otherwise an address with a known image ending is preferred, and failing that the first
// one. A value that yields nothing, such as "htt", passes the turn to the next key, and the result
// is empty when none fits.
TEST(Lectures, PremiereImage) {
  struct Cas {
    Json v;
    const char* attendu;
  } cas[] = {
      {{{"a", {{"uri", "https://u"}, {"url", {"https://x.png"}}}}}, "https://u"},
      {{{"a", {{"uri", "web"}, {"url_list", {"https://x", "https://y.jpeg"}}}}}, "https://y.jpeg"},
      {{{"a", {{"url", {"https://x"}}}}}, "https://x"},
      {{{"a", "htt"}, {"b", "https://b"}}, "https://b"},
      {{{"a", 5}}, ""},
  };
  for (const auto& k : cas) EXPECT_EQ(premiereImage(k.v, {"a", "b"}), k.attendu) << k.v.dump();
}

TEST(Lectures, ChercherUtilisateurBorneEnProfondeur) {
  Json u = {{"nickname", "n"}, {"uniqueId", "u"}};
  Json proche = {{"x", {{"y", Json::array({u})}}}};
  // The pointers are compared, not the contents: the search returns the node inside the given
  // tree, which must therefore outlive the result.
  EXPECT_EQ(chercherUtilisateur(&proche, 0), &proche["x"]["y"][0]);
  Json loin = u;
  // Seven wrappers put the user out of the search's reach, whereas the one above, three steps down
  // through two objects and an array, is found. The second argument is the depth already
  // travelled.
  for (int i = 0; i < 7; ++i) loin = Json{{"n", loin}};
  EXPECT_EQ(chercherUtilisateur(&loin, 0), nullptr);
  EXPECT_EQ(chercherUtilisateur(nullptr, 0), nullptr);
}

}  // namespace
}  // namespace kyv
