// Jeu « casse la structure » : la solidité d'une structure d'après la
// configuration de l'overlay (le reste du jeu viendra s'y ajouter).
#pragma once

#include <string>

#include "core/json.h"

namespace kyv {

// Pièces qu'il faut pour casser la structure : `solidite` (5000 sans la clé),
// jamais moins que le prix du lot (`cadeauLot.coins`), au moins 1.
// `config` peut manquer (nullptr).
double tirerSolidite(const Json* config);

// La solidité tirée, en texte, pour savoir si une édition la change ; vide sans configuration.
std::string cleSolidite(const Json* config);

}  // namespace kyv
