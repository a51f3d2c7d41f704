#include "app/traiter.h"

#include "app/systeme.h"
#include "core/activite.h"
#include "core/horloge.h"
#include "core/texte.h"
#include "overlays/casse.h"
#include "overlays/nexus.h"

namespace kyv {

void traiter(Systeme& sys, Evt& e) {
  // 1. Dernière activité, tests compris : la mise à jour attend un PC au repos.
  marquerActivite();

  // 2. Identifiant et heure quand la source n'en donne pas.
  if (e.id.empty()) e.id = idEvt();
  if (e.ts == 0) e.ts = maintenant();
  // Un texte de chat est rogné d'où qu'il vienne (un corps simulé le donne tel quel).
  e.comment = std::string(rogner(e.comment));

  // 3. Le catalogue apprend le cadeau, tests compris, et lui donne prix et image quand il n'en porte pas.
  if (e.gift) {
    sys.catalogue.apprendre(*e.gift);
    if (e.gift->img.empty()) e.gift->img = sys.catalogue.image(*e.gift);
  }

  // 4. Les stores ne comptent que les vrais événements.
  if (!e.test) {
    sys.spectateurs.enregistrer(e);
    sys.lives.enregistrer(e);
  }

  // 5. Les statistiques du spectateur voyagent avec l'événement, tests compris.
  if (e.user) e.user->stats = sys.spectateurs.stats(e.user->id);

  // 6. La carte VIP d'un chat ou d'une arrivée, tests compris, avant la publication.
  if ((e.type == "chat" || e.type == "join") && e.user && (e.vip.is_null() || e.vip.empty()))
    if (auto carte = sys.cartesVIP.carteVIP(&*e.user)) e.vip = std::move(*carte);

  // 7. Publication : le JSON est fait maintenant, avec tout ce qui précède.
  sys.hub.envoyer([](const Abonne&) { return true; }, Hub::messageEncode("evt", encoderEvt(e)));

  // 8. Les jeux puis les règles, après la publication : une page voit l'événement avant ses réactions.
  sys.battle.surEvt(e);
  casseSurEvt(sys.magasin, sys.hub, e);
  nexusSurEvt(sys.magasin, sys.hub, sys.catalogue, sys.liensOverlays.prevoirReprise, e);
  // Les enchaînements d'objectifs juste avant les règles.
  sys.enchainements.surEvt(e);
  sys.moteur.surEvt(e);

  // La lecture automatique, dernière avant l'instantané.
  sys.voix.surEvt(e);

  // 9. L'instantané des pages est à refaire.
  sys.donnees.marquer();
}

}  // namespace kyv
