// traiter : la seule porte des événements du live. Complète l'événement puis le
// donne, dans un ordre fixe, aux stores, aux pages et aux moteurs. Sans verrou
// propre : appelable de tout fil, deux événements peuvent s'entrelacer.
#pragma once

#include "core/evt.h"

namespace kyv {

class Systeme;

void traiter(Systeme& sys, Evt& e);

}  // namespace kyv
