#include "core/evt.h"

#include <atomic>
#include <cstdio>

#include "core/accesseurs.h"
#include "core/horloge.h"

namespace kyv {

namespace {
bool vide(const Json& j) { return j.is_null() || (j.is_object() && j.empty()); }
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
  uint64_t n = compteurEvt.fetch_add(1) + 1;
  std::tm t = heureLocale(maintenant());
  char b[48];
  std::snprintf(b, sizeof b, "e%02d%02d%02d-%llu", t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<unsigned long long>(n));
  return b;
}

}  // namespace kyv
