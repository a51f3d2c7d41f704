// JSON fidèle : lu et réécrit sans changer aucun nombre. Pour le fichier de
// réglages de TikTok LIVE Studio, que SOLK réécrit en partie : chaque nombre
// garde son texte source (1.50, 1e3, -0, un entier de 23 chiffres), les
// objets sortent en ordre de clés, indentés de deux blancs, sans échappement
// HTML, suivis d'un saut de ligne.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kyv {

struct JsonFidele {
  enum class Type : uint8_t { nul, booleen, nombre, texte, tableau, objet };

  Type type = Type::nul;
  bool booleen = false;
  // Le texte d'une chaîne (décodé en UTF-8), ou le nombre tel qu'écrit.
  std::string texte;
  std::vector<JsonFidele> elements;
  // Triés par clé (octets), une seule fois chaque clé : la dernière lue gagne.
  std::vector<std::pair<std::string, JsonFidele>> membres;

  bool estObjet() const { return type == Type::objet; }
  JsonFidele* membre(std::string_view cle);
  const JsonFidele* membre(std::string_view cle) const;
  // Ajoute ou remplace, à sa place dans l'ordre des clés.
  void poser(std::string cle, JsonFidele valeur);

  static JsonFidele vrai(bool b);
  // Le nombre écrit sous sa forme la plus courte qui se relit à l'identique,
  // sans ".0" sur une valeur entière.
  static JsonFidele nombre(double v);
  static JsonFidele entier(int64_t v);
};

// Décode un document entier ; rien, avec le message, quand il n'est pas du JSON.
std::optional<JsonFidele> lireJsonFidele(std::string_view octets, std::string* erreur = nullptr);
// Encode : clés triées, deux blancs d'indentation, "<", ">" et "&" tels quels, "\n" final.
std::string ecrireJsonFidele(const JsonFidele& valeur);
// Le texte le plus court d'un double qui se relit à l'identique (notation
// exponentielle hors de [1e-6, 1e21)), sans ".0" sur une valeur entière.
std::string texteNombre(double v);

}  // namespace kyv
