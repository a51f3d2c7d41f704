// Evt : un événement du live, quelle que soit sa source, et ses parties.
// Forme JSON : clés triées ; les parties marquées « omis si vide » disparaissent
// pour un texte vide, un zéro, faux, une partie absente ou un objet vide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"

namespace kyv {

struct StatsUtil {
  int64_t points = 0;
  int rang = 0;
  int64_t likes = 0;
  int64_t cadeaux = 0;  // pièces données
  int lives = 0;
  int64_t premier = 0;
  int64_t pointsLive = 0;
  int rangLive = 0;
};

struct Utilisateur {
  std::string id;      // id TikTok (le pseudo unique quand le service n'en donne pas)
  std::string unique;  // pseudo unique
  std::string nick;    // nom affiché
  std::string pic;
  bool follower = false;
  bool mod = false;
  bool sub = false;
  bool gifter = false;
  bool ami = false;
  int niveau = 0;
  int fan = 0;
  std::optional<StatsUtil> stats;
  bool plusAbonne = false;  // jamais écrit : lu par le store des lives
};

struct CadeauEvt {
  int64_t id = 0;
  std::string name;
  std::string img;
  int64_t coins = 0;  // prix d'une unité
  int64_t count = 0;  // unités nouvelles dans cet événement
  int64_t total = 0;  // unités de la série jusqu'ici
  bool streak = false;
  bool end = false;
  std::string groupe;  // clé de série, omise si vide
};

struct LikesEvt {
  int64_t count = 0;
  int64_t total = 0;
};

struct Evt {
  std::string id;
  std::string type;
  int64_t ts = 0;
  bool test = false;
  std::optional<Utilisateur> user;
  std::optional<CadeauEvt> gift;
  std::optional<LikesEvt> likes;
  std::string comment;
  Json emote;    // objets souples, omis quand null ou vides
  int64_t viewers = 0;
  Json battle;
  Json levelup;
  Json live;
  Json vip;
};

void to_json(Json& j, const StatsUtil& s);
void to_json(Json& j, const Utilisateur& u);
void to_json(Json& j, const CadeauEvt& c);
void to_json(Json& j, const LikesEvt& l);
void to_json(Json& j, const Evt& e);

// Même texte que encoder(Json(e)), écrit directement : chaque événement part
// vers toutes les pages, l'arbre JSON intermédiaire coûtait l'essentiel.
std::string encoderEvt(const Evt& e);

// Lectures indulgentes (un type inattendu donne la valeur nulle du champ) ;
// les ids numériques gardent leur valeur exacte.
StatsUtil statsDepuis(const Json& j);
Utilisateur utilisateurDepuis(const Json& j);
CadeauEvt cadeauDepuis(const Json& j);
LikesEvt likesDepuis(const Json& j);
Evt evtDepuis(const Json& j);

// Le spectateur des événements d'essai (simulation, test d'une règle).
Utilisateur spectateurDeTest();

// "e" + HHMMSS local + "-" + compteur du processus (le premier vaut 1).
std::string idEvt();

}  // namespace kyv
