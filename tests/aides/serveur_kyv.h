// Le vrai `kyv --serveur` lancé pour un test : dossier temporaire neuf
// (KYV_DOSSIER, ou LOCALAPPDATA pour une installation normale), port libre
// (KYV_PORT), sans icône ni TikTok, HOME et dossiers XDG dans le dossier du
// test pour ne rien toucher de l'utilisateur. Arrêté par
// SIGTERM, puis SIGKILL, à la destruction.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aides/dossier_temporaire.h"

namespace kyv::test {

struct LancementKYV {
  // KYV_PORT : 0 pour un port libre choisi ici, -1 pour ne pas le poser.
  int port = 0;
  // Fichiers posés dans le dossier de données avant le lancement (nom, contenu).
  std::vector<std::pair<std::string, std::string>> fichiers;
  // L'exécutable ; vide : celui de la construction (KYV_BINAIRE).
  std::string binaire;
  // Variables ajoutées à l'environnement du processus (NOM=valeur).
  std::vector<std::string> variables;
  // Vrai : la connexion au live n'est pas coupée (pas de KYV_SANS_TIKTOK).
  bool tiktok = false;
  // Dossier du test à reprendre (relance après un arrêt brutal) ; vide : un neuf.
  std::string base;
  // Programme qui lance l'exécutable, avec ses arguments (par exemple
  // {"prlimit", "--nofile=256"}), cherché dans le PATH ; vide : lancé directement.
  std::vector<std::string> enveloppe;
  // Vrai : l'icône près de l'horloge est lancée (pas de KYV_SANS_ICONE).
  bool icone = false;
  // Vrai : une installation normale, sans KYV_DOSSIER ; ses données locales
  // (LOCALAPPDATA) sont le dossier du test, sa racine <base>/KYV.
  bool normale = false;
};

class ServeurKYV {
 public:
  // Lance le processus sans attendre qu'il réponde.
  explicit ServeurKYV(LancementKYV lancement = {});
  ~ServeurKYV();
  ServeurKYV(const ServeurKYV&) = delete;
  ServeurKYV& operator=(const ServeurKYV&) = delete;

  // Attend que /api/ping réponde sur le port de port.txt ; faux si le
  // processus s'arrête avant ou au délai.
  bool attendrePret(int delaiMs = 60'000);
  // Code de sortie (128 + signal pour un signal), std::nullopt au délai.
  std::optional<int> attendreFin(int delaiMs = 60'000);

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // "127.0.0.1:<port>", l'hôte que la page de l'application emploie.
  std::string hote() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& donnees() const { return donnees_; }
  // Contenu d'un fichier du dossier de données, std::nullopt s'il manque.
  std::optional<std::string> fichier(const std::string& nom) const;
  std::string jeton() const;
  std::string journal() const;
  // Sorties standard et d'erreur du processus.
  std::string sortie() const;
  // Le dossier du test, à passer à un autre lancement pour reprendre ses données.
  const std::string& base() const { return base_; }
  // SIGKILL, puis attend la fin : un arrêt sans rien écrire.
  void tuer();

 private:
  bool vivant();

  DossierTemporaire dossier_;
  std::string base_;
  std::string donnees_;
  pid_t pid_ = -1;
  std::optional<int> fin_;
  int port_ = 0;
};

}  // namespace kyv::test
