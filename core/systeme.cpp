#include "core/systeme.h"

namespace kyv {

Systeme::Systeme(std::string dossierRacine, Plateforme& plateforme)
    : plateforme(plateforme),
      magasin(dossierRacine + "/donnees"),
      spectateurs(dossierRacine + "/donnees"),
      lives(dossierRacine + "/donnees", *this, spectateurs, journalLive),
      journalLive(dossierRacine + "/donnees", [this] { return lives.enCours(); }),
      donnees(magasin, hub, spectateurs, lives, classementTikTok),
      catalogue(dossierRacine + "/donnees"),
      prechargeurImages(catalogue, magasin, dossierRacine + "/donnees", [this] { return lives.enCours(); }),
      moteur(magasin, catalogue, lives, hub),
      classementTikTok(dossierRacine + "/donnees", donnees),
      abonnes(
          dossierRacine + "/donnees", hub, [this] { return pseudoTikTok(magasin); },
          [this] { return connexion.enDirect(); }),
      profilTikTok(adresseRechercheSalle),
      connexion(*this),
      executeur(*this),
      racine_(std::move(dossierRacine)),
      donnees_(racine_ + "/donnees") {
  // Chaque règle qui passe part dans une tâche à elle.
  moteur.definirLanceur([this](const Regle& r, const Evt& e, int64_t n) { executeur.lancer(r, e, n); });
  moteur.definirEnDirect([this] { return connexion.enDirect(); });
}

Systeme::~Systeme() {
  executeur.arreter();
}

Json Systeme::etatGeneral() const {
  return Json{{"connexion", connexion.publique()},
              {"sceneActive", magasin.reglageTexte("sceneActive")},
              {"live", lives.resumeEnCours()},
              {"version", KYV_VERSION}};
}

void Systeme::charger() {
  magasin.charger();
  spectateurs.charger();
  lives.charger();
}

void Systeme::chargerCatalogue(const ArbreWeb& arbre) {
  catalogue.charger(arbre);
}

void Systeme::demarrer() {
  magasin.demarrer();
  spectateurs.demarrer();
  lives.demarrer();
  journalLive.demarrer();
  donnees.demarrer();
  catalogue.demarrer();
  classementTikTok.demarrer();
  // Après la connexion au live, avant le préchargement des images.
  abonnes.demarrer();
  prechargeurImages.demarrer();
}

void Systeme::arreter() {
  // La connexion d'abord : plus aucun message du live n'entre pendant l'arrêt.
  connexion.couper();
  // Le live en cours se termine d'abord : ses fichiers et son événement de fin partent avant le reste.
  lives.terminer("SOLK fermé");
  lives.arreter();
  // Les déclenchements en attente sont abandonnés ; ce qui tourne finit d'abord.
  executeur.arreter();
  journalLive.arreter();
  donnees.arreter();
  magasin.arreter();
  magasin.ecrireMaintenant();
  spectateurs.arreter();
  spectateurs.ecrire();
  catalogue.arreter();
  catalogue.ecrire();
  abonnes.arreter();
  classementTikTok.arreter();
  // En dernier : un téléchargement en cours ne retarde aucune écriture.
  prechargeurImages.arreter();
}

}  // namespace kyv
