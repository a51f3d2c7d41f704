/*
 * Builds a complete PNG in memory: rows gain a filter byte, zlib compresses them as one stream,
 * and bloc frames each chunk; a size mismatch or failed compression gives an empty string.
 */
#include "core/png.h"

#include <zlib.h>

namespace kyv {

namespace {

// Most significant byte first, as PNG requires: 800 gives 00 00 03 20.
void mot32(std::string& s, uint32_t v) {
  for (int d = 24; d >= 0; d -= 8) s += char((v >> d) & 0xff);
}

// The length counts the data alone, while the CRC covers type and data, hence `corps`.
void bloc(std::string& png, const char type[5], const std::string& donnees) {
  mot32(png, uint32_t(donnees.size()));
  std::string corps = std::string(type, 4) + donnees;
  png += corps;
  mot32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(corps.data()), uInt(corps.size()))));
}

}  // namespace

std::string encoderPNG(const ImageRGBA& image) {
  if (image.largeur <= 0 || image.hauteur <= 0 ||
      image.octets.size() != size_t(image.largeur) * size_t(image.hauteur) * 4)
    return {};
  // Chaque ligne précédée du filtre 0 (aucun).
  const size_t ligne = size_t(image.largeur) * 4;
  std::string brut;
  brut.reserve((ligne + 1) * size_t(image.hauteur));
  for (int y = 0; y < image.hauteur; ++y) {
    brut += '\0';
    brut.append(reinterpret_cast<const char*>(image.octets.data()) + y * ligne, ligne);
  }
  // compress2 reads `taille` as the buffer's capacity, then overwrites it with the size actually
  // used.
  uLongf taille = compressBound(uLong(brut.size()));
  std::string compresse(taille, '\0');
  if (compress2(reinterpret_cast<Bytef*>(compresse.data()), &taille,
                reinterpret_cast<const Bytef*>(brut.data()), uLong(brut.size()), 6) != Z_OK)
    return {};
  compresse.resize(taille);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  mot32(ihdr, uint32_t(image.largeur));
  mot32(ihdr, uint32_t(image.hauteur));
  // The explicit length keeps the zero bytes, which would otherwise end the string.
  ihdr +=
      std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, filtres de base, sans entrelacement
  bloc(png, "IHDR", ihdr);
  bloc(png, "IDAT", compresse);
  bloc(png, "IEND", "");
  return png;
}

}  // namespace kyv
