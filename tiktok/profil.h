// Profil TikTok du streamer (pseudo affiché et photo) pour l'application, lu
// par la recherche publique de salle de TikTok et gardé en cache. Route
// GET /api/profil-tiktok.
//
// Thread-safety : le verrou du cache est tenu pendant la recherche, pour que
// des requêtes simultanées attendent une seule recherche ; verrou feuille.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "server/client_http.h"
#include "server/serveur.h"

namespace kyv {

class Magasin;

// Le pseudo du réglage connexion.pseudo, normalisé comme le fait la connexion.
std::string pseudoTikTok(const Magasin& magasin);

struct ProfilTikTok {
  std::string nom;    // pseudo affiché
  std::string photo;  // adresse de l'avatar
};

// Lit une réponse de la recherche de salle ; vide en cas d'échec.
ProfilTikTok lireProfilTikTok(std::string_view reponse);
// GET sur l'adresse de recherche de salle d'un pseudo ; vide en cas d'échec.
ProfilTikTok chercherProfilTikTok(const std::string& adresse);

// La page publique d'un pseudo : https://www.tiktok.com/@<pseudo>, la base
// remplacée par KYV_TIKTOK_PROFIL_URL dans une instance de test.
std::string adresseProfilTikTok(const std::string& pseudo);
// GET d'une page ou d'une image de profil comme un navigateur : 15 s au plus,
// redirections suivies, au plus `tailleMax` octets lus (le reste ignoré).
std::optional<ReponseEntrante> getProfil(const std::string& adresse, size_t tailleMax);

class CacheProfil {
 public:
  static constexpr int64_t reessaiSansPhotoMs = 120'000;
  static constexpr int64_t dureeMs = 3'600'000;

  // `adresse` donne l'adresse de recherche d'un pseudo ; `chercher` la suit
  // (remplacé par les tests). Aucune entrée-sortie.
  CacheProfil(std::function<std::string(const std::string&)> adresse,
              std::function<ProfilTikTok(const std::string&)> chercher = chercherProfilTikTok);

  // {pseudo, nom, photo} d'un pseudo normalisé non vide, cherché au besoin.
  Json pour(const std::string& pseudo);

 private:
  const std::function<std::string(const std::string&)> adresse_;
  const std::function<ProfilTikTok(const std::string&)> chercher_;

  std::mutex mu_;
  std::string pseudo_;  // celui de la dernière recherche
  ProfilTikTok profil_;
  int64_t quand_ = 0;
};

// GET /api/profil-tiktok : {"pseudo": ""} sans pseudo réglé.
void routesProfil(const AjouterRoute& api, const Magasin& magasin, CacheProfil& profil);

}  // namespace kyv
