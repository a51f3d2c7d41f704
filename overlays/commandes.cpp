#include "overlays/commandes.h"

namespace kyv {

EtatOverlay copieEtat(const EtatOverlay& e) {
  EtatOverlay c = e;
  if (c.barre.empty()) c.barreGens.clear();
  return c;
}

}  // namespace kyv
