#include "core/systeme.h"

namespace kyv {

Systeme::Systeme(std::string dossierRacine, Plateforme& plateforme)
    : plateforme(plateforme), magasin(dossierRacine + "/donnees"), spectateurs(dossierRacine + "/donnees"), lives(dossierRacine + "/donnees", *this, spectateurs, journalLive), journalLive(dossierRacine + "/donnees", [this] { return lives.enCours(); }), donnees(magasin, hub, spectateurs, lives), catalogue(dossierRacine + "/donnees"), prechargeurImages(catalogue, magasin, dossierRacine + "/donnees", [this] { return lives.enCours(); }), racine_(std::move(dossierRacine)), donnees_(racine_ + "/donnees") {}

Json Systeme::etatGeneral() const {
  return Json{{"sceneActive", magasin.reglageTexte("sceneActive")}, {"live", lives.resumeEnCours()}, {"version", KYV_VERSION}};
}

void Systeme::charger() {
  magasin.charger();
  spectateurs.charger();
  lives.charger();
}

void Systeme::chargerCatalogue(const ArbreWeb& arbre) { catalogue.charger(arbre); }

void Systeme::demarrer() {
  magasin.demarrer();
  spectateurs.demarrer();
  lives.demarrer();
  journalLive.demarrer();
  donnees.demarrer();
  catalogue.demarrer();
  prechargeurImages.demarrer();
}

void Systeme::arreter() {
  // Le live en cours se termine d'abord : ses fichiers et son événement de fin partent avant le reste.
  lives.terminer("SOLK fermé");
  lives.arreter();
  journalLive.arreter();
  donnees.arreter();
  magasin.arreter();
  magasin.ecrireMaintenant();
  spectateurs.arreter();
  spectateurs.ecrire();
  catalogue.arreter();
  catalogue.ecrire();
  // En dernier : un téléchargement en cours ne retarde aucune écriture.
  prechargeurImages.arreter();
}

}  // namespace kyv
