// Recherche publique de la salle de live d'un pseudo sur TikTok : dit si le
// streamer est en direct, sans clé ni compte. Sans état ; appelable de tout fil.
#pragma once

#include <string>
#include <string_view>

#include "server/client_http.h"

namespace kyv {

// Le texte de l'erreur « utilisateur introuvable », reconnue par son adresse.
extern const char* const erreurCompteIntrouvable;

struct ResultatLive {
  bool live = false;
  const char* type = nullptr;  // erreurCompteIntrouvable pour ce cas, sinon nullptr
  std::string erreur;          // vide : aucune erreur
  bool introuvable() const { return type == erreurCompteIntrouvable; }
};

// Base (KYV_TIKTOK_URL dans une instance de test) puis la requête du pseudo.
std::string adresseLiveTikTok(const std::string& pseudo);
// La requête du client de recherche (en-têtes, délai, redirections, taille),
// partagée par la vérification du live et la lecture du profil.
RequeteSortante requeteRechercheTikTok(const std::string& adresse);
ResultatLive verifierLiveTikTok(const std::string& pseudo);
ResultatLive lireLiveTikTok(std::string_view corps);

}  // namespace kyv
