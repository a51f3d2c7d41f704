// Son par SDL2_mixer : un fichier décodé une seule fois (Mix_Chunk partagé par
// les alias qui l'ouvrent), chaque alias joué sur sa propre voie avec son
// volume ; la carte s'ouvre au premier son. Un seul fil doit l'appeler.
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
  struct Morceau {
    Mix_Chunk* morceau = nullptr;
    int alias = 0;  // alias ouverts sur ce fichier
  };
  struct Ouvert {
    std::string chemin;
    Mix_Chunk* morceau = nullptr;
    int voie = -1;  // -1 : pas encore joué
    int volume = 128;  // 0 à MIX_MAX_VOLUME
  };
  bool carte();  // ouvre la sortie audio une fois
  int voieLibre();

  bool carteOuverte_ = false;
  std::map<std::string, Morceau> morceaux_;  // par chemin
  std::map<std::string, Ouvert> ouverts_;    // par alias
  std::map<int, std::string> voies_;         // voie → alias qui l'a lancée en dernier
};

}  // namespace kyv::plateforme
