#include "tiktok/cle_nom.h"

#include <utility>

#include "core/texte.h"

namespace kyv {

namespace {

// Les 23 lettres accentuées et leur lettre simple. Table à elle, plus courte que
// celle de sansAccents : œ, æ et les autres lettres sortent de la clé ("Cœur" donne "cur").
constexpr std::pair<char32_t, char> accentsPlats[] = {
    {U'à', 'a'}, {U'â', 'a'}, {U'ä', 'a'}, {U'á', 'a'}, {U'ã', 'a'}, {U'ç', 'c'}, {U'é', 'e'}, {U'è', 'e'},
    {U'ê', 'e'}, {U'ë', 'e'}, {U'î', 'i'}, {U'ï', 'i'}, {U'í', 'i'}, {U'ô', 'o'}, {U'ö', 'o'}, {U'ó', 'o'},
    {U'õ', 'o'}, {U'ù', 'u'}, {U'û', 'u'}, {U'ü', 'u'}, {U'ú', 'u'}, {U'ñ', 'n'}, {U'ÿ', 'y'},
};

char32_t lettrePlate(char32_t c) {
  if (c < 0x80) return c;
  for (const auto& [accent, plate] : accentsPlats)
    if (c == accent) return static_cast<char32_t>(plate);
  return c;
}

}  // namespace

std::string cleNom(std::string_view nom) {
  const std::string bas = minuscules(rogner(nom));
  std::string_view reste = bas;
  for (std::string_view prefixe : {"eu ", "uk ", "us "})
    if (reste.starts_with(prefixe)) reste.remove_prefix(prefixe.size());
  std::string cle;
  cle.reserve(reste.size());
  for (size_t i = 0; i < reste.size();) {
    char32_t c = lettrePlate(lirePointCode(reste, i));
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) cle += static_cast<char>(c);
  }
  return cle;
}

}  // namespace kyv
