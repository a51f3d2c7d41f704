// Son par SDL2_mixer : un morceau (Mix_Chunk) par alias, joué sur sa propre
// voie ; la carte s'ouvre au premier son. Un seul fil doit l'appeler.
#pragma once

#include <map>
#include <string>

#include "platform/son.h"

struct Mix_Chunk;

namespace kyv::plateforme {

class SonSDL : public Son {
 public:
  SonSDL() = default;
  ~SonSDL() override;
  SonSDL(const SonSDL&) = delete;
  SonSDL& operator=(const SonSDL&) = delete;

  bool ouvrir(const std::string& alias, const std::string& chemin) override;
  bool volume(const std::string& alias, int niveau) override;
  bool jouer(const std::string& alias) override;
  void arreter(const std::string& alias) override;
  bool joue(const std::string& alias) override;
  void fermer(const std::string& alias) override;

 private:
  struct Ouvert {
    Mix_Chunk* morceau = nullptr;
    int voie = -1;  // -1 : pas encore joué
  };
  bool carte();  // ouvre la sortie audio une fois

  bool carteOuverte_ = false;
  std::map<std::string, Ouvert> ouverts_;
};

}  // namespace kyv::plateforme
