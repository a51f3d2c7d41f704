// L'image du programme, dessinée ici plutôt que lue d'un fichier : l'icône
// près de l'horloge, ses bulles et la fenêtre prennent la même.
#pragma once

#include <cstdint>
#include <vector>

namespace kyv::plateforme {

// `taille` x `taille` pixels RGBA (non prémultipliés), ligne par ligne.
std::vector<uint8_t> imageIcone(int taille);

}  // namespace kyv::plateforme
