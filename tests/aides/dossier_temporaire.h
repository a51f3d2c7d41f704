// Dossier temporaire propre à un test, supprimé avec tout son contenu à la fin.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kyv::test {

class DossierTemporaire {
 public:
  DossierTemporaire() {
    auto base = std::filesystem::temp_directory_path();
    std::random_device hasard;
    for (int essai = 0; essai < 100; ++essai) {
      auto p = base / ("kyv-test-" + std::to_string(hasard()));
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec)) {
        chemin_ = p.string();
        return;
      }
    }
    throw std::runtime_error("dossier temporaire impossible à créer");
  }
  ~DossierTemporaire() {
    std::error_code ec;
    std::filesystem::remove_all(chemin_, ec);
  }
  DossierTemporaire(const DossierTemporaire&) = delete;
  DossierTemporaire& operator=(const DossierTemporaire&) = delete;

  const std::string& chemin() const { return chemin_; }
  // Chemin d'une entrée du dossier : dossier / "a/b.json".
  std::string operator/(std::string_view nom) const { return chemin_ + "/" + std::string(nom); }

 private:
  std::string chemin_;
};

}  // namespace kyv::test
