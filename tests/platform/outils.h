// Faux outils du bureau : scripts posés dans un dossier mis seul dans PATH.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "aides/dossier_temporaire.h"
#include "core/fichiers.h"
#include "platform/environnement.h"

namespace kyv::test {

class FauxOutils {
 public:
  // Un outil qui écrit ses arguments (un par ligne) dans <nom>.args et son
  // entrée dans <nom>.entree, puis sort avec `code` après avoir écrit `sortie`.
  void poser(const std::string& nom, int code = 0, const std::string& sortie = "") {
    std::string script = bin / nom;
    std::ofstream(script) << "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (traces / nom)
                          << ".args'\n"
                          << "cat > '" << (traces / nom) << ".entree'\n"
                          << "printf '%s' '" << sortie << "'\nexit " << code << "\n";
    ::chmod(script.c_str(), 0755);
  }
  std::optional<std::string> args(const std::string& nom) const {
    return lireFichier(traces / (nom + ".args"));
  }
  std::optional<std::string> entree(const std::string& nom) const {
    return lireFichier(traces / (nom + ".entree"));
  }
  // Pour un outil lancé détaché : attend ses traces, au plus quelques secondes.
  std::optional<std::string> attendreArgs(const std::string& nom) const {
    for (int i = 0; i < 250; ++i) {
      if (auto a = args(nom); a && !a->empty()) return a;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  DossierTemporaire bin, traces;
  VariablePosee chemin{"PATH", bin.chemin()};
};

}  // namespace kyv::test
