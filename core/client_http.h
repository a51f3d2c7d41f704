// Client HTTP(S) sortant. Résout d'abord, vérifie les adresses quand seules
// les publiques sont permises, puis se connecte à l'adresse vérifiée (pas de
// seconde résolution). TLS vérifie le certificat (magasin du système, SNI).
// Appelable de tout fil ; chaque appel a sa connexion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/http.h"

namespace kyv {

struct RequeteSortante {
  std::string methode = "GET";
  std::string url;  // http:// ou https://
  std::vector<std::pair<std::string, std::string>> entetes;
  std::string corps;
  int64_t delaiConnexionMs = 10'000;
  int64_t delaiTLSMs = 10'000;
  int64_t delaiTotalMs = 30'000;       // toute la requête, réponse comprise
  size_t tailleMax = 64u * 1024 * 1024;  // au-delà : échec, jamais un corps coupé
  bool publiquesSeulement = false;     // chaque adresse connectée doit être publique
  int redirectionsMax = 0;             // suivies sous les mêmes contrôles ; 0 : aucune
};

struct ReponseEntrante {
  int statut = 0;
  Entetes entetes;
  std::string corps;
  std::string urlFinale;  // après redirections
};

// La réponse, ou rien avec le message d'échec (réseau, adresse refusée, trop gros...).
std::optional<ReponseEntrante> envoyerRequete(const RequeteSortante& requete, std::string* erreur = nullptr);

}  // namespace kyv
