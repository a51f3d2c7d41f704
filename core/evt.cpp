/*
 * Turns live events into JSON and back. Writing has two paths that must give the same keys under
 * the same conditions: the to_json overloads fill a Json tree, while encoderEvt appends text
 * directly to one string. Reading starts at evtDepuis, which hands each nested object to its own
 * reader and leaves the optional part unset when that object is not there. Identifiers come from
 * idEvt, whose atomic counter is shared by the whole process.
 */
#include "core/evt.h"

#include <atomic>
#include <cstdio>

#include "core/accesseurs.h"
#include "core/horloge.h"

namespace kyv {

namespace {
// Only null and {} count as empty: an empty array, a 0 or an empty string held in a Json field
// would still be written.
bool vide(const Json& j) { return j.is_null() || (j.is_object() && j.empty()); }
// An array, a string or a number under this key becomes null, as does {}. The event then encodes
// without the key, because vide() is true for null.
Json objetOuNul(const Json& j, const char* cle) {
  auto it = j.find(cle);
  if (it == j.end() || !it->is_object() || it->empty()) return nullptr;
  return *it;
}
}  // namespace

// Clé par clé plutôt que par listes d'initialisation : chaque événement est
// encodé pour toutes les pages, les copies comptent.
void to_json(Json& j, const StatsUtil& s) {
  j = Json::object();
  j["points"] = s.points;
  j["rang"] = s.rang;
  j["likes"] = s.likes;
  j["cadeaux"] = s.cadeaux;
  j["lives"] = s.lives;
  j["premier"] = s.premier;
  j["pointsLive"] = s.pointsLive;
  j["rangLive"] = s.rangLive;
}

void to_json(Json& j, const Utilisateur& u) {
  j = Json::object();
  j["id"] = u.id;
  j["unique"] = u.unique;
  j["nick"] = u.nick;
  j["pic"] = u.pic;
  j["follower"] = u.follower;
  j["mod"] = u.mod;
  j["sub"] = u.sub;
  j["gifter"] = u.gifter;
  j["ami"] = u.ami;
  j["niveau"] = u.niveau;
  j["fan"] = u.fan;
  // j["stats"] creates the key and the overload fills it in place, with no temporary tree to copy.
  if (u.stats) to_json(j["stats"], *u.stats);
}

void to_json(Json& j, const CadeauEvt& c) {
  j = Json::object();
  j["id"] = c.id;
  j["name"] = c.name;
  j["img"] = c.img;
  j["coins"] = c.coins;
  j["count"] = c.count;
  j["total"] = c.total;
  j["streak"] = c.streak;
  j["end"] = c.end;
  if (!c.groupe.empty()) j["groupe"] = c.groupe;
}

void to_json(Json& j, const LikesEvt& l) {
  j = Json::object();
  j["count"] = l.count;
  j["total"] = l.total;
}

void to_json(Json& j, const Evt& e) {
  j = Json::object();
  j["id"] = e.id;
  j["type"] = e.type;
  j["ts"] = e.ts;
  j["test"] = e.test;
  if (e.user) to_json(j["user"], *e.user);
  if (e.gift) to_json(j["gift"], *e.gift);
  if (e.likes) to_json(j["likes"], *e.likes);
  if (!e.comment.empty()) j["comment"] = e.comment;
  if (!vide(e.emote)) j["emote"] = e.emote;
  if (e.viewers != 0) j["viewers"] = e.viewers;
  if (!vide(e.battle)) j["battle"] = e.battle;
  if (!vide(e.levelup)) j["levelup"] = e.levelup;
  if (!vide(e.live)) j["live"] = e.live;
  if (!vide(e.vip)) j["vip"] = e.vip;
}

namespace {

// Decodes each sequence to its code point, because correct bit patterns alone do not make valid
// UTF-8. For C3 A9, 0xC3 >> 5 is 6, so n = 2 and cp starts at 3; the next byte gives (3 << 6) |
// 0x29 = 0xE9, which is accepted.
bool utf8Valide(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // 0 marks a byte that cannot start a sequence, such as a lone continuation byte (0x80 to 0xBF)
    // or 0xF8 and above.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The length test comes before the inner loop, which reads s[i + k] without checking bounds.
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Formes trop longues, demi-codets et au-delà de U+10FFFF : invalides.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

// Validity is settled before anything is appended, since the loop below copies bytes from 0x80 up
// unchanged and would pass a broken sequence straight into the output.
void texteJSON(std::string& o, std::string_view s) {
  if (!utf8Valide(s)) {
    // Cas rare : l'encodeur de la bibliothèque fait le remplacement.
    o += encoder(Json(std::string(s)));
    return;
  }
  o += '"';
  for (char ch : s) {
    // Where char is signed, a byte such as 0xC3 would be negative, pass the c < 0x20 test and
    // index hexa out of range.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': o += "\\\""; break;
      case '\\': o += "\\\\"; break;
      case '\b': o += "\\b"; break;
      case '\f': o += "\\f"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      case '\t': o += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char hexa[] = "0123456789abcdef";
          o += "\\u00";
          o += hexa[c >> 4];
          o += hexa[c & 15];
        } else {
          o += ch;
        }
    }
  }
  o += '"';
}

// The name is not escaped, so pass only literals without quotes, backslashes or control
// characters.
void cle(std::string& o, const char* nom) {
  o += '"';
  o += nom;
  o += "\":";
}
void entierJSON(std::string& o, int64_t v) { o += std::to_string(v); }
void vraiJSON(std::string& o, bool v) { o += v ? "true" : "false"; }

// The keys are fixed and the values are integers, so nothing here needs escaping. The order is
// sorted by bytes: "points" comes before "pointsLive", and "rang" before "rangLive".
void statsJSON(std::string& o, const StatsUtil& s) {
  o += "{\"cadeaux\":" + std::to_string(s.cadeaux) + ",\"likes\":" + std::to_string(s.likes) +
       ",\"lives\":" + std::to_string(s.lives) + ",\"points\":" + std::to_string(s.points) +
       ",\"pointsLive\":" + std::to_string(s.pointsLive) + ",\"premier\":" + std::to_string(s.premier) +
       ",\"rang\":" + std::to_string(s.rang) + ",\"rangLive\":" + std::to_string(s.rangLive) + "}";
}

// Clés dans l'ordre trié, comme l'encodeur de la bibliothèque.
void utilisateurJSON(std::string& o, const Utilisateur& u) {
  o += "{\"ami\":";
  vraiJSON(o, u.ami);
  o += ",\"fan\":";
  entierJSON(o, u.fan);
  o += ",\"follower\":";
  vraiJSON(o, u.follower);
  o += ",\"gifter\":";
  vraiJSON(o, u.gifter);
  o += ",\"id\":";
  texteJSON(o, u.id);
  o += ",\"mod\":";
  vraiJSON(o, u.mod);
  o += ",\"nick\":";
  texteJSON(o, u.nick);
  o += ",\"niveau\":";
  entierJSON(o, u.niveau);
  o += ",\"pic\":";
  texteJSON(o, u.pic);
  // Stands between "pic" and "sub" to keep the sorted order; a user without stats gets no key at
  // all, as in to_json.
  if (u.stats) {
    o += ",\"stats\":";
    statsJSON(o, *u.stats);
  }
  o += ",\"sub\":";
  vraiJSON(o, u.sub);
  o += ",\"unique\":";
  texteJSON(o, u.unique);
  o += '}';
}

void cadeauJSON(std::string& o, const CadeauEvt& c) {
  o += "{\"coins\":";
  entierJSON(o, c.coins);
  o += ",\"count\":";
  entierJSON(o, c.count);
  o += ",\"end\":";
  vraiJSON(o, c.end);
  if (!c.groupe.empty()) {
    o += ",\"groupe\":";
    texteJSON(o, c.groupe);
  }
  o += ",\"id\":";
  entierJSON(o, c.id);
  o += ",\"img\":";
  texteJSON(o, c.img);
  o += ",\"name\":";
  texteJSON(o, c.name);
  o += ",\"streak\":";
  vraiJSON(o, c.streak);
  o += ",\"total\":";
  entierJSON(o, c.total);
  o += '}';
}

}  // namespace

// A field added to Evt has to go here at its sorted place, in to_json under the same condition,
// and in evtDepuis if it must survive a round trip. The free-form Json parts still go through the
// library's encoder.
std::string encoderEvt(const Evt& e) {
  std::string o;
  o.reserve(512);
  o += '{';
  bool premier = true;
  // Puts a comma before every key except the first. The flag is needed because the first key
  // varies: "battle" when there is one, but "id" when battle, comment, emote and gift are all
  // missing.
  auto sep = [&](const char* nom) {
    if (!premier) o += ',';
    premier = false;
    cle(o, nom);
  };
  // The comma operator keeps each key and its value under one condition, and guarantees that sep()
  // writes the key before the value is appended.
  if (!vide(e.battle)) sep("battle"), o += encoder(e.battle);
  if (!e.comment.empty()) sep("comment"), texteJSON(o, e.comment);
  if (!vide(e.emote)) sep("emote"), o += encoder(e.emote);
  if (e.gift) sep("gift"), cadeauJSON(o, *e.gift);
  sep("id"), texteJSON(o, e.id);
  if (!vide(e.levelup)) sep("levelup"), o += encoder(e.levelup);
  if (e.likes) sep("likes"), o += "{\"count\":" + std::to_string(e.likes->count) + ",\"total\":" +
                             std::to_string(e.likes->total) + "}";
  if (!vide(e.live)) sep("live"), o += encoder(e.live);
  sep("test"), vraiJSON(o, e.test);
  sep("ts"), entierJSON(o, e.ts);
  sep("type"), texteJSON(o, e.type);
  if (e.user) sep("user"), utilisateurJSON(o, *e.user);
  if (e.viewers != 0) sep("viewers"), entierJSON(o, e.viewers);
  if (!vide(e.vip)) sep("vip"), o += encoder(e.vip);
  o += '}';
  return o;
}

StatsUtil statsDepuis(const Json& j) {
  StatsUtil s;
  s.points = entier(j, "points");
  s.rang = static_cast<int>(entier(j, "rang"));
  s.likes = entier(j, "likes");
  s.cadeaux = entier(j, "cadeaux");
  s.lives = static_cast<int>(entier(j, "lives"));
  s.premier = entier(j, "premier");
  s.pointsLive = entier(j, "pointsLive");
  s.rangLive = static_cast<int>(entier(j, "rangLive"));
  return s;
}

// plusAbonne is not read from the JSON and stays false; whoever needs it must set it after this
// call.
Utilisateur utilisateurDepuis(const Json& j) {
  Utilisateur u;
  u.id = texte(j, "id");
  u.unique = texte(j, "unique");
  u.nick = texte(j, "nick");
  u.pic = texte(j, "pic");
  u.follower = vrai(j, "follower");
  u.mod = vrai(j, "mod");
  u.sub = vrai(j, "sub");
  u.gifter = vrai(j, "gifter");
  u.ami = vrai(j, "ami");
  u.niveau = static_cast<int>(entier(j, "niveau"));
  u.fan = static_cast<int>(entier(j, "fan"));
  // Without an object here stats stays unset, so encoding the user again omits the key instead of
  // writing a row of zeros.
  if (const Json* s = chemin(j, "stats"); s && s->is_object()) u.stats = statsDepuis(*s);
  return u;
}

CadeauEvt cadeauDepuis(const Json& j) {
  CadeauEvt c;
  c.id = entier(j, "id");
  c.name = texte(j, "name");
  c.img = texte(j, "img");
  c.coins = entier(j, "coins");
  c.count = entier(j, "count");
  c.total = entier(j, "total");
  c.streak = vrai(j, "streak");
  c.end = vrai(j, "end");
  c.groupe = texte(j, "groupe");
  return c;
}

LikesEvt likesDepuis(const Json& j) { return LikesEvt{entier(j, "count"), entier(j, "total")}; }

Evt evtDepuis(const Json& j) {
  Evt e;
  // Anything but an object gives a default event, recognisable by its empty id and type; no error
  // is reported.
  if (!j.is_object()) return e;
  e.id = texte(j, "id");
  e.type = texte(j, "type");
  e.ts = entier(j, "ts");
  e.test = vrai(j, "test");
  if (const Json* u = chemin(j, "user"); u && u->is_object()) e.user = utilisateurDepuis(*u);
  if (const Json* g = chemin(j, "gift"); g && g->is_object()) e.gift = cadeauDepuis(*g);
  if (const Json* l = chemin(j, "likes"); l && l->is_object()) e.likes = likesDepuis(*l);
  e.comment = texte(j, "comment");
  e.emote = objetOuNul(j, "emote");
  // A missing count and a count of 0 both read as 0, and neither is written back.
  e.viewers = entier(j, "viewers");
  e.battle = objetOuNul(j, "battle");
  e.levelup = objetOuNul(j, "levelup");
  e.live = objetOuNul(j, "live");
  e.vip = objetOuNul(j, "vip");
  return e;
}

namespace {
std::atomic<uint64_t> compteurEvt{0};
}

std::string idEvt() {
  // fetch_add returns the value before the addition, hence the + 1. Being atomic, it gives two
  // threads different numbers.
  uint64_t n = compteurEvt.fetch_add(1) + 1;
  std::tm t = heureLocale(maintenant());
  // At most 28 characters plus the final zero: 'e', six digits, '-', and 20 digits for the largest
  // 64-bit counter.
  char b[48];
  // The counter tells apart events of the same second, as in e140509-7 and e140509-8. It restarts
  // with the process, so the id is not unique across runs.
  std::snprintf(b, sizeof b, "e%02d%02d%02d-%llu", t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<unsigned long long>(n));
  return b;
}

// stats stays unset, so this viewer is encoded without that key.
Utilisateur spectateurDeTest() {
  Utilisateur u;
  u.id = "test-kyv";
  u.unique = u.nick = "QVN Studio Test";
  u.follower = true;
  u.fan = 3;
  u.niveau = 12;
  return u;
}

}  // namespace kyv
