// Implémentations Linux des services de la plateforme. Seuls
// platform/linux/plateforme.cpp et les tests de la plateforme les nomment.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/plateforme.h"

namespace kyv::plateforme {

// Dossier d'exécution de l'utilisateur : XDG_RUNTIME_DIR, sinon /tmp/kyv-<uid> (0700) ;
// vide quand ce dernier n'est pas un dossier à lui.
std::string dossierExecution();

// flock sur <dossier d'exécution>/<nom>.verrou ; le descripteur reste ouvert
// (et non hérité) jusqu'à la fin du processus.
class VerrousLinux : public Verrous {
 public:
  bool prendre(const std::string& nom) override;
};

// posix_spawn dans une session à lui (setsid), entrées et sorties sur
// /dev/null ; arrêt demandé par SIGTERM ou SIGINT.
class ProcessusLinux : public Processus {
 public:
  std::string executable() override;
  bool lancerDetache(const std::string& executable, const std::vector<std::string>& arguments) override;
  bool lancerDetacheDans(const std::string& executable, const std::string& dossier) override;
  // Fichier ordinaire exécutable ; un nom seul cherché dans les dossiers absolus du PATH.
  std::string trouverProgramme(const std::string& programme) override;
  std::vector<std::string> environnement() override;
  bool lancerProgramme(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environnement) override;
  // fork depuis un fil qui vit autant que le processus : le signal de mort du
  // parent (SIGKILL) suit la fin du fil qui a forké, pas celle du processus.
  std::shared_ptr<ProcessusFils> lancerFils(const LancementFils& l, std::string* erreur) override;
  // Sur /proc : nom et chemin du lien de l'exécutable, sinon de argv[0] ;
  // création d'après l'heure de départ ; un zombie ne tourne plus.
  std::vector<ProcessusNomme> processusNommes(const std::string& nom) override;
  std::vector<ProcessusNomme> processusCommencantPar(const std::vector<std::string>& debuts) override;
  // Aucune fenêtre ne se liste ici : rien.
  std::vector<uint64_t> fenetresVisibles(const std::set<uint32_t>& pids) override;
  bool demanderFermeture(uint64_t fenetre) override;
  // SIGKILL à chacun et à tous ses descendants.
  void terminerNommes(const std::string& nom) override;
  void retenirArret() override;
  void surDemandeArret(std::function<void()> action) override;
};

// xdg-open, détaché.
class OuvreurLinux : public Ouvreur {
 public:
  bool ouvrir(const std::string& adresse) override;
};

// wl-copy sous Wayland, xclip ou xsel sous X11.
class PressePapierLinux : public PressePapier {
 public:
  bool copier(const std::string& texte) override;
};

// zenity, kdialog ou xmessage quand un affichage est là.
class BoiteMessageLinux : public BoiteMessage {
 public:
  bool erreur(const std::string& titre, const std::string& texte) override;
};

// Fenêtres GTK 3 avec une vue WebKitGTK, par X11 seul ; la recherche par Xlib.
class FenetresLinux : public Fenetres {
 public:
  std::unique_ptr<FenetreWeb> creer(const OptionsFenetreWeb& options) override;
  std::optional<Rectangle> ecranPrincipal() override;
  std::vector<Rectangle> ecrans() override;
  std::optional<uint64_t> trouverFenetre(const std::string& classe, const std::string& titre) override;
  bool ramenerDevant(uint64_t fenetre) override;
  bool fermerFenetre(uint64_t fenetre) override;
};

// Téléchargements : xdg-user-dir DOWNLOAD, sinon ~/Downloads.
class DossiersLinux : public Dossiers {
 public:
  std::string donneesLocales() override;
  std::string donneesItinerantes() override;
  std::string telechargements() override;
};

// Fichier autostart XDG : $XDG_CONFIG_HOME/autostart/kyv.desktop, sinon ~/.config/autostart/kyv.desktop.
std::string fichierAutostart();
// La valeur Exec qui lance `executable --demarrage` : chemin entre guillemets
// et échappé selon les règles des entrées de bureau (guillemets, puis chaîne) ;
// précédé de env quand le chemin contient %.
std::string execAutostart(const std::string& executable);

// L'entrée est un fichier autostart XDG ; l'utilisateur la coupe par Hidden=true
// ou X-GNOME-Autostart-enabled=false. Sans planificateur de tâches : inscrire la
// tâche récrit l'Exec du fichier pour l'exécutable courant en gardant le choix de
// l'utilisateur (une mise à jour qui déplace l'exécutable démarre encore) ; la
// retirer ne fait rien de plus. Chaque opération lit et écrit le fichier sous mu_.
class DemarrageLinux : public Demarrage {
 public:
  // `fichier` vide : fichierAutostart() à chaque appel.
  explicit DemarrageLinux(std::string fichier = {}) : fichier_(std::move(fichier)) {}
  std::optional<EntreeDemarrage> lireEntree() override;
  std::optional<std::string> ecrireEntree(const std::string& executable) override;
  std::optional<std::string> supprimerEntree() override;
  std::optional<EchecTache> inscrireTache(const std::string& executable) override;
  std::optional<EchecTache> retirerTache() override;

 private:
  std::string fichier() const { return fichier_.empty() ? fichierAutostart() : fichier_; }

  std::mutex mu_;
  const std::string fichier_;
};

// Ouverture par un seul descripteur en lecture ; aucun lancement.
class InstallateurLinux : public Installateur {
 public:
  bool peutLancer() override;
  std::unique_ptr<FichierTenu> ouvrirSansEcrivain(const std::string& chemin, std::string* erreur) override;
  std::optional<std::string> lancer(const std::string& chemin) override;
};

// Fichier de la clé des secrets : $XDG_CONFIG_HOME/kyv/cle-secrets, sinon ~/.config/kyv/cle-secrets.
std::string fichierCleSecrets();

// AES-256-GCM sous une clé de 32 octets propre à l'utilisateur (fichier 0600,
// hors du dossier de données : une sauvegarde seule ne révèle rien), créée au
// premier usage. Sortie : nonce aléatoire (12) + chiffré + étiquette (16).
class ProtectionLinux : public Protection {
 public:
  // `fichierCle` vide : fichierCleSecrets() au premier usage.
  explicit ProtectionLinux(std::string fichierCle = {}) : fichier_(std::move(fichierCle)) {}
  ~ProtectionLinux() override;

  std::optional<std::string> proteger(std::string_view clair, std::string* erreur = nullptr) override;
  std::optional<std::string> deproteger(std::string_view protege, std::string* erreur = nullptr) override;

 private:
  using Cle = std::array<unsigned char, 32>;
  // La clé ; créée quand `creer` et qu'elle manque. Sous mu_.
  const Cle* cle(bool creer, std::string* erreur);

  std::mutex mu_;
  std::string fichier_;
  std::optional<Cle> cle_;
};

// XTest sur l'affichage X11 de $DISPLAY, une connexion par combinaison ; sans
// affichage, ouvrir() échoue et rien n'est envoyé. Un appelant à la fois.
class ClavierXTest : public Clavier {
 public:
  ~ClavierXTest() override;
  std::optional<std::string> ouvrir() override;
  std::optional<std::string> envoyerTouche(uint16_t code, bool etendue, bool relachee) override;
  void fermer() override;

 private:
  void* affichage_ = nullptr;  // Display*
  bool perdu_ = false;         // la connexion est tombée en cours de combinaison
  // Keysym → keycode, lus à l'ouverture : plus aucun aller-retour ensuite.
  std::map<uint64_t, uint8_t> keycodes_;
};

// Icône près de l'horloge : fil GTK à lui, Ayatana AppIndicator et repli
// XEmbed ; bulles en notifications du bureau. Une seule par processus.
class BarreGtk : public Barre {
 public:
  uintptr_t demarrer(Rappels rappels, std::string& erreur) override;
  Ajout ajouter(const DonneesIcone& d, std::string& erreur) override;
  bool modifier(const DonneesIcone& d, std::string& erreur) override;
  void supprimer(const DonneesIcone& d) override;

  struct Interne;

 private:
  std::atomic<Interne*> i_{nullptr};
};

}  // namespace kyv::plateforme
