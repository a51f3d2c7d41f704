#include "core/traiter.h"

#include "core/activite.h"
#include "core/horloge.h"
#include "core/systeme.h"

namespace kyv {

void traiter(Systeme& sys, Evt& e) {
  // 1. Dernière activité, tests compris : la mise à jour attend un PC au repos.
  marquerActivite();

  // 2. Identifiant et heure quand la source n'en donne pas.
  if (e.id.empty()) e.id = idEvt();
  if (e.ts == 0) e.ts = maintenant();

  // 7. Publication : le JSON est fait maintenant, avec tout ce qui précède.
  sys.hub.envoyer([](const Abonne&) { return true; }, Hub::messageEncode("evt", encoderEvt(e)));

  // 9. L'instantané des pages est à refaire.
  sys.donnees.marquer();
}

}  // namespace kyv
