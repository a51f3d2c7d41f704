// Références de caractère HTML (&amp;, &#39;, &#x1F600; et les noms de HTML5)
// décodées comme un navigateur les décode dans du texte. Fonctions pures.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kyv {

// Le texte, chaque référence reconnue remplacée par ce qu'elle désigne ; le reste tel
// quel. Un nom se lit au plus long (« &notit; » donne « ¬it; ») ; un nombre hors
// d'Unicode, nul ou de demi-codet donne U+FFFD, un de 0x80 à 0x9F le caractère de
// Windows-1252 que HTML5 lui fait désigner.
std::string decoderEntitesHTML(std::string_view html);

// La table des noms (générée), triée par octets ; chaque nom tel que HTML5 le donne,
// avec son ";" final ou, pour les anciens, aussi sans.
struct EntiteHTML {
  const char* nom;
  const char* valeur;  // UTF-8
};
extern const EntiteHTML entitesHTML[];
extern const size_t nombreEntitesHTML;

}  // namespace kyv
