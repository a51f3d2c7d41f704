#include "core/json.h"

namespace kyv {

std::string encoder(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string encoderIndente(const Json& v) {
  return v.dump(1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> decoder(std::string_view texte) {
  Json v = Json::parse(texte.begin(), texte.end(), nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

}  // namespace kyv
