// Adresses des crochets du moteur de jeux local : http://127.0.0.1:<port>/hook/<jeu>/<action>.
#pragma once

#include <string>
#include <string_view>

namespace kyv {

// Le jeu nommé par une adresse de crochet locale (hôte 127.0.0.1, localhost ou
// ::1, chemin /hook/<jeu>/...), décodé ; vide pour toute autre adresse.
std::string jeuDuHook(std::string_view adresse);

}  // namespace kyv
