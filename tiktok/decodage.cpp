// Décodage des trames d'Euler Stream en événements du live.
#include <algorithm>
#include <exception>
#include <tuple>

#include "core/horloge.h"
#include "core/journal.h"
#include "core/texte.h"
#include "tiktok/connexion.h"

namespace kyv {

namespace {

// The two map limits, maxVus and maxSeries, trigger a purge and are not hard caps: only entries
// past the matching age are removed. With 6000 ids seen within two minutes, all 6000 stay.
// maxRetards, by contrast, is a strict window.
constexpr size_t maxVus = 5000;
constexpr int64_t ageVusMs = 120'000;
constexpr size_t maxSeries = 300;
constexpr int64_t ageSeriesMs = 300'000;
constexpr size_t maxRetards = 20;
constexpr int64_t periodeRetardDitMs = 300'000;
const char* const finDuLiveMessage = "Le live est terminé. SOLK attend le prochain.";

bool adresseHttp(const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s.starts_with("http");
}

// A jpeg or png address wins over an earlier one in another format: a list with a webp then a png
// returns the png, while a list with the webp alone returns it. Empty when no entry starts with
// "http".
std::string depuisListe(const Json& liste) {
  std::string premiere;
  for (const auto& u : liste) {
    if (!u.is_string()) continue;
    const auto& s = u.get_ref<const std::string&>();
    if (!s.starts_with("http")) continue;
    if (s.find(".jpeg") != std::string::npos || s.find(".jpg") != std::string::npos ||
        s.find(".png") != std::string::npos)
      return s;
    if (premiere.empty()) premiere = s;
  }
  return premiere;
}

// Accepts a plain address or an object. Direct address fields are tried before lists, and the
// first list field found settles the result, even when it holds no usable address.
std::string imageDe(const Json& v) {
  if (v.is_object()) {
    for (const char* k : {"giftPictureUrl", "pictureUrl", "imageUrl", "uri"}) {
      auto it = v.find(k);
      if (it != v.end() && adresseHttp(*it)) return it->get<std::string>();
    }
    for (const char* k : {"url", "urlList", "url_list"}) {
      auto it = v.find(k);
      if (it != v.end() && it->is_array()) return depuisListe(*it);
    }
    return "";
  }
  if (adresseHttp(v)) return v.get<std::string>();
  return "";
}

}  // namespace

// The order of `chemins` is the order of preference; a path that exists but gives no address falls
// through to the next one.
std::string premiereImage(const Json& valeur, Chemins chemins) {
  for (auto c : chemins) {
    const Json* v = chemin(valeur, c);
    if (!v) continue;
    std::string r = imageDe(*v);
    if (!r.empty()) return r;
  }
  return "";
}

// Depth-first search that returns the first object having a nickname and an identifier. Called
// with 0, it examines depths 0 to 6 and gives up below that. The result points into the caller's
// tree, so that tree must outlive it.
const Json* chercherUtilisateur(const Json* valeur, int profondeur) {
  if (!valeur || profondeur > 6) return nullptr;
  if (valeur->is_object()) {
    if (valeur->contains("nickname") && (valeur->contains("userId") || valeur->contains("uniqueId")))
      return valeur;
    for (const auto& [k, v] : valeur->items())
      if (const Json* r = chercherUtilisateur(&v, profondeur + 1)) return r;
    return nullptr;
  }
  if (valeur->is_array()) {
    for (const auto& v : *valeur)
      if (const Json* r = chercherUtilisateur(&v, profondeur + 1)) return r;
  }
  return nullptr;
}

std::optional<Utilisateur> utilisateurDe(const Json* user, const Json* identite) {
  if (!user || !user->is_object()) return std::nullopt;
  const Json& u = *user;
  Utilisateur r;
  r.id = texte(u, {"userId", "idStr", "id", "userIdStr"});
  // An id of "0" is treated as absent and replaced by the public identifier. Without either there
  // is no user at all, because gift series are keyed on this id.
  if (r.id.empty() || r.id == "0") r.id = texte(u, {"uniqueId", "displayId"});
  if (r.id.empty()) return std::nullopt;
  r.unique = texte(u, {"uniqueId", "displayId", "display_id"});
  r.nick = texte(u, "nickname");
  if (r.nick.empty()) r.nick = r.unique;
  r.pic = premiereImage(
      u, {"profilePicture", "profilePictureMedium", "avatarThumb", "avatarJpg", "avatar_thumb"});
  std::string statut = texte(u, {"followInfo.followStatus", "followStatus"});
  r.follower = statut == "1" || statut == "2" ? true : vrai(u, "isFollower");
  // plusAbonne needs an explicit "0". A missing status leaves it false, so an unknown status is
  // not taken for an unfollow.
  r.plusAbonne = statut == "0";
  if (identite && identite->is_object()) {
    const Json& i = *identite;
    r.follower = r.follower || vrai(i, "isFollowerOfAnchor");
    r.mod = vrai(i, "isModeratorOfAnchor");
    r.sub = vrai(i, "isSubscriberOfAnchor");
    r.gifter = vrai(i, "isGiftGiverOfAnchor");
    r.ami = vrai(i, "isMutualFollowingWithAnchor");
  }
  r.sub = r.sub || vrai(u, {"isSubscribe", "subscribeInfo.isSubscribe"});
  // Bornés : un niveau absurde du service ne déborde pas un int.
  r.fan = static_cast<int>(std::clamp<int64_t>(entier(u, {"fansClub.data.level", "fansClubInfo.fansLevel"}),
                                               -1'000'000, 1'000'000));
  const Json* badges = chemin(u, "badges");
  if (badges && badges->is_array()) {
    for (const auto& b : *badges) {
      int64_t niveau = entier(b, {"logExtra.level", "privilegeLogExtra.level"});
      // Keeps the highest level outside fan badges: levels 12 and 30 plus a fan badge at 40 give
      // 30.
      if (niveau > 0 && texte(b, "badgeScene") != "BADGE_SCENE_TYPE_FANS" && niveau > r.niveau)
        r.niveau = static_cast<int>(std::min<int64_t>(niveau, 1'000'000));
    }
  }
  return r;
}

void ConnexionTikTok::envoyer(Evt& e) {
  liens.traiter(e);
}

// Accepts three shapes of frame: an object with a "messages" array, a single object with a "type",
// or a bare array. Messages are handled in their order of arrival, and the collected pointers
// refer to `lu`, which stays alive until the end of the loop.
void ConnexionTikTok::recevoir(std::string_view trame) {
  // Profondeur bornée par le lecteur : une imbrication hostile échoue à la lecture, sans pile épuisée.
  auto lu = decoder(trame);
  if (!lu) return;
  const Json& j = *lu;
  std::vector<const Json*> messages;
  if (j.is_object() && j.contains("messages") && j["messages"].is_array()) {
    for (const auto& m : j["messages"]) messages.push_back(&m);
  } else if (j.is_object() && j.contains("type")) {
    messages.push_back(&j);
  } else if (j.is_array()) {
    for (const auto& m : j) messages.push_back(&m);
  }
  static const Json vide = Json::object();
  for (const Json* m : messages) {
    if (!m->is_object()) continue;
    // Each message has its own try, so one that throws is logged and the rest of the frame is
    // still decoded.
    try {
      const Json* d = objet(*m, "data");
      message1(texte(*m, "type"), d ? *d : vide);
    } catch (const std::exception& ex) {
      journal("message illisible : %v", std::string(ex.what()));
    } catch (...) {
      journal("message illisible : %v", std::string("erreur inconnue"));
    }
  }
}

// Integer average in milliseconds: delays of 1000, 2000 and 6000 give 3000 and 6000. An empty
// window gives zeros instead of a division by zero.
std::pair<int64_t, int64_t> ConnexionTikTok::retardMoyenEtPire() const {
  int64_t somme = 0, pire = 0;
  for (int64_t r : retards_) {
    somme += r;
    pire = std::max(pire, r);
  }
  return {retards_.empty() ? 0 : somme / static_cast<int64_t>(retards_.size()), pire};
}

bool ConnexionTikTok::finDuLive(int g) {
  liens.terminerLive("le live est fini");
  return changerEtatSi(g, "attente", finDuLiveMessage);
}

// Routes one message by type. Room information, room status and superFan are handled first,
// without the duplicate test; past them, only types starting with "Webcast" go on.
void ConnexionTikTok::message1(const std::string& type, const Json& dataBrute) {
  static const Json vide = Json::object();
  const Json& data = dataBrute.is_object() ? dataBrute : vide;

  if (type == "roomInfo") return infoSalle(data);
  if (type == "room.status") {
    std::string etat = texte(data, "state");
    if (etat == "ended")
      finDuLive();
    else if (etat == "offline")
      changerEtat("attente", "En attente du live…");
    else if (etat == "connected")
      passerEnDirect(texte(data, "roomId"));
    else if (etat == "reconnecting")
      changerEtat("connexion", "TikTok se reconnecte…");
    return;
  }
  if (type == "superFan") {
    Evt e;
    e.type = "superfan";
    e.user = utilisateurDe(chercherUtilisateur(&data, 0), nullptr);
    return envoyer(e);
  }
  if (!type.starts_with("Webcast")) return;

  // Tested before the switch to live, so a repeated message neither produces an event nor changes
  // the state.
  if (dejaVu(data)) return;
  // Tout message du live prouve que le live tourne.
  if (!enDirect()) passerEnDirect(texte(data, "common.roomId"));

  auto avecIdentite = [&] { return utilisateurDe(objet(data, "user"), objet(data, "userIdentity")); };
  if (type == "WebcastChatMessage") {
    auto u = avecIdentite();
    if (!u) return;
    Evt e;
    e.type = "chat";
    e.user = std::move(u);
    e.comment = std::string(rogner(texte(data, "comment")));
    envoyer(e);
  } else if (type == "WebcastGiftMessage") {
    cadeau(data);
  } else if (type == "WebcastLikeMessage") {
    int64_t n = entier(data, "likeCount");
    // Unlike a chat or a join, a like whose user cannot be read is still sent, with an empty user.
    if (n < 1) return;
    Evt e;
    e.type = "like";
    e.user = utilisateurDe(objet(data, "user"), nullptr);
    e.likes = LikesEvt{n, entier(data, "totalLikeCount")};
    envoyer(e);
  } else if (type == "WebcastMemberMessage") {
    auto u = avecIdentite();
    if (!u) return;
    std::string action = texte(data, "action");
    Evt e;
    // The same message type carries both arrivals and subscriptions; the action alone tells them
    // apart.
    e.type = action == "3" || action == "SUBSCRIBED" ? "subscribe" : "join";
    e.user = std::move(u);
    envoyer(e);
    int64_t n = entier(data, "memberCount");
    if (n >= 1) majSpectateurs(n);
  } else if (type == "WebcastSocialMessage") {
    auto u = utilisateurDe(objet(data, "user"), nullptr);
    if (!u) return;
    // The three descriptive texts are joined in lower case so that one search covers them all.
    // "follow" is tested first: a text holding both words gives a follow.
    std::string mots =
        minuscules(texte(data, "common.displayText.displayType") + " " +
                   texte(data, "common.displayText.key") + " " + texte(data, "common.describe"));
    std::string action = texte(data, "action");
    Evt e;
    if (mots.find("follow") != std::string::npos || action == "1") {
      // Forced to true because the user object may still carry the status from before this follow.
      u->follower = true;
      e.type = "follow";
    } else if (mots.find("share") != std::string::npos || action == "3") {
      e.type = "share";
    } else {
      return;
    }
    e.user = std::move(u);
    envoyer(e);
  } else if (type == "WebcastLinkMicBattle") {
    battleTikTok(data);
  } else if (type == "WebcastLinkMicArmies") {
    armees(data);
  } else if (type == "WebcastBarrageMessage") {
    std::string t = texte(data, "msgType");
    if (t != "8" && t != "BARRAGE_TYPE_USER_UPGRADE") return;
    int64_t grade = entier(data, "userGradeParam.currentGrade");
    Evt e;
    e.type = "levelup";
    e.user = utilisateurDe(objet(data, "userGradeParam.user"), nullptr);
    // The message gives only the new grade, so the previous one is derived: grade 10 gives avant 9
    // and apres 10.
    e.levelup = Json{{"avant", grade - 1}, {"apres", grade}};
    envoyer(e);
  } else if (type == "WebcastControlMessage") {
    std::string a = texte(data, "action");
    if (a == "3" || a == "CONTROL_ACTION_STREAM_ENDED") finDuLive();
  } else if (type == "WebcastEmoteChatMessage") {
    Evt e;
    e.type = "emote";
    e.user = avecIdentite();
    e.emote = Json::object();
    const Json* liste = chemin(data, "emoteList");
    if (liste && liste->is_array() && !liste->empty()) {
      // Only the first emote of the list is kept. With no list, the event still goes out with an
      // empty emote object.
      const Json& p = (*liste)[0];
      e.emote = Json{{"id", texte(p, "emoteId")}, {"img", premiereImage(p, {"image"})}};
    }
    envoyer(e);
  } else if (type == "WebcastRoomUserSeqMessage") {
    int64_t n = entier(data, {"viewerCount", "totalUser"});
    if (n >= 1) majSpectateurs(n);
  } else if (type == "WebcastRankTextMessage" || type == "WebcastHourlyRankMessage" ||
             type == "WebcastRankUpdateMessage") {
    if (liens.classement) liens.classement(type, data);
  }
}

// Reads fields either at the root or under "data", since room information comes in both forms. The
// host is replaced on each call, by an empty object when no owner is present.
void ConnexionTikTok::infoSalle(const Json& data) {
  std::string salle = texte(data, {"id_str", "roomId", "id", "room_id", "data.id_str"});
  const Json* owner = objet(data, "owner");
  if (!owner) owner = objet(data, "data.owner");
  Json hote = Json::object();
  if (owner) {
    hote["nom"] = texte(*owner, "nickname");
    hote["unique"] = texte(*owner, {"display_id", "uniqueId"});
    hote["photo"] = premiereImage(*owner, {"avatar_thumb", "avatar_medium", "avatarThumb", "profilePicture"});
    int64_t abonnes = entier(*owner, {"follow_info.follower_count", "followInfo.followerCount"});
    if (abonnes > 0 && liens.poserAbonnes) {
      std::string pseudo;
      {
        // The nickname is copied under the lock so that poserAbonnes is called after it is
        // released.
        std::lock_guard l(mu_);
        pseudo = pseudo_;
      }
      liens.poserAbonnes(abonnes, pseudo, "live");
    }
  }
  int64_t n = entier(data, {"user_count", "stats.user_count_composition.total", "data.user_count"});
  {
    std::lock_guard l(mu_);
    // A count of zero or less does not erase the one already known.
    if (n > 0) spectateurs_ = n;
    hote_ = std::move(hote);
  }
  // Status 4 is the one value that keeps this message from switching the state to live.
  if (entier(data, {"status", "data.status"}) != 4) passerEnDirect(salle);
}

// Lookup and insertion happen under the same lock, so two threads cannot both take the same id for
// new. A message without an id, or with "0", is never treated as a duplicate.
bool ConnexionTikTok::dejaVu(const Json& data) {
  std::string id = texte(data, "common.msgId");
  if (id.empty() || id == "0") return false;
  int64_t t = maintenant();
  std::lock_guard l(mu_);
  if (vus_.count(id)) return true;
  vus_.emplace(std::move(id), t);
  if (vus_.size() > maxVus) std::erase_if(vus_, [t](const auto& p) { return t - p.second > ageVusMs; });
  return false;
}

// Counts of 120, 120 then 125 produce an event for the first, if it differs from the stored value,
// and for the last. The lock is released before the hooks run.
void ConnexionTikTok::majSpectateurs(int64_t n) {
  int64_t ancien;
  {
    std::lock_guard l(mu_);
    ancien = std::exchange(spectateurs_, n);
  }
  if (n == ancien) return;
  liens.spectateursLive(n);
  Evt e;
  e.type = "viewers";
  e.viewers = n;
  envoyer(e);
}

void ConnexionTikTok::noterRetard(const Json& data) {
  int64_t t = entier(data, "common.createTime");
  if (t <= 0) return;
  // Smaller values are taken as seconds: 1 700 000 000 becomes 1 700 000 000 000 ms, comparable
  // with maintenant().
  if (t < 1'000'000'000'000) t *= 1000;
  int64_t now = maintenant();
  int64_t retard = now - t;
  // Tolerates clocks that disagree slightly: a gift dated 3 s ahead counts as a delay of 0. More
  // than 5 s ahead or 2 min late is discarded, so it cannot distort the average.
  if (retard < -5000 || retard > 120'000) return;
  retard = std::max<int64_t>(retard, 0);
  int64_t moyen = 0, pire = 0;
  bool dire = false;
  {
    std::lock_guard l(mu_);
    retards_.push_back(retard);
    while (retards_.size() > maxRetards) retards_.pop_front();
    // The first measured gift is logged at once, then at most one line per five minutes. The
    // figures are computed under the lock and written after it.
    if (retardDit_ == 0 || now - retardDit_ > periodeRetardDitMs) {
      retardDit_ = now;
      dire = true;
      std::tie(moyen, pire) = retardMoyenEtPire();
    }
  }
  if (dire)
    journal(
        "tiktok : un cadeau arrive en %.1f s en moyenne (le plus lent : %.1f s) — délai de TikTok et d'Euler "
        "Stream",
        static_cast<double>(moyen) / 1000.0, static_cast<double>(pire) / 1000.0);
}

// Turns the running count of a gift into increments. Outside a series, the message is complete by
// itself. Within one, repeatCount is a cumulative total, and only its rise since the previous
// message is counted. The delay is noted first, so it is measured even when the user is
// unreadable.
void ConnexionTikTok::cadeau(const Json& data) {
  noterRetard(data);
  auto u = utilisateurDe(objet(data, "user"), objet(data, "userIdentity"));
  if (!u) return;
  static const Json vide = Json::object();
  const Json* d = objet(data, "giftDetails");
  if (!d) d = objet(data, "gift");
  const Json& det = d ? *d : vide;

  CadeauEvt g;
  g.id = entier(data, "giftId");
  if (g.id == 0) g.id = entier(det, "id");
  g.name = texte(det, {"giftName", "name", "describe"});
  g.img = premiereImage(det, {"giftImage", "icon", "image", "giftPictureUrl"});
  g.coins = entier(det, {"diamondCount", "diamond_count"});
  int64_t r = entier(data, "repeatCount");
  if (r <= 0) r = 1;
  bool enSerie = entier(det, {"giftType", "type"}) == 1 || vrai(det, "combo");
  bool fin = vrai(data, "repeatEnd");

  if (!enSerie) {
    g.count = r;
    g.total = r;
    g.streak = false;
    g.end = true;
  } else {
    // User, gift and group together identify a series, so two viewers sending the same gift, or
    // one viewer in two groups, are counted separately.
    std::string cle = u->id + ":" + std::to_string(g.id) + ":" + texte(data, "groupId");
    int64_t now = maintenant();
    int64_t hausse, p;
    {
      std::lock_guard l(mu_);
      auto it = series_.find(cle);
      p = it == series_.end() ? 0 : it->second.n;
      series_[cle] = Serie{r, now};
      // Totals of 1, 3, 3 give rises of 1, 2, 0. A total that falls, say from 5 to 2, is taken as
      // a restart and counts 2. The entry is not removed when the series ends, so a repeated
      // closing message adds no gifts.
      hausse = r - p < 0 ? r : r - p;
      if (series_.size() > maxSeries)
        std::erase_if(series_, [now](const auto& s) { return now - s.second.ts > ageSeriesMs; });
    }
    if (hausse > 0) {
      // A last message that still raises the total is both a gift and the end of its series, in
      // one event.
      g.count = hausse;
      g.total = r;
      g.streak = !fin;
      g.end = fin;
    } else if (fin && p > 0) {
      // La clôture d'une série connue qui répète son dernier compte : un
      // événement de fin sans cadeau (count 0), que personne ne compte mais que
      // la voix, les combos et les pages attendent.
      g.count = 0;
      g.total = std::max(r, p);
      g.streak = false;
      g.end = true;
    } else {
      return;
    }
    g.groupe = std::move(cle);
  }
  Evt e;
  e.type = "gift";
  e.user = std::move(u);
  e.gift = std::move(g);
  envoyer(e);
}

namespace {

// An empty result means the action is neither a start nor an end, and battleTikTok then sends
// nothing.
std::string phaseBattle(const std::string& a) {
  if (a == "4" || a == "7" || a == "BATTLE_ACTION_OPEN" || a == "BATTLE_ACTION_ACCEPT") return "debut";
  if (a == "5" || a == "6" || a == "BATTLE_ACTION_FINISH" || a == "BATTLE_ACTION_CUT_SHORT") return "fin";
  return "";
}

}  // namespace

void ConnexionTikTok::battleTikTok(const Json& data) {
  std::string phase = phaseBattle(texte(data, "action"));
  if (phase.empty()) return;
  Json equipes = Json::array();
  if (const Json* res = objet(data, "battleResult")) {
    // The keys of battleResult serve as team ids. A result that is neither a win nor a draw leaves
    // gagnant and nul both false. Without battleResult, the event goes out with an empty team
    // list.
    for (const auto& [k, v] : res->items()) {
      std::string r = texte(v, "result");
      equipes.push_back({{"id", k},
                         {"points", entier(v, "score")},
                         {"gagnant", r == "0" || r == "RESULT_WIN"},
                         {"nul", r == "2" || r == "RESULT_DRAW"}});
    }
  }
  Evt e;
  e.type = "battle";
  e.battle = Json{{"etat", phase}, {"id", texte(data, "battleId")}, {"equipes", std::move(equipes)}};
  envoyer(e);
}

// Sends intermediate scores under the same "battle" type as battleTikTok, told apart by etat
// "score" and linked by battleId. Teams carry only id and points here, so a consumer must not
// expect gagnant or nul.
void ConnexionTikTok::armees(const Json& data) {
  Json equipes = Json::array();
  if (const Json* items = objet(data, "battleItems"))
    for (const auto& [k, v] : items->items())
      equipes.push_back({{"id", k}, {"points", entier(v, "hostScore")}});
  Evt e;
  e.type = "battle";
  e.battle = Json{{"etat", "score"}, {"id", texte(data, "battleId")}, {"equipes", std::move(equipes)}};
  envoyer(e);
}

}  // namespace kyv
