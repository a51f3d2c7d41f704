// Le compte QVN Studio : l'adresse de son service, que le partage par code
// emprunte aussi.
#pragma once

#include <string>

namespace kyv {

// L'adresse fixe du service de comptes (hôte du studio, chemin /id).
extern const char adresseCompteQVNFixe[];

// L'adresse de base du service, sans "/" final ; dans une instance de test,
// KYV_COMPTE_QVN (rogné, sans "/" final) quand il n'est pas vide.
std::string adresseCompteQVN();

}  // namespace kyv
