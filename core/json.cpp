#include "core/json.h"

namespace kyv {

namespace {

// Compté avant le décodage, hors des chaînes : le texte trop profond est refusé
// dès le premier crochet de trop, sans rien construire.
bool tropProfond(std::string_view t, int profondeurMax) {
  int profondeur = 0;
  bool dansChaine = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (dansChaine) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        dansChaine = false;
    } else if (c == '"') {
      dansChaine = true;
    } else if (c == '[' || c == '{') {
      if (++profondeur > profondeurMax) return true;
    } else if (c == ']' || c == '}') {
      --profondeur;
    }
  }
  return false;
}

}  // namespace

std::string encoder(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string encoderIndente(const Json& v) {
  return v.dump(1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> decoder(std::string_view texte, int profondeurMax) {
  if (tropProfond(texte, profondeurMax)) return std::nullopt;
  Json v = Json::parse(texte.begin(), texte.end(), nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

}  // namespace kyv
