// Lecture des messages du hub arrivés à un abonné (la page, un overlay).
#pragma once

#include <string>
#include <vector>

#include "core/hub.h"
#include "core/json.h"

namespace kyv::test {

// Les données des messages de ce type arrivés depuis la dernière lecture ; les
// messages d'autres types sont consommés et écartés.
inline std::vector<Json> recus(Abonne& abonne, const std::string& type) {
  std::vector<Json> r;
  while (Octets m = abonne.prendreMessage()) {
    Json j = Json::parse(*m);
    if (j["t"] == type) r.push_back(j["d"]);
  }
  return r;
}

// Les données du dernier message de ce type, null s'il n'y en a aucun.
inline Json dernierRecu(Abonne& abonne, const std::string& type) {
  std::vector<Json> r = recus(abonne, type);
  return r.empty() ? Json() : r.back();
}

}  // namespace kyv::test
