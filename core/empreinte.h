// Empreintes des noms de fichiers de cache : le SHA-1 d'une adresse, en hexadécimal.
#pragma once

#include <string>
#include <string_view>

namespace kyv {

// SHA-1 de `texte`, 40 chiffres hexadécimaux en minuscules.
std::string sha1Hexa(std::string_view texte);

// Deux chiffres hexadécimaux minuscules par octet.
std::string enHexa(const unsigned char* octets, size_t n);

}  // namespace kyv
