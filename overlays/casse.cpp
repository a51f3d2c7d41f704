#include "overlays/casse.h"

#include <algorithm>
#include <limits>

#include "core/accesseurs.h"
#include "core/format.h"

namespace kyv {

double tirerSolidite(const Json* config) {
  double s = config ? nombreOuDefaut(*config, "solidite", 5000) : 5000;
  double p = config ? nombre(*config, "cadeauLot.coins") : 0;
  // Jamais moins que le prix du lot : la structure ne se casse pas à perte.
  double r = std::max(s, p);
  if (!(r >= 1)) return 1;                                 // NaN compris
  return std::min(r, std::numeric_limits<double>::max());  // un JSON n'écrit pas l'infini
}

std::string cleSolidite(const Json* config) {
  if (!config) return {};
  return reelSansExposant(tirerSolidite(config));
}

}  // namespace kyv
