/*
 * Tries each write at once under one mutex, and keeps a failed one in a map by path so that the
 * shared task can run it again until it succeeds.
 */
#include "server/fichiers_partages.h"

#include <utility>

#include "core/journal.h"

namespace kyv {

namespace {
constexpr int64_t repriseMs = 2'000;
}  // namespace

FichiersPartages::FichiersPartages()
    : tache_(
          "fichiers partagés", [this] { reprendre(); }, Tache::jamais, 0) {}

// Sous le verrou, écriture comprise : deux écritures d'un même fichier ne se
// croisent pas, la plus récente reste.
void FichiersPartages::ecrire(const std::string& chemin, std::function<Echec()> ecriture) {
  std::lock_guard<std::mutex> g(mu_);
  Echec e = ecriture();
  if (!e) {
    // A success also drops an older failed write of the same path, which would otherwise replace
    // the newer content later.
    attente_.erase(chemin);
    return;
  }
  journal("écriture de %s impossible : %s ; nouvel essai toutes les 2 s", chemin, e->message);
  attente_[chemin] = std::move(ecriture);
  tache_.programmer(repriseMs);
}

void FichiersPartages::demarrer() {
  tache_.demarrer();
}

size_t FichiersPartages::enAttente() const {
  std::lock_guard<std::mutex> g(mu_);
  return attente_.size();
}

void FichiersPartages::reprendre() {
  std::lock_guard<std::mutex> g(mu_);
  for (auto it = attente_.begin(); it != attente_.end();) {
    // An Echec that tests true means the write failed again, so its entry stays for the next pass.
    if (it->second()) {
      ++it;
      continue;
    }
    journal("%s écrit au nouvel essai", it->first);
    it = attente_.erase(it);
  }
  if (!attente_.empty()) tache_.programmer(repriseMs);
}

FichiersPartages& fichiersPartages() {
  static FichiersPartages f;
  return f;
}

}  // namespace kyv
