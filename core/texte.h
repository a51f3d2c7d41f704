// Petits outils de texte UTF-8 : parcours par points de code, blancs, casse,
// et la clé de comparaison sans casse ni accents. Fonctions pures.
#pragma once

#include <string>
#include <string_view>

namespace kyv {

// Point de code à la position i, qui avance ; un octet invalide donne U+FFFD
// et n'avance que d'un octet, pour qu'une suite cassée ne masque pas la suite.
char32_t lirePointCode(std::string_view s, size_t& i);
void ajouterUtf8(std::string& sortie, char32_t c);
// Chaque octet invalide devient U+FFFD ; un texte valide ressort tel quel.
std::string reparerUtf8(std::string_view s);

// Blanc au sens Unicode (propriété White_Space, espaces insécables compris).
bool estBlanc(char32_t c);
// Sans les blancs Unicode de tête et de queue.
std::string_view rogner(std::string_view s);
// Les `n` premiers points de code ; un octet invalide devient U+FFFD.
std::string debutTexte(std::string_view s, size_t n);

// Casse simple, point de code par point de code ; un octet invalide devient U+FFFD.
std::string minuscules(std::string_view s);
std::string majuscules(std::string_view s);
// Casse ASCII seule : pour les noms d'hôte et de fonction de couleur.
std::string minusculesAscii(std::string_view s);

// Clé de comparaison : minuscules Unicode complètes, puis 28 lettres accentuées
// ramenées à leurs lettres simples (œ → oe, æ → ae), en une passe.
std::string sansAccents(std::string_view s);

// Nom de fichier ou de dossier sûr, accepté aussi par Windows : chaque suite de
// < > : " / \ | ? * et de caractères de contrôle devient un blanc, les blancs
// se réduisent à un, points et blancs des bouts partent, 80 points de code au
// plus ; `repli` quand il ne reste rien.
std::string nomPropre(std::string_view s, std::string_view repli);

}  // namespace kyv
