#include "core/systeme.h"

namespace kyv {

Systeme::Systeme(std::string dossierRacine)
    : magasin(dossierRacine + "/donnees"), donnees(magasin, hub), racine_(std::move(dossierRacine)), donnees_(racine_ + "/donnees") {}

Json Systeme::etatGeneral() const {
  return Json{{"sceneActive", magasin.reglageTexte("sceneActive")}, {"live", nullptr}, {"version", KYV_VERSION}};
}

void Systeme::charger() { magasin.charger(); }

void Systeme::demarrer() {
  magasin.demarrer();
  donnees.demarrer();
}

void Systeme::arreter() {
  donnees.arreter();
  magasin.arreter();
  magasin.ecrireMaintenant();
}

}  // namespace kyv
