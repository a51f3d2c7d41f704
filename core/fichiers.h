// Fichiers de données : écriture sûre par .tmp (vidé sur disque avant les
// renommages) avec l'ancienne version gardée en .bak, et lecture indulgente qui
// se replie sur le .bak. Réentrant ; deux écrivains d'un même fichier doivent
// être sérialisés par le store qui le possède.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace kyv {

// Une erreur de fichier ; `absent` quand le fichier n'existe pas.
struct ErreurFichier {
  std::string message;
  bool absent = false;
};
using Echec = std::optional<ErreurFichier>;

// Écrit tous les octets sur un descripteur, en reprenant après EINTR et les
// écritures partielles ; false (errno posé) à la première vraie erreur.
bool ecrireToutFd(int fd, std::string_view octets);

Echec ecrireFichier(const std::string& chemin, std::string_view octets);
// Fichier de cache : écrit à côté sous un nom unique puis renommé, sans .bak ni
// synchronisation ; qui le lit voit l'ancien fichier ou le nouveau entier.
bool ecrireCache(const std::string& chemin, std::string_view octets);
// Écriture atomique d'un fichier lisible de son seul propriétaire (0600), sans .bak.
Echec ecrireFichierPrive(const std::string& chemin, std::string_view octets);
// Écriture atomique (0644), sans .bak : en cas d'échec l'ancien fichier reste
// et le .tmp est retiré.
Echec ecrireFichierAtomique(const std::string& chemin, std::string_view octets);
Echec ecrireJSON(const std::string& chemin, const Json& valeur);
Echec copierFichier(const std::string& source, const std::string& cible);

// Lit et décode ; en cas d'échec de lecture ou de décodage, le .bak. La
// destination n'est remplacée que par un décodage réussi.
Echec lireJSON(const std::string& chemin, Json& destination);

// Lecture brute d'un fichier entier.
std::optional<std::string> lireFichier(const std::string& chemin, ErreurFichier* erreur = nullptr);

// Crée le dossier et ses parents ; vrai s'il existe ensuite.
bool creerDossiers(const std::string& dossier);

// Vrai quand une entrée qui n'est pas un dossier existe là ; faux aussi quand
// elle ne s'examine pas.
bool fichierExiste(const std::string& chemin);

}  // namespace kyv
