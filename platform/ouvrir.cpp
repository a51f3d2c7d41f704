/*
 * Appends the address to the file, then flushes so that a failed write returns false whatever
 * ouvert_ says.
 */
#include "platform/ouvrir.h"

#include <fstream>

namespace kyv::plateforme {

bool OuvreurVersFichier::ouvrir(const std::string& adresse) {
  std::ofstream f(fichier_, std::ios::app | std::ios::binary);
  f << adresse << '\n';
  return static_cast<bool>(f.flush()) && ouvert_;
}

}  // namespace kyv::plateforme
