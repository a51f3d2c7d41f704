// Archive ZIP bâtie par un test, entrée par entrée, avec les noms exacts
// voulus (même "../x" ou absolus), des dossiers et des liens Unix : ce que
// l'archiveur du programme ne sait pas écrire.
#pragma once

#include <minizip/zip.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/fichiers.h"

namespace kyv::test {

struct EntreeZip {
  std::string nom;
  std::string contenu;
  unsigned mode = S_IFREG | 0644;  // S_IFDIR, S_IFLNK (contenu : la cible du lien)...
};

// Écrit l'archive à `chemin` ; `niveau` 0 : entrées stockées sans compression.
inline void ecrireZip(const std::string& chemin, const std::vector<EntreeZip>& entrees, int niveau = 6) {
  zipFile z = zipOpen64(chemin.c_str(), APPEND_STATUS_CREATE);
  if (!z) throw std::runtime_error("zip impossible à créer : " + chemin);
  for (const EntreeZip& e : entrees) {
    zip_fileinfo zi{};
    zi.tmz_date.tm_mday = 1;
    zi.tmz_date.tm_year = 2026;
    zi.external_fa = static_cast<uLong>(e.mode) << 16;
    if (S_ISDIR(e.mode)) zi.external_fa |= 0x10;
    const uLong unix = (3u << 8) | 20u;
    if (zipOpenNewFileInZip4_64(z, e.nom.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                niveau ? Z_DEFLATED : 0, niveau, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                nullptr, 0, unix, 1u << 11,
                                e.contenu.size() > 0x7fffffffu ? 1 : 0) != ZIP_OK ||
        zipWriteInFileInZip(z, e.contenu.data(), static_cast<unsigned>(e.contenu.size())) != ZIP_OK ||
        zipCloseFileInZip(z) != ZIP_OK) {
      zipClose(z, nullptr);
      throw std::runtime_error("entrée zip impossible : " + e.nom);
    }
  }
  if (zipClose(z, nullptr) != ZIP_OK) throw std::runtime_error("zip impossible à fermer : " + chemin);
}

inline std::string octetsZip(const std::string& chemin, const std::vector<EntreeZip>& entrees) {
  ecrireZip(chemin, entrees);
  auto o = lireFichier(chemin);
  return o ? *o : std::string();
}

}  // namespace kyv::test
