// Client HTTP(S) sortant. Résout d'abord, vérifie les adresses quand seules
// les publiques sont permises, puis se connecte à l'adresse vérifiée (pas de
// seconde résolution). TLS vérifie le certificat (magasin du système, SNI).
// Appelable de tout fil ; chaque appel a sa connexion.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/adresse.h"
#include "server/http.h"

namespace kyv {

struct RequeteSortante {
  std::string methode = "GET";
  std::string url;  // http:// ou https://
  std::vector<std::pair<std::string, std::string>> entetes;
  std::string corps;
  int64_t delaiConnexionMs = 10'000;
  int64_t delaiTLSMs = 10'000;
  int64_t delaiTotalMs = 30'000;         // toute la requête, réponse comprise
  size_t tailleMax = 64u * 1024 * 1024;  // au-delà : échec, jamais un corps coupé
  bool publiquesSeulement = false;       // chaque adresse connectée doit être publique
  int redirectionsMax = 0;               // suivies sous les mêmes contrôles ; 0 : aucune
  // Ajouts compatibles :
  // Envoi de la requête et arrivée des en-têtes de la réponse ; 0 : seul le délai total.
  int64_t delaiEntetesMs = 0;
  // Appelée pour chaque adresse de redirection avant de la suivre ; faux : échec
  // « redirection refusée ». Vide : toute adresse http(s) est suivie.
  std::function<bool(const std::string& url)> redirectionPermise;
  // Au-delà de tailleMax, le corps est coupé à tailleMax (la lecture s'arrête là) au
  // lieu d'un échec, même quand Content-Length annonce plus.
  bool couperCorps = false;
  // Corps en flux (gros téléchargements) : chaque morceau est passé au puits dès
  // son arrivée et aucun n'est gardé (ReponseEntrante::corps reste vide).
  // tailleMax et couperCorps ne s'y appliquent pas : le puits borne lui-même.
  // Faux : la lecture s'arrête là, sans échec. Le corps d'une redirection suivie
  // ne lui parvient pas.
  std::function<bool(std::string_view morceau)> puitsCorps;
  // Avec un puits : l'état de la réponse retenue, avant tout morceau ; faux : le
  // corps n'est pas lu. Une erreur de lecture qui suit rend tout de même un échec.
  std::function<bool(int statut)> debutCorps;
};

struct ReponseEntrante {
  int statut = 0;
  Entetes entetes;
  std::string corps;
  std::string urlFinale;  // après redirections
};

// La réponse, ou rien avec le message d'échec (réseau, adresse refusée, trop gros...).
// Redirections (301, 302, 303, 307, 308) : avec redirectionsMax à 0, la réponse
// de redirection est le résultat ; sinon chaque saut repasse tous les contrôles et
// la redirection de trop échoue (« redirection refusée »). La résolution du nom
// compte dans le délai de connexion, comme la connexion elle-même.
std::optional<ReponseEntrante> envoyerRequete(const RequeteSortante& requete, std::string* erreur = nullptr);

// L'adresse lue quand elle est http(s), avec un hôte et sans identifiants ; sinon rien.
std::optional<Adresse> adresseHTTP(std::string_view url);

}  // namespace kyv
