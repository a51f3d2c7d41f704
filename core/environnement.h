// Variables d'environnement, et les adresses de remplacement réservées aux
// instances de test (KYV_DOSSIER posé) : une installation normale les ignore.
#pragma once

#include <string>

namespace kyv {

// Variable d'environnement, "" quand absente.
std::string variable(const char* nom);

// Vrai dans une instance de test : KYV_DOSSIER est posé.
bool instanceDeTest();

// La valeur de `nom` quand l'instance est de test et qu'elle est posée, sinon `defaut`.
std::string adresseDeTest(const char* nom, std::string defaut);

}  // namespace kyv
