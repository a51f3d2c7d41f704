// Commandes d'overlay et leurs minuteurs.
#pragma once

#include "core/overlay.h"

namespace kyv {

// Copie indépendante d'un état, prise avant chaque envoi aux pages ; les
// personnes de la barre ne suivent que si la barre a des cases.
EtatOverlay copieEtat(const EtatOverlay& e);

}  // namespace kyv
