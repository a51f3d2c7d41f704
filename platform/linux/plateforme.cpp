/*
 * Builds the one set of Linux services the process uses and hands it out as a Plateforme. The
 * services are function statics, because Plateforme holds only references and they must stay alive
 * as long as it does. The choice between the real browser opener and the test one is made once,
 * while p is being initialised.
 */
#include "platform/plateforme.h"

#include "core/environnement.h"
#include "platform/linux/executer.h"
#include "platform/linux/linux.h"
#include "platform/linux/parole.h"
#include "platform/linux/son_sdl.h"

namespace kyv {

namespace {

// Aiguillage des tests de bout en bout, jamais hors d'une instance de test.
plateforme::Ouvreur& ouvreurDuProcessus() {
  static plateforme::OuvreurLinux navigateur;
  // Comme le navigateur du bureau : rien ne s'ouvre sans affichage.
  static plateforme::OuvreurVersFichier temoin(variable("KYV_OUVERTURES"), plateforme::affichagePresent());
  // Both conditions are needed: KYV_OUVERTURES set outside a test instance changes nothing, and a
  // test instance without it keeps the browser.
  bool versFichier = instanceDeTest() && !variable("KYV_OUVERTURES").empty();
  if (versFichier) return temoin;
  return navigateur;
}

}  // namespace

Plateforme& plateformeDuProcessus() {
  static plateforme::VerrousLinux verrous;
  static plateforme::ProcessusLinux processus;
  static plateforme::PressePapierLinux pressePapier;
  static plateforme::BoiteMessageLinux boiteMessage;
  static plateforme::DossiersLinux dossiers;
  static plateforme::ProtectionLinux protection;
  static plateforme::ClavierXTest clavier;
  static plateforme::SonSDL son;
  static plateforme::ParoleLinux parole;
  static plateforme::DemarrageLinux demarrage;
  static plateforme::FenetresLinux fenetres;
  static plateforme::BarreGtk barre;
  static plateforme::InstallateurLinux installateur;
  // Aggregate initialisation: the order must follow the fields of Plateforme.
  static Plateforme p{verrous,      processus,    ouvreurDuProcessus(),
                      pressePapier, boiteMessage, dossiers,
                      protection,   clavier,      son,
                      parole,       demarrage,    fenetres,
                      barre,        installateur};
  return p;
}

}  // namespace kyv
