// Secrets que l'utilisateur confie (clé API Euler Stream, mots de passe RCON et
// OBS, session du compte QVN) : jamais dans les JSON, chacun dans son fichier
// du dossier de données, protégé pour l'utilisateur courant (illisible sur un
// autre compte ou un autre PC, sauvegardes comprises). Sans état ; chaque
// secret a un seul écrivain, qui sérialise ses écritures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/protection.h"

namespace kyv {

// La clé API rognée ; vide quand le fichier manque ou ne se déchiffre pas.
std::string lireCleApi(plateforme::Protection& protection, const std::string& dossierDonnees);
// Rogne la clé ; vide : supprime le fichier. Le message d'échec de la
// protection ou de l'écriture, sinon rien.
std::optional<std::string> ecrireCleApi(plateforme::Protection& protection, const std::string& dossierDonnees,
                                        std::string_view cle);

// Le contenu (non rogné) de secret-<nom>.dat ; vide quand il manque ou ne se déchiffre pas.
std::string secretLire(plateforme::Protection& protection, const std::string& dossierDonnees,
                       const std::string& nom);
// Vide : supprime le fichier. Le message d'échec, sinon rien ; les écritures
// de fond l'ignorent, la réponse à l'utilisateur le rapporte.
std::optional<std::string> secretEcrire(plateforme::Protection& protection, const std::string& dossierDonnees,
                                        const std::string& nom, std::string_view valeur);

// Les secrets d'un dossier de données sur une protection : ce que reçoivent
// ceux qui lisent ou écrivent un secret.
struct Coffre {
  plateforme::Protection& protection;
  std::string dossierDonnees;
};

// Les mêmes sur un coffre.
std::string lireCleApi(const Coffre& coffre);
std::optional<std::string> ecrireCleApi(const Coffre& coffre, std::string_view cle);
std::string secretLire(const Coffre& coffre, const std::string& nom);
std::optional<std::string> secretEcrire(const Coffre& coffre, const std::string& nom, std::string_view valeur);

}  // namespace kyv
