// Tests de l'exécuteur sous horloge manuelle : attendre que ses tâches
// dorment, puis avancer l'horloge d'échéance en échéance.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/horloge.h"
#include "core/tache.h"
#include "rules/execution.h"

namespace kyv::test {

// Attend que toutes les tâches de l'exécuteur dorment (sans vrai sommeil :
// le fil cède la main), 20 s au plus.
inline Executeur::Repos attendreCalme(Executeur& ex) {
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (true) {
    auto r = ex.repos();
    if (r.calme) return r;
    if (std::chrono::steady_clock::now() > limite) {
      ADD_FAILURE() << "les tâches ne s'endorment pas";
      return r;
    }
    std::this_thread::yield();
  }
}

// Avance l'horloge d'échéance en échéance jusqu'à la fin de toutes les tâches.
inline void deroulerTaches(Executeur& ex, HorlogeManuelle& horloge, int toursMax = 100'000) {
  for (int tour = 0; tour < toursMax; ++tour) {
    auto r = attendreCalme(ex);
    if (!r.calme || r.actives == 0) return;
    if (r.prochaine == Tache::jamais) {
      ADD_FAILURE() << r.actives << " tâches bloquées sans échéance";
      return;
    }
    horloge.regler(r.prochaine);
  }
  ADD_FAILURE() << "trop de tours";
}

}  // namespace kyv::test
