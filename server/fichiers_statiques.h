// Service des fichiers de l'arbre web comme un serveur de fichiers ordinaire :
// type de contenu, validateurs (ETag, Last-Modified), requêtes conditionnelles
// et plages d'octets. Fonctions pures sur Requete et Reponse, sûres entre fils.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/arbre_web.h"
#include "server/http.h"

namespace kyv {

// Écrit dans `rep` le fichier de `arbre` nommé par le chemin d'URL `chemin`
// ("/" et tout chemin finissant par "/" : son index.html). Le Content-Type
// posé d'avance par l'appelant est gardé. Pour HEAD, même réponse : la
// connexion ne transmet pas le corps. Fichier absent : le 404 en texte brut.
void servirFichierStatique(Reponse& rep, const Requete& req, const ArbreWeb& arbre, std::string_view chemin);

// Type selon l'extension du dernier segment (sans la casse), "" si inconnue.
std::string typeSelonExtension(std::string_view nom);
// Type selon les 512 premiers octets (table de reniflage standard).
std::string typeSelonContenu(std::string_view octets);

// Dates HTTP : forme IMF à l'écriture ; IMF, RFC 850 et asctime à la lecture.
std::string dateHTTP(int64_t ms);
std::optional<int64_t> lireDateHTTP(std::string_view texte);  // secondes Unix

}  // namespace kyv
