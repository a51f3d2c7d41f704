// Base64 de l'alphabet standard (RFC 4648, "+/" et remplissage "="), écrit ici
// parce que le décodeur d'OpenSSL compte mal le remplissage. Fonctions pures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kyv {

std::string encoderBase64(std::string_view octets);

// Strict : longueur multiple de 4, "=" seulement dans les deux dernières
// places, aucun caractère hors de l'alphabet. Les fins de ligne CR et LF sont
// sautées (texte coupé en lignes par certains encodeurs). std::nullopt sinon.
std::optional<std::string> decoderBase64(std::string_view texte);

}  // namespace kyv
