#include "platform/demarrage.h"

#include <cstdio>

#include "core/edition.h"
#include "core/environnement.h"
#include "core/fichiers.h"
#include "core/journal.h"
#include "core/texte.h"
#include "platform/processus.h"

namespace kyv {

DemarrageSession::DemarrageSession(plateforme::Demarrage& demarrage, plateforme::Processus& processus,
                                   std::string dossierDonnees)
    : demarrage_(demarrage),
      processus_(processus),
      temoin_(std::move(dossierDonnees) + "/tache-demarrage.txt"),
      fond_(
          "démarrage", [this] { tache(voulu_.load()); }, Tache::jamais, 0) {}

bool DemarrageSession::actif() {
  if (editionAdmin()) return false;
  auto entree = demarrage_.lireEntree();
  if (!entree || minusculesAscii(entree->commande).find("kyv") == std::string::npos) return false;
  return !entree->coupee;
}

std::optional<std::string> DemarrageSession::regler(bool actif) {
  if (editionAdmin()) return "SOLK Admin ne démarre pas avec Windows";
  demander(actif);
  if (actif) return demarrage_.ecrireEntree(processus_.executable());
  return demarrage_.supprimerEntree();
}

void DemarrageSession::tache(bool actif) {
  if (instanceDeTest()) return;
  const std::string exe = processus_.executable();
  const std::string marque = exe + "|" + KYV_VERSION;
  // Une fois par exécutable et par version : une mise à jour réinscrit la tâche au démarrage suivant.
  if (actif && lireFichier(temoin_) == marque) return;
  if (!actif && !fichierExiste(temoin_)) return;
  auto echec = actif ? demarrage_.inscrireTache(exe) : demarrage_.retirerTache();
  if (echec) {
    // Sans témoin, le prochain démarrage essaie de nouveau.
    journal("tâche de démarrage : %v %s", echec->erreur, rogner(echec->sortie));
    return;
  }
  if (actif) {
    ecrireFichier(temoin_, marque);
    journal("SOLK démarre maintenant dès l'ouverture de session (tâche planifiée)");
  } else {
    std::remove(temoin_.c_str());
    std::remove((temoin_ + ".bak").c_str());
  }
}

void DemarrageSession::verifier() {
  demander(actif());
}

void DemarrageSession::demander(bool actif) {
  voulu_.store(actif);
  fond_.reveiller();
}

}  // namespace kyv
