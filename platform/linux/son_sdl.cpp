/*
 * Plays sounds by alias through SDL_mixer. ouvrir loads or shares the decoded file, jouer picks a
 * channel for it, and fermer gives up the alias's share. morceaux_ owns the chunks and counts
 * their aliases, ouverts_ only borrows the pointers, and voies_ tells which alias last started
 * each channel.
 */
#include "platform/linux/son_sdl.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <string>

#include "core/journal.h"

namespace kyv::plateforme {

SonSDL::~SonSDL() {
  // Chunks are freed while the mixer is still open, before Mix_CloseAudio.
  for (auto& [chemin, m] : morceaux_) Mix_FreeChunk(m.morceau);
  morceaux_.clear();
  ouverts_.clear();
  if (carteOuverte_) {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

// A failure leaves carteOuverte_ false, so the next ouvrir tries again.
bool SonSDL::carte() {
  if (carteOuverte_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    journal("son : pas de sortie audio : %s", std::string(SDL_GetError()));
    return false;
  }
  if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
    journal("son : la sortie audio ne s'ouvre pas : %s", std::string(Mix_GetError()));
    // Undoes the SDL_InitSubSystem above, because the destructor only does so when carteOuverte_
    // is true.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  carteOuverte_ = true;
  return true;
}

bool SonSDL::ouvrir(const std::string& alias, const std::string& chemin) {
  // An alias already open is refused, even for the same file; it must go through fermer first.
  if (ouverts_.count(alias) || !carte()) return false;
  // Un fichier long décodé pèse des centaines de Mo : une seule copie pour tous.
  auto it = morceaux_.find(chemin);
  if (it == morceaux_.end()) {
    Mix_Chunk* m = Mix_LoadWAV(chemin.c_str());
    if (!m) return false;
    it = morceaux_.emplace(chemin, Morceau{m, 0}).first;
  }
  // Counted only once loading has succeeded. Two aliases on one file give 2, and the chunk lives
  // until both are closed.
  ++it->second.alias;
  ouverts_[alias] = Ouvert{chemin, it->second.morceau, -1, MIX_MAX_VOLUME};
  return true;
}

bool SonSDL::volume(const std::string& alias, int niveau) {
  auto it = ouverts_.find(alias);
  if (it == ouverts_.end()) return false;
  // Maps 0..1000 onto SDL's 0..128: 500 gives 64, and integer division turns 7 into 0.
  it->second.volume = std::clamp(niveau, 0, 1000) * MIX_MAX_VOLUME / 1000;
  // Set at once only if the channel is still this alias's; otherwise the stored value waits for
  // jouer.
  if (joue(alias)) Mix_Volume(it->second.voie, it->second.volume);
  return true;
}

int SonSDL::voieLibre() {
  int n = Mix_AllocateChannels(-1);
  for (int v = 0; v < n; ++v)
    if (!Mix_Playing(v)) return v;
  // Toutes les voies sont prises : on en ajoute, les sons se superposent.
  Mix_AllocateChannels(std::max(8, n * 2));
  // The old count is the index of the first new channel: with 8 busy, 16 are requested and 8 is
  // returned. If the count did not grow, the answer is -1.
  return n < Mix_AllocateChannels(-1) ? n : -1;
}

bool SonSDL::jouer(const std::string& alias) {
  auto it = ouverts_.find(alias);
  if (it == ouverts_.end()) return false;
  int voie = voieLibre();
  if (voie < 0) return false;
  // Le volume de la voie, posé avant : le morceau est partagé, son volume aussi.
  Mix_Volume(voie, it->second.volume);
  if (Mix_PlayChannel(voie, it->second.morceau, 0) < 0) return false;
  it->second.voie = voie;
  voies_[voie] = alias;
  return true;
}

void SonSDL::arreter(const std::string& alias) {
  // The alias stays open and can be played again.
  if (joue(alias)) Mix_HaltChannel(ouverts_[alias].voie);
}

bool SonSDL::joue(const std::string& alias) {
  auto it = ouverts_.find(alias);
  if (it == ouverts_.end() || it->second.voie < 0) return false;
  // Une voie libérée peut déjà porter le son d'un autre alias, même du même fichier.
  int voie = it->second.voie;
  auto v = voies_.find(voie);
  // If "a" ends on channel 0 and "b" starts there, voies_[0] is "b": joue("a") is false although
  // the channel is playing. Without this check, arreter("a") would cut off "b".
  return v != voies_.end() && v->second == alias && Mix_Playing(voie) != 0;
}

void SonSDL::fermer(const std::string& alias) {
  auto it = ouverts_.find(alias);
  if (it == ouverts_.end()) return;
  if (joue(alias)) Mix_HaltChannel(it->second.voie);
  if (it->second.voie >= 0) {
    auto v = voies_.find(it->second.voie);
    // The entry is removed only if it still names this alias; another may have taken over the
    // channel.
    if (v != voies_.end() && v->second == alias) voies_.erase(v);
  }
  auto m = morceaux_.find(it->second.chemin);
  if (m != morceaux_.end() && --m->second.alias == 0) {
    Mix_FreeChunk(m->second.morceau);
    morceaux_.erase(m);
  }
  // Erased last, since the path and channel used above are read through it.
  ouverts_.erase(it);
}

}  // namespace kyv::plateforme
