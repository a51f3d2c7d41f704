// Identité de cette construction (version, numéro de publication) et lecture
// de l'entrée du programme dans la liste des versions signée du site de
// téléchargement. Fonctions pures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/empreinte.h"
#include "core/json.h"

namespace kyv {

namespace detail {
constexpr int64_t entierDe(std::string_view s) {
  int64_t n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}
}  // namespace detail

// Fixés à la construction ; tout test « plus récent que ce programme » s'y compare.
inline constexpr std::string_view versionKYV = KYV_VERSION;
inline constexpr int64_t codeKYV = detail::entierDe(KYV_CODE);
static_assert(codeKYV > 0, "KYV_CODE : un nombre entier positif");

// L'en-tête User-Agent des échanges avec le site : "KYV/" et la version.
std::string agentKYV();

// Une offre de mise à jour tirée d'une liste des versions vérifiée. Clés JSON :
// les noms des champs, `taille` omise quand elle vaut 0.
struct FicheMaj {
  std::string version;
  int64_t code = 0;
  std::vector<std::string> notes;
  std::string fichier;  // nom de l'installateur sur le site, puis son chemin local
  std::string sha256;   // en minuscules
  int64_t taille = 0;   // 0 : non donnée

  bool operator==(const FicheMaj&) const = default;
};
void to_json(Json& j, const FicheMaj& f);
void from_json(const Json& j, FicheMaj& f);

struct LectureFiche {
  std::optional<FicheMaj> fiche;  // rien : pas d'offre (ce n'est pas une erreur)
  int64_t taille = 0;             // celle que la liste annonce, à côté de l'offre
  std::string erreur;
};

// L'installateur Windows de l'entrée `applis.kyv` ; aucune comparaison à la
// version de ce programme (les appelants la font).
LectureFiche lireFicheKyv(std::string_view octets);

// Vrai quand `a` est strictement plus récente que `b` ; chaque texte est lu
// comme trois nombres séparés de points, une partie illisible et les suivantes
// comptant 0.
bool plusRecente(std::string_view a, std::string_view b);

}  // namespace kyv
