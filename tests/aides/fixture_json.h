// Lecture d'un fichier JSON de fixture, partagé entre tests C++ et tests des pages.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kyv {

inline nlohmann::json lireJSONTest(const std::string& chemin) {
  std::ifstream f(chemin);
  if (!f) throw std::runtime_error("fixture absente : " + chemin);
  return nlohmann::json::parse(f);
}

}  // namespace kyv
