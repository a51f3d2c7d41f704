// L'installeur du paquet des jeux : la fiche signée du site lue toutes les
// heures ; quand le moteur de ce PC manque ou est plus vieux que le paquet
// publié, le ZIP est téléchargé et vérifié (taille, SHA-256), le moteur arrêté,
// le paquet déballé dans le dossier du moteur, la version marquée, et le
// superviseur relance le moteur. Jamais pendant un live ou un jeu lancé quand
// la passe est automatique ; la page des jeux peut en forcer une.
//
// Thread-safety : `mu_` garde l'état, tenu seulement pour le lire ou l'écrire,
// jamais pendant le réseau, le disque ou l'arrêt du moteur. `enCours_` rend
// les passes exclusives, quel que soit leur fil.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/json.h"
#include "core/tache.h"
#include "platform/dossiers.h"
#include "server/serveur.h"

namespace kyv {

// Le téléchargement du paquet a 40 min pour tout l'échange.
constexpr int64_t delaiPaquetMs = 40 * 60'000;
constexpr int essaisRenommage = 80;
constexpr int64_t pauseRenommageMs = 500;

struct FichePaquetJeux {
  std::string version;
  std::string fichier;
  int64_t taille = 0;
  std::string sha256;
};

// La fiche décodée quand elle tient ses quatre règles ; rien sinon.
std::optional<FichePaquetJeux> lireFichePaquetJeux(std::string_view octets);

// `a` est plus récente que `b` : suites de chiffres comparées une à une (une
// absente vaut 0) ; un `a` sans chiffre ne l'est jamais.
bool versionPlusRecente(std::string_view a, std::string_view b);

// Le marqueur version-paquet.txt du dossier, rogné ; vide quand absent.
std::string versionPaquetInstallee(const std::string& dossier);

// Renomme `de` en `vers`, jusqu'à 80 essais espacés de 500 ms (`pause`) ;
// vide, ou l'erreur du dernier essai.
std::string renommerPatient(const std::string& de, const std::string& vers,
                            const std::function<void(int64_t)>& pause);

// Le téléchargement du paquet vers `fichier` (par `fichier`.partiel) : rien
// quand le fichier a déjà l'empreinte ; au plus taille + 1 octets copiés ;
// `compteur` reçoit le nombre d'octets reçus (faux : on s'arrête). Vide, ou
// le texte de l'échec ; un échec ne laisse aucun ".partiel".
std::string telechargerPaquet(const std::string& url, const std::string& fichier, int64_t taille,
                              const std::string& sha256, const std::function<bool(int64_t)>& compteur,
                              const std::function<void(int64_t)>& pause, int64_t delaiMs = delaiPaquetMs);

// Déballe le ZIP dans `cible` après l'avoir revérifié sur le descripteur même
// que lit le déballage. Vide, ou le texte de l'échec.
std::string extraireZip(const std::string& fichier, int64_t taille, const std::string& sha256,
                        const std::string& cible);

class PaquetJeux {
 public:
  // Ce que l'installeur demande au reste du programme.
  struct Liens {
    // Un petit document du site sous une limite ; vide, ou l'erreur.
    std::function<std::string(const std::string& url, size_t limite, std::string& octets)> lireDocument;
    std::function<bool(std::string_view document, std::string_view signature)> signatureValide;
    // La base du site, sans "/" final.
    std::function<std::string()> base;
    // Le dossier du moteur que trouve le superviseur ("" : aucun).
    std::function<std::string()> racineTrouvee = [] { return std::string(); };
    std::function<bool()> enDirect = [] { return false; };
    std::function<bool()> jeuLance = [] { return false; };
    std::function<void(const std::string& raison)> arreterMoteur = [](const std::string&) {};
    // Un passage du superviseur, sur un fil à lui.
    std::function<void()> tour = [] {};
    // Attente sur l'horloge du processus.
    std::function<void(int64_t ms)> pause;
  };

  // Aucune entrée-sortie, aucun fil. `racine` : le dossier du programme (jeux/ y va).
  PaquetJeux(std::string racine, plateforme::Dossiers& dossiers, Liens liens);
  // Arrête la veille et attend les passes lancées par la route (un
  // téléchargement en cours s'interrompt).
  ~PaquetJeux();
  PaquetJeux(const PaquetJeux&) = delete;
  PaquetJeux& operator=(const PaquetJeux&) = delete;

  // Ce programme gère le paquet des jeux de ce PC.
  bool permis();
  // La veille (20 s, puis toutes les heures) quand permis ; dit si elle part.
  bool demarrer();
  void arreter();
  // Une passe ; vide, ou l'erreur qu'elle rend à son appelant.
  std::string installer(bool force);
  // Une passe forcée sur un fil à elle.
  void installerEnFond();
  bool installationEnCours();
  void poser(const std::string& etat, const std::string& message);
  Json publique();

  // <LOCALAPPDATA>/QVN Studio/QVN Playhouse ; KYV_QVN_RACINE dans une instance de test.
  std::string cible();
  // <racine>/jeux/SOLK-Jeux.zip.
  std::string fichierPaquet() const;

  const Liens liens;
  Tache veille;

 private:
  std::string passe(bool force);

  const std::string racine_;
  plateforme::Dossiers& dossiers_;

  std::mutex mu_;
  std::string etat_, message_, version_;
  int64_t fait_ = 0, total_ = 0;
  bool enCours_ = false;

  std::atomic<bool> arret_{false};
  std::mutex filsMu_;
  std::vector<std::thread> fils_;
};

// /api/jeux-paquet et /api/jeux-paquet/ : la vue ; POST /installer lance une
// passe forcée (409 quand le moteur est géré à part).
void routesPaquetJeux(const AjouterRoute& api, PaquetJeux& paquet);

}  // namespace kyv
