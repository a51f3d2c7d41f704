// Étiquettes de catégorie d'un cadeau ("arena", "gaming", "fest", "halloween",
// ...), qui rangent le choix des cadeaux des pages en rangées de puces. Fonction
// pure des arguments et de tables fixes (expressions compilées une fois).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kyv {

// Dans l'ordre : "arena", puis les étiquettes des motifs dans l'ordre de leur
// table, puis "legende" ; aucune au besoin. `coins` vaut 0 quand le prix est inconnu.
std::vector<std::string> categoriesCadeau(std::string_view nom, std::string_view en, std::string_view ev,
                                          int64_t coins);

}  // namespace kyv
