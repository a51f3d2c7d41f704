// Accesseurs souples : la seule manière de lire les règles, réactions, réglages
// et configurations d'overlay. Un chemin pointé (plugins.obs.port) suit des
// objets imbriqués ; plusieurs chemins sont essayés dans l'ordre. Ils n'échouent
// jamais : un type inattendu passe au chemin suivant, puis donne "", 0 ou faux.
// Un entier JSON garde sa valeur exacte (les ids 64 bits ne passent jamais par un double).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/json.h"

namespace kyv {

using Chemins = std::initializer_list<std::string_view>;

// Valeur au chemin, ou nullptr (clé absente, étape qui n'est pas un objet).
const Json* chemin(const Json& arbre, std::string_view chemin);

std::string texte(const Json& arbre, Chemins chemins);
double nombre(const Json& arbre, Chemins chemins);
int64_t entier(const Json& arbre, Chemins chemins);
bool vrai(const Json& arbre, Chemins chemins);

inline std::string texte(const Json& a, std::string_view c) {
  return texte(a, {c});
}
inline double nombre(const Json& a, std::string_view c) {
  return nombre(a, {c});
}
inline int64_t entier(const Json& a, std::string_view c) {
  return entier(a, {c});
}
inline bool vrai(const Json& a, std::string_view c) {
  return vrai(a, {c});
}

// Premier objet trouvé aux chemins, ou nullptr.
const Json* objet(const Json& arbre, Chemins chemins);
inline const Json* objet(const Json& a, std::string_view c) {
  return objet(a, {c});
}

// Le défaut quand rien n'est au chemin (ou null) ; sinon vrai() de ce chemin.
bool vraiOuDefaut(const Json& arbre, std::string_view chemin, bool defaut);
// Le nombre au chemin (lu comme `nombre`), ou le défaut quand rien n'y est ;
// une valeur présente, même nulle, compte.
double nombreOuDefaut(const Json& arbre, std::string_view chemin, double defaut);

// Copie indépendante d'un arbre souple.
Json copieProfonde(const Json& v);

}  // namespace kyv
