// Nom et photo d'un VIP lus sur la page publique de son profil TikTok.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"

namespace kyv {

// {pseudo, nom, photo} quand l'avatar du pseudo (normalisé, valable) est
// trouvé dans l'un des trois essais ; la photo est rangée dans les médias.
// Les pauses entre essais suivent l'horloge du processus.
std::optional<Json> profilVIPTikTok(const std::string& pseudo, const std::string& dossierDonnees);

}  // namespace kyv
