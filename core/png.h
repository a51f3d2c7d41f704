// Encodage PNG d'une image RGBA 8 bits (la capture de la fenêtre épinglée).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kyv {

// Pixels ligne par ligne, de haut en bas, quatre octets R, G, B, A chacun, non prémultipliés.
struct ImageRGBA {
  int largeur = 0;
  int hauteur = 0;
  std::vector<uint8_t> octets;
};

// Les octets du fichier PNG (couleur RGBA, 8 bits, sans entrelacement) ; vide
// quand la taille ne correspond pas aux octets.
std::string encoderPNG(const ImageRGBA& image);

}  // namespace kyv
