// Json = nlohmann::json, et ses deux encodages du système.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kyv {

using Json = nlohmann::json;

// Une ligne, sans blanc (messages du hub, lignes SSE et de journal, fichiers compacts).
// Un octet UTF-8 invalide est remplacé, jamais une exception.
std::string encoder(const Json& v);
// Forme indentée d'un blanc par niveau, celle des fichiers de données.
std::string encoderIndente(const Json& v);
// Décode ; std::nullopt si le texte n'est pas du JSON.
std::optional<Json> decoder(std::string_view texte);

}  // namespace kyv
