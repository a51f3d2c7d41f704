#include "platform/image_icone.h"

#include <algorithm>
#include <cmath>

namespace kyv::plateforme {

namespace {

// Carré aux coins arrondis (rayon r) de côté 1, centré en 0,5 : dedans ?
bool dansCarre(double x, double y, double r) {
  const double dx = std::max(std::abs(x - 0.5) - (0.5 - r), 0.0);
  const double dy = std::max(std::abs(y - 0.5) - (0.5 - r), 0.0);
  return dx * dx + dy * dy <= r * r;
}

// Triangle « lecture » : pointe à droite.
bool dansTriangle(double x, double y) {
  const double gauche = 0.36, droite = 0.72, haut = 0.27, bas = 0.73;
  if (x < gauche || x > droite) return false;
  const double t = (x - gauche) / (droite - gauche);  // 0 à gauche, 1 à la pointe
  const double demi = (bas - haut) / 2 * (1 - t);
  return std::abs(y - 0.5) <= demi;
}

}  // namespace

std::vector<uint8_t> imageIcone(int taille) {
  std::vector<uint8_t> px(static_cast<size_t>(taille) * taille * 4, 0);
  constexpr int ech = 4;  // sur-échantillonnage pour des bords lisses
  for (int j = 0; j < taille; ++j)
    for (int i = 0; i < taille; ++i) {
      int fond = 0, blanc = 0;
      for (int a = 0; a < ech; ++a)
        for (int b = 0; b < ech; ++b) {
          const double x = (i + (a + 0.5) / ech) / taille, y = (j + (b + 0.5) / ech) / taille;
          if (!dansCarre(x, y, 0.22)) continue;
          ++fond;
          if (dansTriangle(x, y)) ++blanc;
        }
      if (fond == 0) continue;
      // Rose vif vers blanc selon la part du triangle ; alpha selon la part du carré.
      const double f = static_cast<double>(blanc) / fond;
      uint8_t* p = &px[(static_cast<size_t>(j) * taille + i) * 4];
      p[0] = static_cast<uint8_t>(254 + (255 - 254) * f);
      p[1] = static_cast<uint8_t>(44 + (255 - 44) * f);
      p[2] = static_cast<uint8_t>(85 + (255 - 85) * f);
      p[3] = static_cast<uint8_t>(255 * fond / (ech * ech));
    }
  return px;
}

}  // namespace kyv::plateforme
