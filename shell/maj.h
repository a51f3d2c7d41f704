// Mise à jour de soi : la liste des versions signée du site lue toutes les
// 30 min, l'installateur d'une version plus récente téléchargé et vérifié dans
// maj/, installé quand le streamer est libre (aucun live, TikTok LIVE Studio
// fermé, rien depuis 5 min, aucun jeu lancé), et les notes de la version
// montrées une fois à son premier démarrage.
//
// Sous Linux, l'installateur publié (un programme Windows) ne se lance pas :
// tout ce qui précède l'installation est le même code, puis ni test de
// disponibilité ni installation.
//
// Thread-safety : `mu_` garde les champs de l'état, tenu seulement pour les
// lire ou les écrire ; jamais pendant le réseau, un hachage, le test de
// disponibilité ou une installation. `verifMu_` : une vérification en ligne à la fois.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/tache.h"
#include "platform/installateur.h"
#include "server/serveur.h"
#include "shell/versions.h"

namespace kyv {

// Le canal de la construction : "travail" pour la version en travail, vide pour la publiée.
std::string_view canalCompile();
bool constructionTravail();

// Les vérifications en ligne sont permises : jamais en travail ; dans une
// instance de test, seulement avec KYV_MAJ_ESSAI = "1".
bool majVerifie();
// <racine>/maj.
std::string dossierMaj(const std::string& racine);
// La mise à jour prête sur le disque : liste et signature copiées, offre plus
// récente (code et version), installateur à la bonne empreinte ; son `fichier`
// est alors le chemin complet.
std::optional<FicheMaj> majPrete(const std::string& racine);
// Les notes de cette construction (au plus 5 lignes).
std::vector<std::string> notesVersion();
// Le moment en nanosecondes Unix, en base 36 : le tampon des demandes de la liste.
std::string tamponBase36(int64_t nanosecondes);

class MajKYVT {
 public:
  // Ce que la mise à jour demande au reste du programme.
  struct Liens {
    std::function<bool()> liveEnCours = [] { return false; };
    std::function<std::string()> etatConnexion = [] { return std::string(); };
    std::function<int64_t()> derniereFin = [] { return int64_t{0}; };
    std::function<bool()> processusDuLive = [] { return false; };
    std::function<bool()> jeuLance = [] { return false; };
    // La fenêtre principale existe ; la rouvrir (l'exécutable, sans argument, dans son dossier).
    std::function<bool()> fenetreOuverte = [] { return false; };
    std::function<void()> rouvrirFenetre = [] {};
    // L'arrêt ordonné du processus.
    std::function<void()> quitter = [] {};
    // Le message "maj" du hub vers la page de l'application.
    std::function<void(const Json&)> annoncer = [](const Json&) {};
  };

  // Aucune entrée-sortie, aucun fil. `racine` contient maj/ et donnees/.
  MajKYVT(std::string racine, plateforme::Installateur& installateur, Liens liens);
  ~MajKYVT();
  MajKYVT(const MajKYVT&) = delete;
  MajKYVT& operator=(const MajKYVT&) = delete;

  // Au tout début du serveur : vrai quand l'installation a commencé et que le serveur doit s'arrêter.
  bool installerAuDemarrage(bool demarrageSession);
  // Après les stores : les suites d'une mise à jour, la mise à jour prête, la veille.
  void demarrer();
  // Une passe de la veille (45 s après le démarrage, puis toutes les 60 s ou au réveil).
  void passe();
  // Réveil à une place : un réveil envoyé pendant qu'un autre attend est perdu.
  void reveiller();

  // Une vérification en ligne notée dans l'état ; rien quand une autre tourne déjà.
  std::optional<std::string> verifier();
  std::optional<std::string> verifierEnLigne();
  // (libre, raison quand occupé).
  std::pair<bool, std::string> libre();
  void installer(const std::string& raison);
  std::optional<std::string> lancerMaj(const FicheMaj& offre, bool rouvrir, const std::string& raison);
  bool tentativeRecente(int64_t code);
  void apresInstallation();

  // GET /api/maj.
  Json etat() const;
  // POST /api/maj/vu.
  void vu();

  Tache veille;

 private:
  // `action` après `ms` sur l'horloge, sur un fil à elle, abandonnée à la destruction.
  void plusTard(int64_t ms, std::function<void()> action);
  std::string fichierDonnees(std::string_view nom) const;

  const std::string racine_;
  plateforme::Installateur& installateur_;
  const Liens liens_;

  mutable std::mutex mu_;
  std::optional<FicheMaj> prete_, connue_;
  int64_t cherche_ = 0;  // 0 : jamais
  std::string erreur_;
  bool lancee_ = false;
  std::string occupe_;
  std::vector<std::string> notes_;
  bool reglagesExistaient_ = false;
  // La veille : son heure de la dernière vérification, le réveil en attente.
  std::optional<int64_t> derniere_;
  bool reveil_ = false;
  bool premierePasse_ = false;

  std::mutex verifMu_;

  std::mutex plusTardMu_;
  std::condition_variable plusTardCv_;
  bool arret_ = false;
  std::vector<std::thread> plusTard_;
};

// /api/maj et /api/maj/ : l'état ; POST /verifier, /vu ; tout autre chemin : 404.
void routesMaj(const AjouterRoute& api, MajKYVT& maj);

}  // namespace kyv
