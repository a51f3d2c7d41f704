#include "core/programme.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/fichiers.h"
#include "core/journal.h"
#include "core/systeme.h"
#include "platform/dossiers.h"
#include "server/arbre_web.h"
#include "server/serveur.h"

#include <thread>

namespace kyv {

namespace {

std::string variable(const char* nom) {
  const char* v = std::getenv(nom);
  return v ? v : "";
}

// KYV_DOSSIER (instance de test, édition administrateur), sinon KYV dans les
// données locales de l'utilisateur.
std::string dossierKYV() {
  if (auto d = variable("KYV_DOSSIER"); !d.empty()) return d;
  return plateforme::dossierDonneesLocales() + "/KYV";
}

int modeServeur() {
  // Les signaux d'arrêt sont bloqués avant tout fil, puis attendus par un seul.
  sigset_t arret;
  sigemptyset(&arret);
  sigaddset(&arret, SIGINT);
  sigaddset(&arret, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &arret, nullptr);

  static Systeme sys(dossierKYV());
  if (!creerDossiers(sys.dossierDonnees())) {
    std::fprintf(stderr, "dossier de données impossible : %s\n", sys.dossierDonnees().c_str());
    return 1;
  }
  definirDossierJournal(sys.dossierDonnees());
  static std::unique_ptr<ArbreWeb> arbre = arbreDuProcessus();
  sys.charger();

  std::string echec;
  auto ecouteur = ecouter(sys.dossierDonnees(), &echec);
  if (!ecouteur) {
    journal("aucun port libre : %v", echec);
    return 1;
  }
  journal("KYV %s démarre sur le port %d", KYV_VERSION, ecouteur->port());
  sys.demarrer();

  std::thread([arret] {
    int sig = 0;
    sigwait(&arret, &sig);
    quitterKYV(sys);
  }).detach();

  servir(*ecouteur, sys, *arbre);
  return 0;
}

}  // namespace

void quitterKYV(Systeme& sys) {
  journal("KYV s'arrête");
  sys.arreter();
  // Des fils servent encore : on sort sans lancer les destructeurs statiques.
  std::_Exit(0);
}

int programme(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--serveur" || a == "--demarrage") return modeServeur();
  }
  std::fprintf(stderr, "SOLK %s : lancer avec --serveur\n", KYV_VERSION);
  return 2;
}

}  // namespace kyv
