// Json = nlohmann::json, et ses deux encodages du système.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kyv {

using Json = nlohmann::json;

// Imbrication la plus profonde qu'un texte décodé peut avoir : copier ou encoder
// une valeur est récursif, et aucun document du système n'en approche.
inline constexpr int profondeurJsonMax = 128;
// Un fichier de données range un corps accepté quelques niveaux plus bas (une
// règle est au quatrième niveau de scenes.json) : il doit rester relisible.
inline constexpr int profondeurFichierMax = profondeurJsonMax + 16;

// Une ligne, sans blanc (messages du hub, lignes SSE et de journal, fichiers compacts).
// Un octet UTF-8 invalide est remplacé, jamais une exception.
std::string encoder(const Json& v);
// Forme indentée d'un blanc par niveau, celle des fichiers de données.
std::string encoderIndente(const Json& v);
// Décode ; std::nullopt si le texte n'est pas du JSON ou s'imbrique au-delà
// de `profondeurMax` niveaux.
std::optional<Json> decoder(std::string_view texte, int profondeurMax = profondeurJsonMax);

}  // namespace kyv
