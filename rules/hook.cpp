#include "rules/hook.h"

#include <vector>

#include "core/adresse.h"

namespace kyv {

std::string jeuDuHook(std::string_view adresse) {
  auto a = lireAdresse(adresse);
  if (!a || !a->autorite) return "";
  // Nom exact : un crochet n'est écouté que sur le bouclage.
  if (a->hote != "127.0.0.1" && a->hote != "localhost" && a->hote != "::1") return "";
  std::string_view chemin = a->chemin;
  while (!chemin.empty() && chemin.front() == '/') chemin.remove_prefix(1);
  while (!chemin.empty() && chemin.back() == '/') chemin.remove_suffix(1);
  // Les segments vides comptent : /hook//x n'a pas de jeu.
  std::vector<std::string_view> segments;
  for (size_t i = 0;;) {
    size_t j = chemin.find('/', i);
    segments.push_back(chemin.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  if (segments.size() < 3 || segments[0] != "hook") return "";
  auto jeu = desechapper(segments[1], false);
  return jeu ? *jeu : "";
}

}  // namespace kyv
