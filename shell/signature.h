// Documents signés du site de téléchargement : la clé publique Ed25519 des mises
// à jour, décodée une fois au démarrage, et la vérification des signatures
// détachées (.sig, Base64 de 64 octets). Fonctions sans état, appelables de tout fil.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kyv {

using CleEd25519 = std::array<unsigned char, 32>;

constexpr const char messageCleInvalide[] = "clé publique des mises à jour invalide";

// Les 32 octets d'une clé écrite en Base64 standard (44 caractères) ; rien
// quand le texte ne se décode pas ou ne fait pas 32 octets.
std::optional<CleEd25519> clePubliqueDe(std::string_view texte);

// Le texte de la clé des mises à jour : celle de la construction (une valeur
// publique, jamais un réglage qu'une page pourrait changer), remplacée par
// KYV_CLE_MAJ_ESSAI dans une instance de test seulement.
std::string texteCleMaj();

// Décode la clé une fois pour toutes ; appelée au démarrage, avant tout autre
// fil. Faux quand elle est invalide : le processus s'arrête alors.
bool chargerCleMaj();

// Vrai seulement quand le document et la signature ne sont pas vides, que la
// signature (blancs de tête et de queue ôtés) est du Base64 strict de 64
// octets, et qu'elle est une signature Ed25519 simple (ni pré-hachage ni
// contexte) des octets exacts du document sous `cle`.
bool signatureValide(std::string_view document, std::string_view signature, const CleEd25519& cle);
// La même, sous la clé des mises à jour.
bool signatureValide(std::string_view document, std::string_view signature);

}  // namespace kyv
