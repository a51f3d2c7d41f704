#include "platform/linux/son_sdl.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <string>

#include "core/journal.h"

namespace kyv::plateforme {

SonSDL::~SonSDL() {
  for (auto& [alias, o] : ouverts_) Mix_FreeChunk(o.morceau);
  ouverts_.clear();
  if (carteOuverte_) {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

bool SonSDL::carte() {
  if (carteOuverte_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    journal("son : pas de sortie audio : %s", std::string(SDL_GetError()));
    return false;
  }
  if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
    journal("son : la sortie audio ne s'ouvre pas : %s", std::string(Mix_GetError()));
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  carteOuverte_ = true;
  return true;
}

bool SonSDL::ouvrir(const std::string& alias, const std::string& chemin) {
  if (ouverts_.count(alias) || !carte()) return false;
  Mix_Chunk* m = Mix_LoadWAV(chemin.c_str());
  if (!m) return false;
  ouverts_[alias] = Ouvert{m, -1};
  return true;
}

bool SonSDL::volume(const std::string& alias, int niveau) {
  auto it = ouverts_.find(alias);
  if (it == ouverts_.end()) return false;
  Mix_VolumeChunk(it->second.morceau, std::clamp(niveau, 0, 1000) * MIX_MAX_VOLUME / 1000);
  return true;
}

bool SonSDL::jouer(const std::string& alias) {
  auto it = ouverts_.find(alias);
  if (it == ouverts_.end()) return false;
  int voie = Mix_PlayChannel(-1, it->second.morceau, 0);
  if (voie < 0) {
    // Toutes les voies sont prises : on en ajoute, les sons se superposent.
    Mix_AllocateChannels(std::max(8, Mix_AllocateChannels(-1) * 2));
    voie = Mix_PlayChannel(-1, it->second.morceau, 0);
  }
  if (voie < 0) return false;
  it->second.voie = voie;
  return true;
}

void SonSDL::arreter(const std::string& alias) {
  if (joue(alias)) Mix_HaltChannel(ouverts_[alias].voie);
}

bool SonSDL::joue(const std::string& alias) {
  auto it = ouverts_.find(alias);
  if (it == ouverts_.end() || it->second.voie < 0) return false;
  // Une voie libérée peut déjà porter le son d'un autre alias.
  int voie = it->second.voie;
  return Mix_Playing(voie) != 0 && Mix_GetChunk(voie) == it->second.morceau;
}

void SonSDL::fermer(const std::string& alias) {
  auto it = ouverts_.find(alias);
  if (it == ouverts_.end()) return;
  Mix_FreeChunk(it->second.morceau);  // arrête aussi sa voie
  ouverts_.erase(it);
}

}  // namespace kyv::plateforme
