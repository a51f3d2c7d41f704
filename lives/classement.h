// Classements des spectateurs : les périodes du calendrier local, les lignes du
// classement paginé et des listes « top ». Les calculs eux-mêmes sont des
// méthodes de StoreSpectateurs (sous son verrou) ; ce qui est ici est sans état
// et appelable de tout fil.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace kyv {

// Jour civil local d'un instant en ms : "AAAA-MM-JJ".
std::string jourDe(int64_t ms);
// Minuit local d'un jour "AAAA-MM-JJ" ; rien pour un texte mal formé ou une
// date qui n'existe pas (30 février).
std::optional<int64_t> minuitDe(std::string_view jour);

// Bornes [début, fin[ en ms d'une période du calendrier ("jour", "7j", "30j",
// "semaine", "mois", "du:AAAA-MM-JJ:AAAA-MM-JJ") ; (0, 0) pour tout autre nom.
// Les pas sont des jours civils (23 ou 25 h au changement d'heure).
std::pair<int64_t, int64_t> bornesPeriode(std::string_view periode);

// Une ligne du classement paginé.
struct LigneClassement {
  int64_t rang = 0;  // place avant le filtre de recherche
  std::string id, u, n, p;
  int64_t pts = 0, cad = 0, lk = 0, msg = 0, lives = 0;
  int64_t prem = 0, der = 0, vu = 0;
  bool fol = false, sub = false, mod = false;
  int64_t fan = 0, niv = 0;
  int64_t rangTotal = 0;
  std::string src;
};
void to_json(Json& j, const LigneClassement& l);

struct Classement {
  int64_t total = 0;  // lignes après la recherche
  std::vector<LigneClassement> lignes;
  int64_t somme = 0;  // des pts de toute la période, recherche ignorée
};

// Une ligne d'une liste « top » : {rang, user {id, unique, nick, pic}, valeur, cadeaux}.
struct LigneTop {
  int64_t rang = 0;
  std::string id, unique, nick, pic;
  int64_t valeur = 0;
  int64_t cadeaux = 0;
};
void to_json(Json& j, const LigneTop& l);
// Lecture indulgente (pour qui garde une liste dans ses fichiers).
void from_json(const Json& j, LigneTop& l);

}  // namespace kyv
