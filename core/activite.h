// Heure de la dernière activité du processus (événement ou appel de la page),
// lue par la mise à jour pour attendre que le streamer soit inactif. Atomique.
#pragma once

#include <cstdint>

namespace kyv {

void marquerActivite();             // maintenant()
void marquerActivite(int64_t ms);
int64_t derniereActivite();

}  // namespace kyv
