// Totaux d'un spectateur, partout où il est classé ou montré : ses compteurs
// plus la base importée, et l'ajustement pour les points. Les sommes saturent :
// un fichier aberrant ne doit pas faire déborder un entier signé.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/bornes.h"
#include "lives/store_spectateurs.h"

namespace kyv {

inline int64_t pointsTotaux(const Spectateur& s, const BaseT360& b) {
  return sommeBornee(sommeBornee(s.pts, s.aj), b.pts);
}

// Le plus ancien des deux premiers cadeaux connus ; 0 quand aucun.
inline int64_t premierTotal(const Spectateur& s, const BaseT360& b) {
  return b.prem > 0 && (s.prem == 0 || b.prem < s.prem) ? b.prem : s.prem;
}

inline int64_t dernierTotal(const Spectateur& s, const BaseT360& b) {
  return std::max(s.der, b.der);
}

}  // namespace kyv
