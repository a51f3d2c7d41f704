// Export CSV d'un live : sept tableaux (résumé, donateurs, cadeaux, followers,
// messages, tout le live, minute par minute) dans Téléchargements/SOLK/Mes
// lives/Live du <date> <heure>, en UTF-8 avec BOM, CR LF et ";".
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "lives/mon_live.h"

namespace kyv {

// Un champ : tel quel, ou entre guillemets (doublés) quand il tient ";", '"',
// LF ou CR, chaque fin de ligne devenue un blanc.
std::string champCSV(const std::string& valeur);
std::string champCSV(int64_t valeur);
// HH:MM:SS locale ; vide pour 0.
std::string heureTexte(int64_t ms);
// Écrit le fichier entier ; rend l'erreur d'écriture.
std::optional<std::string> ecrireCSV(const std::string& chemin,
                                     const std::vector<std::vector<std::string>>& lignes);

struct ResultatExport {
  std::string dossier;
  std::string erreur;  // vide : réussi
};
ResultatExport exporterLive(LiensMonLive& l, const std::string& id);

}  // namespace kyv
